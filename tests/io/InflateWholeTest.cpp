// The whole-entry inflater against zlib: where it says yes, zlib gives the
// same bytes; where zlib takes a stream it does not, the pack still reads it.
#include "io/eInflateWhole.h"
#include "io/eIoStreamZip.h"
#include "io/eRepository.h"

#include "IOTestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Text(std::mt19937& random, size_t n, int kind)
{
    static const char* const words[] = {"unit", "health", "{", "}", "\"tank\"", "0.25", "\n", "  ", "armor"};
    std::string text;
    while (text.size() < n) {
        if (kind == 0)
            text += char(random());
        else if (kind == 1)
            text += words[random() % 9];
        else if (kind == 2)
            text += (random() % 8) ? words[random() % 9] : std::string(1, char(random()));
        else
            text += char('a' + random() % 3);
    }
    text.resize(n);
    return text;
}

std::vector<uint8_t> Deflate(const std::string& text, int level, int memLevel, int strategy)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, memLevel, strategy);
    std::vector<uint8_t> out(deflateBound(&z, uLong(text.size())) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// What the pack takes from zlib for a whole entry: the stream ends inside
// the data with exactly the size (16 bytes behind the data given too).
bool ZlibTakes(const std::vector<uint8_t>& input, size_t n, size_t size, std::vector<uint8_t>& out)
{
    out.assign(size + 258, 0);
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = const_cast<uint8_t*>(input.data());
    z.avail_in = uInt(n + 16);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const bool took = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == size && z.total_in <= n;
    inflateEnd(&z);
    return took;
}

bool WholeTakes(const std::vector<uint8_t>& input, size_t n, size_t size, std::vector<uint8_t>& out)
{
    out.assign(size + IO::INFLATE_WHOLE_SLACK, 0);
    return IO::InflateWhole(input.data(), n, n + 16, out.data(), size);
}

std::vector<uint8_t> WithSlack(std::vector<uint8_t> stream, std::mt19937& random)
{
    for (int i = 0; i < 16; ++i)
        stream.push_back(uint8_t(random()));
    return stream;
}

// Bits written from the low end, as deflate packs them.
struct eBitWriter
{
    std::vector<uint8_t> bytes;
    unsigned used = 8;
    void Put(uint32_t value, unsigned bits)
    {
        for (unsigned i = 0; i < bits; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= uint8_t(((value >> i) & 1) << used++);
        }
    }
    // A Huffman code goes most significant bit first.
    void PutCode(uint32_t code, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;)
            Put((code >> i) & 1, 1);
    }
};

} // namespace

// Every kind of stream zlib makes is inflated here, byte for byte.
TEST(InflateWholeTest, InflatesWhatZlibMakes)
{
    std::mt19937 random(1);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const size_t n : {size_t(1), size_t(2), size_t(100), size_t(3000), size_t(20000), size_t(32767)})
        for (int level = 0; level <= 9; level += 3)
            for (const int strategy : strategies)
                for (int kind = 0; kind < 4; ++kind) {
                    const std::string text = Text(random, n, kind);
                    const std::vector<uint8_t> stream = WithSlack(Deflate(text, level, 8, strategy), random);
                    std::vector<uint8_t> out;
                    ASSERT_TRUE(WholeTakes(stream, stream.size() - 16, n, out))
                        << n << " " << level << " " << strategy << " " << kind;
                    EXPECT_EQ(std::memcmp(out.data(), text.data(), n), 0);
                }
}

// Damaged streams, a wrong size, cut data, noise: whatever it takes zlib
// takes too, with the same bytes.
TEST(InflateWholeTest, TakesNothingZlibRefuses)
{
    std::mt19937 random(2);
    int both = 0;
    for (int c = 0; c < 20000; ++c) {
        const size_t n = c % 3 == 0 ? random() % 40 : random() % 4000;
        const std::string text = Text(random, n, int(random() % 4));
        std::vector<uint8_t> stream = Deflate(text, int(random() % 10), 1 + int(random() % 9), int(random() % 5));
        size_t size = n;
        switch (random() % 5) {
        case 0:
            for (int f = 1 + int(random() % 4); f > 0 && !stream.empty(); --f)
                stream[random() % stream.size()] ^= uint8_t(1 + random() % 255);
            break;
        case 1: stream.resize(stream.empty() ? 0 : random() % stream.size()); break;
        case 2: size = random() % 2 || n == 0 ? n + 1 : n - 1; break;
        case 3:
            stream.resize(1 + random() % 64);
            for (uint8_t& b : stream)
                b = uint8_t(random());
            stream[0] = uint8_t((stream[0] & ~6) | (random() % 2 ? 2 : 4)); // fixed or dynamic
            size = 1 + random() % 300;
            break;
        default: break;
        }
        if (size == 0)
            continue;
        const size_t held = stream.size();
        stream = WithSlack(stream, random);
        std::vector<uint8_t> mine, theirs;
        if (WholeTakes(stream, held, size, mine)) {
            ASSERT_TRUE(ZlibTakes(stream, held, size, theirs)) << "case " << c;
            ASSERT_EQ(std::memcmp(mine.data(), theirs.data(), size), 0) << "case " << c;
            ++both;
        }
    }
    EXPECT_GT(both, 5000); // the sound streams, at least
}

// Streams zlib refuses, one fault each.
TEST(InflateWholeTest, RefusesFaultyBlocks)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> stream;
        size_t size;
    };
    // Fixed codes: 'a' is 0x30 + 0x61 in eight bits, a length of 3 is 257
    // (seven bits, 0000001), distance code 0 is five zero bits.
    const auto fixedBlock = [](bool withCopy, uint32_t distanceCode, uint32_t symbol286) {
        eBitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        w.PutCode(0x30 + 'a', 8);
        if (withCopy) {
            w.PutCode(1, 7);
            w.PutCode(distanceCode, 5);
        }
        if (symbol286)
            w.PutCode(0xC0 + (symbol286 - 280), 8);
        w.PutCode(0, 7); // end of block
        return w.bytes;
    };
    eBitWriter stored;
    stored.Put(1, 1);
    stored.Put(0, 2);
    stored.bytes.insert(stored.bytes.end(), {3, 0, 0xFC, 0xFE, 'a', 'b', 'c'}); // complement off by one
    eBitWriter reserved;
    reserved.Put(1, 1);
    reserved.Put(3, 2);
    const Case cases[] = {
        {"sound: a then a copy at distance 1", fixedBlock(true, 0, 0), 4},
        {"distance too far back", fixedBlock(true, 1, 0), 4},
        {"distance code 30", fixedBlock(true, 30, 0), 4},
        {"length symbol 286", fixedBlock(false, 0, 286), 2},
        {"stored lengths disagree", stored.bytes, 3},
        {"reserved block type", reserved.bytes, 1},
        {"one byte more than the size", fixedBlock(true, 0, 0), 3},
        {"one byte less than the size", fixedBlock(true, 0, 0), 5},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = WithSlack(c.stream, random);
        std::vector<uint8_t> mine, theirs;
        const bool zlib = ZlibTakes(stream, c.stream.size(), c.size, theirs);
        EXPECT_EQ(WholeTakes(stream, c.stream.size(), c.size, mine), zlib) << c.what;
        EXPECT_EQ(zlib, c.what[0] == 's' && c.what[1] == 'o') << c.what;
    }
    // The sound one cut by its last byte: the end lies past the data.
    const std::vector<uint8_t> sound = fixedBlock(true, 0, 0);
    const std::vector<uint8_t> cut = WithSlack(std::vector<uint8_t>(sound.begin(), sound.end() - 1), random);
    std::vector<uint8_t> out;
    EXPECT_FALSE(WholeTakes(cut, sound.size() - 1, 4, out));
}

// A lone distance code of one bit is an incomplete code zlib takes and this
// inflater leaves to it; an entry so made reads as zlib inflates it.
TEST(InflateWholeTest, LeavesIncompleteCodesToZlib)
{
    eBitWriter w;
    w.Put(1, 1);
    w.Put(2, 2);  // dynamic
    w.Put(0, 5);  // 257 literal/length codes
    w.Put(0, 5);  // one distance code
    w.Put(14, 4); // 18 code length codes: up to the one for 1
    // Code length code lengths in their order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1.
    const unsigned lengths[18] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (const unsigned l : lengths)
        w.Put(l, 3);
    // Codes: 18 is 0, length 0 is 10, length 1 is 11.
    const auto zeros = [&](unsigned n) {
        w.PutCode(0, 1);
        w.Put(n - 11, 7);
    };
    zeros(97);        // up to 'a'
    w.PutCode(3, 2);  // 'a': one bit
    zeros(138);       // 98 .. 235
    zeros(20);        // 236 .. 255
    w.PutCode(3, 2);  // end of block: one bit
    w.PutCode(3, 2);  // the lone distance code: one bit
    for (int i = 0; i < 5; ++i)
        w.PutCode(0, 1); // 'a'
    w.PutCode(1, 1);     // end of block
    std::mt19937 random(4);
    const std::vector<uint8_t> stream = WithSlack(w.bytes, random);
    std::vector<uint8_t> mine, theirs;
    ASSERT_TRUE(ZlibTakes(stream, w.bytes.size(), 5, theirs));
    EXPECT_EQ(std::string(theirs.begin(), theirs.begin() + 5), "aaaaa");
    EXPECT_FALSE(WholeTakes(stream, w.bytes.size(), 5, mine));

    // The same stream as a pack entry, with data behind it.
    IOTest::ScratchFolder folder;
    IO::Repository::Reset();
    zipFile zip = zipOpen64("raw.pak", APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip2_64(zip, "a.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, w.bytes.data(), unsigned(w.bytes.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZipRaw64(zip, 5, crc32(0, reinterpret_cast<const Bytef*>("aaaaa"), 5)), ZIP_OK);
    const std::string after(100, 'x');
    ASSERT_EQ(zipOpenNewFileInZip64(zip, "b.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, after.data(), unsigned(after.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    IO::MountPack("raw.pak", "resource/");
    std::unique_ptr<IO::eStream> s = IO::Repository::Open("/a.txt", IO::STREAM_READ);
    std::string text(5, '\0');
    s->Read(text.data(), 5);
    EXPECT_EQ(text, "aaaaa");
    EXPECT_FALSE(s->HasError());
    s.reset();
    IO::Repository::Reset();
}
