/*
 * Writes an OpenAL Soft configuration into root, runs the probe as a child with its stdout sent to
 * a file there, waits up to the deadline, then reads back that output and the mixed wave.
 */
#include "WaveProbe.h"

#include "ChildProcess.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace TestSupport {

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    // A file that can't be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

eWaveProbeRun RunWaveProbe(const std::filesystem::path& root, const char* probe,
                           const std::vector<std::string>& args, std::chrono::seconds deadline)
{
    const std::filesystem::path wave = root / "mixed.wav", out = root / "probe.out", conf = root / "alsoft.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(conf) << "[general]\nchannels = stereo\nfrequency = 44100\nsample-type = int16\nhrtf = false\n"
                           "[wave]\nfile = " + wave.string() + "\n";
    // Built before the fork: the child only sets its environment and execs.
    std::vector<char*> argv{const_cast<char*>(probe)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ChildProcess child;
    child.Start([&] {
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", root.c_str(), 1);
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(126);
        execv(probe, argv.data());
    });
    eWaveProbeRun run;
    run.status = child.Wait(deadline);
    run.output = ReadAll(out);
    std::istringstream lines(run.output);
    // Splits at the first '=': "a=b=c" stores "b=c" under "a". A line without one stays only in
    // output, and a repeated key keeps its last value.
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            run.values[line.substr(0, eq)] = line.substr(eq + 1);
    run.wave = ReadAll(wave);
    return run;
}

} // namespace TestSupport
