// Two voiced lines queued in one step, heard through OpenAL Soft's "wave"
// writer: they come one after the other, never mixed over each other. The
// line is 0.8 s of a low voice-like tone; played together the file would
// hold 0.8 s of it at twice the level, played in turn about 1.6 s (plus the
// wait for the queue's next poll) at one level.
#include "platform/audio/eWaveFile.h"
#include "TestSupport.h"
#include "WaveProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

} // namespace

TEST(VoiceWave, TwoLinesQueuedTogetherAreHeardOneAfterTheOther)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("voice_wave");
    const std::string resources = std::string(TARRINE_SOURCE_DIR) + "/data/resource";
    const TestSupport::eWaveProbeRun run = TestSupport::RunWaveProbe(root, VOICE_WAVE_PROBE, {resources});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> values = run.values;
    EXPECT_EQ(values["queued"], "1") << "the first line started at once, the second waits";
    EXPECT_EQ(values["played"], "1") << run.output;

    const std::string& bytes = run.wave;
    Platform::Audio::eSoundInfo info;
    std::string error;
    ASSERT_TRUE(Platform::Audio::ReadWaveInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info, error))
        << error;
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.bits, 16);
    ASSERT_EQ(info.rate, kRate);
    std::vector<int16_t> frames(size_t(info.samples) * 2);
    std::memcpy(frames.data(), info.data, frames.size() * 2);
    // Loudness over 200 ms (one whole syllable of the line) in 20 ms steps.
    const size_t window = kRate / 5, step = kRate / 50;
    std::vector<double> levels;
    for (size_t first = 0; first + window <= info.samples; first += step) {
        double sum = 0;
        for (size_t i = first; i < first + window; ++i)
            sum += double(frames[i * 2]) * frames[i * 2];
        levels.push_back(std::sqrt(sum / double(window)) / 32768.0);
    }
    ASSERT_FALSE(levels.empty());
    const double loudest = *std::max_element(levels.begin(), levels.end());
    ASSERT_GT(loudest, 0.01) << "the line was never heard";
    size_t heard = 0, firstHeard = levels.size(), lastHeard = 0;
    for (size_t k = 0; k < levels.size(); ++k)
        if (levels[k] > loudest * 0.4) {
            ++heard;
            firstHeard = std::min(firstHeard, k);
            lastHeard = k;
        }
    const double heardSeconds = double(heard) * step / kRate;
    const double spanSeconds = double(lastHeard - firstHeard) * step / kRate;
    EXPECT_GT(heardSeconds, 1.2) << "both lines were heard in full, not over each other";
    EXPECT_LT(spanSeconds, 2.2) << "the second came at the next poll, not later";
}
