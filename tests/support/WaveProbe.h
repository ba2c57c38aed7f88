// A probe program run in a process of its own with OpenAL Soft's "wave"
// backend, which writes what the game mixes into a file instead of playing
// it: for tests that listen to what the player would hear.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

struct eWaveProbeRun
{
    int status = -1;
    std::string output;                        // the probe's stdout
    std::map<std::string, std::string> values; // its "key=value" lines
    std::string wave;                          // the mixed file's bytes
};

// Stereo, 44.1 kHz, 16-bit, no HRTF; the documents folder (saves, logs) is
// root, which also holds the configuration, the output and the file.
eWaveProbeRun RunWaveProbe(const std::filesystem::path& root, const char* probe,
                           const std::vector<std::string>& args,
                           std::chrono::seconds deadline = std::chrono::seconds(120));

} // namespace TestSupport
