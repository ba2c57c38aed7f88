// The wave reader on files made by the writer, and on every way a file can
// lie about its sizes and format.
#include "platform/audio/eWaveFile.h"
#include "tests/fuzz/WaveFuzzBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Platform::Audio::eSoundInfo;

// Byte i is i * 7 cut to 8 bits: 0, 7, 14 and so on. Neighbouring bytes differ, so a reader that
// lands one byte off returns other contents, which a silent, all-zero fill would hide.
std::string Frames(size_t bytes)
{
    std::string frames(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        frames[i] = char(i * 7);
    return frames;
}

// Gives the writer's header followed by `bytes` bytes of pattern. The tests below take such a file
// as their sound starting point and damage or extend it.
std::string Wave(int channels, int rate, int bits, size_t bytes)
{
    const std::string frames = Frames(bytes);
    return Platform::Audio::MakeWaveFile(channels, rate, bits, frames.data(), frames.size());
}

// Stores the value lowest byte first, as RIFF does on every host: 41 becomes 29 00 00 00 in hex.
// It overwrites in place and never grows the string, so at + 4 must not pass the end.
void Put32(std::string& file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file[at + size_t(i)] = char(value >> (8 * i) & 0xFF);
}

void Put16(std::string& file, size_t at, uint32_t value)
{
    file[at] = char(value & 0xFF);
    file[at + 1] = char(value >> 8 & 0xFF);
}

bool Read(const std::string& file, eSoundInfo& info, std::string& error)
{
    return Platform::Audio::ReadWaveInfo(reinterpret_cast<const uint8_t*>(file.data()), file.size(), info, error);
}

// Offsets in the writer's 44-byte header.
constexpr size_t kRiffSize = 4, kFormatSize = 16, kTag = 20, kChannels = 22, kRate = 24, kByteRate = 28,
                 kBlock = 32, kBits = 34, kDataSize = 40;

TEST(WaveFile, WrittenFilesReadBackWithTheirFormat)
{
    struct Case
    {
        int channels, rate, bits;
        size_t bytes;
        uint32_t frames;
    } cases[] = {
        {1, 22050, 16, 200, 100},
        {2, 44100, 16, 400, 100},
        {1, 11025, 8, 33, 33}, // odd data: the writer pads, the reader keeps 33 bytes
        {2, 8000, 8, 10, 5},
    };
    for (const Case& c : cases) {
        const std::string file = Wave(c.channels, c.rate, c.bits, c.bytes);
        eSoundInfo info;
        std::string error;
        ASSERT_TRUE(Read(file, info, error)) << error;
        EXPECT_EQ(info.format, 1);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.rate, c.rate);
        EXPECT_EQ(info.bits, c.bits);
        // Bytes in one frame across all channels: 2 channels of 16 bits give 4, mono 8-bit gives
        // 1.
        EXPECT_EQ(info.blockAlign, c.channels * c.bits / 8);
        // Samples are counted per frame, not per channel: 400 bytes of 16-bit stereo are 400 / 4 =
        // 100.
        EXPECT_EQ(info.samples, c.frames);
        EXPECT_EQ(info.dataBytes, c.bytes);
        EXPECT_EQ(info.data, reinterpret_cast<const uint8_t*>(file.data()) + 44) << "points into the bytes";
    }
}

TEST(WaveFile, ChunksBeforeTheDataAreSkippedWithTheirPadByte)
{
    std::string file = Wave(1, 22050, 16, 8);
    // An odd-sized "LIST" chunk (5 bytes and a pad) between format and data.
    const std::string list = std::string("LIST\x05\0\0\0abcde\0", 14);
    // Offset 36 is where the format chunk ends: 12 bytes of RIFF header, 8 of chunk header, 16 of
    // format. The insert is 14 bytes long, 8 of header, 5 of content and the pad. A reader
    // stepping by the stated 5 alone would look for the next chunk header on the pad byte.
    file.insert(36, list);
    // The RIFF size leaves out its own first 8 bytes, so it is taken after the insert: 52 + 14 - 8
    // = 58.
    Put32(file, kRiffSize, uint32_t(file.size() - 8));
    eSoundInfo info;
    std::string error;
    ASSERT_TRUE(Read(file, info, error)) << error;
    EXPECT_EQ(info.samples, 4u);
    // The sample count comes from the chunk's size alone; comparing the bytes shows that the data
    // pointer moved past the inserted chunk too.
    EXPECT_EQ(std::memcmp(info.data, Frames(8).data(), 8), 0);
}

TEST(WaveFile, ExtensibleFormatWithThePcmSubFormat)
{
    std::string file = Wave(2, 44100, 16, 16);
    // Grow the format chunk to 40 bytes: extension size 22, valid bits, mask, GUID.
    std::string extension(24, '\0');
    // The extension size counts what follows its own two bytes: 2 + 22 = 24, the length of the
    // string.
    extension[0] = 22;
    extension[2] = 16;
    const uint8_t guid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(&extension[8], guid, 16);
    // The 24 bytes go straight after the 16 of the plain format, which makes the 40 written as the
    // chunk size below. Tag, chunk size and RIFF size must all agree with the insert, or the
    // reader would refuse the file for another reason.
    file.insert(36, extension);
    Put32(file, kFormatSize, 40);
    Put16(file, kTag, 0xFFFE);
    Put32(file, kRiffSize, uint32_t(file.size() - 8));
    eSoundInfo info;
    std::string error;
    ASSERT_TRUE(Read(file, info, error)) << error;
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samples, 4u);

    // The GUID begins 8 bytes into the extension, and its first bytes hold the real format tag.
    // The error therefore names 3, not the outer 0xFFFE.
    file[36 + 8] = 3; // IEEE float sub-format
    EXPECT_FALSE(Read(file, info, error));
    EXPECT_EQ(error, "format tag 3 is not PCM");
}

// Each row spoils a good file and names the exact message expected. Rows that cut or extend the
// file beyond its RIFF header also rewrite the RIFF size, since a stale one could be refused
// before the check under test. In "cut header" the chunks start at 12, the format takes 24 bytes,
// and only 4 of the 40 remain at byte 36, too few for an 8-byte chunk header.
TEST(WaveFile, LiesAboutSizesAndFormatsAreRefusedWithTheReason)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(std::string& file);
        const char* error;
    } cases[] = {
        {"no RIFF", [](std::string& f) { f[0] = 'X'; }, "not a RIFF file"},
        {"no WAVE", [](std::string& f) { f[8] = 'X'; }, "not a WAVE file"},
        {"too short", [](std::string& f) { f.resize(10); }, "not a RIFF file"},
        {"RIFF size past the bytes", [](std::string& f) { Put32(f, kRiffSize, uint32_t(f.size())); },
         "RIFF size 84 does not fit the 84 bytes of the file"},
        {"data past the end", [](std::string& f) { Put32(f, kDataSize, 41); },
         "chunk 'data' of 41 bytes runs past the end of the file"},
        {"huge format size", [](std::string& f) { Put32(f, kFormatSize, 0xFFFFFFF0u); },
         "chunk 'fmt ' of 4294967280 bytes runs past the end of the file"},
        {"format too short", [](std::string& f) { Put32(f, kFormatSize, 14); f.erase(34, 2); Put32(f, kRiffSize, uint32_t(f.size() - 8)); },
         "format chunk of 14 bytes is too short"},
        {"float data", [](std::string& f) { Put16(f, kTag, 3); }, "format tag 3 is not PCM"},
        {"three channels", [](std::string& f) { Put16(f, kChannels, 3); }, "3 channels (mono or stereo only)"},
        {"no channels", [](std::string& f) { Put16(f, kChannels, 0); }, "0 channels (mono or stereo only)"},
        {"24 bits", [](std::string& f) { Put16(f, kBits, 24); }, "24 bits per sample (8 or 16 only)"},
        {"rate 0", [](std::string& f) { Put32(f, kRate, 0); }, "sample rate 0 is out of range"},
        {"block align", [](std::string& f) { Put16(f, kBlock, 4); },
         "block align 4 does not match 1 channels of 16 bits"},
        {"byte rate", [](std::string& f) { Put32(f, kByteRate, 1000); },
         "byte rate 1000 does not match the sample rate"},
        {"partial frame", [](std::string& f) { Put32(f, kDataSize, 39); f.resize(44 + 39); Put32(f, kRiffSize, uint32_t(f.size() - 8)); },
         "data length 39 is not a whole number of 2-byte frames"},
        {"empty data", [](std::string& f) { Put32(f, kDataSize, 0); f.resize(44); Put32(f, kRiffSize, 36); },
         "data chunk holds no samples"},
        {"no data chunk", [](std::string& f) { f.resize(36); Put32(f, kRiffSize, 28); }, "no data chunk"},
        {"no format chunk", [](std::string& f) { f.erase(12, 24); Put32(f, kRiffSize, uint32_t(f.size() - 8)); },
         "data chunk before the format chunk"},
        {"cut header", [](std::string& f) { f.resize(40); Put32(f, kRiffSize, 32); },
         "chunk header cut off at byte 36"},
        {"second format", [](std::string& f) { f.insert(36, f.substr(12, 24)); Put32(f, kRiffSize, uint32_t(f.size() - 8)); },
         "a second format chunk"},
    };
    for (const Case& c : cases) {
        // 44 bytes of header and 40 of data make 84, the number the RIFF size message quotes; an
        // honest RIFF size here is 76. Changing this length means changing the messages and the
        // spoiled sizes with it.
        std::string file = Wave(1, 22050, 16, 40);
        c.spoil(file);
        eSoundInfo info;
        std::string error;
        EXPECT_FALSE(Read(file, info, error)) << c.what;
        // The whole text is compared, so this also pins which check speaks first: a file cut to 10
        // bytes still begins with RIFF, yet is reported as not being one.
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// The inputs kept from fuzz runs of the reader: each is taken as PCM lying
// wholly inside the bytes, or refused with a reason.
TEST(WaveFile, KeptFuzzInputsKeepTheReadersPromise)
{
    // Without the count, an empty directory would run no input and still pass.
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / "wave_fuzz")) {
        // Binary mode keeps the bytes as stored; text mode may translate line ends on some
        // platforms and change the input.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration.
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WaveFuzz::Run(reinterpret_cast<const uint8_t*>(data.data()), data.size()))
            << entry.path().filename().string();
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
