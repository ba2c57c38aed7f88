// Byte-stream bookkeeping, checked over memory and over a small-window medium.
#include "io/eIOStream.h"
#include "io/eIOStreamMemory.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A read-only medium with a tiny window, so every refill path is exercised.
class WindowedStream : public IO::eStream
{
public:
    // The window is allocated and filled at once, so refills is already 1 when a test starts. The
    // virtual call here reaches this class's own Refill.
    WindowedStream(std::string data, uint32_t window, uint16_t flags = IO::STREAM_READ)
        : m_data(std::move(data))
    {
        m_flags = flags;
        Allocate(window, uint32_t(m_data.size()));
        Refill();
    }
    void Refill() override
    {
        // The base call comes first because it settles m_offset, the stream position of the
        // window's first byte. The loop then copies from there and stops at the end of the data,
        // leaving any remaining buffer bytes as they were.
        eStream::Refill();
        const int64_t from = m_offset;
        for (uint32_t i = 0; i < m_capacity && from + i < int64_t(m_data.size()); ++i)
            m_buffer[i] = uint8_t(m_data[size_t(from + i)]);
        ++refills;
    }
    int64_t WindowOffset() const { return m_offset; }
    int refills = 0;

private:
    std::string m_data;
};

// Byte i is the letter 'a' + i % 26, so a test can work out the expected byte from its position:
// offset 9 gives 'j' and offset 26 gives 'a' again.
std::string Digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('a' + i % 26));
    return s;
}

} // namespace

TEST(Stream, StateTextListsWindowFieldsInOrder)
{
    IO::eMemoryStream s(16, 0);
    s.Write("hello", 5);
    s.Seek(2, IO::SEEK_FROM_START);
    // The qualified call bypasses the override to show the bare fields. Seeking back to 2 moves
    // ptr but leaves eos at the 5 bytes written.
    EXPECT_EQ(s.eStream::GetStateText(), "(off:0, ptr:2, end:16, eos:5, buff:16)");
    EXPECT_EQ(s.GetStateText(), "MemoryStreamBufferStream(off:0, ptr:2, end:16, eos:5, buff:16)");
}

TEST(Stream, SeekOriginsAndBookkeeping)
{
    struct Case { int64_t n; int origin; uint64_t position; };
    // An offset from the end counts backwards as a positive number: 3 from the end of 10 bytes is
    // position 7. Position 10 itself is valid, being the end.
    const Case cases[] = {
        {0, IO::SEEK_FROM_END, 10}, {3, IO::SEEK_FROM_END, 7}, {4, IO::SEEK_FROM_START, 4},
        {10, IO::SEEK_FROM_START, 10}, {0, IO::SEEK_FROM_START, 0},
    };
    for (const Case& c : cases) {
        WindowedStream s(Digits(10), 4);
        // Starting from 5 means a seek that failed to move would show up, as no case expects 5.
        s.Seek(5, IO::SEEK_FROM_START);
        s.Seek(c.n, c.origin);
        EXPECT_EQ(s.Tell(), c.position) << c.n << "/" << c.origin;
        EXPECT_FALSE(s.HasError());
        // Position 10 has no byte to read, so the content check is skipped there.
        if (c.position < 10) {
            EXPECT_EQ(char(s.ReadU8()), 'a' + char(c.position));
        }
    }
    WindowedStream s(Digits(10), 4);
    s.Seek(6, IO::SEEK_FROM_START);
    s.Seek(-2, IO::SEEK_RELATIVE);
    EXPECT_EQ(s.Tell(), 4u);
    s.Seek(1, 7); // unknown origin leaves the position
    EXPECT_EQ(s.Tell(), 4u);
}

TEST(Stream, SeekBeyondEndSetsErrorWithoutMovingOut)
{
    WindowedStream s(Digits(10), 4);
    s.Seek(100, IO::SEEK_FROM_START);
    EXPECT_TRUE(s.HasError());
    EXPECT_TRUE(s.IsEnd());
    // The position is clamped to the nearest valid one, 10 here and 0 for the negative seek below,
    // while the error flag records the failure.
    EXPECT_EQ(s.Tell(), 10u);
    WindowedStream t(Digits(10), 4);
    t.Seek(-3, IO::SEEK_FROM_START);
    EXPECT_TRUE(t.HasError());
    EXPECT_EQ(t.Tell(), 0u);

    WindowedStream thrower(Digits(10), 4, IO::STREAM_READ | IO::STREAM_THROW);
    // With the throw flag the same mistake is fatal. Position 11 is the first one beyond the valid
    // end of 10.
    EXPECT_FATAL(thrower.Seek(11, IO::SEEK_FROM_START), "Invalid seek location!");
}

TEST(Stream, ShortReadKeepsCopiedBytesAndZeroesTheRest)
{
    WindowedStream s(Digits(10), 4);
    s.Seek(6, IO::SEEK_FROM_START);
    char out[10];
    // The filler tells bytes that were zeroed from bytes that were left untouched. From position 6
    // four bytes remain, so the other six must become zero.
    std::memset(out, 'X', sizeof out);
    s.Read(out, 10);
    EXPECT_EQ(std::string(out, 4), "ghij");
    EXPECT_EQ(std::string(out + 4, 6), std::string(6, '\0'));
    EXPECT_EQ(s.Tell(), 10u);
    EXPECT_TRUE(s.HasError());

    WindowedStream thrower(Digits(10), 4, IO::STREAM_READ | IO::STREAM_THROW);
    // This seek is valid, so the fatal error can come only from the read.
    thrower.Seek(6, IO::SEEK_FROM_START);
    EXPECT_FATAL(thrower.Read(out, 10), "Attempt to read beyond the stream!");
}

TEST(Stream, ReadAcrossWindowsKeepsBytesInOrder)
{
    const std::string data = Digits(1000);
    WindowedStream s(data, 7);
    std::string all(1000, '\0');
    // The split at 13 falls inside the second 7-byte window, so the large read starts from a
    // partly used buffer.
    s.Read(all.data(), 13);
    s.Read(all.data() + 13, 987);
    EXPECT_EQ(all, data);
    EXPECT_TRUE(s.IsEnd());
    EXPECT_FALSE(s.HasError());
    // 1000 bytes through a 7-byte window need about 143 fills, so a count above 100 shows that the
    // data really came in pieces.
    EXPECT_GT(s.refills, 100);
}

TEST(Stream, TypedAccessorsAcrossWindowEdges)
{
    std::string data = "\x01\x02\x03\x04\x05\x06\x07\x08\x09";
    WindowedStream s(data, 4);
    s.ReadU8();
    // Values are stored low byte first, so bytes 02 03 04 05 give 0x05040302.
    EXPECT_EQ(s.ReadU32(), 0x05040302u); // straddles the first window
    // Peeking does not advance, so the 24-bit read below begins with the same 06 07.
    EXPECT_EQ(s.PeekU16(), 0x0706u);
    EXPECT_EQ(s.ReadU24(), 0x080706u);
    EXPECT_EQ(s.ReadU8(), 9u);
    EXPECT_EQ(s.ReadU16(), 0u); // nothing left: zeros, never stale bytes
    EXPECT_TRUE(s.HasError());
}

TEST(Stream, InPlaceFieldEndingOnLastBufferByteNeedsNoRoom)
{
    uint8_t block[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    // A length of -1 treats the whole block as existing data, while 0 starts an empty stream over
    // writable space.
    IO::eBufferStream s(block, 8, -1);
    EXPECT_EQ(s.ReadU32(), 1u);
    EXPECT_EQ(s.ReadU32(), 2u);
    EXPECT_FALSE(s.HasError());
    EXPECT_TRUE(s.IsEnd());
    // Ending exactly on the last byte is not an error; the error comes with this next read, which
    // returns zero.
    EXPECT_EQ(s.ReadU32(), 0u);
    EXPECT_TRUE(s.HasError());

    uint8_t small[6] = {};
    IO::eBufferStream w(small, 6, 0);
    // Takes 4 of the 6 bytes. The next field needs 4 and finds 2, so it is dropped whole rather
    // than split.
    w.WriteU32(0x11223344);
    w.WriteU32(0x55667788); // no room: dropped, nothing written past the block
    EXPECT_TRUE(w.HasError());
    EXPECT_EQ(small[0], 0x44);
    EXPECT_EQ(small[4], 0);
    w.SetWriteAndThrow();
    EXPECT_FATAL(w.WriteU32(1), "Attempt to write beyond the stream!");
}

TEST(Stream, WriteSizedWritesLowBytesOnly)
{
    struct Case { int size; std::string bytes; };
    // Sizes 1 to 4 keep that many bytes, lowest first. Sizes outside that range, 0 and 5 here,
    // write nothing.
    const Case cases[] = {
        {1, "\x44"}, {2, "\x44\x33"}, {3, "\x44\x33\x22"}, {4, "\x44\x33\x22\x11"}, {0, ""}, {5, ""},
    };
    for (const Case& c : cases) {
        IO::eMemoryStream s(4, 0);
        s.WriteSized(c.size, 0x11223344);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()), c.bytes) << c.size;
    }
}

TEST(Stream, LengthPrefixedStringForms)
{
    struct Case { size_t length; size_t bytes; uint8_t first; };
    // Up to 254 the length takes one byte. From 255 on, a marker byte of 255 is followed by a
    // three-byte length, so 255 characters take 259 bytes in total.
    const Case cases[] = {{0, 1, 0}, {1, 2, 1}, {254, 255, 254}, {255, 259, 255}, {256, 260, 255}, {70000, 70004, 255}};
    for (const Case& c : cases) {
        const std::string text = Digits(c.length);
        IO::eMemoryStream s(256, 0);
        s.WriteString(text);
        ASSERT_EQ(s.GetLength(), c.bytes) << c.length;
        EXPECT_EQ(s.GetData()[0], c.first);
        if (c.length >= 255) {
            // The three length bytes are stored low first: 70000 is 0x011170, written as 70 11 01.
            EXPECT_EQ(uint32_t(s.GetData()[1]) | (s.GetData()[2] << 8) | (s.GetData()[3] << 16), c.length);
        }
        s.Seek(0, IO::SEEK_FROM_START);
        EXPECT_EQ(s.ReadString(), text);
        EXPECT_TRUE(s.IsEnd());
    }
}

TEST(Stream, StringStopsAtFirstZeroByte)
{
    IO::eMemoryStream s;
    // The string has five bytes, but two precede the zero, so the stream holds one length byte and
    // "ab".
    s.WriteString(std::string("ab\0cd", 5));
    EXPECT_EQ(s.GetLength(), 3u);
}

TEST(Stream, StringOf16MiBIsRefusedNotWrapped)
{
    // One more than three length bytes can express; cut to 24 bits, the length would become 0.
    const std::string huge(size_t(1) << 24, 'x');
    IO::eMemoryStream s;
    EXPECT_FATAL(s.WriteString(huge), "too long");
    // The refusal comes before the prefix is written, so nothing is left behind. The buffer stream
    // below does the same but sets its error flag instead of failing fatally.
    EXPECT_EQ(s.GetLength(), 0u);

    uint8_t block[8] = {};
    IO::eBufferStream quiet(block, 8, 0);
    quiet.WriteString(huge);
    EXPECT_TRUE(quiet.HasError());
    EXPECT_EQ(block[0], 0);

    const std::string limit(IO::MAX_PREFIXED_STRING, 'y');
    IO::eMemoryStream ok;
    ok.WriteString(limit);
    EXPECT_EQ(ok.GetLength(), limit.size() + 4);
}

TEST(Stream, StringWithLengthPastTheDataIsRefused)
{
    uint8_t block[6] = {255, 0x10, 0x00, 0x01, 'a', 'b'}; // claims 65,552 bytes
    IO::eBufferStream s(block, 6, -1);
    // The old content shows that a refused read empties the target instead of leaving it alone.
    std::string text = "old";
    s.ReadString(text);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(s.HasError());
    EXPECT_TRUE(s.IsEnd());
}

// An earlier error stays set, but a string that is there is still read.
TEST(Stream, StringReadsAfterAnEarlierError)
{
    // Holds one string in the short form and one in the long form. The second has a length of 4,
    // which would fit the short form, yet the reader accepts it.
    uint8_t block[] = {3, 'a', 'b', 'c', 255, 4, 0, 0, 'w', 'x', 'y', 'z'};
    IO::eBufferStream s(block, sizeof block, -1);
    s.Seek(100, IO::SEEK_FROM_START);
    ASSERT_TRUE(s.HasError());
    s.Seek(0, IO::SEEK_FROM_START);
    EXPECT_EQ(s.ReadString(), "abc");
    EXPECT_EQ(s.Tell(), 4u);
    EXPECT_EQ(s.ReadString(), "wxyz");
    // At the end the read fails and gives the empty text.
    std::string text = "old";
    s.ReadString(text);
    EXPECT_EQ(text, "");
    // The long-form marker is followed by just one of its three length bytes.
    uint8_t cut[] = {255, 4};
    IO::eBufferStream shortLength(cut, sizeof cut, -1);
    EXPECT_EQ(shortLength.ReadString(), "");
    EXPECT_TRUE(shortLength.HasError());
}

TEST(Stream, ReadLineAcrossRefills)
{
    // The 10-byte window ends after "line ", so the second line has to be joined across a refill.
    // The last line has no line break and ends with the data, which is not an error.
    WindowedStream s("abc\r\nline two\nlast", 10);
    std::string line;
    s.ReadLine(line);
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(s.Tell(), 5u);
    s.ReadLine(line);
    EXPECT_EQ(line, "line two"); // runs past the first window
    s.ReadLine(line);
    EXPECT_EQ(line, "last");
    EXPECT_TRUE(s.IsEnd());
    EXPECT_FALSE(s.HasError());
}

TEST(Stream, LineLongerThanTheWindowIsCutNotOverrun)
{
    WindowedStream s("0123456789\n", 4);
    std::string line, all;
    // A line that does not fit comes back in pieces of at most one window, so the pieces are
    // joined before comparing. The line break is not part of the text.
    while (!s.IsEnd()) {
        s.ReadLine(line);
        ASSERT_LE(line.size(), 4u);
        all += line;
    }
    EXPECT_EQ(all, "0123456789");
}

TEST(Stream, CopyToTakesTheRestWhenCountIsZero)
{
    WindowedStream s(Digits(100), 9);
    s.Seek(10, IO::SEEK_FROM_START);
    IO::eMemoryStream out;
    s.CopyTo(out);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength()), Digits(100).substr(10));
    WindowedStream t(Digits(100), 9);
    IO::eMemoryStream part;
    IO::CopyStream(part, t, 20);
    EXPECT_EQ(part.GetLength(), 20u);
    // The source stands right after the 20 copied bytes, even though its 9-byte windows do not end
    // there.
    EXPECT_EQ(t.Tell(), 20u);
}

TEST(Stream, PackCallbacks)
{
    WindowedStream s(Digits(50), 8);
    // Origins are 0 for the start, 1 for the current position and 2 for the end. Offsets from the
    // end are signed here, so -2 of 50 gives 48, unlike Seek, which counts back with positive
    // numbers.
    EXPECT_EQ(IO::PackFileSeek(s, 20, 0), 0);
    EXPECT_EQ(IO::PackFileTell(s), 20);
    EXPECT_EQ(IO::PackFileSeek(s, 5, 3), -1);
    EXPECT_EQ(IO::PackFileTell(s), 20);
    EXPECT_EQ(IO::PackFileSeek(s, -2, 2), 0);
    EXPECT_EQ(IO::PackFileTell(s), 48);
    // A refused seek returns -1 without setting the stream's error, as the last check confirms.
    EXPECT_EQ(IO::PackFileSeek(s, 100, 1), -1);
    EXPECT_EQ(IO::PackFileWrite(s, "x", 1), 0u);
    EXPECT_EQ(IO::PackFileError(s), 0);
}

TEST(Stream, PlaceBufferKeepsUnreadBytes)
{
    WindowedStream s(Digits(20), 8);
    // Position 5 lies inside the first window of 8 bytes, in contrast to the next seek.
    s.Seek(5, IO::SEEK_FROM_START);
    s.Seek(9, IO::SEEK_FROM_START); // outside the window: re-placed at 9
    EXPECT_EQ(s.WindowOffset(), 9);
    EXPECT_EQ(char(s.ReadU8()), 'j');
}

TEST(MemoryStream, GrowsByDoublingOrByStep)
{
    IO::eMemoryStream s(256, 0);
    const std::string data = Digits(1000);
    s.Write(data.data(), data.size());
    // With a step of 0 the capacity doubles: 256, 512, 1024. The stepped stream below adds 50 at a
    // time from 100 until 260 bytes fit, which gives 300.
    EXPECT_EQ(s.GetCapacity(), 1024u);
    EXPECT_EQ(s.GetLength(), 1000u);
    s.Seek(0, IO::SEEK_FROM_START);
    std::string back(1001, '\0');
    EXPECT_FATAL(s.Read(back.data(), 1001), "Attempt to read beyond the stream!");

    IO::eMemoryStream stepped(100, 50);
    stepped.Write(data.data(), 260);
    EXPECT_EQ(stepped.GetCapacity(), 300u);
    stepped.WriteU32(7); // in-place growth keeps earlier bytes
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stepped.GetData()), 260), data.substr(0, 260));
}

TEST(MemoryStream, InPlaceWriteAtBufferEndGrows)
{
    IO::eMemoryStream s(4, 0);
    s.WriteU32(1);
    // The first value fills the 4-byte buffer exactly, so this one has to make room before it
    // writes in place.
    s.WriteU32(2);
    EXPECT_FALSE(s.HasError());
    EXPECT_EQ(s.GetLength(), 8u);
    s.Clear();
    EXPECT_EQ(s.GetLength(), 0u);
}

TEST(BufferStream, AttachForms)
{
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    IO::eBufferStream whole(block, 8, -1);
    uint8_t out[8];
    whole.Read(out, 8);
    EXPECT_TRUE(whole.IsEnd());
    EXPECT_FALSE(whole.HasError());

    IO::eBufferStream empty(block, 8, 0);
    EXPECT_TRUE(empty.IsEnd());
    empty.Write("abcd", 4);
    EXPECT_EQ(empty.Size(), 4u);
    // Flushing keeps the size and the write position, so the next write continues after "abcd".
    empty.Flush();
    EXPECT_EQ(empty.Size(), 4u);
    empty.Write("efghij", 6); // only 4 fit
    EXPECT_TRUE(empty.HasError());
    // A block write keeps the part that fits, "efgh" here, whereas a typed field without room is
    // dropped whole.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 8), "abcdefgh");
}

TEST(TextWriter, WritesDecimalText)
{
    IO::eMemoryStream s;
    eTextWriter writer{nullptr, &s};
    // The call returns the writer, so calls nest and the inner one writes first. No separator is
    // added, which gives "-427".
    WriteIntText(WriteIntText(writer, -42), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength()), "-427");
}
