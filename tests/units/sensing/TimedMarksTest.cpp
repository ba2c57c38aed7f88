// The marks a player's units share: grenade marks by kind, player, radius
// and lifetime (an adjusted lifetime that is negative, not finite or huge),
// and the mark lists of lost units: shared registrations, stale votes, the
// rings searched by uncertainty, searcher slots and the sector search.
#include "tests/units/ActorTestSupport.h"

#include "TestSupport.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eTimedMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ActorTest;
using Actor::eMarkList;
using Actor::eTimedMarks;
using S = Actor::eSensorSubject;

namespace {

// World units per metre. Unit() takes metres and multiplies by this, while mark positions and
// radii are given straight in world units, so a unit placed at 50 m stands at x = 1000.
constexpr float M = 20.0f;

// The timed marks, the ring table, the players' lists and the game clock are shared by the whole
// program, not held by the fixture. SetUp therefore puts each into a known state and TearDown
// clears the marks and lists again, or one test's marks would show up in the next.
class TimedMarks : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        // The clock starts at 10000 ms, and tests rely on that number: a mark of 5 s ends at
        // 15000, one of 0.1 s at 10100.
        eQuantControl::Instance().SetGameTime(10000);
        Actor::InitMarkRings();
        eTimedMarks::Clear();
        // The tags decide what a thing marks. Both grenades carry "grenade", only m_frag carries
        // "frag" as well and gets splinter marks, and m_rock has neither and must leave no mark.
        m_frag.allTags.Add("frag");
        m_frag.allTags.Add("grenade");
        m_frag.allTags.Add("fg");
        m_plain.allTags.Add("grenade");
        m_rock.allTags.Add("throwable");
    }
    void TearDown() override
    {
        eTimedMarks::Clear();
        Actor::ReleaseMarkLists();
        m_units.clear();
        eQuantControl::Instance().SetGameTime(0);
        eActorFixture::TearDown();
    }
    // Places an actor for a player, in metres. m_units keeps a reference to it, so the returned
    // actor lives until TearDown even when the vector grows, since only the pointers move. No
    // sensor is set here; tests that need one add it themselves.
    eActor& Unit(int player, float x, float y)
    {
        eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
        actor->SetPlayer(uint8_t(player));
        actor->Placement().T = Vector3(x * M, y * M, 0.0f);
        m_units.push_back(actor);
        return *actor;
    }
    // Builds by hand the record a sensor would pass to a mark list. The position is in world
    // units, a null entity makes a point mark, and the time is the present, so two records made
    // without moving the clock tie on age.
    static S Lost(eEntity* entity, const Vector3& at, float uncertainty)
    {
        S s;
        s.link = entity;
        s.position = at;
        s.uncertainty = uncertainty;
        s.positionTime = GetGameTime();
        return s;
    }
    eStuff m_frag, m_plain, m_rock;
    std::vector<eRefPtr<eActor>> m_units;
};

// Checks the table that the search tests below build on. The ends are running totals of sectors,
// so the rings have 1, 4, 7, 11, 16 and 21 sectors, and a ring's first sector bit is the end of
// the ring before it. The total of 60 fits the 64-bit searched mask.
TEST_F(TimedMarks, TheRingTable)
{
    // The seventh ring repeats the sixth's outer radius and end: it has no width and adds no
    // sector. It is the index an uncertainty beyond all radii ends up with.
    const float outer[] = {60.0f, 134.164f, 207.846f, 287.75f, 374.7f, 464.758f, 464.758f};
    const int32_t ends[] = {1, 5, 12, 23, 39, 60, 60};
    ASSERT_EQ(Actor::MarkRings().size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(Actor::MarkRings()[i].outer, outer[i], 0.01f) << i;
        EXPECT_EQ(Actor::MarkRings()[i].end, ends[i]) << i;
        // Each ring starts where the one before it stops, so no distance inside the last radius
        // falls between two rings.
        EXPECT_FLOAT_EQ(Actor::MarkRings()[i].inner, i ? Actor::MarkRings()[i - 1].outer : 0.0f);
    }
}

TEST_F(TimedMarks, GrenadeMarksByKind)
{
    eActor& thrower = Unit(0, 0, 0);
    // Lifetimes are drawn at random, so the synced generator is made current for the test and the
    // previous one put back at the end.
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    struct Case
    {
        bool forThrow;
        const eStuff* kind;
        float radius;
        int32_t shortest, longest; // ms
        bool splinter;
    };
    // Throwing and lying about are marked differently for the same grenade: a thrown m_frag gets
    // radius 140 and 8 to 17 s, one marked as an item only 80 and 3 to 5 s.
    const Case cases[] = {
        {true, &m_frag, 140, 8000, 17000, true},
        {true, &m_plain, 80, 250, 750, false},
        {false, &m_frag, 80, 3000, 5000, true},
        {false, &m_plain, 80, 100, 250, false},
    };
    for (const Case& c : cases) {
        // One draw proves little about a range, so each case is repeated. Clearing first keeps the
        // new mark at index 0.
        for (int i = 0; i < 20; ++i) {
            eTimedMarks::Clear();
            if (c.forThrow)
                eTimedMarks::AddForThrow(&thrower, Vector3(100, 0, 0), c.kind);
            else
                eTimedMarks::AddForItem(&thrower, Vector3(100, 0, 0), c.kind);
            ASSERT_EQ(eTimedMarks::Marks().size(), 1u);
            const Actor::eTimedMark& mark = eTimedMarks::Marks()[0];
            EXPECT_FLOAT_EQ(mark.radius, c.radius);
            EXPECT_EQ(mark.splinter, c.splinter);
            EXPECT_EQ(mark.player, 0);
            // The mark stores the absolute time of its end; the clock stands still here, so the
            // difference is the lifetime drawn.
            const int32_t life = mark.expiry - GetGameTime();
            EXPECT_GE(life, c.shortest);
            EXPECT_LE(life, c.longest);
            // Together with the bounds above this leaves just 3000, 4000 and 5000 ms for a
            // splinter grenade marked as an item.
            if (!c.forThrow && c.splinter) {
                EXPECT_EQ(life % 1000, 0) << "whole seconds";
            }
        }
    }
    eTimedMarks::Clear();
    eTimedMarks::AddForThrow(&thrower, Vector3(), &m_rock);
    eTimedMarks::AddForItem(&thrower, Vector3(), &m_rock);
    eTimedMarks::AddForItem(&thrower, Vector3(), nullptr);
    EXPECT_TRUE(eTimedMarks::Marks().empty()) << "only grenades mark";
    XRnd::SetCurrent(before);
}

// A mark counts for units of the same player and for the same kind of grenade, strictly inside its
// radius. With the centre at x = 100 and radius 80, x = 150 is 50 away and marked, x = 180 is
// exactly 80 away and not.
TEST_F(TimedMarks, IsMarkedByPlayerAndKind)
{
    eActor& mine = Unit(0, 0, 0);
    eActor& mate = Unit(0, 5, 0);
    eActor& enemy = Unit(1, 50, 0);
    eTimedMarks::Add(&mine, Vector3(100, 0, 0), 80, 5, true);
    EXPECT_TRUE(eTimedMarks::IsMarked(&mate, Vector3(150, 0, 0), &m_frag));
    EXPECT_FALSE(eTimedMarks::IsMarked(&mate, Vector3(180, 0, 0), &m_frag)) << "at the radius: outside";
    // The point is 79 above the centre, still within 80, so only the kind of grenade can be the
    // reason for the refusal.
    EXPECT_FALSE(eTimedMarks::IsMarked(&mate, Vector3(100, 0, 79), &m_plain)) << "another kind of grenade";
    EXPECT_FALSE(eTimedMarks::IsMarked(&enemy, Vector3(100, 0, 0), &m_frag)) << "another player";
    // The lifetime is in seconds: 0.1 gives an expiry of 10000 + 100 = 10100.
    eTimedMarks::Add(&mine, Vector3(0, 0, 0), 80, 0.1f, false);
    EXPECT_TRUE(eTimedMarks::IsMarked(&mate, Vector3(0, 0, 60), &m_plain));
    // Until the next expiry pass, expired marks still count.
    eQuantControl::Instance().SetGameTime(10100);
    EXPECT_TRUE(eTimedMarks::IsMarked(&mate, Vector3(0, 0, 60), &m_plain));
    // The clock equals the expiry here, and the mark goes: a mark is over at its expiry, not one
    // tick later. The 5 s mark stays until the clock reads 15000.
    eTimedMarks::Expire();
    EXPECT_FALSE(eTimedMarks::IsMarked(&mate, Vector3(0, 0, 60), &m_plain));
    EXPECT_TRUE(eTimedMarks::IsMarked(&mate, Vector3(150, 0, 0), &m_frag));
    eQuantControl::Instance().SetGameTime(15000);
    eTimedMarks::Expire();
    EXPECT_TRUE(eTimedMarks::Marks().empty());
}

// The adjustment hook may turn a lifetime into anything: what it cannot
// express ends the mark at once, and a huge one stops at the clock's end.
TEST_F(TimedMarks, AnAdjustedLifetimeNeverOutlivesTheClock)
{
    eActor& thrower = Unit(0, 0, 0);
    // Static, because the hook is a lambda without captures and can still read a static; the loop
    // changes it between cases.
    static float factor = 1.0f;
    // The factor is applied at index 8 only; every other index stays neutral, so nothing but the
    // lifetime under test is disturbed.
    Actor::ActorServices().difficultyFactor = [](const eActor&, int index) { return index == 8 ? factor : 1.0f; };
    struct Case
    {
        float factor;
        bool endsAtOnce;
    };
    // The infinite factor carries false but is not finite, so it takes the last branch below,
    // where the expiry is again the present time.
    const Case cases[] = {{-1.0f, true},
                          {std::numeric_limits<float>::quiet_NaN(), true},
                          {std::numeric_limits<float>::infinity(), false},
                          {1e30f, false}};
    for (const Case& c : cases) {
        factor = c.factor;
        eTimedMarks::Clear();
        eTimedMarks::AddForThrow(&thrower, Vector3(), &m_frag);
        ASSERT_EQ(eTimedMarks::Marks().size(), 1u);
        const int32_t expiry = eTimedMarks::Marks()[0].expiry;
        if (c.endsAtOnce) {
            EXPECT_EQ(expiry, GetGameTime()) << c.factor;
            eTimedMarks::Expire();
            EXPECT_TRUE(eTimedMarks::Marks().empty()) << c.factor;
        } else if (std::isfinite(c.factor)) {
            // Adding 1e30 times the lifetime to the clock would not fit 32 bits. The expiry stops
            // at the largest value instead, so the expiry pass keeps the mark.
            EXPECT_EQ(expiry, std::numeric_limits<int32_t>::max()) << "no wrap into the past";
            eTimedMarks::Expire();
            EXPECT_EQ(eTimedMarks::Marks().size(), 1u);
        } else {
            EXPECT_EQ(expiry, GetGameTime()) << "an infinite lifetime is no lifetime";
        }
    }
}

TEST_F(TimedMarks, ListsExistForPlayersUpTo17)
{
    // Lists are made as soon as a unit gets a player, so they are released first; otherwise a list
    // found below might not come from the calls made here.
    Actor::ReleaseMarkLists();
    EXPECT_EQ(Actor::GetPlayerMarkListOf(3), nullptr);
    Actor::CreatePlayerMarkList(3);
    Actor::CreatePlayerMarkList(17);
    // Numbers outside the range are ignored without an error: 17 is the last that gets a list, 18
    // gets none.
    Actor::CreatePlayerMarkList(18);
    Actor::CreatePlayerMarkList(-1);
    EXPECT_NE(Actor::GetPlayerMarkListOf(3), nullptr);
    EXPECT_NE(Actor::GetPlayerMarkListOf(17), nullptr);
    EXPECT_EQ(Actor::GetPlayerMarkListOf(18), nullptr);
    EXPECT_EQ(Actor::GetPlayerMarkListOf(2), nullptr);
    EXPECT_EQ(Actor::GetPlayerMarkList(nullptr), nullptr);
    eActor& unit = Unit(5, 0, 0);
    EXPECT_NE(Actor::GetPlayerMarkList(&unit), nullptr) << "a unit given a player makes its list";
}

TEST_F(TimedMarks, TwoSensorsShareOneMark)
{
    eActor& lost = Unit(1, 40, 0);
    eMarkList list(0);
    const S first = Lost(&lost, lost.GetPosition(), 100);
    // The second record differs by one unit in place, yet it must join the first: marks with an
    // entity are matched by the entity, not by the position.
    S second = Lost(&lost, lost.GetPosition() + Vector3(1, 0, 0), 80);
    const int id = list.Register(first);
    EXPECT_EQ(list.Register(second), id);
    ASSERT_NE(list.Find(id), nullptr);
    EXPECT_EQ(list.Find(id)->references, 2);
    EXPECT_FLOAT_EQ(list.Find(id)->uncertainty, 80) << "same time, smaller uncertainty";
    eActor& searcher = Unit(0, 0, 0);
    // The mark has two references, so one stale vote is not enough and it is not ready to be
    // searched. The second vote brings the votes level with the references and prepares it.
    list.VoteStale(id, true);
    EXPECT_EQ(list.GetSearchState(id, searcher), eMarkList::SearchNotReady);
    EXPECT_FALSE(list.Find(id)->prepared);
    list.VoteStale(id, true);
    EXPECT_EQ(list.GetSearchState(id, searcher), eMarkList::SearchMay);
    EXPECT_TRUE(list.Find(id)->prepared);
    // A newer position from one sensor: unprepared with an empty mask.
    second.positionTime += 500;
    list.UpdateFrom(id, second);
    EXPECT_FALSE(list.Find(id)->prepared);
    // The mark now holds 10500 from the second sensor against the first sensor's 10000, which
    // tells the first that its own knowledge is older.
    EXPECT_TRUE(list.IsNewer(id, first.positionTime));
    // A point mark without entity is found by its exact position.
    const S point = Lost(nullptr, Vector3(7, 8, 9), 50);
    const int other = list.Register(point);
    EXPECT_NE(other, id);
    EXPECT_EQ(list.Register(point), other);
    // The point was registered twice, so it takes two calls to free it. The entry stays in the
    // list with no references, which keeps the other ids valid, and the next new mark takes it
    // over.
    list.Unregister(other);
    list.Unregister(other);
    EXPECT_EQ(list.Find(other)->references, 0);
    EXPECT_EQ(list.Register(Lost(nullptr, Vector3(1, 1, 1), 5)), other) << "a free entry is reused";
}

// The ring index is the first ring whose outer radius exceeds the uncertainty: 100 passes 60 and
// stops at 134.164, ring 1. An uncertainty of 1000 exceeds them all and gets the last index, 6.
// The sectors to walk are that ring's end, so inner rings are searched too.
TEST_F(TimedMarks, RingsAndSearchersByUncertainty)
{
    struct Case
    {
        float uncertainty;
        int32_t ringIndex;
        int32_t searchers;
        int sectors;
    };
    const Case cases[] = {{100, 1, 2, 5}, {150, 2, 3, 12}, {50, 0, 1, 1}, {1000, 6, 6, 60}};
    for (const Case& c : cases) {
        eMarkList list(0);
        const Vector3 centre(1000, 1000, 0);
        const int id = list.Register(Lost(nullptr, centre, c.uncertainty));
        // A single registration needs a single stale vote; the ring index and searcher limit are
        // checked once the mark is prepared.
        list.VoteStale(id, true);
        const Actor::eMark& mark = *list.Find(id);
        EXPECT_EQ(mark.ringIndex, c.ringIndex) << c.uncertainty;
        EXPECT_EQ(mark.searcherLimit, c.searchers) << c.uncertainty;
        Vector3 at;
        float radius = 0.0f;
        ASSERT_TRUE(list.GetArea(id, at, radius));
        // The area reaches to the ring's outer edge, not to the uncertainty itself: 134.164 for
        // 100.
        EXPECT_FLOAT_EQ(radius, Actor::MarkRings()[size_t(c.ringIndex)].outer);
        // Walking every picked point marks its sector; the last pick reports done.
        eActor& searcher = Unit(0, 50, 50);
        XRnd* before = XRnd::SetCurrent(&XRnd::synced);
        int walked = 0;
        Vector3 next = centre;
        // PickSearchPoint returns false while it has a point to give and true when the search is
        // done. The point must be marked in each turn, or its sector would stay open and the
        // search would never end; the limit of 100 lies above the largest count, 60.
        while (!list.PickSearchPoint(id, searcher, next)) {
            ASSERT_LT(walked, 100);
            const float d = std::hypot(next.x - centre.x, next.y - centre.y);
            EXPECT_LE(d, radius + 0.01f);
            list.MarkSearched(next);
            ++walked;
        }
        XRnd::SetCurrent(before);
        EXPECT_EQ(walked, c.sectors) << c.uncertainty;
        EXPECT_EQ(list.GetSearchState(id, searcher), eMarkList::SearchDone);
    }
}

TEST_F(TimedMarks, ANearerSearcherDisplacesTheFarthest)
{
    eMarkList list(0);
    // An uncertainty of 1000 allows six searchers, which the loop below fills with units 20 to 25
    // m away.
    const int id = list.Register(Lost(nullptr, Vector3(), 1000));
    list.VoteStale(id, true);
    std::vector<eActor*> six;
    for (int i = 0; i < 6; ++i) {
        six.push_back(&Unit(0, 20.0f + float(i), 0));
        list.SetSearcher(id, *six.back(), true);
    }
    EXPECT_EQ(list.Find(id)->searcherCount, 6);
    eActor& far = *six.back(); // 25 m out
    eActor& near = Unit(0, 0, 5);
    eActor& close = Unit(0, 20, 0); // not 10 m nearer than anyone
    // All six slots are taken, yet while the mark is recent a further searcher is still admitted.
    // Six seconds later the slots count.
    EXPECT_EQ(list.GetSearchState(id, close), eMarkList::SearchMay) << "the mark is still recent";
    eQuantControl::Instance().SetGameTime(GetGameTime() + 6000);
    // At 20 m this unit is only 5 m nearer than the farthest searcher at 25 m, short of the 10 m
    // needed. The unit at 5 m is 20 m nearer and may take the place.
    EXPECT_EQ(list.GetSearchState(id, close), eMarkList::SearchNoSlot);
    EXPECT_EQ(list.GetSearchState(id, near), eMarkList::SearchMay);
    // With the slots full, entering a searcher drops the farthest one, so the count stays at 6.
    // Leaving then frees one slot.
    list.SetSearcher(id, near, true);
    EXPECT_TRUE(list.IsSearcher(id, near));
    EXPECT_FALSE(list.IsSearcher(id, far));
    EXPECT_EQ(list.Find(id)->searcherCount, 6);
    list.SetSearcher(id, near, false);
    EXPECT_EQ(list.Find(id)->searcherCount, 5);
    EXPECT_FALSE(list.IsSearcher(id, near));
}

TEST_F(TimedMarks, StrayIdsAndPointsChangeNothing)
{
    eMarkList list(0);
    eActor& unit = Unit(0, 0, 0);
    const int id = list.Register(Lost(nullptr, Vector3(), 100));
    list.VoteStale(id, true);
    // The list holds entry 0 alone, so these are a negative id, the first id past the end and one
    // far beyond it.
    for (const int stray : {-1, 1, 99}) {
        list.Unregister(stray);
        list.VoteStale(stray, true);
        list.UpdateFrom(stray, Lost(nullptr, Vector3(), 1));
        list.SetSearcher(stray, unit, true);
        EXPECT_FALSE(list.IsNewer(stray, 0));
        EXPECT_FALSE(list.IsSearcher(stray, unit));
        Vector3 p;
        float r = 0.0f;
        EXPECT_FALSE(list.GetArea(stray, p, r));
        // For an id without a mark the search reports done, so a caller looping until done stops
        // at once.
        EXPECT_TRUE(list.PickSearchPoint(stray, unit, p));
    }
    EXPECT_EQ(list.Marks().size(), 1u);
    // Beyond the searched rings (134 units for 100): nothing marked.
    list.MarkSearched(Vector3(140, 0, 0));
    EXPECT_EQ(list.Find(id)->searched, 0u);
    list.MarkSearched(Vector3(100, 0, 0));
    // Distance 100 lies in ring 1, from 60 to 134.164. Bit 0 belongs to ring 0, so ring 1 starts
    // at bit 1, and angle 0 falls into its first quarter.
    EXPECT_EQ(list.Find(id)->searched, uint64_t(1) << 1) << "ring 1, sector 0";
    list.MarkSearched(Vector3(0, -100, 0));
    // The angle is 270 degrees; in quarters of 90 that is sector 3, hence bit 1 + 3 = 4. The bit
    // set before stays.
    EXPECT_EQ(list.Find(id)->searched, uint64_t(1) << 1 | uint64_t(1) << 4) << "ring 1, sector 3";
}

// Against a brute-force reading of the rings: each pick lies in the
// unsearched sector whose centre is nearest the searcher, and marking the
// pick sets exactly that sector's bit.
TEST_F(TimedMarks, EachPickLiesInTheNearestUnsearchedSector)
{
    std::mt19937 random(3);
    // In metres, around the mark: its centre (500, -300) in world units is (25, -15) in metres,
    // the offset used when the searcher is placed.
    std::uniform_real_distribution<float> place(-40.0f, 40.0f);
    XRnd* before = XRnd::SetCurrent(&XRnd::synced);
    const Vector3 centre(500, -300, 0);
    const std::vector<Actor::eMarkRing>& rings = Actor::MarkRings();
    for (int round = 0; round < 30; ++round) {
        eMarkList list(0);
        const int id = list.Register(Lost(nullptr, centre, 400));
        list.VoteStale(id, true);
        const int32_t last = list.Find(id)->ringIndex;
        ASSERT_EQ(last, 5) << "464.758 is the first outer radius above 400";
        eActor& searcher = Unit(0, 25.0f + place(random), -15.0f + place(random));
        for (int walked = 0; walked < rings[size_t(last)].end; ++walked) {
            // The brute force: every unsearched sector's centre.
            int nearest = -1;
            float best = 1e38f;
            for (int32_t r = 0; r <= last; ++r)
                for (int32_t j = 0; j < rings[size_t(r)].count; ++j) {
                    // The bits of a ring end just before its end value: ring 2 has end 12 and 7
                    // sectors, so its bits are 5 to 11.
                    const int bit = rings[size_t(r)].end - rings[size_t(r)].count + j;
                    if (list.Find(id)->searched & (uint64_t(1) << bit))
                        continue;
                    // The centre of a sector is half way through its angle and half way between
                    // its radii. Ring 1, sector 0 has its centre at 45 degrees and radius 97.08.
                    // Ring 0 is one sector, so its centre counts as 30 units to the -x side of the
                    // mark, not the mark itself.
                    const double a = (j + 0.5) / rings[size_t(r)].count * 2.0 * 3.14159265358979;
                    const double middle = (rings[size_t(r)].inner + rings[size_t(r)].outer) / 2.0;
                    const double dx = centre.x + std::cos(a) * middle - searcher.GetPosition().x;
                    const double dy = centre.y + std::sin(a) * middle - searcher.GetPosition().y;
                    if (dx * dx + dy * dy < best) {
                        best = float(dx * dx + dy * dy);
                        nearest = bit;
                    }
                }
            ASSERT_GE(nearest, 0);
            Vector3 next = searcher.GetPosition();
            ASSERT_FALSE(list.PickSearchPoint(id, searcher, next)) << round << " " << walked;
            const uint64_t had = list.Find(id)->searched;
            list.MarkSearched(next);
            // The exclusive or leaves only the bits that changed. Comparing it with one bit shows
            // that the expected sector was added and no other was set or cleared.
            EXPECT_EQ(list.Find(id)->searched ^ had, uint64_t(1) << nearest) << round << " " << walked;
            // The searcher walks there.
            searcher.Placement().T = Vector3(next.x, next.y, 0.0f);
        }
        Vector3 next;
        EXPECT_TRUE(list.PickSearchPoint(id, searcher, next));
    }
    XRnd::SetCurrent(before);
}

// The saved form: timed marks and every list entry (free ones keep their
// places, so the ids sensors hold stay), read back as written; a damaged
// entry is the reader's error naming the file and line.
TEST_F(TimedMarks, SavedMarksReadBackAsWritten)
{
    // The timed marks belong to player 3 and the list to player 2, so both halves of the saved
    // form are filled independently.
    eActor& thrower = Unit(3, 0, 0);
    eTimedMarks::Add(&thrower, Vector3(1, 2, 3), 140.0f, 9.5f, true);
    eTimedMarks::Add(&thrower, Vector3(-4, 5, 6), 80.0f, 0.3f, false);
    Actor::CreatePlayerMarkList(2);
    eMarkList& list = *Actor::GetPlayerMarkListOf(2);
    const int first = list.Register(Lost(nullptr, Vector3(10, 20, 30), 150));
    const int second = list.Register(Lost(nullptr, Vector3(70, 80, 90), 1000));
    list.VoteStale(second, true);
    // The point is the second mark's own centre, which sets a sector in its mask, so the mask
    // compared after loading is not merely zero.
    list.MarkSearched(Vector3(70, 80, 90));
    // Freed after the second was registered, so the free entry stands in front: dropping it on
    // saving would shift the second mark's id.
    list.Unregister(first);
    eActor& searcher = Unit(2, 1, 1);
    list.SetSearcher(second, searcher, true);
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        Actor::SaveMarks(writer);
        ASSERT_TRUE(writer.Close());
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    // Copies, since loading replaces the marks they are compared with.
    const std::vector<Actor::eTimedMark> timed = eTimedMarks::Marks();
    const std::vector<Actor::eMark> marks = list.Marks();
    // Besides building the rings this resets the loaded flag, which LoadMarks must then set again.
    Actor::InitMarkRings();
    EXPECT_FALSE(Actor::MarkListsLoaded());
    {
        eSDLReader reader(eSDLSource{text});
        Actor::LoadMarks(reader);
    }
    EXPECT_TRUE(Actor::MarkListsLoaded());
    ASSERT_EQ(eTimedMarks::Marks().size(), 2u) << text;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(eTimedMarks::Marks()[i].player, 3);
        EXPECT_EQ(eTimedMarks::Marks()[i].expiry, timed[i].expiry);
        EXPECT_EQ(eTimedMarks::Marks()[i].splinter, timed[i].splinter);
        EXPECT_FLOAT_EQ(eTimedMarks::Marks()[i].radius, timed[i].radius);
        EXPECT_FLOAT_EQ(eTimedMarks::Marks()[i].position.z, timed[i].position.z);
    }
    const eMarkList* loaded = Actor::GetPlayerMarkListOf(2);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->Marks().size(), 2u);
    EXPECT_EQ(loaded->Find(first)->references, 0) << "the free entry keeps its place";
    const Actor::eMark& m = *loaded->Find(second);
    EXPECT_EQ(m.references, marks[1].references);
    EXPECT_EQ(m.staleVotes, marks[1].staleVotes);
    EXPECT_EQ(m.prepared, marks[1].prepared);
    EXPECT_EQ(m.ringIndex, 6);
    EXPECT_EQ(m.searcherLimit, 6);
    EXPECT_EQ(m.searcherCount, 1);
    EXPECT_EQ(m.searched, marks[1].searched);
    EXPECT_NE(m.searched, 0u);
    EXPECT_EQ(m.recentUntil, marks[1].recentUntil);
    EXPECT_FLOAT_EQ(m.uncertainty, 1000.0f);
    EXPECT_FLOAT_EQ(m.position.y, 80.0f);

    struct Broken
    {
        const char* text;
        // A part of the expected error text. An empty one is found in any string, so for that case
        // only the check that some error was raised counts.
        const char* message;
    };
    const Broken broken[] = {
        {"{3 0 0 0 0 0 0 0}", "unexpected token"},
        {"{1 0 0 0 0 0 0 2}", "out of range"},
        {"{2 18 0 0 1 1 0 0 65535 65535 65535 65535 65535 65535 65535 0 0 0 0 0 0 0 0 0}", "out of range"},
        {"{2 0 0 0 1 1 7 0 65535 65535 65535 65535 65535 65535 65535 0 0 0 0 0 0 0 0 0}", "out of range"},
        {"{2 0 0 0 1 1 0 0 65535 65535 65535 65535 65535 65535 65535 0 0 0 0 0 0 7 0 0}", "out of range"},
        {"{2 0 0 0 1 1 0 0 65535}", ""},
    };
    for (const Broken& b : broken) {
        std::string error;
        // A fatal error reaches the test as an exception, so each damaged text can be tried in
        // turn.
        try {
            eSDLReader reader(eSDLSource{std::string(b.text)});
            Actor::LoadMarks(reader);
        } catch (const TestSupport::FatalError& fatal) {
            error = fatal.what();
        }
        EXPECT_FALSE(error.empty()) << b.text;
        EXPECT_NE(error.find(b.message), std::string::npos) << b.text << ": " << error;
    }
}

// A sensor's subject keeps the mark in step; a player without a list marks nothing.
// A loaded record holds its saved mark from the moment it is read: dropped
// or voted on before its sensor resolves the loaded game, it takes its own
// registration and vote along, not a second one nor none.
TEST_F(TimedMarks, ALoadedRecordDroppedBeforeItsFirstQuantTakesItsVoteAlong)
{
    // The keywords may already be registered by someone else; they are released at the end only if
    // this test registered them.
    const bool ownKeywords = Actor::SensorKeywords() == nullptr;
    Actor::RegisterSensorKeywords();
    struct Case
    {
        const char* name;
        bool drop;       // unmarked (as when released), else voted fresh
        int references;  // afterwards
        int staleVotes;
    };
    // Both cases start with two references and two stale votes on one entry. Dropping the record
    // takes one of each away, leaving 1 and 1; voting fresh withdraws the vote alone, leaving 2
    // and 1.
    const Case cases[] = {{"dropped", true, 1, 1}, {"voted fresh", false, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actor::ReleaseMarkLists();
        Actor::CreatePlayerMarkList(0);
        eMarkList& saved = *Actor::GetPlayerMarkListOf(0);
        // The same point without an entity is registered twice, so both calls share one entry: one
        // stands for the loaded record, the other for a second sensor.
        const int id = saved.Register(Lost(nullptr, Vector3(10, 20, 30), 150));
        saved.Register(Lost(nullptr, Vector3(10, 20, 30), 150));
        saved.VoteStale(id, true);
        saved.VoteStale(id, true);
        IO::eMemoryStream out;
        {
            eSDLWriter writer(out);
            Actor::SaveMarks(writer);
            ASSERT_TRUE(writer.Close());
        }
        const std::string marks(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
        {
            eSDLReader reader(eSDLSource{marks});
            Actor::LoadMarks(reader);
        }
        eActor& owner = Unit(0, 0, 0);
        owner.SetSensor(new Actor::eSensor());
        Actor::eSensor& sensor = owner.GetSensor();
        // Marked and stale, with a position and no entity, holding entry 0.
        const uint32_t state = S::SF_MARKED | S::SF_MARK_STALE | S::SF_POSITION;
        const std::string subject = "{Subject " + std::to_string(state) +
                                    " 0 0 65535 10 20 30 150 0 10000 0 0 \"\" 0 -1 -1 0 0 0 0 0 0 0 " +
                                    std::to_string(id) + "}";
        {
            eSDLReader reader(eSDLSource{subject});
            sensor.Load(reader);
        }
        ASSERT_EQ(sensor.Subjects(Actor::eSensor::ST_THREAT).size(), 1u);
        S* s = sensor.Subjects(Actor::eSensor::ST_THREAT)[0];
        // The change is made before ResolvePending on purpose. The record must already act on its
        // saved mark, and resolving afterwards must neither register it again nor restore the
        // withdrawn vote.
        if (c.drop)
            sensor.SetMarked(s, false);
        else
            sensor.VoteMarkStale(s, false);
        sensor.ResolvePending();
        const Actor::eMark& mark = *Actor::GetPlayerMarkListOf(0)->Find(id);
        EXPECT_EQ(mark.references, c.references);
        EXPECT_EQ(mark.staleVotes, c.staleVotes);
        EXPECT_EQ(s->Has(S::SF_MARKED), !c.drop);
        EXPECT_FALSE(s->Has(S::SF_MARK_STALE));
        if (!c.drop)
            EXPECT_EQ(s->markId, id);
    }
    if (ownKeywords)
        Actor::ReleaseSensorKeywords();
}

TEST_F(TimedMarks, TheSensorRegistersWhatItLoses)
{
    eActor& owner = Unit(0, 0, 0);
    owner.SetSensor(new Actor::eSensor());
    eActor& lost = Unit(1, 40, 0);
    Actor::eSensor& sensor = owner.GetSensor();
    S* s = sensor.CreateSubject(&lost);
    s->SetPosition(lost.GetPosition());
    // Marking registers the subject with the list of the owner's player and keeps the returned id
    // in markId, which the later vote and removal go by.
    sensor.SetMarked(s, true);
    ASSERT_TRUE(s->Has(S::SF_MARKED));
    eMarkList* list = Actor::GetPlayerMarkList(&owner);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Find(s->markId)->references, 1);
    sensor.VoteMarkStale(s, true);
    EXPECT_EQ(list->Find(s->markId)->staleVotes, 1);
    // Copied before unmarking, so the checks on the list entry do not depend on what is left in
    // markId.
    const int id = s->markId;
    sensor.SetMarked(s, false);
    EXPECT_EQ(list->Find(id)->references, 0);
    // The stale vote goes with the registration; left behind, it would count towards whichever
    // mark reuses the entry.
    EXPECT_EQ(list->Find(id)->staleVotes, 0);
    // After the lists are released the old id is nobody's.
    sensor.SetMarked(s, true);
    Actor::ReleaseMarkLists();
    // The subject still holds an id while its list is gone. Voting must do nothing and unmarking
    // must still clear the flag.
    sensor.VoteMarkStale(s, true);
    sensor.SetMarked(s, false);
    EXPECT_FALSE(s->Has(S::SF_MARKED));
    sensor.SetMarked(s, true);
    EXPECT_FALSE(s->Has(S::SF_MARKED)) << "no list, no mark";
}

} // namespace
