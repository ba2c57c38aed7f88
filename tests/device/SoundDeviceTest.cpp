// The sound manager on the real OpenAL Soft device, each run in a probe
// process of its own: what the "wave" backend mixed, the "null" backend's
// source limit, and no device at all.
#include "ChildProcess.h"
#include "TestSupport.h"
#include "eMediaEncoders.h"
#include "platform/audio/eWaveFile.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

class SoundDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestSupport::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Write("resource/sound/sound.set", "{sound {loudness \"default\" 5 60}}");
        // A second of a 440 Hz tone, 0.5 on the left and 0.25 on the right.
        std::vector<int16_t> stereo(size_t(kRate) * 2);
        for (int i = 0; i < kRate; ++i) {
            const double s = std::sin(2.0 * kPi * 440.0 * i / kRate);
            stereo[size_t(i) * 2] = int16_t(std::lround(s * 0.5 * 32767.0));
            stereo[size_t(i) * 2 + 1] = int16_t(std::lround(s * 0.25 * 32767.0));
        }
        Write("resource/sound/ui/stereo.wav",
              Platform::Audio::MakeWaveFile(2, kRate, 16, stereo.data(), stereo.size() * 2));
        // A second of 2000 Hz at 0.5 in one 8-bit channel, heard without position.
        std::string mono8(static_cast<size_t>(kRate), '\0');
        for (int i = 0; i < kRate; ++i)
            mono8[size_t(i)] = char(128 + std::lround(std::sin(2.0 * kPi * 2000.0 * i / kRate) * 0.5 * 127.0));
        Write("resource/sound/ui/mono8.wav", Platform::Audio::MakeWaveFile(1, kRate, 8, mono8.data(), mono8.size()));
        // A second of 1000 Hz at 0.5, positioned, attenuated from 100 units.
        std::vector<int16_t> mono(static_cast<size_t>(kRate));
        for (int i = 0; i < kRate; ++i)
            mono[size_t(i)] = int16_t(std::lround(std::sin(2.0 * kPi * 1000.0 * i / kRate) * 0.5 * 32767.0));
        Write("resource/sound/world/tone.wav", Platform::Audio::MakeWaveFile(1, kRate, 16, mono.data(), mono.size() * 2));
        // A second of 3000 Hz at 0.5 on both channels of a stereo file, positioned.
        std::vector<int16_t> wide(size_t(kRate) * 2);
        for (int i = 0; i < kRate; ++i)
            wide[size_t(i) * 2] = wide[size_t(i) * 2 + 1] =
                int16_t(std::lround(std::sin(2.0 * kPi * 3000.0 * i / kRate) * 0.5 * 32767.0));
        Write("resource/sound/world/wide.wav", Platform::Audio::MakeWaveFile(2, kRate, 16, wide.data(), wide.size() * 2));
        Write("resource/sound/world/folder.set", "{sound {Distance 100 1000}}");
    }

    void Write(const std::string& relative, const std::string& bytes)
    {
        const std::filesystem::path path = m_root / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Runs the probe with OpenAL Soft's configuration; its "key=value" lines.
    std::map<std::string, std::string> Probe(const std::string& mode, const std::string& drivers,
                                             const std::string& config,
                                             std::vector<std::pair<std::string, std::string>> env = {})
    {
        Write("alsoft.conf", config);
        const std::string out = (m_root / "probe.out").string();
        TestSupport::ChildProcess probe;
        probe.Start([&] {
            setenv("ALSOFT_DRIVERS", drivers.c_str(), 1);
            setenv("ALSOFT_CONF", (m_root / "alsoft.conf").c_str(), 1);
            setenv("XDG_DOCUMENTS_DIR", m_root.c_str(), 1);
            for (const auto& e : env)
                setenv(e.first.c_str(), e.second.c_str(), 1);
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                _exit(126);
            execl(SOUND_PROBE, SOUND_PROBE, mode.c_str(), m_root.c_str(), static_cast<char*>(nullptr));
        });
        EXPECT_EQ(probe.Wait(std::chrono::seconds(60)), 0);
        std::map<std::string, std::string> values;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string& value = values[line.substr(0, eq)];
            value += (value.empty() ? "" : "\n") + line.substr(eq + 1);
        }
        return values;
    }

    // The probe on the "wave" backend: its lines, the frames it mixed and the
    // first frame of the window, settle frames after the first sound.
    void ProbeMixed(const std::string& mode, size_t settle, std::map<std::string, std::string>& out,
                    std::vector<int16_t>& frames, size_t& first,
                    std::vector<std::pair<std::string, std::string>> env = {});

    std::filesystem::path m_root;
};

// The amplitude of one frequency in a channel over a window of whole cycles.
double Amplitude(const std::vector<int16_t>& frames, int channels, int channel, size_t first, size_t count,
                 double frequency)
{
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double v = frames[(first + i) * size_t(channels) + size_t(channel)] / 32768.0;
        const double phase = 2.0 * kPi * frequency * double(i) / kRate;
        re += v * std::cos(phase);
        im -= v * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(count);
}

// The frames the "wave" backend wrote (stereo, 16 bits) and the first frame
// where either channel sounds.
void ReadMixed(const std::string& path, std::vector<int16_t>& frames, size_t& start)
{
    const std::string bytes = IOTest::ReadText(path);
    Platform::Audio::eSoundInfo info;
    std::string error;
    ASSERT_TRUE(Platform::Audio::ReadWaveInfo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info,
                                              error))
        << error;
    ASSERT_EQ(info.channels, 2);
    ASSERT_EQ(info.bits, 16);
    ASSERT_EQ(info.rate, kRate);
    frames.resize(size_t(info.samples) * 2);
    std::memcpy(frames.data(), info.data, frames.size() * 2);
    start = 0;
    while (start < info.samples && std::abs(frames[start * 2]) < 100 && std::abs(frames[start * 2 + 1]) < 100)
        ++start;
}

// A window of whole cycles of every tone of the tests (multiples of 5 Hz).
constexpr size_t kWindow = kRate / 5;

// Two seconds of 660 Hz at the amplitude, the same on each of the channels.
std::vector<int16_t> Tone660(int channels, double amplitude)
{
    std::vector<int16_t> pcm(size_t(kRate) * 2 * size_t(channels));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(std::sin(2.0 * kPi * 660.0 * double(i / size_t(channels)) / kRate) *
                                     amplitude * 32767.0));
    return pcm;
}

// The 660 Hz tone heard at the level on both speakers.
void ExpectToneOnBothSpeakers(const std::vector<int16_t>& frames, size_t first, double level, double tolerance,
                              const std::string& what)
{
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(Amplitude(frames, 2, channel, first, kWindow, 660), level, tolerance) << what << " " << channel;
}

void SoundDevice::ProbeMixed(const std::string& mode, size_t settle, std::map<std::string, std::string>& out,
                             std::vector<int16_t>& frames, size_t& first,
                             std::vector<std::pair<std::string, std::string>> env)
{
    const std::string wave = (m_root / "mixed.wav").string();
    out = Probe(mode, "wave",
                "[general]\nchannels = stereo\nfrequency = 44100\nsample-type = int16\nhrtf = false\n"
                "[wave]\nfile = " + wave + "\n",
                std::move(env));
    ASSERT_EQ(out.at("disabled"), "0") << (out.count("warning") ? out.at("warning") : "");
    size_t start = 0;
    ASSERT_NO_FATAL_FAILURE(ReadMixed(wave, frames, start));
    first = start + settle;
    ASSERT_LT(first + kWindow, frames.size() / 2) << "the probe mixed too little";
}

TEST_F(SoundDevice, TheWaveWriterHearsThe2DVoicesAsGivenAnd3DVoicesFromTheirSide)
{
    std::map<std::string, std::string> out;
    std::vector<int16_t> frames;
    size_t first = 0;
    // Every voice sounds 0.3 s after the first, even on a busy machine.
    ASSERT_NO_FATAL_FAILURE(ProbeMixed("mix", kRate * 3 / 10, out, frames, first));
    EXPECT_EQ(out.at("playing"), "1 1 1 1");
    const size_t window = kWindow;

    // Channel volume 0.5 (the options' 50); the 2-D stereo file plays its two
    // channels as they are.
    EXPECT_NEAR(Amplitude(frames, 2, 0, first, window, 440), 0.5 * 0.5, 0.005);
    EXPECT_NEAR(Amplitude(frames, 2, 1, first, window, 440), 0.25 * 0.5, 0.005);
    // A 2-D mono file is heard at the channel volume on both speakers, as the
    // left and right levels say, not panned down to the middle.
    EXPECT_NEAR(Amplitude(frames, 2, 0, first, window, 2000), 0.5 * 0.5, 0.005);
    EXPECT_NEAR(Amplitude(frames, 2, 1, first, window, 2000), 0.5 * 0.5, 0.005);
    // The 3-D voice 200 units to the right: inverse clamped distance from 100
    // with rolloff 5 gives 100 / (100 + 5 x 100) = 1/6, all of it on the right.
    EXPECT_NEAR(Amplitude(frames, 2, 1, first, window, 1000), 0.5 * 0.5 / 6.0, 0.002);
    EXPECT_LT(Amplitude(frames, 2, 0, first, window, 1000), 0.002);
    // A stereo file played positioned 200 units to the left is placed and
    // attenuated like a mono one, not heard in full on both sides.
    EXPECT_NEAR(Amplitude(frames, 2, 0, first, window, 3000), 0.5 * 0.5 / 6.0, 0.003);
    EXPECT_LT(Amplitude(frames, 2, 1, first, window, 3000), 0.003);
}

TEST_F(SoundDevice, ACameraLookingStraightDownKeepsTheListenersHeading)
{
    std::map<std::string, std::string> out;
    std::vector<int16_t> frames;
    size_t first = 0;
    ASSERT_NO_FATAL_FAILURE(ProbeMixed("down", kRate * 3 / 10, out, frames, first));
    EXPECT_EQ(out.at("playing"), "1");
    const size_t window = kWindow;
    // 200 units on the right of the heading the camera had before it tilted:
    // attenuated to 1/6 and heard on the right only.
    EXPECT_NEAR(Amplitude(frames, 2, 1, first, window, 1000), 0.5 * 0.5 / 6.0, 0.002);
    EXPECT_LT(Amplitude(frames, 2, 0, first, window, 1000), 0.002);
}

TEST_F(SoundDevice, TheWaveWriterHearsAnMp3StreamAtItsChannelVolume)
{
    // Two seconds of 660 Hz at 0.8, stereo, looping on the game music channel (50).
    std::string error;
    AssetTool::eMp3Options options;
    options.kbps = 128;
    const std::string mp3 = AssetTool::EncodeMp3(Tone660(2, 0.8), 2, kRate, options, error);
    ASSERT_FALSE(mp3.empty()) << error;
    Write("resource/music/tone.mp3", mp3);

    std::map<std::string, std::string> out;
    std::vector<int16_t> frames;
    size_t first = 0;
    ASSERT_NO_FATAL_FAILURE(ProbeMixed("music", kRate / 10, out, frames, first));
    EXPECT_EQ(out.at("stream"), "0");
    const int position = std::stoi(out.at("position"));
    EXPECT_GT(position, 500) << "the stream played on while the main thread slept";
    EXPECT_LT(position, 2000);
    ExpectToneOnBothSpeakers(frames, first, 0.8 * 0.5, 0.03, "stereo");
}

// A mono stream is heard at its channel volume on both speakers, as a 2-D
// mono sample is: not panned down to the middle.
TEST_F(SoundDevice, TheWaveWriterHearsAMonoStreamAtItsChannelVolumeOnBothSpeakers)
{
    // Two seconds of 660 Hz at 0.8 in one channel, WAV and MP3.
    const std::vector<int16_t> pcm = Tone660(1, 0.8);
    std::string error;
    const std::string mp3 = AssetTool::EncodeMp3(pcm, 1, kRate, AssetTool::eMp3Options(), error);
    ASSERT_FALSE(mp3.empty()) << error;
    const std::string wave = Platform::Audio::MakeWaveFile(1, kRate, 16, pcm.data(), pcm.size() * 2);
    for (const std::string& file : {std::string("tone.wav"), std::string("tone.mp3")}) {
        std::filesystem::remove(m_root / "resource/music/tone.wav");
        std::filesystem::remove(m_root / "resource/music/tone.mp3");
        Write("resource/music/" + file, file == "tone.wav" ? wave : mp3);
        std::map<std::string, std::string> out;
        std::vector<int16_t> frames;
        size_t first = 0;
        ASSERT_NO_FATAL_FAILURE(ProbeMixed("music", kRate / 10, out, frames, first));
        EXPECT_EQ(out.at("stream"), "0") << file;
        ExpectToneOnBothSpeakers(frames, first, 0.8 * 0.5, 0.03, file);
    }

    // A sound restart on the way: the stream is reopened on the new driver
    // where it stood and heard as before.
    std::map<std::string, std::string> out;
    std::vector<int16_t> frames;
    size_t first = 0;
    ASSERT_NO_FATAL_FAILURE(ProbeMixed("music", kRate / 10, out, frames, first, {{"PROBE_RESTART", "1"}}));
    EXPECT_EQ(out.at("restarted"), "1");
    const int resumed = std::stoi(out.at("resumed"));
    EXPECT_GT(resumed, 50) << "not from the start again";
    EXPECT_LT(resumed, 1000);
    ExpectToneOnBothSpeakers(frames, first, 0.8 * 0.5, 0.03, "after the restart");
}

// The video player's mono MP3 sound, through its two queued buffers, is
// heard at full level on both speakers.
TEST_F(SoundDevice, TheWaveWriterHearsAVideosMonoSoundOnBothSpeakers)
{
    // Two seconds of pictures and of 660 Hz at 0.8 in one channel.
    constexpr int kFrames = 50;
    std::vector<AssetTool::eBgraFrame> pictures(kFrames, AssetTool::eBgraFrame(size_t(32) * 32 * 4, 0x80));
    std::string error;
    AssetTool::eAviContent avi = AssetTool::XvidAvi(pictures, 32, 32, 25, 4, error);
    ASSERT_EQ(avi.videoFrames.size(), size_t(kFrames)) << error;
    ASSERT_TRUE(AssetTool::AddMp3Sound(avi, Tone660(1, 0.8), 1, kRate, 128, error)) << error;
    Write("resource/video/tone.avi", AssetTool::WriteAvi(avi));

    std::map<std::string, std::string> out;
    std::vector<int16_t> frames;
    size_t first = 0;
    ASSERT_NO_FATAL_FAILURE(ProbeMixed("video", kRate / 10, out, frames, first));
    EXPECT_EQ(out.at("sound"), "1");
    ExpectToneOnBothSpeakers(frames, first, 0.8, 0.05, "video");

    // A sound restart on the way: the video's sound goes on through the new
    // driver (the wave writer's file begins again with it).
    ASSERT_NO_FATAL_FAILURE(ProbeMixed("video", kRate / 10, out, frames, first, {{"PROBE_RESTART", "1"}}));
    EXPECT_EQ(out.at("restarted"), "1");
    EXPECT_EQ(out.at("after"), "1");
    ExpectToneOnBothSpeakers(frames, first, 0.8, 0.05, "video after the restart");
}

TEST_F(SoundDevice, TheNullBackendSizesThePoolFromItsMonoSources)
{
    const auto out = Probe("startup", "null", "[general]\nsources = 24\n",
                           {{"PROBE_BUFFERS", "32"}, {"PROBE_RATE", "0"}});
    ASSERT_EQ(out.at("disabled"), "0");
    const int maximum = std::stoi(out.at("maximum"));
    EXPECT_GT(maximum, 4);
    EXPECT_LT(maximum, 32) << "the configured source limit";
    EXPECT_EQ(std::stoi(out.at("pool")), maximum - 4);
    EXPECT_NE(out.at("adapter").find("44100 Hz"), std::string::npos) << out.at("adapter") << ": rate 0 is 44100";
}

TEST_F(SoundDevice, WithoutAnyDeviceTheGameRunsSilent)
{
    const auto out = Probe("startup", "nosuchbackend", "");
    EXPECT_EQ(out.at("disabled"), "1");
    EXPECT_EQ(out.at("pool"), "0");
    ASSERT_TRUE(out.count("warning"));
    const std::string& warnings = out.at("warning");
    EXPECT_NE(warnings.find("Unable to open MSS digital driver"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("no OpenAL output device could be opened (ALSOFT_DRIVERS=nosuchbackend)"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("Disabling sound system"), std::string::npos) << warnings;
    EXPECT_EQ(out.at("adapter"), "options/audio/adapter_failed");
}

} // namespace
