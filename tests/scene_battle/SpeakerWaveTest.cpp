// The demo's field radio heard through OpenAL Soft's "wave" writer: its
// two-tone loop sounds before a shot fired beside it, is silent during the
// second of recovery that follows, and sounds again afterwards. The demo
// runs in the speaker probe, a process of its own.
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
constexpr double kPi = 3.14159265358979323846;

// The radio's strength over 100 ms from the frame: both of its tones, left channel.
double Loudness(const std::vector<int16_t>& frames, size_t first)
{
    const size_t count = kRate / 10;
    double total = 0;
    for (double frequency : {600.0, 900.0}) {
        double re = 0, im = 0;
        for (size_t i = 0; i < count && (first + i) * 2 < frames.size(); ++i) {
            const double v = frames[(first + i) * 2] / 32768.0;
            re += v * std::cos(2.0 * kPi * frequency * double(i) / kRate);
            im -= v * std::sin(2.0 * kPi * frequency * double(i) / kRate);
        }
        total += re * re + im * im;
    }
    return 2.0 * std::sqrt(total) / double(count);
}

} // namespace

TEST(SpeakerWave, TheDemoRadioIsHeardThenSilentForItsRecoveryAfterAShotThenHeardAgain)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("speaker_wave");
    const std::string resources = std::string(TARRINE_SOURCE_DIR) + "/data/resource";
    const TestSupport::eWaveProbeRun run = TestSupport::RunWaveProbe(root, SPEAKER_PROBE, {resources});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> values = run.values;
    ASSERT_TRUE(values.count("shot_ms")) << run.output;
    EXPECT_NE(values["before"], "-1") << "playing before the shot";
    EXPECT_EQ(values["after"], "-1") << "stopped by it";
    EXPECT_NE(values["end"], "-1") << "playing again";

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
    // The radio's two tones in 50 ms steps (the demo's other sounds lie
    // elsewhere in the spectrum): the writer keeps time only roughly, so the
    // order of what is heard counts, not the exact times.
    std::vector<double> steps;
    for (size_t first = 0; first + kRate / 10 <= info.samples; first += kRate / 20)
        steps.push_back(Loudness(frames, first));
    const double loudest = *std::max_element(steps.begin(), steps.end());
    ASSERT_GT(loudest, 0.0002) << "the radio was never heard";
    // Runs of heard (1), silent (0) and in-between (2) steps.
    std::vector<std::pair<int, int>> runs;
    for (double step : steps) {
        const int kind = step > loudest * 0.5 ? 1 : step < loudest * 0.1 ? 0 : 2;
        if (runs.empty() || runs.back().first != kind)
            runs.push_back({kind, 0});
        ++runs.back().second;
    }
    // Heard for at least 300 ms, then silent for 300 ms to 1.5 s, then heard
    // again: the shot, the recovery and the restart.
    size_t heard = 0;
    while (heard < runs.size() && !(runs[heard].first == 1 && runs[heard].second >= 6))
        ++heard;
    ASSERT_LT(heard, runs.size()) << "never heard for long";
    size_t silent = heard + 1;
    while (silent < runs.size() && runs[silent].first != 0)
        ++silent;
    ASSERT_LT(silent, runs.size()) << "never silenced";
    EXPECT_GE(runs[silent].second, 6) << "silent for at least 300 ms";
    EXPECT_LE(runs[silent].second, 30) << "and not for good";
    bool again = false;
    for (size_t k = silent + 1; k < runs.size(); ++k)
        again = again || (runs[k].first == 1 && runs[k].second >= 4);
    EXPECT_TRUE(again) << "heard again after its recovery";
}
