/*
 * Pins exact results of the random generator, the CRC-32 code, the syncer's running value and the
 * packed integer format. The generator tests share static state: a local and a synchronised
 * instance, the choice of the current one and a ring of draw tags, so the fixture resets it around
 * them. The checksum tests compare with zlib and a bitwise reference, and the syncer must equal
 * one CRC32::Update over the same bytes.
 */
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "io/ePackedUInt.h"
#include "core/eQuantControl.h"
#include "io/eIOStreamMemory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

class Random : public ::testing::Test
{
protected:
    void SetUp() override { XRnd::ResetAll(); }
    // Some tests end with the synchronised instance current; without this reset, later draws meant
    // for the local one would go there.
    void TearDown() override { XRnd::ResetAll(); }
};

// The seed whose next step yields the given state.
uint32_t SeedBefore(uint32_t state)
{
    // Inverse of the odd multiplier modulo 2^32 by Newton's iteration.
    uint32_t inverse = 2147001325u;
    // An odd number times itself is 1 modulo 8, so the multiplier is its own inverse in the lowest
    // 3 bits. A round doubles the correct bits: 3, 6, 12, 24, 48, so five rounds more than cover
    // 32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 2147001325u * inverse;
    // Undoes seed * multiplier + increment in reverse order: the increment comes off first.
    return (state - 715136305u) * inverse;
}

} // namespace

TEST_F(Random, FirstStepsFromZero)
{
    // From seed 0 the product vanishes and the state becomes the increment itself, 715136305 =
    // 0x2AA01D31. Step returns the state without its low 8 bits, hence 0x2AA01D.
    XRnd rnd;
    EXPECT_EQ(rnd.Step(), 0x2AA01Du);
    EXPECT_EQ(rnd.Seed(), 0x2AA01D31u);
    EXPECT_EQ(rnd.Count(), 1u);
    // Further values follow the recurrence in 32-bit unsigned arithmetic.
    uint32_t seed = 0x2AA01D31u;
    for (int i = 0; i < 5; ++i) {
        seed = seed * 2147001325u + 715136305u;
        EXPECT_EQ(rnd.Step(), seed >> 8);
    }
    EXPECT_EQ(rnd.Count(), 6u);
    rnd.SetSeed(0);
    // Seeding restarts the sequence but leaves the count of steps alone.
    EXPECT_EQ(rnd.Count(), 6u);
    EXPECT_EQ(rnd.Step(), 0x2AA01Du);
}

TEST_F(Random, FormsThatTakeNoStep)
{
    // A zero bound or zero width has one possible answer, so no step is spent. Callers that must
    // stay in step have to count on this: the seed and count stay put until Below(7) draws.
    XRnd::local.SetSeed(1234);
    EXPECT_EQ(XRnd::Below(0, "rnd:t"), 0u);
    EXPECT_EQ(XRnd::Spread(3.5f, 0.0f, "rnd:t"), 3.5f);
    EXPECT_EQ(XRnd::local.Seed(), 1234u);
    EXPECT_EQ(XRnd::local.Count(), 0u);
    EXPECT_LT(XRnd::Below(7, "rnd:t"), 7u);
    EXPECT_EQ(XRnd::local.Count(), 1u);
}

TEST_F(Random, FormsAtTheExtremes)
{
    struct Case { uint32_t v; float fraction; float symmetric; };
    // With v the 24-bit step value, the fraction is v / 2^24 and the symmetric form is (v - 2^23 +
    // 0.5) / 2^23. The added half keeps the latter off zero and inside -1 to 1: v = 0x800000 gives
    // 0.5 / 2^23, not 0. These values fit a float exactly, so plain equality holds.
    const Case cases[] = {
        {0, 0.0f, (-8388608.0f + 0.5f) / 8388608.0f},
        {0xFFFFFF, 16777215.0f / 16777216.0f, (8388607.0f + 0.5f) / 8388608.0f},
        {0x800000, 0.5f, 0.5f / 8388608.0f},
        {0x7FFFFF, 8388607.0f / 16777216.0f, -0.5f / 8388608.0f},
    };
    for (const Case& c : cases) {
        // Shifting v up by 8 makes it the part that Step returns; the low byte is dropped, so zero
        // will do.
        XRnd::local.SetSeed(SeedBefore(c.v << 8));
        EXPECT_EQ(XRnd::Fraction("rnd:t"), c.fraction) << c.v;
        // Fraction has moved the state on, so the same v needs seeding again.
        XRnd::local.SetSeed(SeedBefore(c.v << 8));
        const float s = XRnd::Symmetric("rnd:t");
        EXPECT_EQ(s, c.symmetric) << c.v;
        EXPECT_NE(s, 0.0f);
        EXPECT_GT(s, -1.0f);
        EXPECT_LT(s, 1.0f);
    }
    XRnd::local.SetSeed(SeedBefore(0xFFFFFFu << 8));
    EXPECT_FLOAT_EQ(XRnd::Spread(10.0f, 2.0f, "rnd:t"), 10.0f + 2.0f * cases[1].symmetric);
}

TEST_F(Random, TagRingRecordsSynchronisedDrawsOnly)
{
    static const char* const tagA = "rnd:a";
    static const char* const tagB = "rnd:b";
    XRnd::Draw(tagA); // local: nothing recorded
    EXPECT_EQ(XRndTagRing::Position(), 0);
    EXPECT_EQ(XRndTagRing::Entry(0), nullptr);

    XRnd::SetCurrent(&XRnd::synced);
    for (int i = 0; i < XRndTagRing::Size; ++i)
        XRnd::Draw(i == 0 ? tagA : tagB);
    // Size draws bring the position back to 0 with the first tag still there. EXPECT_EQ on the
    // entry compares pointers, so the ring must hand back the pointer it was given.
    EXPECT_EQ(XRndTagRing::Position(), 0);
    EXPECT_EQ(XRndTagRing::Entry(0), tagA);
    XRnd::Draw("rnd:c"); // overwrites the oldest
    EXPECT_STREQ(XRndTagRing::Entry(0), "rnd:c");
    EXPECT_EQ(XRndTagRing::Position(), 1);
    EXPECT_EQ(XRnd::synced.Count(), 4097u);
    EXPECT_EQ(XRnd::local.Count(), 1u);
}

TEST_F(Random, ScopesAreReproducibleAndRestore)
{
    auto drawThree = [] {
        XRndScope scope(99);
        // Braces evaluate their elements left to right, which fixes the order of the draws.
        return std::vector<uint32_t>{XRnd::Draw("rnd:x"), XRnd::Draw("rnd:x"), XRnd::Draw("rnd:x")};
    };
    XRnd::local.SetSeed(7);
    // A copy, so stepping it predicts the next draw without advancing the local instance.
    XRnd reference = XRnd::local;
    const uint32_t expectedNext = reference.Step();

    const std::vector<uint32_t> first = drawThree();
    EXPECT_EQ(drawThree(), first);
    EXPECT_EQ(XRnd::local.Seed(), 7u);
    EXPECT_EQ(XRnd::local.Count(), 0u);
    EXPECT_EQ(XRnd::Draw("rnd:x"), expectedNext);

    // A scope inside synchronised code leaves the synchronised sequence and
    // the ring untouched and returns to the synchronised instance.
    XRnd::SetCurrent(&XRnd::synced);
    const int position = XRndTagRing::Position();
    drawThree();
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    EXPECT_EQ(XRnd::synced.Count(), 0u);
    EXPECT_EQ(XRndTagRing::Position(), position);
}

TEST(CRC32, CheckValueAndTable)
{
    // The usual CRC-32 check value of these digits is 0xCBF43926. Update leaves out the final
    // inversion and so gives the complement, 0x340BC6D9.
    EXPECT_EQ(CRC32::Update("123456789", 9, CRC32::Start), 0x340BC6D9u);
    EXPECT_EQ(CRC32::Table()[255], 0x2D02EF8Du);
    EXPECT_EQ(CRC32::Update("", 0, CRC32::Start), CRC32::Start);
}

TEST(CRC32, IsTheComplementOfZlib)
{
    std::vector<unsigned char> bytes(5000);
    uint32_t x = 1;
    for (unsigned char& b : bytes)
        b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
    for (size_t length : {size_t(1), size_t(17), size_t(4096), bytes.size()}) {
        const uint32_t ours = CRC32::Update(bytes.data(), length, CRC32::Start);
        EXPECT_EQ(ours, ~uint32_t(crc32(0, bytes.data(), uInt(length)))) << length;
    }
    // Chaining pieces gives the value of the whole.
    uint32_t chained = CRC32::Update(bytes.data(), 100, CRC32::Start);
    // Without a final inversion the result can go straight back in as the next start value.
    chained = CRC32::Update(bytes.data() + 100, bytes.size() - 100, chained);
    EXPECT_EQ(chained, CRC32::Update(bytes.data(), bytes.size(), CRC32::Start));
}

// Every length, alignment and running value gives the bit-by-bit result:
// short runs, the 16-byte slices and the folded lanes of long runs alike
// (the 128-byte wide folds with every remainder).
TEST(CRC32, MatchesTheBitwiseDefinition)
{
    const auto bitwise = [](const unsigned char* p, size_t n, uint32_t value) {
        for (size_t i = 0; i < n; ++i) {
            value ^= p[i];
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        return value;
    };
    std::vector<unsigned char> bytes(70000 + 32); // the longest run from any start in a line
    uint32_t x = 7;
    for (unsigned char& b : bytes)
        b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 700; ++n)
        lengths.push_back(n);
    for (size_t n : {1023, 4096, 4111, 65536, 69983})
        lengths.push_back(n);
    for (size_t length : lengths) {
        const size_t offset = length % 16;
        const uint32_t start = (x = x * 1103515245u + 12345u);
        EXPECT_EQ(CRC32::Update(bytes.data() + offset, length, start), bitwise(bytes.data() + offset, length, start))
            << length;
    }
    // Each way on its own, whichever this processor would take: the tables
    // and the 128-bit products are what a processor without the wide ones
    // runs. Every start within a 32-byte line, around each way's thresholds.
    const CRC32::eWay ways[] = {CRC32::eWay::Tables, CRC32::eWay::Products, CRC32::eWay::WideProducts};
    for (CRC32::eWay way : ways) {
        // The ways are ordered by width, and one above the widest supported cannot run here.
        if (way > CRC32::WidestWay()) {
            std::printf("this processor has no way %d of computing CRC-32: not checked\n", int(way));
            continue;
        }
        // Lengths up to 1100 go through the 32 offsets. A longer one gets the single offset length
        // % 32, since adding 32 ends the loop: 4111 runs at offset 15.
        for (size_t length : lengths)
            for (size_t offset = length > 1100 ? length % 32 : 0; offset < 32; offset += length > 1100 ? 32 : 1) {
                // From 401 to 1100 just offsets 0, 5, up to 30 are tried, to limit the work.
                if (length > 400 && length <= 1100 && offset % 5 != 0)
                    continue;
                const uint32_t start = (x = x * 1103515245u + 12345u);
                ASSERT_EQ(CRC32::UpdateUpTo(way, bytes.data() + offset, length, start),
                          bitwise(bytes.data() + offset, length, start))
                    << "way " << int(way) << " length " << length << " offset " << offset;
            }
    }
}

TEST(CRC32, StreamFromItsPosition)
{
    IO::eMemoryStream stream(16, 0);
    stream.Write("xx123456789", 11);
    stream.Seek(2, IO::SEEK_FROM_START);
    EXPECT_EQ(CRC32::UpdateFromStream(stream, CRC32::Start), 0x340BC6D9u);
    EXPECT_TRUE(stream.IsEnd());
}

TEST(Syncer, ChecksRunningValue)
{
    eQuantControl::Instance().Reset();
    eSyncer syncer;
    const int32_t a = 5;
    const float b = 1.5f;
    syncer.Add(&a, sizeof a).Add(std::make_pair(static_cast<const void*>(&b), sizeof b));
    uint32_t expected = CRC32::Update(&a, sizeof a, CRC32::Start);
    expected = CRC32::Update(&b, sizeof b, expected);
    EXPECT_EQ(syncer.GetCrc(), expected);
    syncer.Check(expected);
    eQuantControl::Instance().SetGameTime(460);
    // One flipped bit must be fatal, and the message carries the game time set above.
    EXPECT_FATAL(syncer.Check(expected ^ 1), "Q460: out of sync");
    eQuantControl::Instance().Reset();
}

TEST(Syncer, TheValueDoesNotDependOnHowTheBytesAreCut)
{
    std::vector<uint8_t> bytes(5000);
    uint32_t x = 7;
    for (uint8_t& b : bytes)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    const uint32_t whole = CRC32::Update(bytes.data(), bytes.size(), CRC32::Start);
    // Pieces from one byte to more than the syncer holds at once, read in between.
    for (size_t piece : {size_t(1), size_t(3), size_t(42), size_t(1023), size_t(1024), size_t(1500), size_t(5000)}) {
        eSyncer syncer;
        uint32_t midway = 0;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            syncer.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
            // Reading the value early must not disturb it: later pieces still have to lead to the
            // whole.
            if (at == 0)
                midway = syncer.GetCrc();
        }
        EXPECT_EQ(midway, CRC32::Update(bytes.data(), std::min(piece, bytes.size()), CRC32::Start)) << piece;
        EXPECT_EQ(syncer.GetCrc(), whole) << piece;
        // A copy has to carry any bytes not yet folded into the value.
        const eSyncer copy = syncer;
        EXPECT_EQ(copy.GetCrc(), whole) << piece;
    }
    // Bytes written in place count as added ones, at any fill of the buffer.
    for (size_t piece : {size_t(1), size_t(30), size_t(42), size_t(1000), size_t(1024)}) {
        eSyncer syncer;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t length = std::min(piece, bytes.size() - at);
            if ((at / piece) % 2)
                std::memcpy(syncer.Reserve(length), bytes.data() + at, length);
            else
                syncer.Add(bytes.data() + at, length);
        }
        EXPECT_EQ(syncer.GetCrc(), whole) << piece;
    }
    // Random cuts, added or written in place, up to a full buffer after an
    // odd fill: the few bytes kept back from each flush are not lost.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        eSyncer syncer;
        uint32_t r = seed;
        size_t at = 0;
        while (at < bytes.size()) {
            r = r * 1103515245u + 12345u;
            // About one cut in four is 1022 to 1024 bytes, a full buffer or nearly so; the rest
            // are 0 to 69. A zero cut adds nothing and the loop goes on, because r changes each
            // round.
            const size_t want = (r >> 8) % 4 == 0 ? 1024 - (r >> 12) % 3 : (r >> 12) % 70;
            const size_t length = std::min(want, bytes.size() - at);
            if ((r >> 20) & 1)
                std::memcpy(syncer.Reserve(length), bytes.data() + at, length);
            else
                syncer.Add(bytes.data() + at, length);
            at += length;
            if ((r >> 24) % 16 == 0) {
                EXPECT_EQ(syncer.GetCrc(), CRC32::Update(bytes.data(), at, CRC32::Start)) << seed << " at " << at;
            }
        }
        EXPECT_EQ(syncer.GetCrc(), whole) << seed;
    }
}

TEST(PackedUInt, ByteForms)
{
    struct Case { uint32_t value; std::vector<uint8_t> bytes; };
    // The leading one bits of the first byte tell how many bytes follow, and its spare bits hold
    // the top of the value. The rest comes after it, lowest byte first: 0x4000 is C0, then 00 40.
    // The cases sit on both sides of each change of length, at 7, 14, 21 and 28 bits; from
    // 0x10000000 on, all 32 bits follow F0.
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x80}},
        {0x3FFF, {0xBF, 0xFF}},
        {0x4000, {0xC0, 0x00, 0x40}},
        {0x1FFFFF, {0xDF, 0xFF, 0xFF}},
        {0x200000, {0xE0, 0x00, 0x00, 0x20}},
        {0xFFFFFFF, {0xEF, 0xFF, 0xFF, 0xFF}},
        {0x10000000, {0xF0, 0x00, 0x00, 0x00, 0x10}},
        {0xFFFFFFFF, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        IO::eMemoryStream stream(16, 0);
        WritePackedUInt(stream, c.value);
        ASSERT_EQ(stream.GetLength(), c.bytes.size()) << c.value;
        EXPECT_EQ(std::memcmp(stream.GetData(), c.bytes.data(), c.bytes.size()), 0) << c.value;
        stream.Seek(0, IO::SEEK_FROM_START);
        EXPECT_EQ(ReadPackedUInt(stream), c.value);
        EXPECT_TRUE(stream.IsEnd());
    }
}

TEST(PackedUInt, TruncatedValueIsAnError)
{
    IO::eMemoryStream stream(16, 0);
    // E0 announces three more bytes but one is there, so the read must fail rather than return a
    // partial value.
    const uint8_t bytes[] = {0xE0, 0x01};
    stream.Write(bytes, sizeof bytes);
    stream.Seek(0, IO::SEEK_FROM_START);
    EXPECT_FATAL(ReadPackedUInt(stream), "beyond");
}
