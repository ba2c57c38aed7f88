// The demo's start music heard through OpenAL Soft's "wave" writer: with a
// narration playing, the "music" command's "stop_all" stops it and then its
// start opens the looping battle track, which reaches the mix.
#include "platform/audio/eWaveFile.h"
#include "TestSupport.h"
#include "WaveProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

TEST(MusicWave, TheStartMusicIsHeard)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("music_wave");
    const std::string resources = std::string(TARRINE_SOURCE_DIR) + "/data/resource";
    const TestSupport::eWaveProbeRun run = TestSupport::RunWaveProbe(root, MUSIC_WAVE_PROBE, {resources});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> values = run.values;
    ASSERT_EQ(values["narration"], "1") << "the narration opened: " << run.output;
    EXPECT_EQ(values["started"], "1") << run.output;
    EXPECT_EQ(values["narration_after"], "0") << "\"stop_all\" stopped it before the start";
    Platform::Audio::eSoundInfo info;
    std::string error;
    ASSERT_TRUE(Platform::Audio::ReadWaveInfo(reinterpret_cast<const uint8_t*>(run.wave.data()), run.wave.size(), info,
                                              error))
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
