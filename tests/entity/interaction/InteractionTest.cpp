// The interaction readers and descriptions: names, "if" branches, the event
// kinds with their interning, levels with inherit and overload, the cache,
// the fixed numbers, the warnings and errors of the data.
#include "tests/entity/InteractionFixture.h"

#include "animation/eIkBone.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace InteractionTest;

namespace {

// Most tests here load interaction text, look up a description or raise an event on an entity, and
// compare what happened with a table. The probe actions leave their texts in the shared Ran()
// list, which Joined() gives as one comma-separated string, so a test that raises events more than
// once has to clear the list in between.
class Interactions : public eFixture
{
};

// The interned event a text describes.
const Interaction::eEvent* Event(const std::string& text)
{
    // The reader lives only for this call, yet tests compare the returned pointers long
    // afterwards; that works because the event is interned and not owned by the reader.
    eSDLReader reader(eSDLSource{text});
    return Interaction::ReadEvent(reader);
}

TEST_F(Interactions, TheThirtyKindsReadWithTheirQualifiersAndPrintTheirNames)
{
    struct Row
    {
        const char* text;
        int kind;
        const char* name;
    };
    // Kinds 7, 9 and 17 have two rows each, since a qualifier or name makes another event of the
    // same kind: 33 rows for 30 kinds. The printed name is normalised and may differ from the
    // text: "ik begin" puts the bone before the edge, and a bare animation_end prints an empty
    // name.
    const Row rows[] = {
        {"\"Boom\"", 1, "effect \"boom\""},
        {"BULLET_HIT", 2, "bullet_hit"},
        {"blast_hit", 3, "blast_hit"},
        {"blast", 4, "blast"},
        {"break_armor", 5, "break_armor"},
        {"break_armor_again", 6, "break_armor_again"},
        {"blow", 7, "blow"},
        {"blow opponent", 7, "blow opponent"},
        {"contact", 8, "contact"},
        {"overlap begin", 9, "overlap begin"},
        {"overlap END", 9, "overlap end"},
        {"break", 10, "break"},
        {"repair", 11, "repair"},
        {"pierce", 12, "pierce"},
        {"terrain_pp \"road\" enter", 13, "terrain_pp \"road\" enter"},
        {"terrain_fx \"road\" leave", 14, "terrain_fx \"road\" leave"},
        {"ground_hit", 15, "ground_hit"},
        {"grounded off", 16, "grounded off"},
        {"animation_end", 17, "animation_end \"\""},
        {"animation_end \"open\"", 17, "animation_end \"open\""},
        {"operatable on", 18, "operatable on"},
        {"spawn", 19, "spawn"},
        {"ik begin \"hatch\"", 20, "ik \"hatch\" begin"},
        {"crew in", 21, "crew in"},
        {"board out", 22, "board out"},
        {"fire \"main\"", 23, "fire \"main\""},
        {"move on", 24, "move on"},
        {"accelerate off", 25, "accelerate off"},
        {"brake on", 26, "brake on"},
        {"turn off", 27, "turn off"},
        {"engine on", 28, "engine on"},
        {"swim off", 29, "swim off"},
        {"movement_mode_changed", 30, "movement_mode"},
    };
    std::vector<const Interaction::eEvent*> seen;
    for (const Row& row : rows) {
        const Interaction::eEvent* event = Event(row.text);
        EXPECT_EQ(event->Kind(), row.kind) << row.text;
        EXPECT_EQ(event->Name(), row.name) << row.text;
        // Events are compared by address, so two rows sharing one object would fail here even if
        // kind and name were right.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), event), 0) << row.text << " is its own event";
        seen.push_back(event);
    }
    // The exact count holds only if no event was interned before this test began.
    EXPECT_EQ(Interaction::InternedEventCount(), std::size(rows));
    // Read again, every text gives the object it gave before.
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(Event(rows[i].text), seen[i]) << rows[i].text;
    EXPECT_EQ(Interaction::InternedEventCount(), std::size(rows));
    EXPECT_EQ(Event("\"boom\""), seen[0]) << "effect names are interned tags";
}

TEST_F(Interactions, EventTextsThatAreNotEventsAreErrors)
{
    struct Row
    {
        const char* text;
        const char* message;
    };
    // Two failures are told apart: a word that is not among those accepted gives "unexpected
    // token", while a missing qualifier or a token of another type, such as the 1 after grounded,
    // gives the "expected!" message for the type wanted.
    const Row rows[] = {
        {"explode", "unexpected token"},
        {"overlap", "Identifier expected!"},
        {"overlap sideways", "unexpected token"},
        {"blow friend", "unexpected token"},
        {"terrain_pp enter", "String expected!"},
        {"grounded 1", "Identifier expected!"},
    };
    for (const Row& row : rows)
        EXPECT_FATAL(Event(row.text), row.message);
}

TEST_F(Interactions, ActionNamesMatchInAnyCaseAndUnknownNamesNameTheFileAndLine)
{
    // Both spellings must create the same action class; the two probes take indices 0 and 1 in the
    // order they are read.
    Load(R"({"generic" {on "a" {PROBE "upper"} {Probe "mixed"}}})");
    ASSERT_EQ(Interaction::ActionCount(), 2u);
    EXPECT_NE(dynamic_cast<eProbe*>(Interaction::ActionByIndex(0)), nullptr);
    EXPECT_NE(dynamic_cast<eProbe*>(Interaction::ActionByIndex(1)), nullptr);
    EXPECT_EQ(Interaction::FindAction("DELAY"), Interaction::FindAction("delay"));
    // The lookup itself reports an unknown name with null; the fatal error that names the action
    // comes from loading, as the first row below shows.
    EXPECT_EQ(Interaction::FindAction("explode"), nullptr);

    struct Row
    {
        const char* block;
        const char* message;
    };
    // A leading else is read as an ordinary action name, so it fails as an unknown action. After
    // the first branch of an if the only word accepted is else, hence the separate message for
    // "otherwise".
    const Row rows[] = {
        {R"({"generic" {on "a" {explode}}})", "unknown action 'explode'"},
        {R"({"generic" {on "a" {else {probe "x"}}}})", "unknown action 'else'"},
        {R"({"generic" {on "a" {if nonsense {probe "x"}}}})", "unknown condition"},
        {R"({"generic" {on "a" {if "f" {probe "x"} otherwise {probe "y"}}}})", "'else' expected"},
        {R"({"generic" {on "a"} {on "a"}})", "event already defined"},
        {R"({"generic" {when "a"}})", "unexpected token"},
        {R"({"generic" {on "a" {kill_delay ""}}})", "delay must have a name"},
        {R"({"generic" {on "a" {spawn "dust" sideways}}})", "invalid parameter"},
        {R"({"generic" {on "a" {start_sound "x" loud}}})", "unexpected token"},
        {R"({"generic" {on blow overload {probe "x"}}})", "unexpected token"},
        {R"({"generic" {on "a" {probe "x" "extra"}}})", "Block terminator expected!"},
    };
    for (const Row& row : rows) {
        Put(Interaction::kEntityFile, std::string("{entities\n\n") + row.block + "\n}\n");
        // The exception is caught by hand because three separate parts of one message are checked:
        // the reason, the file and the line. ADD_FAILURE is reached only when loading returns
        // normally.
        try {
            Interaction::LoadInteractions();
            ADD_FAILURE() << "no error for " << row.block;
        } catch (const TestSupport::FatalError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(row.message), std::string::npos) << text;
            EXPECT_NE(text.find("/set/interaction_entity/entity.set"), std::string::npos) << text;
            EXPECT_NE(text.find("line 3"), std::string::npos) << text;
        }
    }
}

// A lookup finds what a walk from the head comparing without regard to case
// finds: the first of two records, and nothing for bytes that only fold alike.
TEST_F(Interactions, ActionLookupFindsTheFirstRecordAWalkWouldFind)
{
    // FindAction returns the addresses of these very records, so the array is static: a local one
    // could leave the registry pointing at a dead stack frame. The null factories do no harm as
    // the records are only looked up here.
    static Interaction::ActionRegistration records[] = {
        {"Twin_Probe", nullptr}, {"twin_probe", nullptr},
        // A well-formed sequence, kept as it is by the fold, then a lone
        // capital byte that folds into that same sequence.
        {"\xE0\xA9\xA9", nullptr}, {"\xC0\xA9\xA9", nullptr},
        {"\xC9lan", nullptr}, {"\xE9LAN", nullptr},
        {"\xC3\x84rger", nullptr},
    };
    for (Interaction::ActionRegistration& record : records)
        Interaction::RegisterAction(record);
    // The lone byte C0 folds to E0, so records 2 and 3 have equal folded bytes, yet each spelling
    // must find its own record and the two joined together must find none. A lone C9 does match
    // E9, and record 4 hides record 5. In the last two rows C3 84 is a whole sequence and is kept,
    // so only the plain letters after it ignore case.
    const struct
    {
        const char* name;
        const Interaction::ActionRegistration* found;
    } rows[] = {
        {"TWIN_PROBE", &records[0]},
        {"twin_probe", &records[0]},
        {"\xE0\xA9\xA9", &records[2]},
        {"\xC0\xA9\xA9", &records[3]},
        {"\xE0\xA9\xA9\xC0\xA9\xA9", nullptr},
        {"\xE9lan", &records[4]},
        {"\xC9LAN", &records[4]},
        {"\xC3\x84RGER", &records[6]},
        {"\xC3\xA4rger", nullptr},
    };
    // The names hold bytes that are not printable text, so PrintToString escapes them for the
    // failure message.
    for (const auto& row : rows)
        EXPECT_EQ(Interaction::FindAction(row.name), row.found) << ::testing::PrintToString(std::string(row.name));
}

TEST_F(Interactions, IfRunsTheFirstQualifyingBranchOnly)
{
    // Three separate chains, each running at most one branch. The bare "not" in the second has no
    // operand and never holds, so that chain depends on "b" alone; "c" is never set, so the third
    // runs nothing.
    Load(R"({"generic" {on "test"
        {if "a" {probe "a"}
         else NOT "b" {probe "not b"}
         else {probe "else"}}
        {if not {probe "never"} else "b" {probe "b"}}
        {if "c" {probe "c"}}
    }})");
    struct Row
    {
        bool a, b;
        const char* ran;
    };
    // With a false and b true, the first chain rejects "a" and NOT "b" and falls to its else, then
    // the second chain runs "b", giving "else,b". With both true the first chain stops at "a", so
    // its later branches stay silent.
    const Row rows[] = {{true, true, "a,b"}, {true, false, "a"}, {false, false, "not b"}, {false, true, "else,b"}};
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eEntityHandler& handler = entity->CreateInteractionHandler();
    // Both names must have a flag index by now, as they appear in the loaded conditions; a
    // negative result means the flag is unknown and could not be assigned below.
    const int a = eInteractionFlags::Find(eTag("a")), b = eInteractionFlags::Find(eTag("b"));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    for (const Row& row : rows) {
        handler.flags.Assign(a, row.a);
        handler.flags.Assign(b, row.b);
        Ran().clear();
        Interaction::eInfo(entity.Get()).RaiseMappedEvent("test");
        EXPECT_EQ(Joined(), row.ran) << row.a << row.b;
    }
}

TEST_F(Interactions, LevelsRunFromTheLowestUpUnlessAnEntryOverloads)
{
    struct Row
    {
        const char* level1;
        const char* level2;
        const char* ran;
    };
    // The generic block is level 0, "one" is level 1 and "two" is level 2, and a probe writes the
    // current level in place of '@'. Without a word an entry inherits. Overload at level 2 drops
    // levels 0 and 1; overload at level 1 drops only level 0, which a later inherit does not bring
    // back. A level without the event is skipped but keeps its number, and an unknown word such as
    // "something" acts as inherit.
    const Row rows[] = {
        {R"({on "e" {probe "1@"}})", R"({on "e" {probe "2@"}})", "0@0,1@1,2@2"},
        {R"({on "e" {probe "1@"}})", R"({on "e" overload {probe "2@"}})", "2@2"},
        {R"({on "e" overload {probe "1@"}})", R"({on "e" inherit {probe "2@"}})", "1@1,2@2"},
        {"", R"({on "e" {probe "2@"}})", "0@0,2@2"},
        // "inherited" runs the lower levels where it stands; the level byte comes back.
        {R"({on "e" {probe "1@"}})", R"({on "e" overload {probe "a@"} {inherited} {probe "b@"}})", "a2,0@0,1@1,b2"},
        {R"({on "e" {probe "1@"}})", R"({on "e" something {probe "2@"}})", "0@0,1@1,2@2"},
    };
    for (const Row& row : rows) {
        Interaction::ClearInteractions();
        // The {inherited} in the generic block stands at the lowest level, where there is nothing
        // below to run, so it must add nothing to the expected text.
        Load(std::string(R"({"generic" {on "e" {inherited} {probe "0@"}}})") + "\n{\"one\" " + row.level1 +
             "}\n{\"two\" " + row.level2 + "}");
        {
            eRefPtr<eGameEntity> entity = Entity("thing", "\"one\" \"two\"");
            Ran().clear();
            Interaction::eInfo(entity.Get()).RaiseMappedEvent("e");
        }
        std::string expected = row.ran;
        // The '@' in the expected strings only separates the probe's digit from its level for the
        // reader: "0@0" becomes "00", which is what the probe "0@" leaves at level 0.
        for (size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.erase(at, 1);
        EXPECT_EQ(Joined(), expected) << row.level1 << " / " << row.level2;
        // The entity's reference ended with the inner block, before its definition is cleared; the
        // next row then defines "thing" afresh.
        Entity::ClearDefinitions(true);
    }
}

TEST_F(Interactions, DescriptionsAreSharedByEqualKeysAndNumberTheirEvents)
{
    // For the props "wood crate box" the first four blocks match and "steel" does not. Walking
    // them in order numbers the events: spawn 0, grounded off 1, boom 2, blow opponent 3, ik end
    // 4, ik begin 5. The second "boom" reuses number 2, which makes six events and not seven.
    Load(R"(
{"generic" {on spawn {probe "spawn"}} {on grounded off {probe "g"}}}
{"" {on "boom" {probe "boom"}}}
{"wood" {inflammation_time 20} {on blow opponent {probe "b"}} {on "boom" {probe "wood boom"}}}
{"wood crate" {inflammation_time 3} {on ik end "lid" {probe "ik"}} {on ik begin "lid" {probe "ik"}}}
{"steel" {on "never"}})");
    // The props are parsed in the order written, and that order is part of the cache key, as the
    // comparison with crateWood below shows.
    const eTags woodCrate = [] { eTags t; t.Parse("wood crate box", ' '); return t; }();
    const eTags crateWood = [] { eTags t; t.Parse("crate wood box", ' '); return t; }();
    const Interaction::eEntityInfo* a = Interaction::GetDescription(woodCrate);
    EXPECT_EQ(Interaction::GetDescription(woodCrate), a);
    const Interaction::eEntityInfo* b = Interaction::GetDescription(crateWood);
    EXPECT_NE(b, a) << "another order is another key";
    // Three lookups made two entries, because the repeated key returned the cached object.
    EXPECT_EQ(Interaction::CachedDescriptionCount(), 2u);

    // Numbers in order of first appearance over the levels.
    ASSERT_EQ(a->EventCount(), 6u);
    EXPECT_EQ(a->LevelCount(), 4);
    EXPECT_EQ(a->Fixed(Interaction::FixedSpawn), 0);
    EXPECT_EQ(a->Fixed(Interaction::FixedGroundedOff), 1);
    // 255 is the number given for an event that the description does not have.
    EXPECT_EQ(a->Fixed(Interaction::FixedGroundedOn), 255);
    EXPECT_EQ(a->EffectEvent(eTag("BOOM")), 2);
    EXPECT_EQ(a->Fixed(Interaction::FixedBlowOpponent), 3);
    EXPECT_EQ(a->Fixed(Interaction::FixedBlow), 255);
    // Rows are not merged by bone: both events name "lid", yet the end event fills row 0 and
    // leaves its begin at 255, and the begin event gets row 1.
    ASSERT_EQ(a->IKEvents().size(), 2u) << "one row per ik event";
    EXPECT_EQ(a->IKEvents()[0].end, 4);
    EXPECT_EQ(a->IKEvents()[0].begin, 255);
    EXPECT_EQ(a->IKEvents()[1].begin, 5);
    // The text gives the time in seconds and the description holds milliseconds: 3 from "wood
    // crate" replaces 20 from "wood" and becomes 3000.
    EXPECT_FLOAT_EQ(a->InflammationTime(), 3000.0f) << "the last level with a time wins";
    // The same event in two blocks: one column, two levels.
    EXPECT_NE(a->Cell(2, 1), nullptr);
    // Cell takes the event number first and the level second. Boom is event 2, defined by the
    // empty-props block at level 1 and by "wood" at level 2, so only level 0 is null.
    EXPECT_NE(a->Cell(2, 2), nullptr);
    EXPECT_EQ(a->Cell(2, 0), nullptr);

    const eTags plain = [] { eTags t; t.Parse("stone", ' '); return t; }();
    const Interaction::eEntityInfo* stone = Interaction::GetDescription(plain);
    // No matched block gives a time, and 1e38 is the value that then stands for none.
    EXPECT_FLOAT_EQ(stone->InflammationTime(), 1e38f);
    EXPECT_EQ(stone->EventCount(), 3u) << "the generic and the empty-props blocks";
    const eTags none = [] { eTags t; t.Parse("steel tank", ' '); return t; }();
    EXPECT_EQ(Interaction::GetDescription(none)->Fixed(Interaction::FixedContact), 255);
}

// A watched bone cut out of the skeleton and let go between updates is
// still held by its watcher: the next update reads it safely, and the cut
// bone, which no longer moves, raises nothing.
TEST_F(Interactions, AWatchedBoneLetGoBetweenUpdatesIsStillHeld)
{
    // As the first local this is destroyed last, so it outlives the crate and its watchers.
    const IkBonesRegistered ikBones;
    Load(R"({"crate" {on ik begin "lid" {probe "begin"}} {on ik end "lid" {probe "end"}}})");
    eGameEntity* prototype = Define("crate", R"({game_entity {Skeleton {Bone "base" {Bone revolute "lid"}}} {Props "crate"}})");
    eRefPtr<eGameEntity> crate = Make(*prototype);
    Interaction::eEntityHandler& handler = crate->EnsureInteractionHandler();
    // Each ik row gets a watcher of its own, so two watchers hold the one bone.
    ASSERT_EQ(handler.Watchers().size(), 2u) << "one per ik row";
    eBone* lid = crate->GetSkeleton()->FindBone(eTag("lid"));
    ASSERT_EQ(&*handler.Watchers()[0].bone, lid);
    ASSERT_EQ(&*handler.Watchers()[1].bone, lid);
    // Detach hands the skeleton's reference to the caller and Release drops it. From here only the
    // watchers keep the bone alive; without their references the Update below would read freed
    // memory.
    lid->Detach(); // the skeleton's reference is ours now
    lid->Release();
    handler.Update();
    EXPECT_EQ(Joined(), "");
    // The bone is still readable through its watcher although it has no parent and can no longer
    // be found in the skeleton.
    EXPECT_EQ(handler.Watchers()[0].bone->GetParent(), nullptr);
    EXPECT_EQ(crate->GetSkeleton()->FindBone(eTag("lid")), nullptr);
}

TEST_F(Interactions, PropsNoMatchedBlockUsesAreWarnedAboutSaveTheLast)
{
    // Only "wood" is used by a matched block. Of the three props left, "crate" is last and
    // therefore exempt, so the warning lists "painted shiny".
    Load(R"({"generic"} {"wood"})");
    TestSupport::LogCapture log;
    eTags props;
    props.Parse("wood painted shiny crate", ' ');
    Interaction::GetDescription(props);
    EXPECT_TRUE(log.Contains("Unknown props : \"painted shiny\"", 2));
    // The line count is taken between the two lookups, so any line logged by the second, cached
    // one would show.
    const size_t lines = log.Lines().size();
    Interaction::GetDescription(props);
    EXPECT_EQ(log.Lines().size(), lines) << "a cached description warns once";
}

TEST_F(Interactions, AReloadGivesEveryActionItsIndexAgainAndTheFlagsTheirBits)
{
    const char* text = R"({"generic" {on "a" {probe "x"} {set "open"} {delay 1 {probe "y"}}}}
{"wood" {on "b" {if "lit" {probe "z"}}}})";
    Load(text);
    std::vector<std::string> first;
    // The class name at each index is kept, not the pointer, because the reload must reproduce the
    // type and order of the actions and not the objects themselves.
    for (size_t i = 0; i < Interaction::ActionCount(); ++i)
        first.push_back(typeid(*Interaction::ActionByIndex(i)).name());
    const int open = eInteractionFlags::Find(eTag("open"));
    Interaction::LoadInteractions();
    ASSERT_EQ(Interaction::ActionCount(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(typeid(*Interaction::ActionByIndex(i)).name(), first[i]) << i;
    EXPECT_EQ(eInteractionFlags::Find(eTag("open")), open);
    // The size is one past the last valid index, so this and -1 check both ends of the range; each
    // gives null.
    EXPECT_EQ(Interaction::FindActionByIndex(int64_t(first.size())), nullptr);
    EXPECT_EQ(Interaction::FindActionByIndex(-1), nullptr);
}

TEST_F(Interactions, MoreThan254EventsInOneDescriptionIsFatalNamingTheFile)
{
    std::string blocks = "{\"generic\"";
    // The loop makes e0 to e254, 255 distinct events and so exactly one over the limit.
    for (int i = 0; i < 255; ++i)
        blocks += " {on \"e" + std::to_string(i) + "\"}";
    blocks += "}";
    // Loading accepts the text. The limit applies to one description's events, so the error comes
    // only when GetDescription assembles the matched blocks.
    Load(blocks);
    eTags props;
    props.Parse("crate", ' ');
    EXPECT_FATAL(Interaction::GetDescription(props), "/set/interaction_entity/entity.set: more than 254 events");
}

// {throw}: a fatal error in the middle of a list.
class eThrow : public Interaction::eAction
{
public:
    // In the tests a fatal error arrives as a C++ exception, so this leaves every running action
    // list by unwinding.
    void Execute(Interaction::eInfo&) override { Core::RaiseFatalError("test", __LINE__, "thrown mid-list"); }
};
// Kept at namespace scope because the registry refers to the record itself; the test that needs it
// registers it before loading.
Interaction::ActionRegistration g_throw{"throw", &Interaction::MakeAction<eThrow>};

// One volume for the iterating action to visit.
const char kSpinner[] = R"({game_entity {Props "spinner"} {Skeleton {Bone "top"}}
    {Volume "v" {Bone "top"} {Position 0 0 0} {Box 1 1 1}}})";

TEST_F(Interactions, EventsRaisingThemselvesStopAtTheDepthLimitWarnOnceAndTheOuterListsCarryOn)
{
    struct Row
    {
        const char* description;
        const char* first;
        const char* event; // the event whose raise is skipped
    };
    // The limit is 64, so the 65th nested raise is the one skipped. With ping and pong taking
    // turns, ping has the odd raises and pong the even ones, so the skipped event is ping. The
    // spinner has a single volume, so the iterating action raises once per level and the counts
    // stay the same as for a plain call.
    const Row rows[] = {
        {R"({"generic" {on "loop" {probe "in"} {call "loop"} {probe "out"}}})", "loop", "effect \"loop\""},
        {R"({"generic" {on "ping" {probe "in"} {call "pong"} {probe "out"}}
                       {on "pong" {probe "in"} {call "ping"} {probe "out"}}})",
         "ping", "effect \"ping\""},
        // Inside an iterating action: each volume raises the event again.
        {R"({"generic" {on "each" {probe "in"} {for_each_volume {call "each"}} {probe "out"}}})", "each",
         "effect \"each\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        Load(row.description);
        eRefPtr<eGameEntity> entity = Make(*Define("spinner", kSpinner));
        Ran().clear();
        TestSupport::LogCapture log;
        Interaction::eInfo(entity.Get()).RaiseMappedEvent(row.first);
        EXPECT_EQ(Interaction::DispatchDepth(), 0);
        const auto count = [](const char* text) { return std::count(Ran().begin(), Ran().end(), text); };
        EXPECT_EQ(count("in"), Interaction::kMaxDispatchDepth);
        // Skipping a raise ends neither the list that asked for it nor those outside it, so "out"
        // must appear as often as "in".
        EXPECT_EQ(count("out"), Interaction::kMaxDispatchDepth) << "every list runs to its end";
        ASSERT_FALSE(Ran().empty());
        EXPECT_EQ(Ran().back(), "out");
        int warnings = 0;
        // The warning must name the skipped event, the entity's definition file and the
        // interaction file, which is enough to find the loop in the data.
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            if (line.text.find("nest deeper than 64") != std::string::npos) {
                ++warnings;
                EXPECT_NE(line.text.find(std::string("event \"") + row.event + "\""), std::string::npos) << line.text;
                EXPECT_NE(line.text.find("\"/entity/spinner.def\""), std::string::npos) << line.text;
                EXPECT_NE(line.text.find(Interaction::kEntityFile), std::string::npos) << line.text;
            }
        EXPECT_EQ(warnings, 1) << "one warning per chain";
        // A new chain warns again.
        Interaction::eInfo(entity.Get()).RaiseMappedEvent(row.first);
        int again = 0;
        for (const TestSupport::LogCapture::Line& line : log.Lines())
            again += line.text.find("nest deeper than 64") != std::string::npos;
        // The log still holds the first chain's line, so two in total means the second chain added
        // exactly one.
        EXPECT_EQ(again, 2);
        EXPECT_EQ(Interaction::DispatchDepth(), 0);
    }
}

TEST_F(Interactions, NestedRaisesWithinTheLimitRunFullyWithoutAWarning)
{
    Load(R"({"generic" {on "a" {probe "a"} {call "b"} {probe "a'"}}
                       {on "b" {probe "b"} {call "c"} {probe "b'"}}
                       {on "c" {probe "c"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    TestSupport::LogCapture log;
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("a");
    // A call runs the inner list to its end before the outer one goes on, so the closing probes
    // appear in reverse order of entry.
    EXPECT_EQ(Joined(), "a,b,c,b',a'");
    EXPECT_FALSE(log.Contains("nest deeper"));
    EXPECT_EQ(Interaction::DispatchDepth(), 0);
}

TEST_F(Interactions, TheDepthIsRestoredWhenAListThrowsOrDestroysItsEntity)
{
    // The record must be registered before Load, or reading {throw} would fail as an unknown
    // action.
    Interaction::RegisterAction(g_throw);
    Load(R"({"generic" {on "a" {call "b"}} {on "b" {call "c"}} {on "c" {throw}}
                       {on "d" {call "e"} {probe "after"}} {on "e" {call "f"}} {on "f" {delete}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    // The exception passes through three nested raises, a, b and c, and each must give its depth
    // back on the way out.
    EXPECT_FATAL(Interaction::eInfo(entity.Get()).RaiseMappedEvent("a"), "thrown mid-list");
    EXPECT_EQ(Interaction::DispatchDepth(), 0);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("d");
    // The reference held here keeps the object alive after the delete, so it can still be asked
    // whether it is dead.
    EXPECT_TRUE(entity->IsDead());
    // The delete happens two calls below "d", so the entity's death must also stop the outer list
    // before its "after" probe.
    EXPECT_EQ(Joined(), "") << "nothing runs after the delete";
    EXPECT_EQ(Interaction::DispatchDepth(), 0);
}

TEST_F(Interactions, ADelayedCallOfItsOwnEventIsNoRecursionAndGoesOnPastTheLimit)
{
    // The delayed call runs from a later update, when the raise that scheduled it has already
    // returned, so the depth does not build up from tick to tick.
    Load(R"({"generic" {on "tick" {probe "t"} {delay 0.02 {call "tick"}}}})");
    eRefPtr<eGameEntity> entity = Entity("clock", "\"clock\"");
    TestSupport::LogCapture log;
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("tick");
    // This is 20 * (64 + 20) = 1680, time for about 84 ticks of 20; the test asks for more than
    // 74, which passes the limit of 64 and leaves some slack for timing.
    Advance(*entity, 20 * (Interaction::kMaxDispatchDepth + 20));
    EXPECT_GT(Ran().size(), size_t(Interaction::kMaxDispatchDepth + 10));
    EXPECT_FALSE(log.Contains("nest deeper"));
    EXPECT_EQ(Interaction::DispatchDepth(), 0);
}

TEST_F(Interactions, CallRaisesAnEventOfTheTypeAndNothingForOneItLacks)
{
    Load(R"({"generic" {on "a" {call "b"} {call "missing"} {call spawn}} {on "b" {probe "b"}} {on spawn {probe "s"}}})");
    eRefPtr<eGameEntity> entity = Entity("box", "\"box\"");
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("a");
    // The missing event is skipped without ending the list, so the call to spawn after it still
    // runs. A call may name a quoted effect or a keyword event.
    EXPECT_EQ(Joined(), "b,s");
}

TEST_F(Interactions, TheTraceShowsOnlyTheTracedEntitysEvents)
{
    Load(R"({"generic" {on "a" {probe "a"}}})");
    eRefPtr<eGameEntity> traced = Entity("one", "\"one\"");
    // This is a second entity made from the same definition, so the trace has to tell the two
    // apart by object and not by type.
    eRefPtr<eGameEntity> other = Make(*dynamic_cast<eGameEntity*>(Entity::FindRawEntity("one")));
    // The lambda captures nothing, so the entity it returns has to be in a static variable.
    static eEntity* s_traced;
    s_traced = traced.Get();
    Entity::EntityServices().activeEntity = [] { return s_traced; };
    TestSupport::LogCapture log;
    Interaction::eInfo(other.Get()).RaiseMappedEvent("a");
    EXPECT_FALSE(log.Contains("EVENT: ")) << "tracing is off";
    // These switches are global and would go on tracing in later tests; they and the activeEntity
    // hook are put back at the end.
    Interaction::dbg_interactionEvent.value = 1;
    Interaction::dbg_interactionEventInfo.value = 1;
    Interaction::eInfo(other.Get()).RaiseMappedEvent("a");
    EXPECT_FALSE(log.Contains("EVENT: ")) << "not the traced entity";
    Interaction::eInfo info(traced.Get());
    info.SetPosition(Vector3(1, 2, 3));
    info.SetData(1.0f);
    info.Freeze(true);
    info.RaiseMappedEvent("a");
    EXPECT_TRUE(log.Contains("EVENT: effect \"a\"", 1));
    EXPECT_TRUE(log.Contains("Info entity: \"", 1));
    EXPECT_TRUE(log.Contains("\" [frozen]", 1));
    EXPECT_TRUE(log.Contains("  Position: 1 2 3", 1));
    // The data is shown both as a float and as the integer with the same bits: 1.0f is 0x3F800000,
    // which is 1065353216.
    EXPECT_TRUE(log.Contains("  Data: 1 (1065353216)", 1));
    Interaction::dbg_interactionEvent.value = 0;
    Interaction::dbg_interactionEventInfo.value = 0;
    Entity::EntityServices().activeEntity = nullptr;
}

} // namespace

TEST_F(Interactions, AssemblyMatchesTestingEveryBlockAgainstTheKey)
{
    // Blocks of random props over a few tags, each with one effect named by its
    // index; a description's effects are then its matched blocks in file order.
    std::mt19937 random(52);
    const char* tags[] = {"a", "b", "c", "d", "e", "f", "generic"};
    std::vector<std::vector<std::string>> blocks;
    std::string text;
    for (int i = 0; i < 120; ++i) {
        std::vector<std::string> props;
        // A block draws 0 to 3 props, possibly with repeats. One with none becomes "" and matches
        // every key.
        const int count = int(random() % 4);
        for (int k = 0; k < count; ++k)
            props.push_back(tags[random() % 7]);
        std::string joined;
        for (const std::string& p : props)
            joined += (joined.empty() ? "" : " ") + p;
        // The index makes each effect name unique, and 120 blocks stay below the limit of 254
        // events even if all match one key.
        text += "{\"" + joined + "\" {on \"b" + std::to_string(i) + "\"}}\n";
        blocks.push_back(props);
    }
    Load(text);
    for (int k = 0; k < 200; ++k) {
        std::vector<std::string> key;
        const int count = 1 + int(random() % 4);
        for (int j = 0; j < count; ++j) {
            const std::string tag = tags[random() % 6];
            // Repeated draws are dropped, so a key has 1 to 4 different tags in the order first
            // drawn.
            if (std::find(key.begin(), key.end(), tag) == key.end())
                key.push_back(tag);
        }
        eTags props;
        for (const std::string& tag : key)
            props.Insert(eTag(tag));
        // Added only after props is built: the lookup is not given "generic" but must match such
        // blocks by itself, so only the model needs the tag.
        key.push_back("generic");
        std::string expected, got;
        for (size_t i = 0; i < blocks.size(); ++i) {
            // A block matches when each of its props is in the key: for "c a", the block "a
            // generic" matches and "a d" does not. An empty block never clears the flag and so
            // matches.
            bool all = true;
            for (const std::string& p : blocks[i])
                all = all && std::find(key.begin(), key.end(), p) != key.end();
            if (all)
                expected += " b" + std::to_string(i);
        }
        const Interaction::eEntityInfo* info = Interaction::GetDescription(props);
        ASSERT_NE(info, nullptr);
        for (const auto& row : info->EffectNames())
            got += " " + row.name.Str();
        EXPECT_EQ(got, expected) << props.Join(' ');
    }
}
