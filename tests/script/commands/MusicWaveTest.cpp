// The demo's start music heard through OpenAL Soft's "wave" writer: the
// "music" command opens the looping battle track and it reaches the mix.
#include "platform/audio/eWaveFile.h"
#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(MusicWave, TheStartMusicIsHeard)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("music_wave");
    const std::filesystem::path wave = root / "mixed.wav", out = root / "probe.out", conf = root / "alsoft.conf";
    std::ofstream(conf) << "[general]\nchannels = stereo\nfrequency = 44100\nsample-type = int16\nhrtf = false\n"
                           "[wave]\nfile = " + wave.string() + "\n";
    TestSupport::ChildProcess probe;
    probe.Start([&] {
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", root.c_str(), 1);
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr))
            _exit(126);
        const std::string resources = std::string(TARRINE_SOURCE_DIR) + "/data/resource";
        execl(MUSIC_WAVE_PROBE, MUSIC_WAVE_PROBE, resources.c_str(), static_cast<char*>(nullptr));
    });
    ASSERT_EQ(probe.Wait(std::chrono::seconds(120)), 0) << ReadAll(out);
    EXPECT_NE(ReadAll(out).find("started=1"), std::string::npos) << ReadAll(out);
    const std::string bytes = ReadAll(wave);
    Platform::Audio::eSoundInfo info;
    std::string error;
    ASSERT_TRUE(Platform::Audio::ReadWaveInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info, error))
        << error;
    ASSERT_EQ(info.bits, 16);
    std::vector<int16_t> frames(size_t(info.samples) * size_t(info.channels));
    std::memcpy(frames.data(), info.data, frames.size() * 2);
    double sum = 0;
    for (int16_t v : frames)
        sum += double(v) * v;
    const double level = frames.empty() ? 0.0 : std::sqrt(sum / double(frames.size())) / 32768.0;
    EXPECT_GT(level, 0.01) << "the track was never heard";
}
