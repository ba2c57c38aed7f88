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

// Canonical codes for the lengths, as deflate gives them out.
std::vector<uint32_t> CanonicalCodes(const std::vector<unsigned>& lengths)
{
    unsigned count[16] = {};
    for (const unsigned l : lengths)
        ++count[l];
    count[0] = 0;
    unsigned next[16] = {};
    for (unsigned code = 0, len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    return codes;
}

// A code length code symbol with its extra bits' value.
struct eLengthOp
{
    unsigned symbol;
    unsigned extra = 0;
};

// Code lengths as literal lengths and zero runs (17 and 18).
std::vector<eLengthOp> LengthOps(const std::vector<unsigned>& lengths)
{
    std::vector<eLengthOp> ops;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 0;
        while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138)
            ++run;
        if (run >= 11) {
            ops.push_back({18, unsigned(run - 11)});
        } else if (run >= 3) {
            ops.push_back({17, unsigned(run - 3)});
        } else {
            ops.push_back({lengths[i], 0});
            run = 1;
        }
        i += run;
    }
    return ops;
}

// A final dynamic block: counts as coded (257 + hlit, 1 + hdist), the code
// length code's lengths in symbol order, the code lengths as coded, then
// the body's literal/length symbols under the code of bodyLengths.
std::vector<uint8_t> DynamicBlock(unsigned hlit, unsigned hdist, const std::vector<unsigned>& codeLenLengths,
                                  const std::vector<eLengthOp>& ops, const std::vector<unsigned>& bodyLengths,
                                  const std::vector<unsigned>& body)
{
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    static const unsigned extraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    eBitWriter w;
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(hlit, 5);
    w.Put(hdist, 5);
    w.Put(15, 4); // all 19 code length code lengths
    for (const unsigned s : order)
        w.Put(codeLenLengths[s], 3);
    const std::vector<uint32_t> codeLenCodes = CanonicalCodes(codeLenLengths);
    for (const eLengthOp& op : ops) {
        w.PutCode(codeLenCodes[op.symbol], codeLenLengths[op.symbol]);
        w.Put(op.extra, extraBits[op.symbol]);
    }
    const std::vector<uint32_t> codes = CanonicalCodes(bodyLengths);
    for (const unsigned s : body)
        w.PutCode(codes[s], bodyLengths[s]);
    return w.bytes;
}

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
    eBitWriter storedLong; // 40 bytes for an entry of 3
    storedLong.Put(1, 1);
    storedLong.Put(0, 2);
    storedLong.bytes.insert(storedLong.bytes.end(), {40, 0, 0xD7, 0xFF});
    storedLong.bytes.resize(storedLong.bytes.size() + 40, 'x');
    eBitWriter storedCut; // 200 bytes said, 10 there
    storedCut.Put(1, 1);
    storedCut.Put(0, 2);
    storedCut.bytes.insert(storedCut.bytes.end(), {200, 0, 0x37, 0xFF});
    storedCut.bytes.resize(storedCut.bytes.size() + 10, 'x');
    eBitWriter reserved;
    reserved.Put(1, 1);
    reserved.Put(3, 2);
    std::vector<uint8_t> withBytesBehind = fixedBlock(true, 0, 0);
    withBytesBehind.insert(withBytesBehind.end(), {0xFF, 0x00, 0x5A});
    std::vector<uint8_t> notFinal = fixedBlock(true, 0, 0);
    notFinal[0] &= 0xFE;
    const Case cases[] = {
        {"sound: a then a copy at distance 1", fixedBlock(true, 0, 0), 4},
        {"distance too far back", fixedBlock(true, 1, 0), 4},
        {"distance code 30", fixedBlock(true, 30, 0), 4},
        {"length symbol 286", fixedBlock(false, 0, 286), 1}, // the 'a' alone: only the symbol is wrong
        {"length symbol 287", fixedBlock(false, 0, 287), 1},
        {"distance code 31", fixedBlock(true, 31, 0), 4},
        {"sound, bytes behind the final block", withBytesBehind, 4},
        {"no final block", notFinal, 4},
        {"stored lengths disagree", stored.bytes, 3},
        {"stored block longer than the size", storedLong.bytes, 3},
        {"stored block running past the data", storedCut.bytes, 200},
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

// Dynamic blocks with one fault in their code lengths or codes, each refused
// by both; the incomplete codes zlib takes are left to it.
TEST(InflateWholeTest, RefusesFaultyDynamicTables)
{
    enum eTaker { BOTH, NEITHER, ZLIB_ONLY };
    // The code length code: 13 codes of four bits, 6 of five (complete).
    std::vector<unsigned> codeLen(19, 4);
    for (unsigned s = 13; s < 19; ++s)
        codeLen[s] = 5;
    // Literal/length lengths: 'a' and the end code, one bit each.
    const auto litLen = [](std::initializer_list<std::pair<unsigned, unsigned>> set) {
        std::vector<unsigned> lengths(257, 0);
        for (const auto& [symbol, length] : set)
            lengths[symbol] = length;
        return lengths;
    };
    const auto join = [](std::vector<unsigned> a, const std::vector<unsigned>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<unsigned> sound = litLen({{'a', 1}, {256, 1}});
    const std::vector<unsigned> body = {'a', 'a', 'a', 256};
    const auto block = [&](const std::vector<unsigned>& lit, const std::vector<unsigned>& dist,
                           const std::vector<unsigned>& bodyLengths, const std::vector<unsigned>& symbols) {
        return DynamicBlock(unsigned(lit.size() - 257), unsigned(dist.size() - 1), codeLen,
                            LengthOps(join(lit, dist)), bodyLengths, symbols);
    };
    std::vector<eLengthOp> soundOps = LengthOps(join(sound, {1, 1}));
    std::vector<eLengthOp> repeatFirst = soundOps;
    repeatFirst.insert(repeatFirst.begin(), eLengthOp{16, 0});
    std::vector<eLengthOp> repeatPast = soundOps; // the last distance length repeated three times, one slot left
    repeatPast.back() = {16, 0};
    // A code length code of 15 four-bit codes (incomplete), one of 19 (over-subscribed).
    std::vector<unsigned> codeLenIncomplete(19, 0), codeLenOver(19, 4);
    for (unsigned s = 0; s < 15; ++s)
        codeLenIncomplete[s] = 4;
    std::vector<eLengthOp> plainOps; // lengths 0 and 1 only, no runs
    for (const unsigned l : join(sound, {1, 1}))
        plainOps.push_back({l, 0});
    struct Case
    {
        const char* what;
        std::vector<uint8_t> stream;
        size_t size;
        eTaker taker;
    };
    const Case cases[] = {
        {"sound", block(sound, {1, 1}, sound, body), 3, BOTH},
        {"287 literal/length codes", block(join(sound, std::vector<unsigned>(30, 0)), {1, 1}, sound, body), 3, NEITHER},
        {"31 distance codes", block(sound, join({1, 1}, std::vector<unsigned>(29, 0)), sound, body), 3, NEITHER},
        {"a repeat with nothing before it", DynamicBlock(0, 1, codeLen, repeatFirst, sound, body), 3, NEITHER},
        {"a repeat past the last length", DynamicBlock(0, 1, codeLen, repeatPast, sound, body), 3, NEITHER},
        {"incomplete code length code", DynamicBlock(0, 1, codeLenIncomplete, plainOps, sound, body), 3, NEITHER},
        {"over-subscribed code length code", DynamicBlock(0, 1, codeLenOver, plainOps, sound, body), 3, NEITHER},
        {"no end code", block(litLen({{'a', 1}, {'b', 1}}), {1, 1}, litLen({{'a', 1}, {'b', 1}}), {'a', 'a', 'a'}),
         3, NEITHER},
        {"over-subscribed literal/length code", block(litLen({{'a', 1}, {'b', 1}, {256, 1}}), {1, 1}, sound, body), 3,
         NEITHER},
        {"incomplete literal/length code", block(litLen({{'a', 1}, {256, 2}}), {1, 1}, litLen({{'a', 1}, {256, 2}}), body),
         3, NEITHER},
        {"over-subscribed distance code", block(sound, {1, 1, 1}, sound, body), 3, NEITHER},
        {"incomplete distance code", block(sound, {1, 2}, sound, body), 3, NEITHER},
        {"no distance code, none used", block(sound, {0}, sound, body), 3, ZLIB_ONLY},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = WithSlack(c.stream, random);
        std::vector<uint8_t> mine, theirs;
        const bool zlib = ZlibTakes(stream, c.stream.size(), c.size, theirs);
        EXPECT_EQ(zlib, c.taker != NEITHER) << c.what;
        EXPECT_EQ(WholeTakes(stream, c.stream.size(), c.size, mine), c.taker == BOTH) << c.what;
        if (c.taker == BOTH) {
            EXPECT_EQ(std::string(mine.begin(), mine.begin() + 3), "aaa") << c.what;
        }
    }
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
