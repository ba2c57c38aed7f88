// Soldiers' shouts heard through OpenAL Soft's "wave" writer: "cover" said
// by the player's revealed rifleman is heard at the phrase's reference
// distance and, quieter by the inverse-distance rolloff, twice as far; the
// same phrase said by an unrevealed enemy, the listener as near, is not
// heard at all. The demo runs in the talk probe, a process of its own.
#include "platform/audio/eWaveFile.h"
#include "TestSupport.h"
#include "WaveProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// The shout's 1 kHz tone over 50 ms from the frame, both channels.
double Loudness(const std::vector<int16_t>& frames, size_t first)
{
    const size_t count = kRate / 20;
    double total = 0;
    for (int channel = 0; channel < 2; ++channel) {
        double re = 0, im = 0;
        for (size_t i = 0; i < count && (first + i) * 2 + size_t(channel) < frames.size(); ++i) {
            const double v = frames[(first + i) * 2 + size_t(channel)] / 32768.0;
            re += v * std::cos(2.0 * kPi * 1000.0 * double(i) / kRate);
            im -= v * std::sin(2.0 * kPi * 1000.0 * double(i) / kRate);
        }
        total += re * re + im * im;
    }
    return 2.0 * std::sqrt(total) / double(count);
}

} // namespace

TEST(TalkWave, ARevealedSoldiersShoutIsHeardAtItsDistanceGainAndAnUnrevealedOnesIsNot)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("talk_wave");
    const std::string resources = std::string(TARRINE_SOURCE_DIR) + "/data/resource";
    const TestSupport::eWaveProbeRun run = TestSupport::RunWaveProbe(root, TALK_PROBE, {resources});
    ASSERT_EQ(run.status, 0) << run.output;
    std::map<std::string, std::string> values = run.values;
    ASSERT_TRUE(values.count("rolloff")) << run.output;
    EXPECT_EQ(values["near_revealed"], "1");
    EXPECT_EQ(values["far_revealed"], "1");
    EXPECT_EQ(values["hidden_revealed"], "0");
    const double reference = std::stod(values["reference"]);
    const double near = std::stod(values["near_distance"]);
    const double far = std::stod(values["far_distance"]);
    ASSERT_LE(near, reference) << "the near shout is heard at full gain";
    ASSERT_LE(std::stod(values["hidden_distance"]), reference) << "the unrevealed one would be heard as loud";
    const double rolloff = std::stod(values["rolloff"]);
    // Inverse distance, clamped at the reference distance.
    const double expected = reference / (reference + rolloff * (far - reference));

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
    std::vector<double> steps;
    for (size_t first = 0; first + kRate / 20 <= info.samples; first += kRate / 40)
        steps.push_back(Loudness(frames, first));
    ASSERT_FALSE(steps.empty());
    const double loudest = *std::max_element(steps.begin(), steps.end());
    ASSERT_GT(loudest, 0.001) << "no shout was heard";
    // Runs of 25 ms steps in which the tone sounds; the writer keeps time
    // only roughly, so the shouts are told apart by the silence between
    // them, not by when they fell. Each run's loudness is its median step.
    const double floor = loudest * expected * 0.25;
    std::vector<std::vector<double>> shouts;
    bool in = false;
    for (double step : steps) {
        if (step > floor) {
            if (!in)
                shouts.emplace_back();
            shouts.back().push_back(step);
        }
        in = step > floor;
    }
    auto median = [](std::vector<double> run) {
        std::sort(run.begin(), run.end());
        return run[run.size() / 2];
    };
    std::string heard;
    for (const auto& shout : shouts)
        heard += " " + std::to_string(shout.size()) + "x" + std::to_string(median(shout));
    ASSERT_EQ(shouts.size(), 2u) << "the revealed soldier's two shouts, and not the unrevealed one's:" << heard
                                 << " of " << steps.size() << " steps\n" << run.output;
    for (const auto& shout : shouts)
        EXPECT_GE(shout.size(), 16u) << "a shout lasts about 0.6 s";
    const double ratio = median(shouts[1]) / median(shouts[0]);
    EXPECT_NEAR(ratio, expected, expected * 0.25) << "near " << median(shouts[0]) << ", far " << median(shouts[1]);
}
