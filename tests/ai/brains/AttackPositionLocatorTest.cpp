// The attack-position locator's own rules: a rocket launcher never lies and
// never leans out of a corner or lies in cover; the shortened move keeps at
// least a metre and halves seven times; the cover places and free points
// keep their limits.
#include "tests/units/StuffTestSupport.h"

#include "ai/brains/eAttackPositionLocator.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"
#include "data/eSDLReader.h"
#include "tests/units/weapons/RifleCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// World units to a metre in these tests: a 19-unit path is under a metre, a 20-unit one is not.
constexpr float M = 20.0f;

// Each test gets its own ammunition and two guns, written as text and loaded through the stuff
// loader, plus an actor armed on demand by Arm.
class AttackPositionLocator : public StuffTest::eStuffFixture
{
protected:
    // The base fixture comes first because Put and LoadAll work on what it prepares. The curve
    // both guns name and the weaponry registration are in place before LoadAll reads the
    // definitions.
    void SetUp() override
    {
        eStuffFixture::SetUp();
        WeaponTest::LoadRifleCurve();
        Actor::Weapon::RegisterWeaponry();
        Put("b9.ammo", "{bullet {Trace {Length 3}}}");
        Put("k.gun", "{weapon_bullet {Curve \"rifle\"} {Range 10 200} {Speed 800} {Filling \"b9\" 30}}");
        // Apart from its tag this gun has the same definition as "k", so a difference between
        // their results can be put down to the tag.
        Put("t.gun", "{weapon_bullet {Tag \"rocketlauncher\"} {Curve \"rifle\"} {Range 10 200} {Speed 800} "
                     "{Filling \"b9\" 30}}");
        Stuff::LoadAll();
    }
    // Undoes SetUp in reverse. The fixture's reference to the actor goes first, while the weaponry
    // registration, the curves and the stuff definitions still exist.
    void TearDown() override
    {
        actor = nullptr;
        Actor::Weapon::ReleaseWeaponry();
        eWeaponDamageCurves::Clear();
        eStuffFixture::TearDown();
    }
    // Builds a new actor holding the named gun and keeps it in the fixture. The next call replaces
    // that actor, so don't use an earlier returned reference after it.
    eActor& Arm(const char* gun)
    {
        actor = eRefPtr<eActor>::Adopt(new eActor());
        auto* weaponry = new Actor::Weapon::eWeaponry();
        // The single place read here is what makes index 0 valid below.
        eSDLReader places(eSDLSource{"{Place \"gun\"}"});
        weaponry->Load(places);
        // The gun is given b9 and 30, the same pair its Filling entry names.
        weaponry->GetPlaces()[0]->EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(Find(gun), 1, Find("b9"), 30)),
                                                         true);
        actor->SetWeaponry(weaponry);
        return *actor;
    }

    eRefPtr<eActor> actor;
};

TEST_F(AttackPositionLocator, ARocketLauncherNeitherLiesNorLeansOutNorLiesInCover)
{
    const eTarget target(Vector3(100.0f, 0.0f, 0.0f));
    // Cover types 1-3 lean out of a corner; 8, 11 and 12 lie.
    const int tubeOff[] = {1, 2, 3, 8, 11, 12};
    {
        // The inner block ends this locator before Arm("t") replaces the actor it was built on.
        Human::eAttackPositionLocator rifle(Arm("k"), target);
        ASSERT_NE(rifle.weapon, nullptr);
        // The rifle is the control: with every stance and cover type enabled for it, the zeros
        // expected below come from the launcher.
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(rifle.stanceEnabled[s], 1) << s;
        for (int t = 0; t < Human::eAttackPositionLocator::kCoverTypes; ++t)
            EXPECT_EQ(rifle.coverEnabled[t], 1) << t;
    }
    Human::eAttackPositionLocator tube(Arm("t"), target);
    ASSERT_NE(tube.weapon, nullptr);
    EXPECT_EQ(tube.stanceEnabled[Human::eAttackPositionLocator::StanceLie], 0);
    EXPECT_EQ(tube.stanceEnabled[Human::eAttackPositionLocator::StanceSquat], 1);
    EXPECT_EQ(tube.stanceEnabled[Human::eAttackPositionLocator::StanceStand], 1);
    // Checks both directions: type 2 must be off, while type 4 must stay on, so disabling too much
    // fails as well.
    for (int t = 0; t < Human::eAttackPositionLocator::kCoverTypes; ++t) {
        const bool off = std::find(std::begin(tubeOff), std::end(tubeOff), t) != std::end(tubeOff);
        EXPECT_EQ(tube.coverEnabled[t], off ? 0 : 1) << t;
    }
}

// The clear-shot test is a plain threshold on distance, so the right answer is known for each
// path. Seven halvings leave a resolution of length / 128.
TEST(AttackPositionShortening, KeepsAMetreAndHalvesSevenTimes)
{
    struct eCase
    {
        float length;
        float clearFrom; // distances at or past it give a clear shot
        float expected;
        // Zero demands an exact match; only the case whose threshold lies inside the path gets
        // slack, 1280 / 128 = 10.
        float tolerance;
        const char* what;
    };
    // In the second case 1000 / 128 is about 7.8, below M, so 20 is expected. In the last, plain
    // bisection would try 640, 320, 480, 560, 600, 580 and 590, and the nearest clear distance is
    // 600.
    const eCase cases[] = {
        {19.0f, 0.0f, 19.0f, 0.0f, "under a metre: untouched"},
        {1000.0f, 0.0f, 1000.0f / 128.0f > M ? 1000.0f / 128.0f : M, 0.0f, "clear everywhere: a metre at least"},
        {6400.0f, 0.0f, 50.0f, 0.0f, "clear everywhere on a long path: one 128th"},
        {1000.0f, 2000.0f, 1000.0f, 0.0f, "never clear: the whole path"},
        {1280.0f, 600.0f, 600.0f, 10.0f, "clear past 600: within one 128th after it"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        const float along = Human::ShortenMove(c.length, [&](float distance) {
            ++calls;
            return distance >= c.clearFrom;
        });
        EXPECT_GE(along, c.length < M ? c.length : M);
        // The result must not stop short of the clear point; when that lies beyond the path, the
        // full length is required instead.
        EXPECT_GE(along, c.clearFrom > c.length ? c.length : c.clearFrom);
        EXPECT_NEAR(along, c.expected, c.tolerance);
        // A path under a metre is returned without a single probe. Longer ones cost the full
        // number of halvings, even when no distance is clear.
        EXPECT_EQ(calls, c.length < M ? 0 : Human::eAttackPositionLocator::kHalvings);
    }
}

// Places are drawn by index; the test names each by its x. Outside the
// zones (x < 0) a place is dropped uncounted; five failures inside end it.
TEST(AttackPositionCoverPlaces, OnlyPlacesInsideTheZonesCountTowardFiveFailures)
{
    struct eCase
    {
        std::vector<float> xs; // in draw order (the draw always takes the first)
        // 99 is in none of the lists, so it stands for no passing place.
        float passAt;          // the x of the place that passes, else none
        int tested;            // places tested
        bool found;
        const char* what;
    };
    // In the mixed case 1, 2, 3, 4 and 5 fail inside the zones, so the search ends before 9, which
    // would have passed.
    const eCase cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 7, 5, false, "five failures end it before the sixth"},
        {{-1, -2, -3, 1, 2, 3, 4, 5}, 5, 5, true, "the outside three cost nothing"},
        {{-1, 1, -2, 2, -3, 3, 4, 5, 9}, 9, 5, false, "mixed: the fifth inside failure ends it"},
        {{1, 2, 3, 4}, 99, 4, false, "the list runs out"},
        {{-1, -2}, 99, 0, false, "nothing inside"},
        {{1, 2, 3}, 2, 2, true, "the first that passes"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case. The draw below returns index 0 every time, yet later places
        // are expected to be reached, so the search has to take drawn places out of the list.
        std::vector<Cover::ePlace> places;
        for (float x : c.xs) {
            places.emplace_back();
            places.back().position = Vector2(x, 0.0f);
        }
        int tested = 0;
        Cover::ePlace found;
        const bool any = Human::TakeCoverPlace(
            places, [] { return size_t(0); }, [](const Cover::ePlace& p) { return p.position.x > 0.0f; },
            [&](const Cover::ePlace& p) {
                // Counts only places that got past the zone check, which is why the negative ones
                // are missing from the expected totals.
                ++tested;
                return p.position.x == c.passAt;
            },
            found);
        EXPECT_EQ(any, c.found);
        EXPECT_EQ(tested, c.tested);
        if (c.found) {
            EXPECT_EQ(found.position.x, c.passAt);
        }
    }
    // A draw past the end stops the search.
    std::vector<Cover::ePlace> two(2);
    Cover::ePlace found;
    // Both predicates accept everything, so only the index 5 in a list of two can make this fail.
    EXPECT_FALSE(Human::TakeCoverPlace(
        two, [] { return size_t(5); }, [](const Cover::ePlace&) { return true; },
        [](const Cover::ePlace&) { return true; }, found));
}

TEST(AttackPositionFreePoints, TenDrawsAtMostAndFiveFailedShots)
{
    struct eCase
    {
        int usableEvery; // every n-th draw is usable (1: all)
        int clearAt;     // the draw (1-based) that gives a clear shot, 0 none
        int draws;
        int shots;
        bool found;
        const char* what;
    };
    // With every second draw usable, shots fall on draws 2, 4, 6, 8 and 10, so both limits are met
    // together. With every third, draws 3, 6 and 9 are shot from, and the ninth is clear on the
    // third shot.
    const eCase cases[] = {
        {1, 0, 5, 5, false, "five failed shots end it"},
        {3, 0, 10, 3, false, "ten draws end it; the unusable cost no shot"},
        {2, 0, 10, 5, false, "the fifth shot on the tenth draw"},
        {1, 5, 5, 5, true, "a clear fifth shot still counts"},
        {1, 6, 5, 5, false, "never a sixth shot"},
        {3, 9, 9, 3, true, "found on the ninth draw"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The draw counter doubles as the point's x, letting both predicates and the final check
        // tell which draw a point came from.
        int draws = 0, shots = 0;
        Vector2 out;
        const bool any = Human::TakeFreePoint(
            [&] { return Vector2(float(++draws), 0.0f); },
            [&](const Vector2& p) { return int(p.x) % c.usableEvery == 0; },
            [&](const Vector2& p) {
                ++shots;
                return int(p.x) == c.clearAt;
            },
            out);
        EXPECT_EQ(any, c.found);
        EXPECT_EQ(draws, c.draws);
        EXPECT_EQ(shots, c.shots);
        if (c.found) {
            EXPECT_EQ(int(out.x), c.clearAt);
        }
    }
}

} // namespace
