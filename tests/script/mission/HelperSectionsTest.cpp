// The "Helpers" block's sections read and written, helper names, mission
// events with their delays and the quant order, variables and operands,
// and zones without a scene: their text, validity, areas and signals.
#include "../../support/TestSupport.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperVar.h"
#include "script/mission/eHelperZones.h"

#include "TestSupport.h"
#include "animation/eView.h"
#include "data/eDDATypeRegistry.h"
#include "data/eDDAValue.h"
#include "entity/eSkeleton.h"
#include "geometry/eBox.h"
#include "render/eLineMesh.h"
#include "visuals/eShapeMesh.h"
#include "core/eCRC32.h"
#include "core/eEventable.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "data/eDDABrowseItems.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "geometry/eBoundingAreas.h"
#include "io/eIOStreamMemory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// Records the view-draw flags each time the bone tree draws it.
class eFlagsProbeView : public eView
{
public:
    // Marks the view as having a box, to go with the override below.
    eFlagsProbeView() { SetFlag(FlagHasBox, true); }
    int GetBoundingBox(Box3& box, const Matrix34&) const override
    {
        // Measures 6 by 8 by 0, so half its diagonal is the square root of 9 + 16, a round 5 for
        // the radius test.
        box = Box3({-3, -4, 0}, {3, 4, 0});
        return BoxLocal;
    }
    // The flags are global and put back after the drawing, so they must be noted during the call.
    // The pipeline is not touched, which lets tests pass null. One entry per call also counts the
    // draws.
    void Render(Render::ePipeline*, const Matrix34&) override { flags.push_back(Views::GetDrawFlags()); }
    std::vector<uint32_t> flags;
};

// A line batch that keeps every line it is given.
class eKeptLines : public eLineMesh
{
public:
    eKeptLines() : eLineMesh(0) {}
    // Keeps the line and reports success, so the drawing code under test goes on to its end.
    bool AddLine(const Vector3& from, const Vector3& to, uint32_t colour) override
    {
        lines.push_back({from, to, colour});
        return true;
    }
    struct eLine
    {
        Vector3 from, to;
        uint32_t colour;
    };
    std::vector<eLine> lines;
};

// Drives the helper registries without a scene: text goes in through Read and comes out through
// Written, while the messages a scene would send are sent by hand. Registries, clock and scene
// flags are shared by the whole process, so set-up and tear-down put all of them back.
class eHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Released before being registered, so that each test starts from one fresh registration,
        // whatever was there before.
        ReleaseMissionHelpers();
        RegisterMissionHelpers();
        // The clock starts at 1000 ms, not 0, so a due time mistaken for a delay would show.
        eQuantControl::Instance().SetGameTime(1000);
        Scene::SetStarted(false);
        Scene::SetSavedGameLoad(false);
    }
    void TearDown() override
    {
        Scene::SetStarted(false);
        Scene::SetSavedGameLoad(false);
        // The messages go out while the helpers are still registered and can hear them. The zones
        // are freed at the first one, the variables and events cleared at the second, and only
        // then is the registration released.
        eEventMessage(kEventSceneEnding).Send();
        eEventMessage(kEventSceneDestroyed).Send();
        ReleaseMissionHelpers();
        eQuantControl::Instance().SetGameTime(0);
    }
    // Feeds text to the section reader without emptying the tables first. A test that reads twice
    // sends the end of the scene in between.
    static void Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        ReadSections(reader);
    }
    static std::string Written(HelperPart part = MissionPart)
    {
        IO::eMemoryStream stream(256);
        {
            // The writer is closed and gone before the stream's bytes are taken, so that the text
            // is complete.
            eSDLWriter writer(stream);
            WriteSections(writer, part);
            writer.Close();
        }
        // The length is passed along, so the bytes need no terminating zero.
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    // Moves the clock first and sends the message second, so handlers see the new time. It is one
    // message however large the step: Quant(1980) is a single quant 1.98 s long.
    static void Quant(int32_t ms)
    {
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + ms);
        eEventMessage(kEventQuant).Send();
    }
    // Keeps an undeclared event, "none", apart from a declared one that is off.
    static std::string Flag(const char* name)
    {
        const std::optional<bool> state = Events().GetState(eTag(name));
        return state ? (*state ? "on" : "off") : "none";
    }
    // The scene going and the next one coming, as the scene sends them.
    static void NextMission()
    {
        eEventMessage(kEventSceneEnding).Send();
        eEventMessage(kEventSceneDestroyed).Send();
        eEventMessage(kEventSceneCreated).Send();
    }
};

} // namespace

// ---- the section reader

TEST_F(eHelpersTest, TheReaderTakesSectionsAsTheFileWritesThem)
{
    // One text for the reader with the events it must leave behind. The events are given for
    // failing texts too.
    struct Case
    {
        const char* text;
        const char* events; // name=flag of every event, in table order
        const char* error;  // a fatal error's text, or null
    };
    // The cases show that names are lowered, that a repeated event sets the flag of the first, and
    // that bare numbers serve as names, even one too large for 32 bits. A keyword in quotes is
    // refused, and so is a bare word used as a name.
    const Case cases[] = {
        {"", "", nullptr},
        {"{EVENT \"Go\"}", "go=0", nullptr},
        {"{\"event\" \"go\"}", "", "Identifier expected!"},
        {"{event \"alarm\"} {event \"ALARM\" 1}", "alarm=1", nullptr},
        {"{event 12 1}", "12=1", nullptr},
        {"{event 99999999999 1}", "99999999999=1", nullptr},
        {"{event \"go\"} {zones \"circle\"}", "go=0", "unexpected token"},
        {"{event go}", "", "unexpected token"},
        {"{event delayed go 1 2}", "", "String expected!"},
        {"{zone \"square\" {position 0 0 0}}", "", "Unknown zone type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Empties the event table, so no case sees the events of the one before.
        eEventMessage(kEventSceneDestroyed).Send();
        if (c.error) {
            EXPECT_FATAL(Read(c.text), c.error);
        } else {
            Read(c.text);
        }
        // Also runs after a fatal error: an event read before the bad section stays, as "go=0" in
        // the case with "zones" shows.
        std::string events;
        for (const auto& [name, state] : Events().Table())
            events += (events.empty() ? "" : " ") + name.Str() + "=" + std::to_string(int(state));
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(eHelpersTest, AFatalErrorNamesTheFileAndTheLine)
{
    // Caught by hand because two parts of one message are checked, the cause and the line.
    try {
        eSDLReader reader(eSDLSource{"{event \"a\"}\n{nonsense}"});
        ReadSections(reader);
        // Reached only when nothing was thrown, which would otherwise let the test pass without a
        // check.
        ADD_FAILURE() << "no error";
    } catch (const TestSupport::FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("unexpected token"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
}

TEST_F(eHelpersTest, TheMapAndMissionPartsReadBackAsWritten)
{
    TestSupport::LogCapture log;
    // The sections are given in another order than the one they are written in, and "modifiers"
    // comes twice, so the checks below can tell sorting and merging from mere copying.
    Read("{triggers {\"t1\" {mode on}}}\n{edifice {\"house\"}}\n{modifiers {file {name \"/x/a.mod\"}}}\n"
         "{tasks {\"win\"}}\n{modifiers {file {name \"/x/b.mod\"}}}");
    // Of these sections only "edifice" belongs to the map part; the others go to the mission part.
    const std::string map = Written(MapPart);
    EXPECT_EQ(map, "{edifice\r\n\t{\"house\"}\r\n}\r\n");
    // Read again, the sections write the same text.
    const std::string mission = Written();
    // The tables are emptied, and seen to be empty, before reading again. Left-over contents could
    // otherwise pass for contents read back.
    eEventMessage(kEventSceneDestroyed).Send();
    EXPECT_EQ(Written(), "");
    Read(mission);
    EXPECT_EQ(Written(), mission);
    EXPECT_LT(mission.find("{tasks"), mission.find("{triggers"));
    EXPECT_LT(mission.find("{triggers"), mission.find("{modifiers"));
    // Both sections fill the one list of files, written as one section.
    EXPECT_EQ(mission.find("{modifiers", mission.find("{modifiers") + 1), std::string::npos) << mission;
    EXPECT_LT(mission.find("/x/a.mod"), mission.find("/x/b.mod")) << mission;
    // A modifier file that cannot be found is logged and its entry kept, as the read goes on to
    // the end.
    EXPECT_TRUE(log.Contains("File \"/x/b.mod\" not found"));
}

TEST_F(eHelpersTest, ASectionWhoseLastLineIsACommentStillClosesOnReading)
{
    TestSupport::LogCapture log;
    // A comment runs to the end of its line. If the closing brace were written behind it on the
    // same line, it would be swallowed and the event after it would be lost with it.
    Read("{modifiers\n\t{file {name \"/x/w1.mod\"}} ; the last modifier file\n}\n{event \"go\"}");
    const std::string once = Written();
    eEventMessage(kEventSceneDestroyed).Send();
    Read(once);
    EXPECT_EQ(Written(), once);
    EXPECT_NE(once.find("/x/w1.mod"), std::string::npos) << once;
    EXPECT_EQ(Events().GetState(eTag("go")), std::optional<bool>(false)) << "the sections after it are read";
}

TEST_F(eHelpersTest, TheMissionPartIsWrittenInItsOrderBeforeAndAfterPlayBegins)
{
    Read("{vars {\"wave\"}} {zone \"circle\" {position 10 20 0} {Name \"mine\"} {Radius 60}} {event \"go\"} "
         "{event \"alarm\"} {functions {\"f\"}}");
    // Value, flag and pending raise are all set before the first write, so the two texts differ
    // only by whether play has begun.
    Vars().FindByName("wave")->value = 3;
    Events().Raise(eTag("go"), true, 0.0f);
    Events().Raise(eTag("alarm"), true, 1.5f);
    // Before play begins the text is the mission as designed: names without flags, delays or
    // values, whatever the tables hold at the moment.
    const std::string unstarted = Written();
    EXPECT_EQ(unstarted,
              "{event \"alarm\"}\r\n"
              "{event \"go\"}\r\n"
              "{zone \"circle\"\r\n\t{position 10 20 0}{Name \"mine\"}{Radius 60}}\r\n"
              "{vars\r\n\t{\"wave\"}\r\n}\r\n"
              "{functions\r\n\t{\"f\"}\r\n}\r\n");
    // From here on the same call writes a saved game. No quant has run, so the delay of "alarm" is
    // still the full 1.5 s.
    Scene::SetStarted(true);
    const std::string started = Written();
    EXPECT_EQ(started,
              "{event \"alarm\" 0}\r\n"
              "{event \"go\" 1}\r\n"
              "{event delayed \"alarm\" 1 1.5}\r\n"
              "{zone \"circle\"\r\n\t{position 10 20 0}{Name \"mine\"}{Radius 60}}\r\n"
              "{vars\r\n\t{\"wave\"\r\n\t\t{value 3}\r\n\t}\r\n}\r\n"
              "{functions\r\n\t{\"f\"}\r\n}\r\n");
    // The mode is a global shared by reading and writing, so it has to be back at 0 after the
    // variables are written.
    EXPECT_EQ(VarValueMode, 0);
}

TEST_F(eHelpersTest, VariableValuesAreReadOnlyFromASavedGame)
{
    const char text[] = "{vars {\"wave\" {value 4}}}";
    Read(text);
    EXPECT_EQ(Vars().FindByName("wave")->value, 0) << "a mission starts at 0";
    // Clears "wave" first, so that the 4 below must come from the second read.
    eEventMessage(kEventSceneDestroyed).Send();
    // This flag is the one thing that differs between the two reads of the same text.
    Scene::SetSavedGameLoad(true);
    Read(text);
    EXPECT_EQ(Vars().FindByName("wave")->value, 4);
    EXPECT_EQ(VarValueMode, 0);
}

TEST_F(eHelpersTest, TheValueModeGoesBackToZeroWhenReadingTheVariablesFails)
{
    Scene::SetSavedGameLoad(true);
    EXPECT_FATAL(Read("{vars {\"wave\" {value \"x\"}}}"), "");
    // The read is left through an exception here. The mode must be put back on that way out too,
    // or the next read or write would start in the wrong one.
    EXPECT_EQ(VarValueMode, 0);
}

// ---- events

TEST_F(eHelpersTest, DelayedRaisesComeDueInTheirQuant)
{
    Read("{event \"alarm\"} {event \"go\"}");
    // Raised at 1000 ms, so due at 3000. The first quant ends at 2980, too early; the second ends
    // at exactly 3000, which already counts as due.
    Events().Raise(eTag("alarm"), true, 2.0f);
    Quant(1980);
    EXPECT_EQ(Flag("alarm"), "off");
    Quant(20);
    EXPECT_EQ(Flag("alarm"), "on");
    EXPECT_TRUE(Events().Delayed().empty());

    // A later raise replaces the pending one.
    Events().Raise(eTag("go"), true, 5.0f);
    // The raise to off after 1 s takes the place of the one to on after 5 s. The undelayed raise
    // that follows turns the flag on at once but leaves the pending one alone, so the flag goes
    // off at 1 s, and nothing is left to turn it on later.
    Events().Raise(eTag("go"), false, 1.0f);
    Events().Raise(eTag("go"), true, 0.0f);
    Quant(1000);
    EXPECT_EQ(Flag("go"), "off");
    Quant(5000);
    EXPECT_EQ(Flag("go"), "off");

    // A tiny delay is no delay; undeclared events have no flag.
    Events().Raise(eTag("go"), true, 0.000001f);
    EXPECT_EQ(Flag("go"), "on");
    EXPECT_TRUE(Events().Delayed().empty());
    // An undeclared event gets no entry from a raise, neither at once nor when a delay runs out.
    Events().Raise(eTag("never"), true, 0.0f);
    Events().Raise(eTag("never"), true, 0.5f);
    Quant(1000);
    EXPECT_EQ(Flag("never"), "none");
}

TEST_F(eHelpersTest, ASavedGameKeepsPendingRaisesWithTheirRemainingTime)
{
    Read("{event \"alarm\"} {event \"go\"}");
    Scene::SetStarted(true);
    Events().Raise(eTag("alarm"), true, 3.0f);
    Events().Raise(eTag("go"), true, 0.0f);
    // One of the three seconds passes, so the save must hold 2, the time left, and not the due
    // time.
    Quant(1000);
    const std::string saved = Written();
    EXPECT_NE(saved.find("{event delayed \"alarm\" 1 2}"), std::string::npos) << saved;

    // Ends the old scene and announces the new one, so the flags below come from the saved text.
    NextMission();
    Scene::SetStarted(false);
    Read(saved);
    EXPECT_EQ(Flag("go"), "on");
    EXPECT_EQ(Flag("alarm"), "off");
    // The clock stands at 2000 ms when the text is read, so the 2 s left end at 4000. This quant
    // stops at 3980 and the next one reaches it.
    Quant(1980);
    EXPECT_EQ(Flag("alarm"), "off");
    Quant(20);
    EXPECT_EQ(Flag("alarm"), "on");
    // Applied: only the flag remains.
    Scene::SetStarted(true);
    EXPECT_EQ(Written().find("delayed"), std::string::npos);
}

TEST_F(eHelpersTest, AWrongWordBeforeAnEventNameIsFatal)
{
    // The one word that may stand between "event" and the name is "delayed".
    EXPECT_FATAL(Read("{event later \"alarm\" 1 2}"), "unexpected token");
}

TEST_F(eHelpersTest, EventsRunFirstInTheFirstMissionAndAfterEarlierHandlersLater)
{
    struct eWatcher : eEventable
    {
        std::vector<std::string>* order;
        // Subscribes on construction, so the place where the watcher is created decides its turn
        // among the quant handlers.
        explicit eWatcher(std::vector<std::string>& o) : order(&o) { Subscribe(kEventQuant); }
        void OnEvent(eEventMessage&) override
        {
            // Looks at the flag in the middle of the quant: if it is on already, the events had
            // their turn before the watcher.
            order->push_back(Flag("alarm") == "on" ? "watcher after" : "watcher before");
        }
    };
    std::vector<std::string> order;
    eEventMessage(kEventSceneCreated).Send();
    const eWatcher watcher(order);
    Read("{event \"alarm\"}");
    // A delay of 10 ms inside a quant of 20 ms makes the flag flip within that very quant.
    Events().Raise(eTag("alarm"), true, 0.01f);
    Quant(20);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "watcher after") << "the events ran first";

    // The watcher stays subscribed across the change of scene, while the events leave and come
    // back, which puts them behind it.
    NextMission();
    Read("{event \"alarm\"}");
    Events().Raise(eTag("alarm"), true, 0.01f);
    Quant(20);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[1], "watcher before") << "the events subscribed again, behind the watcher";
    // The raise still came due in this quant, just after the watcher had looked.
    EXPECT_EQ(Flag("alarm"), "on");
}

TEST_F(eHelpersTest, EventsAreWrittenInTheOrderOfTheirNames)
{
    // Neither the order of reading nor the capital in "Alpha" shows in the text; the names come
    // out lowered and sorted.
    Read("{event \"zulu\"} {event \"Alpha\"} {event \"mike\"}");
    EXPECT_EQ(Written(), "{event \"alpha\"}\r\n{event \"mike\"}\r\n{event \"zulu\"}\r\n");
}

TEST_F(eHelpersTest, TheQuantChecksumFollowsFlagsPendingRaisesAndValues)
{
    ASSERT_NE(Scene::HelperSections().sync, nullptr);
    // Takes a new syncer each time, so a sum depends on the present state alone and not on earlier
    // sums.
    const auto sum = [] {
        eSyncer syncer;
        Scene::HelperSections().sync(syncer);
        return syncer.GetCrc();
    };
    Read("{event \"alarm\"} {event \"go\"} {vars {\"wave\"}}");
    std::vector<uint32_t> sums = {sum()};
    Events().Raise(eTag("go"), true, 0.0f);
    sums.push_back(sum());
    Events().Raise(eTag("alarm"), true, 2.0f);
    sums.push_back(sum());
    // Same event and same value, so only the due time differs. The next raise keeps the time and
    // changes only the value.
    Events().Raise(eTag("alarm"), true, 3.0f);
    sums.push_back(sum());
    Events().Raise(eTag("alarm"), false, 3.0f);
    sums.push_back(sum());
    Vars().FindByName("wave")->value = 1;
    sums.push_back(sum());
    // A set drops duplicates, so equal sizes mean that all six sums differ from one another, not
    // merely from their neighbours.
    EXPECT_EQ(std::set<uint32_t>(sums.begin(), sums.end()).size(), sums.size()) << "each change shows";
    // Asking again without a change must give the same sum; taking a checksum may not alter what
    // it measures.
    EXPECT_EQ(sum(), sums.back()) << "and nothing else does";
}

// ---- variables

TEST_F(eHelpersTest, OperandsResolveByTheirLastCharacter)
{
    Read("{vars {\"count\"}}");
    // Given the same value as the literal "5" used at the end, so that only the identity of the
    // two objects can tell them apart.
    Vars().FindByName("count")->value = 5;
    struct Case
    {
        const char* operand;
        bool found;
        int value;
        bool warned;
    };
    // A closing $ asks for a variable and a closing @ for a functor; anything else is a literal.
    // Text that is no number counts as 0. An unknown variable is simply not found, while an
    // unknown functor is also logged.
    const Case cases[] = {
        {"7", true, 7, false},      {"0x1F", true, 31, false},       {"-3", true, -3, false},
        {"x", true, 0, false},      {"", true, 0, false},            {"$", true, 0, false},
        {"Count$", true, 5, false}, {"counter$", false, 0, false},   {"count@", false, 0, true},
        {"players:count@", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operand);
        const TestSupport::LogCapture log;
        const eVarRef ref = Vars().Find(c.operand);
        // Stops here on a mismatch, as the lines below follow the reference.
        ASSERT_EQ(bool(ref), c.found);
        if (c.found) {
            // The type is checked before the unchecked cast on the next line.
            ASSERT_EQ(ref->GetType(), eVar::TypeInt);
            EXPECT_EQ(static_cast<eVarInt*>(ref.Get())->value, c.value);
        }
        // Compared both ways, so an unwanted warning fails just as a missing one does.
        EXPECT_EQ(log.Contains("Unknown var functor count"), c.warned);
    }
    // A literal is a value of its own, never the variable.
    EXPECT_NE(Vars().Find("5").Get(), Vars().Find("count$").Get());
}

TEST_F(eHelpersTest, OperatorsModifyAndCompareAsTheirTablesSay)
{
    // The less-than names carry a doubled sign, so text that uses these operators has to spell
    // them that way.
    EXPECT_STREQ(CmpOpName(eVar::CmpLe), "<<=");
    EXPECT_STREQ(CmpOpName(eVar::CmpLt), "<<");
    // A number that stands for no comparison gives null, so the result needs a check before it is
    // used as text.
    EXPECT_EQ(CmpOpName(6), nullptr);
    struct Case
    {
        int op;
        bool modify; // Modify, else Compare
        int32_t v, w;
        bool answer;
        int32_t after;
    };
    // Sums and products wrap at 32 bits: 65536 times 65536 is 2 to the 32nd, which leaves 0.
    // Division cuts towards zero, -7 / 2 giving -3. It is refused, with the value kept, for a
    // divisor of 0 and for INT_MIN / -1, whose result does not fit. An unknown operator changes
    // nothing, but answers true for Modify and false for Compare.
    const Case cases[] = {
        {eVar::CmpLe, false, 4, 4, true, 4},
        {eVar::CmpLt, false, 4, 4, false, 4},
        {eVar::CmpNe, false, -1, 1, true, -1},
        {eVar::CmpGe, false, INT_MIN, INT_MAX, false, INT_MIN},
        {6, false, 1, 1, false, 1},
        {eVar::ModSet, true, 1, 9, true, 9},
        {eVar::ModAdd, true, INT_MAX, 1, true, INT_MIN},
        {eVar::ModSub, true, INT_MIN, 1, true, INT_MAX},
        {eVar::ModMul, true, 65536, 65536, true, 0},
        {eVar::ModDiv, true, -7, 2, true, -3},
        {9, true, 5, 2, true, 5},
        {eVar::ModDiv, true, 5, 0, false, 5},
        {eVar::ModDiv, true, INT_MIN, -1, false, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << (c.modify ? " modify " : " compare ") << c.v << " " << c.w);
        eVarInt v(c.v);
        const eVarInt w(c.w);
        EXPECT_EQ(c.modify ? v.Modify(c.op, &w) : v.Compare(c.op, &w), c.answer);
        // Checked for comparisons as well, which must leave the value as it was.
        EXPECT_EQ(v.value, c.after);
    }
    eVarInt v(3);
    // A missing operand is answered with false and not followed.
    EXPECT_FALSE(v.Modify(eVar::ModSet, nullptr));
    EXPECT_FALSE(v.Compare(eVar::CmpEq, nullptr));
}

TEST_F(eHelpersTest, BrowseListsAndTheVisitorSeeOperandsWithTheirSuffixes)
{
    Read("{vars {\"a\"} {\"b\"}}");
    DDA::eBrowseItems items;
    Vars().BrowseOperands(items);
    // An empty entry and the functor come first, then the two variables with their $ added.
    ASSERT_EQ(items.Size(), 4);
    EXPECT_STREQ(items.Text(0), "");
    EXPECT_STREQ(items.Text(1), "players:count@");
    EXPECT_STREQ(items.Text(3), "b$");
    struct eSeen : eSearch
    {
        std::string seen;
        // The visitor gets the operand as a tag it may change. "A$" arrives as "a$" because tags
        // are lowered.
        void VisitVar(eTag& var) override
        {
            seen = var.Str();
            var = eTag("other$");
        }
    } search;
    std::string operand = "A$";
    eVars::ReportOperand(operand, search);
    EXPECT_EQ(search.seen, "a$");
    EXPECT_EQ(operand, "other$") << "a replacement reaches the operand";
    struct eLooker : eSearch
    {
        void VisitVar(eTag&) override {}
    } looker;
    // The operand is written back only when the visitor changed the tag. Writing it back
    // regardless would turn "B$" into "b$" by merely looking.
    operand = "B$";
    eVars::ReportOperand(operand, looker);
    EXPECT_EQ(operand, "B$") << "a mere look keeps its letters";
    eEventMessage(kEventSceneDestroyed).Send();
    EXPECT_EQ(Vars().Size(), 0u);
}

// ---- zones without a scene

TEST_F(eHelpersTest, PolygonValidityFollowsTheWinding)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2> points;
        bool valid;
        int areaType;
    };
    // With y pointing up, clockwise corners are the valid winding. In the concave case the corner
    // at 50 20 turns the other way and spoils it. Points on one line and a mere pair pass as
    // valid, but enclose nothing, so their area is the fallback circle just as for an invalid
    // shape.
    const Case cases[] = {
        {"clockwise", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, true, BoundingType::Polygon2},
        {"counter-clockwise", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, false, BoundingType::Circle2},
        {"collinear", {{0, 0}, {50, 0}, {100, 0}}, true, BoundingType::Circle2},
        {"two points", {{0, 0}, {100, 0}}, true, BoundingType::Circle2},
        {"concave", {{0, 0}, {0, 100}, {50, 20}, {100, 100}, {100, 0}}, false, BoundingType::Circle2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adopt makes the registry the owner of the new zone, so the test does not delete it.
        eZonePolygonal* zone = static_cast<eZonePolygonal*>(Zones().Adopt(new eZonePolygonal()));
        zone->points = c.points;
        // Set before the area is first asked for, since the area is built from the points plus
        // this position and then kept.
        zone->SetPosition(Vector3(1000, 1000, 0));
        EXPECT_EQ(zone->IsValid(), c.valid);
        const eBoundingArea& area = zone->GetArea();
        EXPECT_EQ(area.GetType(), c.areaType);
        if (c.areaType == BoundingType::Polygon2) {
            // The corners span 1000 to 1100 both ways, so 1050 1050 is the middle and 950 lies to
            // the left of the shape.
            EXPECT_TRUE(area.ContainsPoint2(Vector2(1050, 1050)));
            EXPECT_FALSE(area.ContainsPoint2(Vector2(950, 1050)));
        } else {
            // The fallback circle is small and sits at the position: half a unit away is inside,
            // two units away is outside.
            EXPECT_TRUE(area.ContainsPoint2(Vector2(1000.5f, 1000)));
            EXPECT_FALSE(area.ContainsPoint2(Vector2(1002, 1000)));
        }
    }
}

TEST_F(eHelpersTest, ZonesReadWriteAndKeepTheirAreaWhereItWasBuilt)
{
    const std::string text = "{zone \"poly\"\r\n\t{position 100 100 0}{Name \"village\"}{Point -50 -50}{Point -50 50}"
                             "{Point 50 50}{Point 50 -50}}\r\n";
    Read(text);
    // Found in capitals although the text has small letters, as tags do not keep case.
    eZone* village = Zones().Find(eTag("VILLAGE"));
    ASSERT_NE(village, nullptr);
    EXPECT_EQ(village->GetType(), eZone::TypePolygon);
    EXPECT_EQ(Written(), text);
    // The zone spans 50 to 150 around its position. Asking here builds the area, before the move
    // below.
    EXPECT_TRUE(village->GetArea().ContainsPoint2(Vector2(120, 80)));
    // A move does not rebuild an area that was already made, so code that moves a zone later must
    // not expect the area to follow.
    village->SetPosition(Vector3(1000, 1000, 0));
    EXPECT_TRUE(village->GetArea().ContainsPoint2(Vector2(120, 80))) << "the area stays";
}

TEST_F(eHelpersTest, AZoneWhoseNameIsTakenOrEmptyIsWarnedOwnedAndWritten)
{
    const TestSupport::LogCapture log;
    // The second name differs only in case and therefore clashes with the first; the third zone
    // has no name at all.
    Read("{zone \"circle\" {position 0 0 0} {Name \"mine\"} {Radius 10}}\n"
         "{zone \"circle\" {position 5 5 0} {Name \"MINE\"} {Radius 20}}\n"
         "{zone \"circle\" {position 9 9 0} {Radius 30}}");
    EXPECT_TRUE(log.Contains("Zone \"mine\" named again, line 2"));
    // Two separate counts: all three zones are owned, but only the one that got its name can be
    // looked up.
    EXPECT_EQ(Zones().Count(), 3u);
    EXPECT_EQ(Zones().Map().size(), 1u);
    // The first zone to take the name keeps it, so the lookup gives radius 10, not 20.
    EXPECT_EQ(static_cast<eZoneCircle*>(Zones().Find(eTag("mine")))->radius, 10.0f);
    // Zones are written from the owned ones, not from the map, or the two without an entry would
    // vanish at the first save.
    const std::string saved = Written();
    EXPECT_NE(saved.find("{Radius 20}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{Radius 30}"), std::string::npos) << saved;
    // The start of the scene's destruction frees every zone, the duplicate included.
    eEventMessage(kEventSceneEnding).Send();
    EXPECT_EQ(Zones().Count(), 0u);
    EXPECT_TRUE(Zones().Map().empty());
    EXPECT_EQ(Written(), "");
}

TEST_F(eHelpersTest, ZonesHearTheSignalsTheyListenTo)
{
    Read("{zone \"circle\" {position 0 0 0} {Name \"a\"} {Radius 100}}"
         "{zone \"circle\" {position 1000 0 0} {Name \"b\"} {Radius 100}}");
    eZone* a = Zones().Find(eTag("a"));
    eZone* b = Zones().Find(eTag("b"));
    // The mask has one bit for each signal kind: kind 2 is bit 2, value 4.
    a->Listen(1u << 2);
    b->Listen(1u << 2);
    Scene::eSignalRecord record;
    record.kind = 2;
    // 50 from the middle of "a" and 950 from that of "b", both with radius 100, so only "a" is in
    // reach.
    record.position = Vector3(50, 0, 0);
    Scene::OfferToListeners(record);
    // Same place, but a kind "a" does not listen to; its mask must stay as it was.
    record.kind = 3;
    Scene::OfferToListeners(record);
    EXPECT_EQ(a->GetReceivedMask(), 1u << 2);
    EXPECT_EQ(b->GetReceivedMask(), 0u);
    // Even with all bits set there is none for kind 40 in a 32-bit mask. An unguarded shift by 40
    // would be undefined, and on processors that take the count modulo 32 it would land on bit 8.
    a->Listen(0xFFFFFFFFu);
    record.kind = 40;
    Scene::OfferToListeners(record);
    EXPECT_EQ(a->GetReceivedMask(), 1u << 2) << "signal 40 reaches no zone";
    a->ClearReceived(1u << 2);
    EXPECT_EQ(a->GetReceivedMask(), 0u);
    // A freed zone leaves the listeners.
    eEventMessage(kEventSceneEnding).Send();
    // Offered once more after the zones are freed: a zone still listed as a listener would be
    // reached through a dangling pointer.
    record.kind = 2;
    Scene::OfferToListeners(record);
}

// ---- actor-id lists

TEST_F(eHelpersTest, ActorIdListsAreRemappedAndStopAtTheFirstOtherToken)
{
    // Registered before the scene is announced, because the pools are made in answer to that
    // message.
    Scene::RegisterSceneIds();
    // The id pools are made with the scene.
    eEventMessage(kEventSceneCreated).Send();
    uint16_t first = 0, second = 0;
    Scene::ActorRegistrator()->Take(5, false, first);
    // Taken already: the second object with the stored id 5 is renumbered.
    Scene::ActorRegistrator()->Take(5, false, second);
    ASSERT_NE(second, 5);
    // Starts with a value in it to show that reading replaces the list and does not add to it.
    eMids ids = {99};
    {
        eSDLReader reader(eSDLSource{"5 7 \"next\""});
        // The stored 5 becomes the number given to the second object, the later of the two
        // mappings, while 7 was not taken by anything and stays. The reader stops in front of the
        // string without using it up, so the next line can still read it.
        ReadActorIds(reader, ids);
        EXPECT_EQ(reader.ReadString(), "next");
    }
    EXPECT_EQ(ids, (eMids{second, 7}));
    IO::eMemoryStream stream(64);
    {
        eSDLWriter writer(stream);
        WriteActorIds(writer, ids);
        writer.Close();
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength())),
              std::to_string(second) + " 7");
    // 65535 is the largest id that fits 16 bits. One more has to be an error; cut to 16 bits it
    // would quietly become id 0.
    eSDLReader wide(eSDLSource{"1 65536"});
    EXPECT_FATAL(ReadActorIds(wide, ids), "Integer out of range: 65536");
    // Undone in the reverse order of the start: the scene goes first, then the registration.
    eEventMessage(kEventSceneDestroyed).Send();
    Scene::ReleaseSceneIds();
}

// ---- positioned helpers' views, value types, zone state and outlines

TEST_F(eHelpersTest, AHelpersViewDrawsItsBoneTreeUnderTheHelperFlagsAndSettlesItsRadiusThen)
{
    eZoneCircle* zone = static_cast<eZoneCircle*>(Zones().Adopt(new eZoneCircle()));
    eSkeleton* view = new eSkeleton();
    // Hung into the bone tree instead of being the helper's view itself, so the flags seen show
    // that the tree was drawn through.
    eFlagsProbeView* probe = new eFlagsProbeView();
    view->AttachView(probe);
    zone->SetView(view);
    EXPECT_EQ(zone->GetViewRadius(), 0.0f) << "nothing drawn yet";
    eKeptLines lines;
    zone->DrawEditor(nullptr, lines);
    // One entry means one draw, and its value shows that the helper flag was set while the view
    // was drawing.
    EXPECT_EQ(probe->flags, std::vector<uint32_t>{Views::DrawHelperView});
    EXPECT_EQ(Views::GetDrawFlags(), 0u);
    // A box of 6 x 8 x 0: a sphere of radius 5.
    EXPECT_FLOAT_EQ(zone->GetViewRadius(), 5.0f);
    // A helper without a view also settles at its first drawing, but on the marker value and not
    // on 0, so "not drawn yet" and "has no view" stay distinct.
    eZoneCircle* bare = static_cast<eZoneCircle*>(Zones().Adopt(new eZoneCircle()));
    bare->DrawEditor(nullptr, lines);
    EXPECT_EQ(bare->GetViewRadius(), ePointed::kNoViewRadius);
}

TEST_F(eHelpersTest, HelperIdsEventNamesAndActorIdListsAreReflectionTypesOfTheirOwn)
{
    EXPECT_FALSE(DDA::SameType(DDA::TypeOf<eRemapableId>(), DDA::TypeOf<eTag>()));
    EXPECT_STREQ(DDA::TypeName(DDA::TypeOf<eEventId>()), "eEventId");
    EXPECT_STREQ(DDA::TypeName(DDA::TypeOf<eMids>()), "eMids");
    struct eCase
    {
        DDA::TypeDescriptor type;
        const char* text;
        const char* shown;
    };
    // Lists are shown with single spaces, whatever the input had. Reading stops at the first
    // number above 65535, so "3 65536 4" keeps the 3 and loses the 4 too; here that is no fatal
    // error, unlike in a mission's text.
    const eCase cases[] = {
        {DDA::TypeOf<eRemapableId>(), "gate_2", "gate_2"},
        {DDA::TypeOf<eRemapableId>(), "17", "17"},
        {DDA::TypeOf<eEventId>(), "reinf_called", "reinf_called"},
        {DDA::TypeOf<eMids>(), "10001  7 65535", "10001 7 65535"},
        {DDA::TypeOf<eMids>(), "", ""},
        {DDA::TypeOf<eMids>(), "3 65536 4", "3"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Without a registration there would be no conversion to test, so the case stops here.
        ASSERT_NE(DDA::FindTypeRegistration(c.type), nullptr);
        DDA::eValue value;
        // The type is set first, because it decides how the text on the next line is understood.
        value.SetType(c.type);
        DDA::FromString(value, c.text);
        EXPECT_TRUE(DDA::SameType(value.Type(), c.type));
        EXPECT_STREQ(DDA::ToString(value), c.shown);
    }
}

TEST_F(eHelpersTest, AZoneWhoseNameWasTakenKeepsTheNameItAskedForThroughASave)
{
    const std::string text = "{zone \"circle\"\r\n\t{position 0 0 0}{Name \"mine\"}{Radius 10}}\r\n"
                             "{zone \"circle\"\r\n\t{position 5 5 0}{Name \"mine\"}{Radius 20}}\r\n";
    std::vector<std::string> warnings;
    // The second pass reads the same text again. As the first has shown that the text written
    // equals it, this stands for a save and a load.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const TestSupport::LogCapture log;
        Read(text);
        // Exactly one line, so the zone that got its name causes no warning.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Contains("Zone \"mine\" named again")) << log.Lines()[0].text;
        warnings.push_back(log.Lines()[0].text);
        EXPECT_EQ(Zones().Count(), 2u);
        // The second zone in reading order lost the name. It goes by an empty one but remembers
        // what it asked for, and the writer uses that; otherwise the name would be lost at the
        // first save.
        EXPECT_EQ(Zones().Owned()[1]->GetAskedName(), eTag("mine"));
        EXPECT_TRUE(Zones().Owned()[1]->GetName().IsEmpty());
        EXPECT_EQ(Written(), text);
        // Frees both zones, so "mine" is available again for the next pass.
        eEventMessage(kEventSceneEnding).Send();
    }
    EXPECT_EQ(warnings[0], warnings[1]) << "the same warning from the written text";
}

TEST_F(eHelpersTest, ASavedGameKeepsAZonesMasksAndRefreshTimerAndTheChecksumFollowsThem)
{
    Read("{zone \"circle\" {position 0 0 0} {Name \"a\"} {Radius 100}}");
    const auto checksum = [] {
        eSyncer syncer;
        Scene::HelperSections().sync(syncer);
        return syncer.GetCrc();
    };
    const uint32_t quiet = checksum();
    eZone* a = Zones().Find(eTag("a"));
    // Bits 2 and 5 are 4 + 32 = 36, and the signal of kind 5 below sets 32 in the received mask.
    // These are the two numbers looked for in the saved text.
    a->Listen(1u << 2 | 1u << 5);
    Scene::eSignalRecord record;
    record.kind = 5;
    record.position = Vector3(10, 0, 0);
    Scene::OfferToListeners(record);
    // Brings the timer into play, so that the save has a refresh time to keep.
    a->RefreshEntities();
    const uint32_t heard = checksum();
    EXPECT_NE(heard, quiet);
    // The masks and the timer are wanted as a saved game keeps them, so play must have begun
    // before writing.
    Scene::SetStarted(true);
    const std::string saved = Written();
    EXPECT_NE(saved.find("{Listen 36}{Received 32}{Refresh "), std::string::npos) << saved;
    eEventMessage(kEventSceneEnding).Send();
    Scene::SetSavedGameLoad(true);
    Read(saved);
    // Sent by hand, as there is no scene here to announce the end of its loading.
    eEventMessage(kEventLoadPhasesDone).Send();
    a = Zones().Find(eTag("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetListenMask(), 1u << 2 | 1u << 5);
    EXPECT_EQ(a->GetReceivedMask(), 1u << 5);
    // Equal sums and equal text together show that nothing was lost or changed on the way through
    // the file.
    EXPECT_EQ(checksum(), heard);
    EXPECT_EQ(Written(), saved);
    // Still a listener after the load.
    a->ClearReceived(~0u);
    record.kind = 2;
    Scene::OfferToListeners(record);
    EXPECT_EQ(a->GetReceivedMask(), 1u << 2);
}

TEST_F(eHelpersTest, GroundCirclesKeepToTheirSegmentCap)
{
    const float inf = std::numeric_limits<float>::infinity();
    // From a huge radius on the count must be the cap. Turning an infinite or NaN count into an
    // integer is undefined, so the limit has to be applied before the conversion. NaN also fails
    // every ordered comparison, so a plain "larger than the cap" would let it through.
    const struct
    {
        float radius;
        size_t segments;
    } cases[] = {{3.0f, 15}, {400.0f, 62}, {1e10f, size_t(kMaxGroundCircleSegments)},
                 {inf, size_t(kMaxGroundCircleSegments)},
                 {std::numeric_limits<float>::quiet_NaN(), size_t(kMaxGroundCircleSegments)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        eKeptLines lines;
        DrawGroundCircle(Vector3(0, 0, 0), c.radius, 0xFF00FF00u, 3.0f, lines);
        EXPECT_EQ(lines.lines.size(), c.segments);
    }
}

TEST_F(eHelpersTest, PolygonCornersAreMarkedWithTheFlatShapeRing)
{
    eZonePolygonal* zone = static_cast<eZonePolygonal*>(Zones().Adopt(new eZonePolygonal()));
    zone->SetPosition(Vector3(100, 200, 0));
    // A single corner has no edges to outline, so the lines kept below all belong to its ring.
    zone->points = {{10, 20}};
    eShapeArea ring;
    // The expected ring comes from the shape code itself, so the test follows along if the number
    // of its points changes.
    ring.MakeCircle(3.0f, 3.0f);
    // Also keeps the subtraction of 1 below from wrapping round on an empty list.
    ASSERT_GT(ring.points.size(), 2u);
    eKeptLines lines;
    zone->DrawEditor(nullptr, lines);
    ASSERT_EQ(lines.lines.size(), ring.points.size() - 1) << "one line per step of the shape ring";
    for (size_t i = 0; i < lines.lines.size(); ++i) {
        const eKeptLines::eLine& line = lines.lines[i];
        EXPECT_EQ(line.colour, 0xFFFF00FFu);
        // Position plus corner gives the ring's middle: 100 + 10 = 110 and 200 + 20 = 220. The
        // ring's points are offsets from there.
        EXPECT_FLOAT_EQ(line.from.x, 110.0f + ring.points[i].x);
        EXPECT_FLOAT_EQ(line.from.y, 220.0f + ring.points[i].y);
        EXPECT_FLOAT_EQ(line.from.z, 3.0f);
        EXPECT_FLOAT_EQ(line.to.z, 3.0f);
        // The far end is checked by its distance from the middle, 3 with a little room for
        // rounding, and not against a particular ring point.
        EXPECT_NEAR(std::hypot(line.to.x - 110.0f, line.to.y - 220.0f), 3.0f, 1e-4f);
    }
}
