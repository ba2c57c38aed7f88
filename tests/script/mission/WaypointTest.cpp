// Waypoints and the walk along them: the next-waypoint draw with its
// filters and the way back, the predecessor search over cycles and long
// chains, the section's text form and its errors, and the iterator that
// brains keep, reaching the waypoints through the units' services.
#include "script/mission/eHelperWaypoint.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eEventMessage.h"
#include "core/eUIDManager.h"
#include "entity/terrain/eTerritory.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperContainers.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eWaypointIterator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Helper;

namespace {

// Adds the mission helpers and the scene's id map to the actor fixture, so waypoints can be read
// from text and filters can be tried on real units.
class Waypoints_ : public ActorTest::eActorFixture
{
protected:
    // The id map and the helpers are set up before any test creates units or reads waypoints.
    // Resetting the generators gives each test the same random start.
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        RegisterMissionHelpers();
        eEventMessage(1008).Send();
        XRnd::ResetAll();
    }
    // Undoes SetUp in reverse. The id map is cleared while the actors still exist, because their
    // ids are read from them, and event 1010 is sent before the helpers are released.
    void TearDown() override
    {
        // The scene's id map outlives the test: no id may name a freed unit.
        for (const eRefPtr<eActor>& actor : actors)
            Scene::SetActorById(actor->GetActorId(), nullptr);
        actors.clear();
        eEventMessage(1010).Send();
        ReleaseMissionHelpers();
        Scene::ReleaseSceneIds();
        eActorFixture::TearDown();
    }

    static void Read(const std::string& text)
    {
        eSDLReader reader(eSDLSource{text});
        ReadSections(reader);
    }
    // The writer must be closed and gone before the stream's bytes are read, hence the inner
    // scope.
    static std::string Written()
    {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            WriteSections(writer, MissionPart);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    }
    // Makes a unit, enters it in the scene's id map and gives it a tag if one is passed. The
    // fixture keeps a reference, so the returned raw pointer stays valid until TearDown.
    eActor* Unit(uint16_t id, const char* tag = nullptr)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        actor->SetActorId(id);
        Scene::SetActorById(id, actor.Get());
        if (tag) {
            eTags tags;
            tags.Add(tag);
            actor->SetTags(tags);
        }
        actors.push_back(actor);
        return actor.Get();
    }
    // Throws for an unknown id, so a typo in a test ends it with the id named and not with a null
    // dereference.
    static eWaypoint& At(const char* id)
    {
        eWaypoint* waypoint = Helper::Waypoints().Find(eRemapableId(id));
        if (!waypoint)
            throw std::runtime_error(std::string("no waypoint ") + id);
        return *waypoint;
    }

    // Owning references to the units made by Unit; TearDown also walks them to clear the id map.
    std::vector<eRefPtr<eActor>> actors;
};

// a: to b and c (weight 3); b and c back to a, c also to d with weight 0;
// d to b filtered by mids and tag, to c by "inverse" alone; e to a for all
// but "patrol", to b for actor 7.
constexpr const char* kGraph = R"({waypoints
 {"a" {position 0 0 0} {transition "b"} {transition "c" {weight 3}}}
 {"b" {position 100 0 0} {transition "a"}}
 {"c" {position 200 0 0} {transition "a"} {transition "d" {weight 0}}}
 {"d" {position 300 0 0} {transition "b" {filter {mids 7} {tag "patrol"}}} {transition "c" {filter {inverse}}}}
 {"e" {position 400 0 0} {transition "a" {filter {tag "patrol"} {inverse}}} {transition "b" {filter {mids 7}}}}
})";

} // namespace

TEST_F(Waypoints_, SelectNextDrawsAmongTheCandidatesAndFallsBackToTheWayBack)
{
    Read(kGraph);
    eActor* plain = Unit(7);
    eActor* patrol = Unit(8, "patrol");
    // Id 107 is not in the list {mids 7}, and the "patrol" tag shuts it out of the inverse filter,
    // so from "e" neither transition is open to it.
    eActor* both = Unit(7 + 100, "patrol");
    struct Case
    {
        const char* at;
        eActor* actor;
        const char* previous;
        uint32_t seed;
        const char* next;
        // How often the generator may advance in the call. One draw too many would shift all later
        // random results, so the count is checked as well as the target.
        uint32_t draws;
    };
    // From "a" the weights are 1 for b and 3 for c, sum 4: r = 0 picks b, r = 1 to 3 picks c. With
    // two candidates of weight 1 the sum is 2, so seed 3 gives the first and seed 1 the second. An
    // empty previous id excludes nothing, and a null actor is not held back by d's filter on b.
    const Case cases[] = {
        // r = (seed step >> 8) mod 4: 0 for seed 3, 1 for seed 1.
        {"a", nullptr, "", 3, "b", 1},
        {"a", nullptr, "", 1, "c", 1},
        // The only transition leads back: no candidate, no draw.
        {"b", nullptr, "a", 1, "a", 0},
        {"b", nullptr, "", 1, "a", 1},
        // Weight 0 sums to 0: no draw, the way back.
        {"c", nullptr, "a", 1, "a", 0},
        // The tag decides alone: actor 7 without it loses b; "inverse" alone takes everyone.
        {"d", plain, "", 1, "c", 1},
        {"d", patrol, "", 3, "b", 1},
        {"d", patrol, "", 1, "c", 1},
        {"d", nullptr, "", 3, "b", 1},
        {"e", plain, "", 3, "a", 1},
        {"e", plain, "", 1, "b", 1},
        // Nobody passes: no draw, no way back.
        {"e", patrol, "", 1, "", 0},
        {"e", both, "", 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.at) + " seed " + std::to_string(c.seed));
        // Sets the seed and puts the draw count to 0, so Count below measures this one call.
        XRnd::local.Restore(c.seed, 0);
        EXPECT_EQ(At(c.at).SelectNext(c.actor, eRemapableId(c.previous)).Str(), c.next);
        EXPECT_EQ(XRnd::local.Count(), c.draws);
    }
}

TEST_F(Waypoints_, TheDrawRecordsItsTagWhileTheSynchronisedGeneratorIsCurrent)
{
    Read(kGraph);
    // Emptied first, so entry 0 can only come from the call below.
    XRndTagRing::Reset();
    // The replaced generator is kept and put back right after the call, before the check, so later
    // code draws from the usual one.
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    // b's single transition leads back to a, so nothing is drawn here, yet the tag has to be in
    // the ring.
    At("b").SelectNext(nullptr, eRemapableId("a"));
    XRnd::SetCurrent(previous);
    EXPECT_STREQ(XRndTagRing::Entry(0), "rnd:helper.wayp.gtf") << "recorded even without a draw";
}

TEST_F(Waypoints_, FindPredecessorIsDepthFirstAndEndsOnCyclesAndMissingTargets)
{
    Read(R"({waypoints
 {"a" {transition "b"} {transition "c"}}
 {"b" {transition "a"} {transition "gone"} {transition "d"}}
 {"c" {transition "d"} {transition "t"}}
 {"d" {transition "b"}}
 {"t"}
})");
    struct Case
    {
        const char* from;
        const char* target;
        const char* found;
    };
    // The result is the waypoint whose transition reaches the target first, depth first and in the
    // order listed. From a, both b and c lead to d, but b is entered first and wins. A target that
    // is nowhere, or a start without transitions, gives an empty id.
    const Case cases[] = {
        {"a", "b", "a"},
        // a, b (its a is seen, gone is missing), d back to b: then c.
        {"a", "t", "c"},
        {"a", "d", "b"},
        {"a", "nowhere", ""},
        {"t", "a", ""},
        {"d", "a", "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(At(c.from).FindPredecessor(eRemapableId(c.target)).Str(), c.found) << c.from << " " << c.target;
    // GetPrevious takes the first waypoint of the walk and searches from there: a leads to b, and
    // b leads to d.
    EXPECT_EQ(At("d").GetPrevious(eRemapableId("a")).Str(), "b");
    EXPECT_EQ(At("d").GetPrevious(eRemapableId("gone")).Str(), "") << "no first waypoint";
}

TEST_F(Waypoints_, ALongChainWithABackEdgeEveryStepIsSearchedWithoutRecursion)
{
    // A search that called itself for each step would nest about 10000 calls deep on this chain.
    constexpr int kCount = 10000;
    eWaypoints& waypoints = Helper::Waypoints();
    for (int i = 0; i < kCount; ++i) {
        eWaypoint& waypoint = waypoints.Create("w" + std::to_string(i));
        // The last waypoint gets no forward transition, just the one back to w0.
        if (i + 1 < kCount)
            waypoint.transitions.emplace_back().target = eRemapableId("w" + std::to_string(i + 1));
        // Added after the forward transition, so the search goes down the chain first and meets w0
        // again at each waypoint; it must recognise w0 as seen.
        waypoint.transitions.emplace_back().target = eRemapableId("w0");
    }
    EXPECT_EQ(At("w0").FindPredecessor(eRemapableId("w9999")).Str(), "w9998");
    // A target that doesn't exist forces the search through the whole chain and all back edges
    // before it can give up.
    EXPECT_EQ(At("w0").FindPredecessor(eRemapableId("absent")).Str(), "");
    EXPECT_EQ(At("w9999").GetPrevious(eRemapableId("w0")).Str(), "w9998");
}

TEST_F(Waypoints_, TheSectionReadsBackAsWrittenWithDefaultsLeftOut)
{
    // p1 holds values that are not written back, p2 values that are. The named sections cover a
    // numeric id in a group and a group with no waypoints.
    Read(R"({waypoints {"p1" {position 10 20 0} {radius 200} {offsetz 0.3} {transition "p2"}}
 {"p2" {position 30 40 0} {radius 50} {offsetz -2} {transition "p1" {weight 3} {filter {mids 4 5} {tag "patrol"} {inverse}}}
  {commands {event {event "arrived"}}}}}
{waypoints "north" {"5" {position 1 2 0}}}
{waypoints "empty"})");
    const std::string once = Written();
    EXPECT_EQ(once.find("radius 200"), std::string::npos) << once;
    EXPECT_EQ(once.find("0.3"), std::string::npos) << once;
    EXPECT_NE(once.find("{radius 50}"), std::string::npos) << once;
    // The line break right after the word picks out the unnamed section, which comes first; the
    // named groups follow in the order they were read.
    EXPECT_LT(once.find("{waypoints\r\n"), once.find("{waypoints \"north\""));
    EXPECT_LT(once.find("{waypoints \"north\""), once.find("{waypoints \"empty\""));
    EXPECT_NE(once.find("{commands"), std::string::npos);
    eEventMessage(kEventSceneDestroyed).Send();
    EXPECT_EQ(Helper::Waypoints().Size(), 0u);
    // Id "5" is a number and held slot 5 of the pool; the end of the scene must give it back, or
    // reading the same text again would fail as a duplicate.
    EXPECT_FALSE(WaypointIds().IsUsed(5));
    Read(once);
    // Writing what was just read must give the same text again, so saving repeatedly doesn't
    // change a mission.
    EXPECT_EQ(Written(), once);
    const eWaypoint& p1 = At("p1");
    EXPECT_EQ(p1.radius, 200.0f);
    // The offset of 0.3 was left out of the text, so it comes back as 0, while p2's -2 survives.
    EXPECT_EQ(p1.offset, 0.0f);
    const eWaypoint& p2 = At("p2");
    EXPECT_EQ(p2.offset, -2.0f);
    ASSERT_EQ(p2.transitions.size(), 1u);
    const eTransition& back = p2.transitions[0];
    EXPECT_EQ(back.weight, 3);
    EXPECT_EQ(back.mids, (eMids{4, 5}));
    EXPECT_EQ(back.tag, eTag("patrol"));
    EXPECT_TRUE(back.inverse);
    EXPECT_EQ(At("5").GetGroup(), eTag("north"));
    EXPECT_TRUE(WaypointIds().IsUsed(5));
    // "north" and "empty": the group without waypoints is kept, and the unnamed section is not
    // counted.
    EXPECT_EQ(Helper::Waypoints().Groups().size(), 2u);
}

TEST_F(Waypoints_, BadWaypointsAreFatalNamingWhereTheReaderStands)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // "5" and "05" differ as strings but are one number, so they clash over the pool slot;
    // "bridge" has no number and clashes by name. The last two put a known key at the wrong level:
    // radius inside a transition, weight inside a filter.
    const Case cases[] = {
        {R"({waypoints {"5"} {"05"}})", "Can't use waypoint id, it already used"},
        {R"({waypoints {"bridge"} {"bridge"}})", "waypoint ID must be unique"},
        {R"({waypoints {"a" {radius 0}}})", "radius is zero!"},
        {R"({waypoints {"a" {transition "b" {radius 3}}}})", "unexpected token"},
        {R"({waypoints {"a" {transition "b" {filter {weight 3}}}}})", "unexpected token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // A fatal error arrives here as a FatalError exception, so reaching the next line
            // means the bad text was accepted.
            Read(c.text);
            ADD_FAILURE() << "no error";
        } catch (const TestSupport::FatalError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.error), std::string::npos) << what;
            // Where the reader stands: the text's name and line (a file's path in a mission).
            EXPECT_NE(what.find("line 1"), std::string::npos) << what;
        }
        // The failed read may leave waypoints behind, such as the first "5" with its slot. The
        // scene's end must clear these too, or they would disturb the next case.
        eEventMessage(kEventSceneDestroyed).Send();
        EXPECT_EQ(Helper::Waypoints().Size(), 0u);
        EXPECT_FALSE(WaypointIds().IsUsed(5));
    }
}

TEST_F(Waypoints_, NumbersBeyondThePoolTakeNoSlotAndTheSceneEndFreesHeldWaypoints)
{
    eWaypoints& waypoints = Helper::Waypoints();
    // 8191 is the last number with a slot. 8192 is still created as a waypoint but marks none, and
    // must not wrap round to slot 0.
    eWaypoint& far = waypoints.Create("8192");
    waypoints.Create("8191");
    EXPECT_TRUE(WaypointIds().IsUsed(8191));
    EXPECT_FALSE(WaypointIds().IsUsed(0)) << "8192 is not 0 modulo the pool";
    // Two extra references that the test doesn't give back. The list must be empty after the
    // scene's end all the same, and far is not touched again after it.
    far.AddRef();
    far.AddRef();
    eEventMessage(kEventSceneDestroyed).Send();
    EXPECT_EQ(waypoints.Size(), 0u);
    EXPECT_FALSE(WaypointIds().IsUsed(8191));
}

TEST_F(Waypoints_, AfterTheLoadPhasesEveryWaypointLiesOnTheGround)
{
    Read(R"({waypoints {"a" {position 10 20 500}}})");
    // Reading keeps the height from the text; the event below replaces z with the terrain height
    // at the same x and y.
    EXPECT_EQ(At("a").GetPosition().z, 500.0f);
    eEventMessage(kEventLoadPhasesDone).Send();
    EXPECT_EQ(At("a").GetPosition().z, Scene::GetTerrainHeight(Vector3(10.0f, 20.0f, 0.0f)));
}

// ---- the iterator

namespace {

// Shows an iterator as "from>to>next", with " (none)" added when it has no current waypoint. At
// the start on a, before any step, that is ">a>b".
std::string Ids(const eWaypointIterator& it)
{
    return it.from.Str() + ">" + it.to.Str() + ">" + it.next.Str() + (it.current ? "" : " (none)");
}

} // namespace

TEST_F(Waypoints_, TheIteratorWalksForwardBackwardAndStopsAtTheEnds)
{
    Read(R"({waypoints
 {"a" {position 0 0 0} {transition "b"}}
 {"b" {position 100 0 0} {transition "a"}}
 {"x" {position 0 0 0} {transition "y"}}
 {"y" {position 100 0 0} {transition "x"} {transition "z"}}
 {"z" {position 200 0 0}}
})");
    struct Case
    {
        const char* name;
        const char* first;
        // f: Advance, b: SetDirection(backward), F: SetDirection(forward)
        const char* steps;
        const char* ids;
        // How many points GetPoints fills in: 0 without a current waypoint, 1 at a dead end, 3
        // where the walk goes on.
        int points;
    };
    // Turning round makes the old "from" the new "to" and the old "to" the new "next". Right after
    // the start "from" is empty, so a turn leaves no current waypoint. From x, one step gives
    // x>y>z, as the way back to x is no candidate; the turn then heads for x with y next, and y is
    // also x's predecessor.
    const Case cases[] = {
        {"start on a missing id", "gone", "", ">gone> (none)", 0},
        {"a dead end", "z", "", ">z>", 1},
        {"past a dead end", "z", "f", "z>> (none)", 0},
        {"a loop of two", "a", "", ">a>b", 3},
        {"a loop of two, once on", "a", "f", "a>b>a", 3},
        {"a loop of two, twice on", "a", "ff", "b>a>b", 3},
        {"turned back right after the start", "a", "b", ">>a (none)", 0},
        // Backward, "from" is the predecessor ahead, seen from the first waypoint.
        {"turned back after a step", "x", "fb", "y>x>y", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eWaypointIterator it;
        it.Start(eTag(c.first), nullptr);
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'f')
                it.Advance();
            else
                it.SetDirection(*step == 'b' ? Waypoint::Backward : Waypoint::Forward);
        }
        EXPECT_EQ(Ids(it), c.ids);
        Vector3 points[3];
        EXPECT_EQ(it.GetPoints(points), c.points);
    }
}

TEST_F(Waypoints_, TheLookAheadSeesPastTheWayBackAndDrawsOnlyWhenWeightsAllow)
{
    Read(R"({waypoints
 {"a" {position 0 0 0} {transition "b"}}
 {"b" {position 100 0 0} {transition "a"} {transition "c"}}
 {"c" {position 200 0 0}}
 {"p" {position 0 0 0} {transition "q"}}
 {"q" {position 100 0 0} {transition "p"}}
})");
    // c is the one candidate from b, so each seed must lead to it; several seeds show that the
    // result doesn't hang on a lucky draw. The draw itself still happens, because c's weight is
    // above 0.
    for (uint32_t seed : {1u, 3u, 100u}) {
        eWaypointIterator it;
        it.Start(eTag("a"), nullptr);
        // Restored after Start, so the count covers just the draws made by GetPoints.
        XRnd::local.Restore(seed, 0);
        Vector3 points[3];
        ASSERT_EQ(it.GetPoints(points), 3);
        EXPECT_EQ(points[2].x, 200.0f) << "the way back seen from b is not a candidate";
        EXPECT_EQ(XRnd::local.Count(), 1u);
    }
    // From q the single way leads back to p, so the third point is p again at x = 0, reached by
    // the fallback without the generator.
    eWaypointIterator loop;
    loop.Start(eTag("p"), nullptr);
    XRnd::local.Restore(5, 0);
    Vector3 points[3];
    ASSERT_EQ(loop.GetPoints(points), 3);
    EXPECT_EQ(points[2].x, 0.0f);
    EXPECT_EQ(XRnd::local.Count(), 0u) << "only the way back: no draw";
}

TEST_F(Waypoints_, AnIteratorSavesOnlyWhatIsSetAndLoadsBackTheSame)
{
    Read(R"({waypoints {"a" {transition "b"}} {"b" {transition "a"}}})");
    // Unit enters the walker in the id map under 12, so that id names a living unit while the text
    // is loaded back.
    eActor* walker = Unit(12);
    const auto save = [](const eWaypointIterator& it) {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            it.Save(writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    // Load reads the text and Resolve must follow it before the iterator is compared or used.
    const auto load = [](const std::string& text) {
        eWaypointIterator it;
        eSDLReader reader(eSDLSource{text});
        it.Load(reader);
        it.Resolve();
        return it;
    };
    eWaypointIterator forward;
    forward.Start(eTag("a"), walker);
    const std::string text = save(forward);
    // Forward and not suspended are the defaults, so neither key may appear in the text.
    EXPECT_EQ(text.find("Direction"), std::string::npos) << text;
    EXPECT_EQ(text.find("Suspended"), std::string::npos) << text;
    EXPECT_EQ(load(text), forward) << text;

    // One step, a turn and a suspend move the copy away from the defaults, so both optional keys
    // have to be written and read back.
    eWaypointIterator turned = forward;
    turned.Advance();
    turned.SetDirection(Waypoint::Backward);
    turned.Suspend();
    const std::string back = save(turned);
    EXPECT_NE(back.find("{Direction \"backward\"}"), std::string::npos) << back;
    EXPECT_NE(back.find("{Suspended}"), std::string::npos) << back;
    EXPECT_EQ(load(back), turned) << back;

    EXPECT_FATAL(load("{Stopped 1}"), "unexpected token");
    // An unknown key is fatal, but an unknown direction name is not: it loads as -1.
    EXPECT_EQ(load("{Direction \"sideways\"}").direction, -1);
    // Names are matched without regard to case, and a number with no name gives null, so callers
    // have to check before using the result as a string.
    EXPECT_EQ(DirectionFromName("BackWard"), 1);
    EXPECT_EQ(DirectionName(2), nullptr);
}
