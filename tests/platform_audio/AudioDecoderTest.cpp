// The stream decoders over the file callbacks: wave and MP3 files decoded,
// sought and refused, and MP3 bytes fed in pieces.
#include "MemoryFiles.h"
#include "eMediaEncoders.h"
#include "platform/audio/eAudioDecoder.h"
#include "platform/audio/eWaveFile.h"

#include <gtest/gtest.h>

namespace {

using namespace AudioTest;
using Platform::Audio::eAudioDecoder;
using Platform::Audio::OpenFileDecoder;

// One second of mono is 22050 samples, and an MPEG Layer III frame at this rate carries 576 of
// them.
constexpr int kRate = 22050;

class AudioDecoder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file map and the open count are statics shared by the tests of one process, so
        // leftovers of an earlier test go first.
        Files().clear();
        OpenCount() = 0;
    }
    void TearDown() override
    {
        // The decoders in the test bodies are locals, already destroyed here, so a count above
        // zero means a decoder kept its file open.
        EXPECT_EQ(OpenCount(), 0) << "every file the decoders opened is closed";
        Files().clear();
    }

    std::unique_ptr<eAudioDecoder> Open(const std::string& name, std::string& error)
    {
        return OpenFileDecoder(MemoryCallbacks(), name.c_str(), error);
    }

    // A failed encode is recorded by EXPECT and the empty string is still returned, because ASSERT
    // cannot be used in a function that returns a value.
    static std::string Mp3(const std::vector<int16_t>& pcm, int channels, bool tag = true)
    {
        AssetTool::eMp3Options options;
        options.kbps = 96;
        options.infoTag = tag;
        std::string error;
        std::string mp3 = AssetTool::EncodeMp3(pcm, channels, kRate, options, error);
        EXPECT_FALSE(mp3.empty()) << error;
        return mp3;
    }

    // Reads from the decoder's current position, not from the start, so after a seek it gives just
    // the remainder.
    static std::vector<int16_t> ReadAll(eAudioDecoder& decoder)
    {
        std::vector<int16_t> all;
        std::vector<int16_t> chunk(size_t(1000) * size_t(decoder.Channels()));
        // Read counts frames, not samples: 1000 stereo frames fill 2000 entries of the chunk, and
        // zero frames ends the loop.
        while (size_t frames = decoder.Read(chunk.data(), 1000))
            all.insert(all.end(), chunk.begin(), chunk.begin() + ptrdiff_t(frames) * decoder.Channels());
        return all;
    }
};

TEST_F(AudioDecoder, WaveFilesGiveTheirFramesAs16Bits)
{
    // Eight-bit wave samples are unsigned around 0x80, so each becomes (v - 0x80) * 256: 0xFF
    // gives 0x7F00, 0x00 gives -0x8000 and 0x90 gives 0x1000.
    const uint8_t eight[] = {0x80, 0xFF, 0x00, 0x90};
    Files()["/a.wav"] = Platform::Audio::MakeWaveFile(1, 8000, 8, eight, sizeof eight);
    const int16_t stereo[] = {1, -1, 1000, -1000, 32767, -32768};
    // The upper-case extension must be recognised as well as the lower-case one above.
    Files()["/b.WAV"] = Platform::Audio::MakeWaveFile(2, 44100, 16, stereo, sizeof stereo);

    std::string error;
    auto a = Open("/a.wav", error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(a->Channels(), 1);
    EXPECT_EQ(a->Rate(), 8000);
    EXPECT_EQ(a->Length(), 4u);
    EXPECT_EQ(ReadAll(*a), (std::vector<int16_t>{0, 0x7F00, -0x8000, 0x1000}));

    auto b = Open("/b.WAV", error);
    ASSERT_TRUE(b) << error;
    EXPECT_EQ(b->Channels(), 2);
    EXPECT_EQ(b->Length(), 3u);
    ASSERT_TRUE(b->Seek(1));
    EXPECT_EQ(ReadAll(*b), (std::vector<int16_t>{1000, -1000, 32767, -32768}));
    ASSERT_TRUE(b->Seek(99)) << "beyond the end stops at the end";
    EXPECT_TRUE(ReadAll(*b).empty());
}

TEST_F(AudioDecoder, AnMp3DecodesToItsExactLengthAndSeeksToTheSample)
{
    // 11025 frames are not a multiple of 576, so the exact length can be met only if the surplus
    // at the ends is trimmed.
    const int frames = kRate / 2;
    Files()["/tone.mp3"] = Mp3(Tone(frames, 2, kRate, 1000.0, 0.5), 2);
    std::string error;
    auto decoder = Open("/tone.mp3", error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->Channels(), 2);
    EXPECT_EQ(decoder->Rate(), kRate);
    EXPECT_EQ(decoder->Length(), uint64_t(frames)) << "the LAME tag's delay and padding are cut";

    const std::vector<int16_t> all = ReadAll(*decoder);
    ASSERT_EQ(all.size(), size_t(frames) * 2);
    EXPECT_TRUE(decoder->Error().empty()) << decoder->Error();
    // 1000 Hz at 0.5 through a 96 kbit/s encoder: the tone survives.
    EXPECT_NEAR(Amplitude(all.data(), 2, 2205, 4410, kRate, 1000.0), 0.5, 0.05);
    // The right channel starts one sample in. The window skips the first 100 ms and spans 200 ms,
    // which is 200 whole periods of 1000 Hz, so the measure is not smeared.
    EXPECT_NEAR(Amplitude(all.data() + 1, 2, 2205, 4410, kRate, 1000.0), 0.5, 0.05);

    // The decoder stands at its end here, so this seek goes backwards. Frame 5000 in stereo is
    // sample 10000, and equal samples require that the decoder's state carried over from earlier
    // MP3 frames is rebuilt too.
    ASSERT_TRUE(decoder->Seek(5000));
    std::vector<int16_t> part(200);
    ASSERT_EQ(decoder->Read(part.data(), 100), 100u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + 10000)) << "a seek lands on the very sample";
}

TEST_F(AudioDecoder, FilesThatDoNotDecodeAreRefusedWithTheReason)
{
    Files()["/x.ogg"] = "OggS";
    // An MPEG frame header begins with eleven set bits, which a run of 0x17 bytes cannot contain.
    Files()["/noise.mp3"] = std::string(5000, '\x17');
    Files()["/empty.mp3"] = "";
    // Forty bytes are fewer than the 44 of a plain wave header, so no sample data is left.
    Files()["/cut.wav"] = Platform::Audio::MakeWaveFile(1, 8000, 16, "abcdefgh", 8).substr(0, 40);
    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"/x.ogg", "only .mp3 and .wav files are streamed"},
        {"/missing.mp3", "the file cannot be opened"},
        {"/noise.mp3", "no MPEG audio frame was found"},
        {"/empty.mp3", "no MPEG audio frame was found"},
        {"/cut.wav", ""},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message from one case cannot satisfy the next.
        std::string error;
        EXPECT_FALSE(Open(c.name, error)) << c.name;
        // The reason may stand anywhere in the message, so added detail does not break the test.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST_F(AudioDecoder, Mp3BytesFedInPiecesDecodeAsWhole)
{
    const std::string mp3 = Mp3(Tone(kRate, 1, kRate, 440.0, 0.4), 1, false);
    Platform::Audio::eMp3FeedDecoder whole;
    std::vector<int16_t> expected;
    // Feed appends to the vector it is given, which the piecewise loop below relies on.
    ASSERT_TRUE(whole.Feed(mp3.data(), mp3.size(), expected));
    EXPECT_EQ(whole.Channels(), 1);
    EXPECT_EQ(whole.Rate(), kRate);
    // Without the tag the decoder gives the encoder's delay and padding too.
    EXPECT_GE(expected.size(), size_t(kRate));
    // The allowance of 3000 samples is a little over five frames of 576.
    EXPECT_LT(expected.size(), size_t(kRate) + 3000);

    Platform::Audio::eMp3FeedDecoder pieces;
    std::vector<int16_t> pcm;
    // At 96 kbit/s a frame takes about 313 bytes, so steps of 333 cut frames at shifting places
    // and the decoder must keep the unfinished part between calls.
    for (size_t at = 0; at < mp3.size(); at += 333)
        ASSERT_TRUE(pieces.Feed(mp3.data() + at, std::min<size_t>(333, mp3.size() - at), pcm));
    EXPECT_EQ(pcm, expected);

    Platform::Audio::eMp3FeedDecoder noise;
    std::vector<int16_t> none;
    const std::string junk(4000, '\x55');
    noise.Feed(junk.data(), junk.size(), none);
    EXPECT_TRUE(none.empty());
    // The rate stays zero as long as no frame has been found.
    EXPECT_EQ(noise.Rate(), 0);
}

} // namespace
