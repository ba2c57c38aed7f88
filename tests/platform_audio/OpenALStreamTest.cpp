// Streams and double-buffered samples on OpenAL Soft's "null" backend, which
// mixes in real time without a sound card: ends, loops, positions, pauses,
// and the video sound's buffers played out one after the other.
#include "MemoryFiles.h"
#include "eMediaEncoders.h"
#include "platform/audio/eSoundSystem.h"
#include "platform/audio/eWaveFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace AudioTest;
using namespace Platform::Audio;
using Clock = std::chrono::steady_clock;

// Gives each test an open driver and a 300 ms file, the length that the positions and time bounds
// in most of the tests are worked out from.
class OpenALStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // OpenAL Soft picks its backend from this variable when it initialises, so it must be set
        // before anything touches the library.
        setenv("ALSOFT_DRIVERS", "null", 1);
        Files().clear();
        OpenCount() = 0;
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // the driver before closing it.
        ASSERT_TRUE(System().Startup());
        driver = System().OpenDigitalDriver(44100, 16, SpecStereo);
        ASSERT_NE(driver, nullptr) << System().LastError();
        // Streams open their files by name through these callbacks, so they must be in place
        // before the first OpenStream.
        System().SetFileCallbacks(driver, MemoryCallbacks());
        // 300 ms of 440 Hz at 8000 Hz, mono 16-bit.
        const std::vector<int16_t> pcm = Tone(2400, 1, 8000, 440.0, 0.5);
        // The size is in bytes: 2400 samples of two bytes make 4800.
        Files()["/music/short.wav"] = MakeWaveFile(1, 8000, 16, pcm.data(), pcm.size() * 2);
    }
    void TearDown() override
    {
        // Some tests end with streams still open. The driver must close them before the count is
        // checked, and before Files() is cleared, because an open file points into a string of
        // that map.
        if (driver)
            System().CloseDigitalDriver(driver);
        EXPECT_EQ(OpenCount(), 0) << "closing the driver closed its streams' files";
        System().Shutdown();
        Files().clear();
    }

    static eSoundSystem& System() { return OpenALSoundSystem(); }

    // Polls until the status is reached; false after five seconds.
    bool WaitFor(eAudioStream* stream, int status)
    {
        // The steady clock does not jump when the system time is changed, so the limit is real
        // elapsed time.
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (System().StreamStatus(stream) != status) {
            if (Clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static int MsSince(Clock::time_point start)
    {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    eDriver* driver = nullptr;
};

TEST_F(OpenALStream, AStreamPlaysItsFileOnceToTheEnd)
{
    eAudioStream* stream = System().OpenStream(driver, "/music/short.wav");
    ASSERT_NE(stream, nullptr) << System().LastError();
    // Opening does not start playback: the stream stands at 0 until StartStream.
    EXPECT_EQ(System().StreamStatus(stream), SampleStopped);
    EXPECT_EQ(System().StreamPosition(stream), 0);
    // Taken before the start, so that the measured time covers the whole playback.
    const auto start = Clock::now();
    System().StartStream(stream);
    EXPECT_EQ(System().StreamStatus(stream), SamplePlaying);
    ASSERT_TRUE(WaitFor(stream, SampleDone));
    EXPECT_GE(MsSince(start), 250) << "it played in real time";
    // A finished stream reports the file's full length and does not fall back to 0.
    EXPECT_EQ(System().StreamPosition(stream), 300);
    System().CloseStream(stream);
    EXPECT_EQ(OpenCount(), 0);
}

TEST_F(OpenALStream, LoopCountsRepeatTheFile)
{
    // Each open creates its own eOpenFile, so two streams can read the same bytes at separate
    // positions.
    eAudioStream* forever = System().OpenStream(driver, "/music/short.wav");
    eAudioStream* twice = System().OpenStream(driver, "/music/short.wav");
    ASSERT_TRUE(forever && twice) << System().LastError();
    // A count of 0 loops without end, while 2 means two passes in all, not two repeats after the
    // first.
    System().SetStreamLoopCount(forever, 0);
    System().SetStreamLoopCount(twice, 2);
    const auto start = Clock::now();
    System().StartStream(forever);
    System().StartStream(twice);
    ASSERT_TRUE(WaitFor(twice, SampleDone));
    EXPECT_GE(MsSince(start), 550) << "two passes of 300 ms";
    // By now about 600 ms have passed, twice the file's length, so a stream that ignored the count
    // of 0 would be done.
    EXPECT_EQ(System().StreamStatus(forever), SamplePlaying);
    const int position = System().StreamPosition(forever);
    EXPECT_GE(position, 0);
    EXPECT_LT(position, 300) << "a loop's position stays inside the file";
}

TEST_F(OpenALStream, APositionIsKeptWhilePausedAndCanBeSet)
{
    eAudioStream* stream = System().OpenStream(driver, "/music/short.wav");
    ASSERT_NE(stream, nullptr);
    // Set before the start, this leaves 100 ms to play, and the 40 ms sleep below should end well
    // inside it.
    System().SetStreamPosition(stream, 200);
    EXPECT_EQ(System().StreamPosition(stream), 200);
    System().StartStream(stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    System().PauseStream(stream, true);
    const int paused = System().StreamPosition(stream);
    EXPECT_GE(paused, 200);
    EXPECT_LT(paused, 300);
    // Paused and not yet started share one status, so the status alone cannot tell them apart.
    EXPECT_EQ(System().StreamStatus(stream), SampleStopped);
    // Longer than the sound that is left, so a stream that went on playing would have moved or
    // ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(System().StreamPosition(stream), paused) << "paused, the stream stands";
    const auto start = Clock::now();
    // Lifting the pause resumes playback by itself, without another StartStream.
    System().PauseStream(stream, false);
    ASSERT_TRUE(WaitFor(stream, SampleDone));
    EXPECT_LT(MsSince(start), 1000) << "only the rest after 200 ms played";
    EXPECT_EQ(System().StreamPosition(stream), 300);

    // At the end, a rewind and a start play the whole file again.
    System().SetStreamPosition(stream, 0);
    // The stream is SampleDone here, and starting it must bring it back to SamplePlaying.
    System().StartStream(stream);
    EXPECT_EQ(System().StreamStatus(stream), SamplePlaying);
}

TEST_F(OpenALStream, APositionSetReadsBackToTheMillisecondAtEveryRate)
{
    // A saved game keeps milliseconds: what is set must come back, not a
    // millisecond less for the frames a rate like 22050 splits.
    for (const int rate : {8000, 11025, 22050, 44100, 48000}) {
        // As many frames as the rate makes exactly one second, so the 1000 ms below is the very
        // end of the file.
        const std::vector<int16_t> pcm = Tone(rate, 1, rate, 440.0, 0.5);
        const std::string name = "/music/rate" + std::to_string(rate) + ".wav";
        Files()[name] = MakeWaveFile(1, rate, 16, pcm.data(), pcm.size() * 2);
        eAudioStream* stream = System().OpenStream(driver, name.c_str());
        ASSERT_NE(stream, nullptr) << System().LastError();
        for (const int ms : {0, 1, 7, 333, 501, 999, 1000}) {
            // At 22050 Hz, 1 ms is 22.05 frames. Cut to 22 frames and turned back, it is 0.998 ms,
            // which would read as 0 if both conversions rounded down.
            System().SetStreamPosition(stream, ms);
            EXPECT_EQ(System().StreamPosition(stream), ms) << rate << " Hz";
        }
        System().CloseStream(stream);
    }
}

TEST_F(OpenALStream, AStreamThatCannotDecodeIsNoStream)
{
    Files()["/music/noise.mp3"] = std::string(2000, 'n');
    // The refusal comes when the stream is opened, not when it is started. TearDown's count also
    // proves that the file opened for the attempt was closed again.
    EXPECT_EQ(System().OpenStream(driver, "/music/noise.mp3"), nullptr);
    EXPECT_NE(System().LastError().find("no MPEG audio frame"), std::string::npos) << System().LastError();
    EXPECT_EQ(System().OpenStream(driver, "/music/none.wav"), nullptr);
    EXPECT_EQ(System().LastError(), "the file cannot be opened");
    // A null driver gives no stream, even for a file that exists.
    EXPECT_EQ(System().OpenStream(nullptr, "/music/short.wav"), nullptr);
}

TEST_F(OpenALStream, ADoubleBufferedSamplePlaysItsMp3BuffersInTurn)
{
    AssetTool::eMp3Options options;
    options.kbps = 32;
    options.infoTag = false;
    std::string error;
    // The integer division gives 16537 frames, just under 750 ms.
    const std::string mp3 = AssetTool::EncodeMp3(Tone(22050 * 3 / 4, 1, 22050, 440.0, 0.4), 1, 22050, options, error);
    ASSERT_FALSE(mp3.empty()) << error;

    // The provider is chosen by the name's extension; no such file exists in the map.
    eProvider* decoder = System().FindFileProvider("1.mp3");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(System().FindFileProvider("1.ogg"), nullptr);
    eSample* sample = System().AllocateSampleHandle(driver);
    ASSERT_NE(sample, nullptr);
    // The buffers below hold raw MP3 bytes, so the decoder has to be attached before the first
    // load.
    ASSERT_TRUE(System().SetSampleDecoder(sample, decoder));
    const int size = System().MinimumSampleBufferSize(driver, 44100, 2, 16);
    EXPECT_GE(size, 2048);
    // n & (n - 1) clears the lowest set bit: 2048 & 2047 is 0, but 3072 & 3071 is 2048. Zero would
    // pass too, which the check above rules out.
    EXPECT_EQ(size & (size - 1), 0) << "a power of two";

    // Fed in pieces of 1000 bytes: about a quarter of a second each.
    size_t fed = 0;
    int totalMs = 0, loads = 0;
    const auto start = Clock::now();
    while (MsSince(start) < 5000) {
        const int n = System().SampleBufferReady(sample);
        // A negative index means that no buffer is wanted now, either because both are in use or
        // because the sample has ended. Only all bytes fed together with SampleDone ends the loop.
        if (n < 0) {
            if (fed >= mp3.size() && System().SampleStatus(sample) == SampleDone)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        EXPECT_EQ(n, loads % 2) << "the two buffers take turns";
        // Once everything is fed this is 0, and a buffer that still comes ready is loaded with no
        // bytes.
        const size_t count = std::min<size_t>(1000, mp3.size() - fed);
        System().LoadSampleBuffer(sample, n, mp3.data() + fed, uint32_t(count));
        fed += count;
        // Asked after the load, since the length belongs to the bytes just put in: 1000 bytes at
        // 32 kbit/s are 250 ms.
        totalMs += System().SampleBufferMs(sample, n);
        ++loads;
        // Called after every load, so also while the other buffer may still be playing.
        System().StartSample(sample);
    }
    // The loop also ends after five seconds, and this check tells that apart from a finished
    // sample.
    EXPECT_EQ(System().SampleStatus(sample), SampleDone);
    EXPECT_EQ(System().SampleBufferReady(sample), -1) << "after the end no buffer is wanted";
    // 750 ms of sound plus the encoder's delay and padding.
    EXPECT_GE(totalMs, 740);
    EXPECT_LT(totalMs, 900);
    EXPECT_GE(MsSince(start), 600) << "the buffers played in real time";
    System().ReleaseSampleHandle(sample);
}

} // namespace
