/*
 * Checks that timed state survives being written as text and read back: the game clock, speed
 * requests, the synchronised generator, timers, durations and tag sets; the task timeline is
 * tested at the end. Most round trips take their text from Written and feed it to a reader, often
 * after a reset or a clock change, so that a match can only come from the text. Values are read in
 * the order they were written. The quant control, the generator and the timeline are shared by all
 * tests, so they are reset around use.
 */
#include "core/eEventDispatcher.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"
#include "core/eTags.h"
#include "core/eTaskTimeline.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Runs the callback on a writer over a memory stream and returns the text. The inner scope closes
// and destroys the writer before the stream is read, so nothing is still held back in it. The
// length is passed on explicitly, so the data needs no terminating zero.
std::string Written(const std::function<void(eSDLWriter&)>& write)
{
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        write(writer);
        EXPECT_TRUE(writer.Close());
    }
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

// Every test here starts from a reset clock with no speed requests, and TearDown keeps a set game
// time from reaching other tests.
class TimeText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eEventDispatcher::Instance().Reset();
        eQuantControl::Instance().Reset();
    }
    void TearDown() override { eQuantControl::Instance().Reset(); }
};

} // namespace

TEST_F(TimeText, QuantControlBlocksRoundTrip)
{
    eQuantControl& qc = eQuantControl::Instance();
    qc.SetGameTime(123460);
    const std::string plain = Written([&](eSDLWriter& w) { qc.Write(w); });
    EXPECT_NE(plain.find("scenequant"), std::string::npos);
    EXPECT_EQ(plain.find("speed"), std::string::npos); // no own request: no block

    int dialog = 0;
    // Requests are told apart by the owner's address, and the control saves only the one made
    // under its own.
    qc.SetSpeed(&dialog, 3.0f, 5); // someone else's request is not saved
    qc.SetSpeed(&qc, 0.5f, 20);
    const std::string text = Written([&](eSDLWriter& w) { qc.Write(w); });
    EXPECT_NE(text.find("speed"), std::string::npos);

    // Clears the time and the requests, so what is checked below was read from the text.
    qc.Reset();
    eSDLReader reader{eSDLSource{text}};
    qc.Read(reader);
    EXPECT_EQ(qc.GetGameTime(), 123460);
    ASSERT_NE(qc.FindSpeedRequest(&qc), nullptr);
    EXPECT_FLOAT_EQ(qc.FindSpeedRequest(&qc)->target, 0.5f);
    EXPECT_FLOAT_EQ(qc.FindSpeedRequest(&qc)->quants, 20.0f);
}

// The synchronised generator's state goes into the quant control's blocks and
// comes back whole, the full unsigned range included; the load puts it back
// once more at its end (whatever the load drew), and only when it was read.
TEST_F(TimeText, TheSynchronisedGeneratorRoundTripsThroughTheQuantBlocks)
{
    struct eCase
    {
        uint32_t seed, count;
    };
    for (const eCase& c : {eCase{0u, 0u}, eCase{0xFFFFFFFFu, 0xFFFFFFFFu}, eCase{0x80000000u, 1u}, eCase{12345u, 678u}}) {
        SCOPED_TRACE(c.seed);
        eQuantControl& qc = eQuantControl::Instance();
        XRnd::synced.Restore(c.seed, c.count);
        const std::string text = Written([&](eSDLWriter& w) { qc.Write(w); });
        // Replaces the state with an unrelated one; without this a Read that ignored the block
        // could pass unnoticed.
        XRnd::synced.Restore(1u, 2u);
        // Drops the state remembered by an earlier pass of the loop, which the restore below could
        // otherwise bring back.
        qc.ForgetLoadedRandom();
        eSDLReader reader{eSDLSource{text}};
        qc.Read(reader);
        // The rest of the load draws from the saved state, half the sequence
        // on: none of its values comes again in the play that follows.
        EXPECT_EQ(XRnd::synced.Seed(), XRnd::Ahead(c.seed, 31));
        EXPECT_EQ(XRnd::synced.Count(), c.count);
        // Stands for the draws a load makes after the block was read. They move the generator on,
        // and the restore must undo that.
        const uint32_t loadDraw = XRnd::synced.Step();
        qc.RestoreLoadedRandom();
        EXPECT_EQ(XRnd::synced.Seed(), c.seed);
        EXPECT_EQ(XRnd::synced.Count(), c.count);
        // A copy is stepped, so the shared generator stays at the restored state for the check
        // that follows.
        XRnd play = XRnd::synced;
        EXPECT_NE(play.Step(), loadDraw) << "a phase the load drew is drawn again in play";
        // Only once: a later load without the block leaves the generator be.
        XRnd::synced.Step();
        qc.RestoreLoadedRandom();
        // Only the step just made shows. For the count 0xFFFFFFFF both sides wrap to 0.
        EXPECT_EQ(XRnd::synced.Count(), c.count + 1u);
    }
    XRnd::ResetAll();
}

// The seed 2^k steps on, against stepping there one by one; 2^32 steps are
// the whole period.
TEST(XRndAhead, MatchesSteppingOneByOne)
{
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        XRnd walker;
        walker.Restore(seed, 0);
        uint32_t steps = 0;
        for (unsigned k = 0; k <= 12; ++k) {
            // The walker goes on from the previous power of two: from 4 to 8 it takes 4 more
            // steps, so a seed costs 4096 steps in all. At k = 0 it takes one.
            while (steps < (1u << k)) {
                walker.Step();
                ++steps;
            }
            EXPECT_EQ(XRnd::Ahead(seed, k), walker.Seed()) << seed << " 2^" << k;
        }
        EXPECT_EQ(XRnd::Ahead(seed, 32), seed);
        // Half the period must not lead back to the start, which shows that the full 2^32 is not
        // just a multiple of a shorter cycle.
        EXPECT_NE(XRnd::Ahead(seed, 31), seed);
    }
}

// A neighbour's blocks in the same list come back through its reader; a block
// no reader knows is still an error.
TEST_F(TimeText, QuantControlHandsOtherBlocksToTheGivenReader)
{
    // Static because the lambda below captures nothing and still has to reach it; cleared because
    // it would keep its text if the test ran again in one process.
    static std::string seen;
    seen.clear();
    const eQuantControl::BlockReader more = [](const std::string& name, eSDLReader& reader) {
        // False hands an unknown name back to the control, which then reports it. True promises
        // that the block's value was consumed.
        if (name != "idholds")
            return false;
        seen = name + " " + std::to_string(reader.ReadInteger());
        return true;
    };
    eSDLReader reader{eSDLSource{"{scenequant 40} {idholds 7} {Pause 1}"}};
    // Blocks are handled in order: "idholds" reaches the callback before "Pause" stops the read,
    // so its value is seen despite the error.
    EXPECT_FATAL(eQuantControl::Instance().Read(reader, more), "unexpected token");
    EXPECT_EQ(seen, "idholds 7");
}

TEST_F(TimeText, QuantControlRejectsUnknownBlocks)
{
    eSDLReader reader{eSDLSource{"{scenequant 40} {Pause 1}"}};
    EXPECT_FATAL(eQuantControl::Instance().Read(reader), "unexpected token");
    // Blocks take effect as they are read, so the time 40 stays although the next block failed.
    EXPECT_EQ(GetGameTime(), 40);
}

TEST_F(TimeText, TimersAsSecondsRemaining)
{
    eQuantControl::Instance().SetGameTime(4000);
    eQuantTimer armed, idle;
    armed.Start(2500);
    const std::string text = Written([&](eSDLWriter& w) {
        armed.Write(w);
        idle.Write(w);
        WriteDurationMs(w, 750);
    });
    // The armed timer had 2500 ms to go at 4000. Text holds the time remaining and not the
    // deadline, so reading it at 14000 gives 16500.
    eQuantControl::Instance().SetGameTime(14000);
    eSDLReader reader{eSDLSource{text}};
    // b begins with a deadline, so only reading the idle timer's text can disarm it.
    eQuantTimer a, b(777);
    int32_t duration = 0;
    a.Read(reader);
    b.Read(reader);
    ReadDurationMs(reader, duration);
    EXPECT_EQ(a.GetDeadline(), 16500);
    EXPECT_FALSE(b.IsArmed());
    EXPECT_EQ(duration, 750);
}

TEST_F(TimeText, TimersComeBackToTheMillisecondAndOlderShortFormsStillRead)
{
    // Milliseconds six digits lose, and ones past the float product's reach.
    const int32_t delays[] = {0, 1, 251, 5000013, 8192005, 12345678, 1999998261};
    eQuantControl::Instance().SetGameTime(4000);
    for (int32_t delay : delays) {
        eQuantTimer timer;
        timer.Start(delay);
        const std::string text = Written([&](eSDLWriter& w) { timer.Write(w); });
        eSDLReader reader{eSDLSource{text}};
        eQuantTimer back;
        back.Read(reader);
        // The clock does not move between writing and reading, so the deadlines must match to the
        // millisecond.
        EXPECT_EQ(back.GetDeadline(), timer.GetDeadline()) << delay << ": " << text;
    }
    struct Row
    {
        const char* text;
        int32_t deadline;
    };
    // Texts are seconds from game time 4000: "1.5" gives 5500. Fractions of a millisecond are cut
    // off, so 0.0199999 s (19.9999 ms) gives 19, and "-1" clears the 777 set beforehand.
    const Row older[] = {{"5000.01", 4000 + 5000010}, {"0.0199999", 4000 + 19}, {"1.5", 5500}, {"-1", 0}};
    for (const Row& row : older) {
        eSDLReader reader{eSDLSource{row.text}};
        eQuantTimer back(777);
        back.Read(reader);
        EXPECT_EQ(back.GetDeadline(), row.deadline) << row.text;
    }
    // 3000000.5 s is 3000000500 ms, more than a signed 32-bit number holds (2147483647).
    eSDLReader far{eSDLSource{"3000000.5"}};
    eQuantTimer never;
    EXPECT_FATAL(never.Read(far), "Duration out of range");
}

TEST(TagsText, ReadsBodiesFromText)
{
    struct Case { const char* start; const char* text; const char* result; };
    const Case cases[] = {
        {"", "{\"a b c\"}", "a b c"},
        {"", "{\"a b -a\"}", "b"},
        {"a", "{\"-a\"}", "a"},
        {"a", "{\"x\" \"-a\"}", "x"},
        {"a b", "{Clear \"x\"}", "x"},
        {"a b", "{CLEAR}", ""},
    };
    for (const Case& c : cases) {
        eTags tags;
        tags.Parse(c.start, ' ');
        eSDLReader reader{eSDLSource{c.text}};
        // The tag reader takes only the body, so the caller consumes both braces.
        reader.ReadBlockStart();
        tags.Read(reader);
        reader.ReadBlockEnd();
        EXPECT_EQ(tags.Join(' '), c.result) << c.text;
    }
}

TEST(TagsText, UnknownKeywordNamesThePlace)
{
    eTags tags;
    eSDLReader reader{eSDLSource{"{reset \"x\"}"}};
    reader.ReadBlockStart();
    EXPECT_FATAL(tags.Read(reader), "unexpected token");
}

TEST(TagsText, RemapAppliesOnlyWhenAsked)
{
    const eTags::RemapTable table = {{"old_rifle", "rifle"}};
    eTags::SetRemapTable(&table);
    eTags remapped, plain;
    {
        eSDLReader reader{eSDLSource{"\"old_rifle\" \"knife\""}};
        remapped.Read(reader, true);
    }
    {
        eSDLReader reader{eSDLSource{"\"old_rifle\" \"knife\""}};
        plain.Read(reader, false);
    }
    // The table is a local passed by address, so the pointer is taken back before it goes out of
    // scope; it would also affect later tests.
    eTags::SetRemapTable(nullptr);
    EXPECT_EQ(remapped.Join(' '), "rifle knife");
    EXPECT_EQ(plain.Join(' '), "old_rifle knife");
}

TEST(TagsText, WriteWithBaseRoundTrips)
{
    eTags base, set;
    base.Parse("a b c", ' ');
    set.Parse("c d", ' ');
    // Only the differences are written: "d" is added, "a" and "b" are removed, and "c" comes from
    // the base. Reading must therefore start from a copy of the same base.
    const std::string text = Written([&](eSDLWriter& w) { set.Write(w, &base); });
    eTags rebuilt = base;
    eSDLReader reader{eSDLSource{text}};
    rebuilt.Read(reader);
    EXPECT_EQ(rebuilt.Join(' '), "c d");
    // A set equal to its base has no differences, so not even an empty string is written.
    EXPECT_EQ(Written([&](eSDLWriter& w) { base.Write(w, &base); }), "");
}

TEST(TaskTimeline, GathersRenderSamplesPerQuant)
{
    eTaskTimeline& timeline = eTaskTimeline::Instance();
    for (bool gather : {true, false}) {
        timeline.Reset();
        timeline.Record({1, 0, 1, 100}, gather);
        for (int i = 0; i < 4; ++i)
            timeline.Record({2, i, i + 1, 100}, gather);
        // Five records share game time 100: with gathering four entries are left, without it all
        // five.
        EXPECT_EQ(timeline.Count(), gather ? 4 : 5) << gather;
        timeline.Record({2, 9, 10, 120}, gather); // a new game time is always kept
        EXPECT_EQ(timeline.At(timeline.Count() - 1).gameTime, 120);
    }
    timeline.Reset();
    for (int i = 0; i < eTaskTimeline::Capacity; ++i)
        timeline.Record({1, i, i, i}, true);
    // One entry fewer than Capacity is held, so the last record pushes out the first, whose start
    // was 0.
    EXPECT_EQ(timeline.Count(), eTaskTimeline::Capacity - 1);
    EXPECT_EQ(timeline.At(0).start, 1); // the oldest went
    timeline.Reset();
}

TEST(TaskTimeline, ChannelsForceOpaqueColours)
{
    ResetTimelineChannels();
    ASSERT_EQ(TimelineChannels().size(), 2u);
    EXPECT_EQ(TimelineChannels()[0].colour, 0xFF00FFFFu);
    EXPECT_EQ(TimelineChannels()[1].name, "render");
    EXPECT_EQ(TimelineChannels()[1].colour, 0xFFFFFF00u);
    AddTimelineChannel(3, "ai", 0x12345678u);
    // The top byte 0x12 is replaced by 0xFF and the other three are kept.
    EXPECT_EQ(TimelineChannels()[2].colour, 0xFF345678u);
    // The channel list is shared, so the added one is removed again.
    ResetTimelineChannels();
}
