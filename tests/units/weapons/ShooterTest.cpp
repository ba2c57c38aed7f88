// The bullet, flame and throwing shooters over item kinds read from small
// files, a gun bone for the aim point and an aimer that reports what the
// test sets: the draws of a shot by the tag log, the spread's axes, zeroing,
// barrels in turn, bursts, hold fire, flame fuel and the fatal kind names.
#include "units/weapons/eShooters.h"
#include "units/weapons/eWeaponAimers.h"

#include "../StuffTestSupport.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "io/eIOStreamMemory.h"
#include "data/eSDLWriter.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuffObject.h"
#include "render/sprites/eSprite.h"
#include "units/inventory/eStuffParts.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeaponTrace.h"
#include "scene/eSceneClippers.h"
#include "entity/eVolume.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"
#include "TestSupport.h"
#include "tests/units/weapons/RifleCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Actor::eWeapon;
using Actor::Weapon::eBulletShooter;
using Actor::Weapon::ePlace;
using Actor::Weapon::eWeaponry;

eBone* g_gun = nullptr;
Vector3 g_target(1000.0f, 0.0f, 0.0f);
Vector3 g_solved(1.0f, 0.0f, 0.0f);

// The gun's bone with the muzzle on it; straight along +x.
class eTestAimer : public Actor::Weapon::eWeaponAimer
{
public:
    explicit eTestAimer(eWeapon& weapon) : eWeaponAimer(weapon) { SetAimBone(g_gun); }
    void Refresh() override {}
    float GetSpeed() const override { return 16.0f; }
    float GetGravityFactor() const override { return 1.0f; }
    Vector3 GetSolvedDirection() const override { return g_solved; }
    Vector3 GetTargetPoint() const override { return g_target; }
};

class Shooters : public StuffTest::eStuffFixture
{
protected:
    void SetUp() override
    {
        eStuffFixture::SetUp();
        Bone::RegisterBoneKeywords();
        WeaponTest::LoadRifleCurve();
        Actor::Weapon::RegisterWeaponry();
        Actor::Weapon::RegisterShooters();
        Actor::Weapon::SetAimerFactory([](eWeapon& w) -> Actor::Weapon::eWeaponAimer* { return new eTestAimer(w); });
        eQuantControl::Instance().SetGameTime(10000);
        eQuantControl::Instance().SetQuantPeriod(20);
        Put("/test/gun.bone", R"({bone "root" {Bone "gun" {Position 0 0 1}
          {Bone "shooter00" {Position 1 0 0}} {Bone "shooter01" {Position 1 0.1 0}} {Bone "shooter02" {Position 1 0.2 0}}}})");
        skeleton = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/gun.bone"));
        g_gun = skeleton->FindBone(eTag("gun"));
        g_target = Vector3(1000.0f, 0.0f, 1.0f);
        g_solved = Vector3(1.0f, 0.0f, 0.0f);
        Put("b9.ammo", "{bullet {Trace {Length 3}}}");
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        Actor::eBullet::DestroyAll();
        m_owned.clear();
        g_gun = nullptr;
        skeleton = nullptr;
        XRnd::ResetAll();
        Actor::Weapon::ReleaseShooters();
        Actor::Weapon::ReleaseWeaponry();
        eWeaponDamageCurves::Clear();
        Bone::ReleaseBoneKeywords();
        Bone::ResetBoneState();
        eStuffFixture::TearDown();
    }

    // A weapon of a new kind with the given blocks, loaded with 30 rounds.
    eWeapon& Gun(const std::string& blocks, const char* kind = "weapon_bullet", int32_t rounds = 30)
    {
        const std::string name = "k" + std::to_string(++m_kinds);
        Put(name + ".gun", std::string("{") + kind + " {Curve \"rifle\"} {Range 10 200} {Speed 800} {Filling \"b9\" 30} " + blocks + "}");
        Stuff::LoadAll();
        eStuff* stuff = Find(name.c_str());
        EXPECT_NE(stuff, nullptr);
        eWeaponry* weaponry = new eWeaponry();
        eSDLReader reader(eSDLSource{"{Place \"gun\"}"});
        weaponry->Load(reader);
        m_owned.emplace_back(weaponry);
        ePlace& place = *weaponry->GetPlaces()[0];
        place.EnsureWeapon().SetItem(new Inventory::eItem(eStuffObject(stuff, 1, Find("b9"), rounds)), true);
        return *weaponry->GetCurrentWeapon();
    }
    static eBulletShooter& Bullets(eWeapon& weapon) { return dynamic_cast<eBulletShooter&>(weapon.GetShooter()); }
    // The tags of the synchronised draws a call makes.
    template <class F> static std::vector<std::string> TagsOf(F&& call)
    {
        XRnd* before = XRnd::SetCurrent(&XRnd::synced);
        const int from = XRndTagRing::Position();
        call();
        std::vector<std::string> tags;
        for (int i = from; i != XRndTagRing::Position(); i = (i + 1) & (XRndTagRing::Size - 1))
            tags.emplace_back(XRndTagRing::Entry(i) ? XRndTagRing::Entry(i) : "");
        XRnd::SetCurrent(before);
        return tags;
    }

    eRefPtr<eBone> skeleton;
    std::vector<std::unique_ptr<eWeaponry>> m_owned;
    int m_kinds = 0;
};

TEST_F(Shooters, AShotDrawsByTheTagLogForItsBurstSpreadCount)
{
    struct Case
    {
        int count;
        std::vector<std::string> first, second;
        uint32_t firstSteps, secondSteps;
    };
    const Case cases[] = {
        {0, {"rnd:a.weapon.bs.gss"}, {"rnd:a.weapon.bs.gss"}, 2, 2},
        // A series length of 0 still spends its draw.
        {1,
         {"rnd:a.weapon.bs.gss.rec", "rnd:a.weapon.bs.gss", "rnd:a.weapon.bs.gss.rec.e", "rnd:a.weapon.bs.gss.ss"},
         {"rnd:a.weapon.bs.gss.rec", "rnd:a.weapon.bs.gss", "rnd:a.weapon.bs.gss.rec.e", "rnd:a.weapon.bs.gss.ss"},
         6, 6},
        {6,
         {"rnd:a.weapon.bs.gss.rec", "rnd:a.weapon.bs.gss", "rnd:a.weapon.bs.gss.rec.e", "rnd:a.weapon.bs.gss.ss"},
         {"rnd:a.weapon.bs.gss.ss"}, 6, 2},
    };
    for (const Case& c : cases) {
        eWeapon& gun = Gun("{Spreading 0.5 {BurstSpreadCount " + std::to_string(c.count) +
                           "} {BurstSpreadWidth 0.1} {BurstSpreadDelta 0.1}}");
        eBulletShooter& shooter = Bullets(gun);
        uint32_t steps = XRnd::synced.Count();
        EXPECT_EQ(TagsOf([&] { shooter.GetShotVelocity(); }), c.first) << c.count;
        EXPECT_EQ(XRnd::synced.Count() - steps, c.firstSteps) << c.count;
        shooter.shotsInSeries = 1;
        steps = XRnd::synced.Count();
        EXPECT_EQ(TagsOf([&] { shooter.GetShotVelocity(); }), c.second) << c.count;
        EXPECT_EQ(XRnd::synced.Count() - steps, c.secondSteps) << c.count;
    }
}

TEST_F(Shooters, TheSpreadRatioNarrowsOneAxisOfTheSameDraws)
{
    struct Case
    {
        const char* ratio;
        float vertical, horizontal;
    };
    // The barrel lies along +x: the vertical deviation is z, the horizontal y.
    Vector3 plain;
    {
        eWeapon& gun = Gun("{Spreading 20}");
        XRnd::synced.SetSeed(1234);
        XRnd* before = XRnd::SetCurrent(&XRnd::synced);
        plain = Bullets(gun).GetShotVelocity();
        XRnd::SetCurrent(before);
    }
    ASSERT_GT(std::fabs(plain.y), 1e-4f);
    ASSERT_GT(std::fabs(plain.z), 1e-4f);
    for (const Case& c : {Case{"2", 0.5f, 1.0f}, Case{"0.5", 1.0f, 0.5f}}) {
        eWeapon& gun = Gun(std::string("{Spreading 20 {SpreadXYRatio ") + c.ratio + "}}");
        XRnd::synced.SetSeed(1234);
        XRnd* before = XRnd::SetCurrent(&XRnd::synced);
        const Vector3 v = Bullets(gun).GetShotVelocity();
        XRnd::SetCurrent(before);
        EXPECT_NEAR(v.z, plain.z * c.vertical, 1e-4f) << c.ratio;
        EXPECT_NEAR(v.y, plain.y * c.horizontal, 1e-4f) << c.ratio;
        EXPECT_TRUE(std::isfinite(v.x));
    }
}

TEST_F(Shooters, ZeroingTightensAtTheSameSpotAndStartsOverElsewhere)
{
    eWeapon& gun = Gun("{ZeroingAccuracy 0.8 0.6}");
    eBulletShooter& shooter = Bullets(gun);
    const Vector3 from(0, 0, 0), at(1000, 0, 0);
    std::vector<float> factors;
    for (int shot = 0; shot < 4; ++shot) {
        factors.push_back(shooter.GetZeroingFactor(from, at));
        shooter.RecordZeroing(from, at);
    }
    EXPECT_EQ(factors, (std::vector<float>{1.0f, 0.8f, 0.6f, 0.6f}));
    // Moving the shooter by more than 5 metres starts again.
    EXPECT_EQ(shooter.GetZeroingFactor(Vector3(101, 0, 0), at), 1.0f);
    EXPECT_EQ(shooter.GetZeroingFactor(Vector3(99, 0, 0), at), 0.6f);
}

TEST_F(Shooters, AShotOffItsSolutionOrWithoutRangeSpreadsFinitely)
{
    // A spread range of 0 (no "Range") and a solution far off the barrel.
    Put("z.gun", "{weapon_bullet {Curve \"rifle\"} {Speed 800} {Spreading 0.5}}");
    Stuff::LoadAll();
    g_solved = Vector3(0.0f, 1.0f, 0.0f);
    eWeapon& gun = Gun("{Spreading 0.5}");
    gun.GetShooter().GetSpreadRadiusAt(0.0f);
    for (int i = 0; i < 20; ++i) {
        const Vector3 v = Bullets(gun).GetShotVelocity();
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_NEAR(v.Length(), 16.0f, 1e-3f);
    }
}

TEST_F(Shooters, SeveralBarrelsFireFromTheirBonesInTurn)
{
    eWeapon& gun = Gun("");
    gun.GetPlace().barrels = 3;
    eBulletShooter& shooter = Bullets(gun);
    std::vector<std::string> bones;
    for (int shot = 0; shot < 4; ++shot) {
        shooter.shotCount = shot;
        eBone* bone = shooter.GetMuzzleBone();
        bones.push_back(bone ? std::string(bone->GetName()) : "none");
    }
    EXPECT_EQ(bones, (std::vector<std::string>{"shooter00", "shooter01", "shooter02", "shooter00"}));
}

TEST_F(Shooters, ABurstMinimumFiresItsRoundsAfterTheTriggerLetsGo)
{
    eWeapon& gun = Gun("{Burst {Min 5}}");
    gun.Attack(eTarget(g_target), 1, 3);
    eBulletShooter& shooter = Bullets(gun);
    shooter.Update(true);
    for (int quant = 0; quant < 10; ++quant) {
        eQuantControl::Instance().AdvanceTime();
        gun.Quant();
        shooter.Update(false);
    }
    EXPECT_EQ(shooter.shotCount, 5);
    EXPECT_EQ(Actor::eBullet::All().size(), 5u);
    EXPECT_EQ(gun.GetAmmo().GetAmount(), 25);
}

TEST_F(Shooters, HoldFireStopsTheShotsButTheFiringFlagFollowsTheTrigger)
{
    eWeapon& gun = Gun("{Burst {Min 3}}");
    eBulletShooter& shooter = Bullets(gun);
    shooter.holdFire = true;
    shooter.Update(true);
    EXPECT_TRUE(shooter.firing);
    EXPECT_EQ(shooter.shotCount, 0);
    EXPECT_TRUE(Actor::eBullet::All().empty());
}

TEST_F(Shooters, AnUnknownKindNameIsFatal)
{
    eWeapon& gun = Gun("");
    auto* kind = const_cast<eStuffWeapon*>(gun.GetDescription());
    kind->typeWord = eTag("weapon_laser");
    Inventory::eItem item(eStuffObject(kind, 1, nullptr, 0));
    EXPECT_FATAL(gun.SetItem(&item, false), "Unknown shooter weapon_laser");
    kind->typeWord = eTag("weapon_bullet");
}

TEST_F(Shooters, TheLaunchSpeedRuleFallsBackWhereNoSpeedReachesTheOffset)
{
    constexpr float g = 0.0001962f;
    struct Case
    {
        const char* name;
        Vector3 offset;
        float alpha;
        float speed;
    };
    const Case cases[] = {
        {"level ground at 45 degrees", Vector3(600, 0, 0), 0.7853982f, std::sqrt(600.0f * g)},
        {"along y", Vector3(0, 600, 0), 0.7853982f, std::sqrt(600.0f * g)},
        {"on the launch line (f = 0)", Vector3(100, 0, 100), 0.7853982f, -1.0f},
        {"above the launch line", Vector3(100, 0, 200), 0.7853982f, -1.0f},
        {"straight up", Vector3(0, 0, 100), 0.7853982f, -1.0f},
    };
    for (const Case& c : cases) {
        Vector3 direction;
        const float speed = Actor::Weapon::LaunchSpeed(c.offset, c.alpha, g, direction);
        EXPECT_TRUE(std::isfinite(speed)) << c.name;
        EXPECT_NEAR(speed, c.speed, 1e-5f) << c.name;
        EXPECT_NEAR(direction.Length(), 1.0f, 1e-5f) << c.name;
    }
}

// A throw 20 m out over a wall halfway: the arc rises in 3-degree steps to
// the first elevation whose path passes the wall's top (a brute-force check
// of the same arc), and a wall no throw steeper than 80 degrees clears fails.
TEST_F(Shooters, AThrowOverAWallRaisesItsArcInThreeDegreeStepsUntilItClears)
{
    eWeapon& weapon = Gun("", "weapon_bullet");
    Actor::Weapon::eThrowingAimer aimer(weapon);
    aimer.maxThrowSpeed = 100.0f;
    const float g = 0.0001962f;
    const Vector3 start(0.0f, 0.0f, 0.0f), offset(400.0f, 0.0f, 0.0f);
    const auto heightAt = [&](const Vector3& direction, float speed, float x) {
        const float t = x / (speed * std::sqrt(direction.x * direction.x + direction.y * direction.y));
        return speed * direction.z * t - 0.5f * g * t * t;
    };
    struct Case
    {
        float wallTop; // the hit point's height; the top is 10 units above it
        bool clears;
    };
    for (const Case& c : {Case{0.0f, true}, Case{150.0f, true}, Case{590.0f, false}}) {
        SCOPED_TRACE("wall at " + std::to_string(c.wallTop));
        Actor::Weapon::eTraceRecord hit;
        hit.kind = Actor::Weapon::eTraceRecord::KindBox;
        hit.point = Vector3(200.0f, 0.0f, c.wallTop);
        Vector3 direction(std::cos(0.5235988f), 0.0f, std::sin(0.5235988f));
        ASSERT_EQ(aimer.ClearObstacle(direction, start, offset, hit), c.clears);
        if (!c.clears)
            continue;
        const float elevation = std::asin(direction.z);
        const float steps = (elevation - 0.5235988f) / 0.05235988f;
        EXPECT_NEAR(steps, std::round(steps), 1e-3f) << "whole 3-degree steps";
        EXPECT_GE(heightAt(direction, aimer.throwSpeed, 200.0f), c.wallTop + 10.0f - 0.01f);
        EXPECT_NEAR(heightAt(direction, aimer.throwSpeed, 400.0f), 0.0f, 0.5f) << "still lands at the offset";
        // One step lower would not have cleared (or was the start itself).
        const float lower = elevation - 0.05235988f;
        if (lower > 0.5235988f + 1e-4f) {
            Vector3 d;
            const float s = Actor::Weapon::LaunchSpeed(offset, lower, g, d);
            EXPECT_LT(heightAt(d, s, 200.0f), c.wallTop + 10.0f);
        }
    }
}

// The curved aim of a weapon off any soldier, checked by flying its answer:
// the lob's elevation runs from 85 degrees at the foot to 50 at the aiming
// range with the gravity factor from 1.0 to 0.3, and a small-step flight
// with that speed and factor comes down on the target.
TEST_F(Shooters, ACurvedAimLobsOntoItsTargetFrom85To50Degrees)
{
    eWeapon& weapon = Gun("{AimType curved}");
    Actor::Weapon::eBulletAimer aimer(weapon);
    const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(weapon.GetDescription()));
    ASSERT_NE(description, nullptr);
    const float range = description->GetDefaultParams().aimRange;
    ASSERT_GT(range, 0.0f);
    const float g = 0.0001962f;
    for (const float share : {0.01f, 0.5f, 1.0f, 1.5f}) {
        SCOPED_TRACE("at " + std::to_string(share) + " of the aiming range");
        const Vector3 start(0, 0, 10), target(range * share, 0, 10);
        Vector3 direction;
        ASSERT_TRUE(aimer.Solve(direction, target, start, start));
        const float G = std::min(share, 1.0f);
        EXPECT_NEAR(std::asin(direction.z), 0.87266463f + (1.0f - G) * 0.61086524f, 1e-3f);
        EXPECT_NEAR(aimer.gravityFactor, (0.3f + 0.7f * (1.0f - G)) * description->gravity, 1e-4f);
        // Fly it in 1 ms steps until it comes back down to the start's height.
        Vector3 p = start, v = direction * aimer.speed;
        for (int t = 0; t < 1000000 && !(t > 0 && p.z < start.z); ++t) {
            p += v;
            v.z -= g * aimer.gravityFactor;
        }
        EXPECT_NEAR(p.x, target.x, 2.0f + 0.002f * target.x);
        EXPECT_NEAR(p.y, 0.0f, 0.01f);
    }
}

// A sniper's rifle aimed by its own aimer at a point 100 m out, asked by
// the aim-only requester (a clear shot by itself): the sniper view comes
// only after PrepareTime of aiming in a row, nothing before (the target lies
// beyond 0.3 of the range), and a target that swings away by more than
// about 8 degrees starts the preparation again.
TEST_F(Shooters, ASniperKeepsItsViewOnlyAfterPrepareTimeOfClearShot)
{
    Actor::Weapon::RegisterAimers();
    eWeapon& gun = Gun("{Tag \"sniper\"} {Special {PrepareTime 0.5}}");
    auto* aimer = dynamic_cast<Actor::Weapon::eSnipingAimer*>(&gun.GetAimer());
    ASSERT_NE(aimer, nullptr) << "a \"sniper\" tag makes the sniping aimer";
    aimer->SetAimBone(g_gun);
    gun.GetPlace().SetFlag(ePlace::FlagAim, true);
    const auto aimAt = [&](const Vector3& point) { gun.Attack(eTarget(point), 1, 1); };
    const auto quant = [&] {
        eQuantControl::Instance().AdvanceTime();
        return aimer->Aim();
    };
    aimAt(Vector3(2000.0f, 0.0f, 1.0f));
    ASSERT_TRUE(gun.HasTarget());
    EXPECT_EQ(quant(), 5) << "the first look at the target";
    int viewAt = -1;
    for (int q = 1; q < 60 && viewAt < 0; ++q) {
        const int32_t state = quant();
        if (gun.HasFlag(eWeapon::FlagSniperView)) {
            viewAt = q;
            EXPECT_EQ(state, 3);
        } else {
            EXPECT_EQ(state, 5) << "quant " << q;
        }
    }
    // 25 quants of 20 ms from the first clear shot.
    EXPECT_GE(viewAt, 25);
    EXPECT_LE(viewAt, 27);
    // A little to the side: the view stays.
    aimAt(Vector3(2000.0f, 100.0f, 1.0f));
    aimer->lastTargetPosition = Vector3(2000.0f, 0.0f, 1.0f);
    EXPECT_EQ(quant(), 3);
    EXPECT_TRUE(gun.HasFlag(eWeapon::FlagSniperView));
    // Ten degrees aside: the preparation starts again.
    aimAt(Vector3(2000.0f * std::cos(0.1745f), 2000.0f * std::sin(0.1745f), 1.0f));
    aimer->lastTargetPosition = Vector3(2000.0f, 0.0f, 1.0f);
    aimer->snipingStart = eQuantControl::Instance().GetGameTime() - 5000;
    EXPECT_EQ(quant(), 5);
    EXPECT_EQ(aimer->snipingStart, 0);
    quant();
    EXPECT_FALSE(gun.HasFlag(eWeapon::FlagSniperView));
    // Nearly ten degrees up, straight ahead (inside the aiming tolerance):
    // as far a swing, the same restart.
    aimAt(Vector3(2000.0f * std::cos(0.17f), 0.0f, 1.0f + 2000.0f * std::sin(0.17f)));
    aimer->lastTargetPosition = Vector3(2000.0f, 0.0f, 1.0f);
    aimer->snipingStart = eQuantControl::Instance().GetGameTime() - 5000;
    EXPECT_EQ(quant(), 5) << "a target that climbed away";
    EXPECT_EQ(aimer->snipingStart, 0);
    EXPECT_FALSE(gun.HasFlag(eWeapon::FlagSniperView));
}

// Each sniper's marker is his own copy of the rifle's preparation cursor:
// his aiming restarts the copy's animation, never the cursor that the
// rifle's description (and every other sniper) shares.
TEST_F(Shooters, ASnipersMarkerIsHisOwnCopyOfThePreparationCursor)
{
    Actor::Weapon::RegisterAimers();
    Stuff::SetCursorLoader([](const std::string&) { return new eSprite(); });
    eWeapon& gun = Gun("{Tag \"sniper\"} {Special {PrepareTime 0.5} {PrepareCursor \"mark.tga\"}}");
    Stuff::SetCursorLoader(nullptr);
    ASSERT_TRUE(gun.GetDescription() && gun.GetDescription()->special);
    eSprite* cursor = gun.GetDescription()->special->GetCursor();
    ASSERT_NE(cursor, nullptr);
    auto* aimer = dynamic_cast<Actor::Weapon::eSnipingAimer*>(&gun.GetAimer());
    ASSERT_NE(aimer, nullptr);
    eSprite* marker = aimer->GetMarker();
    ASSERT_NE(marker, nullptr);
    EXPECT_NE(marker, cursor);
    aimer->SetAimBone(g_gun);
    gun.GetPlace().SetFlag(ePlace::FlagAim, true);
    gun.Attack(eTarget(Vector3(2000.0f, 0.0f, 1.0f)), 1, 1);
    cursor->RebuildVertices();
    // Restarted while the preparation has not begun and once as it begins.
    int restarts = 0;
    for (int q = 0; q < 5; ++q) {
        marker->RebuildVertices();
        eQuantControl::Instance().AdvanceTime();
        aimer->Aim();
        restarts += !marker->VerticesValid();
    }
    EXPECT_GE(restarts, 2);
    EXPECT_NE(aimer->snipingStart, 0);
    EXPECT_TRUE(cursor->VerticesValid()) << "the shared cursor untouched";
    aimer->SetAimBone(nullptr);
}

// The barrel test over a scripted scene trace: the segment from the gun's
// parent to its muzzle; a window alone in the way is broken when asked to
// and then counts as clear, anything else blocks.
TEST_F(Shooters, TheBarrelIsBlockedByWhatLiesBetweenTheMountAndTheMuzzleButAWindowBreaks)
{
    Actor::Weapon::RegisterAimers();
    eWeapon& gun = Gun("");
    auto* aimer = dynamic_cast<Actor::Weapon::eSolvingAimer*>(&gun.GetAimer());
    ASSERT_NE(aimer, nullptr);
    aimer->SetAimBone(g_gun);
    static std::vector<Actor::Weapon::eTraceRecord> scripted;
    static std::vector<std::pair<Vector3, Vector3>> segments;
    static std::vector<uint32_t> flags;
    segments.clear();
    flags.clear();
    Actor::Weapon::TraceServices().trace = [](const Vector3& a, const Vector3& b, uint32_t f, eGameEntity*,
                                              std::vector<Actor::Weapon::eTraceRecord>& hits) {
        segments.emplace_back(a, b);
        flags.push_back(f);
        hits.insert(hits.end(), scripted.begin(), scripted.end());
        return !scripted.empty();
    };
    Entity::eVolume window(eTag("glass"));
    window.SetFlag(Entity::eVolume::AbleWindow, true);
    Entity::eVolume wall(eTag("brick"));
    Actor::Weapon::eTraceRecord onWindow, onWall;
    onWindow.kind = onWall.kind = Actor::Weapon::eTraceRecord::KindVolume;
    onWindow.volume = &window;
    onWall.volume = &wall;
    struct Case
    {
        const char* what;
        std::vector<Actor::Weapon::eTraceRecord> hits;
        bool breaking, blocked;
        uint32_t flags;
    };
    const Case cases[] = {
        {"nothing", {}, false, false, 1601026u},
        {"a wall", {onWall}, false, true, 1601026u},
        {"a window, not breaking", {onWindow}, false, true, 1601026u},
        {"a window, breaking", {onWindow}, true, false, 1076738u},
        {"a window and a wall", {onWindow, onWall}, true, true, 1076738u},
    };
    for (const Case& c : cases) {
        scripted = c.hits;
        segments.clear();
        flags.clear();
        EXPECT_EQ(aimer->IsBarrelBlocked(c.breaking), c.blocked) << c.what;
        ASSERT_EQ(segments.size(), 1u) << c.what;
        EXPECT_EQ(flags[0], c.flags) << c.what;
        // From the root (the gun bone's parent) to the gun bone.
        EXPECT_NEAR((segments[0].first - Vector3(0, 0, 0)).Length(), 0.0f, 1e-5f) << c.what;
        EXPECT_NEAR((segments[0].second - Vector3(0, 0, 1)).Length(), 0.0f, 1e-5f) << c.what;
    }
    Actor::Weapon::TraceServices().trace = nullptr;
}

// Whether a shot from here reaches the target, over a scene trace that
// holds only a wall across x = 500 when asked: on line with nothing in the
// way the probed path passes the target (3); a target off the barrel by
// more than the tolerance (2, and 6 for the quick check); the wall in the
// way (5, with the wall's hit); a target the path passes 2 m below (2).
TEST_F(Shooters, ReachabilityJudgesTheProbedShotAgainstTheTarget)
{
    Actor::Weapon::RegisterAimers();
    eWeapon& gun = Gun("");
    auto* aimer = dynamic_cast<Actor::Weapon::eSolvingAimer*>(&gun.GetAimer());
    ASSERT_NE(aimer, nullptr);
    aimer->SetAimBone(g_gun);
    Scene::Clippers().Common().world.min = Vector2(-1e5f, -1e5f);
    Scene::Clippers().Common().world.max = Vector2(1e5f, 1e5f);
    static bool wall = false;
    Actor::Weapon::TraceServices().trace = [](const Vector3& a, const Vector3& b, uint32_t, eGameEntity*,
                                              std::vector<Actor::Weapon::eTraceRecord>& hits) {
        if (!wall || !(a.x < 500.0f && b.x >= 500.0f))
            return false;
        Actor::Weapon::eTraceRecord hit;
        hit.kind = Actor::Weapon::eTraceRecord::KindTerrain;
        const float t = (500.0f - a.x) / (b.x - a.x);
        hit.point = a + (b - a) * t;
        hit.distance = (b - a).Length() * t;
        hits.push_back(hit);
        return true;
    };
    struct Case
    {
        const char* what;
        Vector3 target;
        bool wall;
        int32_t reach, quick;
    };
    const Case cases[] = {
        {"on line, nothing in the way", {1000, 0, 1}, false, 3, 3},
        {"17 degrees off the barrel", {1000, 300, 1}, false, 2, 6},
        {"a wall in the way", {1000, 0, 1}, true, 5, 3},
        {"2 m above the path", {1000, 0, 41}, false, 2, 3},
    };
    for (const Case& c : cases) {
        wall = c.wall;
        const eTarget target(c.target);
        int32_t chain = -1;
        Actor::Weapon::eTraceRecord hit;
        EXPECT_EQ(aimer->ComputeAim(target, chain, hit, nullptr), c.reach) << c.what;
        if (c.reach == 5) {
            EXPECT_EQ(hit.kind, Actor::Weapon::eTraceRecord::KindTerrain) << c.what;
            EXPECT_NEAR(hit.point.x, 500.0f, 0.5f) << c.what;
        }
        EXPECT_EQ(aimer->CheckAim(target, chain, 0), c.quick) << c.what;
    }
    wall = false;
    Actor::Weapon::TraceServices().trace = nullptr;
    Scene::Clippers().Common().world = eBoundingBox2();
}

// A bullet weapon on a tank's turret (60 degrees a second) and gun
// (elevation -10 to 40 degrees), aimed quant by quant: each answer of the
// aim step, and the chain state the reachability query gives out with it.
class TurretAims : public Shooters
{
protected:
    void SetUp() override
    {
        Shooters::SetUp();
        Bone::RegisterIkBones();
        Actor::Weapon::RegisterAimers();
        Put("/test/tank.bone", R"({bone "root"
          {Bone revolute "turret" {Speed2 60}
            {Bone revolute "gun" {Orientation 1 0 0  0 0 1  0 -1 0} {Position 1 0 0.5} {Limits -10 40}
              {Bone "muzzle" {Position 3 0 0}}}}})");
        tank = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/tank.bone"));
        turret = static_cast<eRevoluteBone*>(tank->FindBone(eTag("turret")));
        Scene::Clippers().Common().world.min = Vector2(-1e5f, -1e5f);
        Scene::Clippers().Common().world.max = Vector2(1e5f, 1e5f);
    }
    void TearDown() override
    {
        Scene::Clippers().Common().world = eBoundingBox2();
        m_owned.clear();
        tank = nullptr;
        Bone::ReleaseIkBones();
        Shooters::TearDown();
    }
    Actor::Weapon::eSolvingAimer& Aimer(eWeapon& weapon)
    {
        auto* aimer = dynamic_cast<Actor::Weapon::eSolvingAimer*>(&weapon.GetAimer());
        EXPECT_NE(aimer, nullptr);
        aimer->SetAimBone(tank->FindBone(eTag("muzzle")));
        return *aimer;
    }
    // A point 100 m out at the heading and elevation, from the gun's axle.
    static Vector3 Toward(float heading, float elevation)
    {
        const float h = heading * 0.017453292f, e = elevation * 0.017453292f;
        return Vector3(2000.0f * std::cos(e) * std::cos(h), 2000.0f * std::cos(e) * std::sin(h),
                       0.5f + 2000.0f * std::sin(e));
    }

    eRefPtr<eBone> tank;
    eRevoluteBone* turret = nullptr;
};

TEST_F(TurretAims, EachAnswerOfTheAimStep)
{
    struct Case
    {
        const char* what;
        float heading, elevation;
        bool rotate;
        int quants;
        int32_t state;
    };
    const Case cases[] = {
        {"on the target once the chain has come round", 20, 5, false, 100, 3},
        {"5 degrees short at the gun's upper limit", 0, 45, false, 100, 4},
        {"the turret still coming round", 20, 5, false, 1, 5},
        {"the gun held over the back while the turret is far behind", 90, 5, false, 1, 6},
        {"20 degrees short at the gun's upper limit", 0, 60, false, 100, 6},
        {"the turret still coming round on a mount that may turn its actor", 90, 5, true, 1, 7},
        {"a mount that may turn its actor, once round", 90, 5, true, 100, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eWeapon& gun = Gun("");
        Actor::Weapon::eSolvingAimer& aimer = Aimer(gun);
        turret->SetValue(0.0f);
        static_cast<eRevoluteBone*>(tank->FindBone(eTag("gun")))->SetValue(0.0f);
        gun.GetPlace().SetFlag(ePlace::FlagRotate, c.rotate);
        gun.Attack(eTarget(Toward(c.heading, c.elevation)), 1, 1);
        ASSERT_TRUE(gun.HasTarget());
        int32_t state = 0;
        for (int q = 0; q < c.quants; ++q) {
            eQuantControl::Instance().AdvanceTime();
            state = aimer.Aim();
        }
        EXPECT_EQ(state, c.state);
    }
}

// Held back, the weapon aims on its private copy of the skeleton: the
// copy's chain comes round to the target and the tank's own chain follows
// it joint by joint, but the weapon never counts as aimed; on a mount that
// may turn its actor, the copy's turret standing off its rest asks for the
// turn (7).
TEST_F(TurretAims, HeldBackTheWeaponAimsOnItsCopyAndTheChainFollows)
{
    for (const bool rotate : {false, true}) {
        SCOPED_TRACE(rotate ? "a mount that may turn its actor" : "a fixed mount");
        turret->SetValue(0.0f);
        eWeapon& gun = Gun("");
        Actor::Weapon::eSolvingAimer& aimer = Aimer(gun);
        gun.GetPlace().SetFlag(ePlace::FlagRotate, rotate);
        aimer.EnterExternalMount();
        ASSERT_NE(aimer.GetExternalSkeleton(), nullptr);
        auto* copy = static_cast<eRevoluteBone*>(aimer.GetExternalSkeleton()->FindBone(eTag("turret")));
        ASSERT_NE(copy, turret);
        gun.Attack(eTarget(Toward(20, 5)), 1, 1);
        int32_t state = 0;
        for (int q = 0; q < 100; ++q) {
            eQuantControl::Instance().AdvanceTime();
            state = aimer.Aim();
        }
        EXPECT_NEAR(copy->GetValue(), 20.0f * 0.017453292f, 0.01f);
        EXPECT_EQ(turret->GetValue(), copy->GetValue());
        EXPECT_EQ(state, rotate ? 7 : 5);
        aimer.LeaveExternalMount();
    }
}

// The reachability query's chain state is the chain's highest limit code:
// 0 on a free shot, 1 with the gun held at its elevation limit, 2 with the
// turret held at a traverse limit as well.
TEST_F(TurretAims, TheReachabilityQueryGivesOutTheChainsLimitCode)
{
    struct Case
    {
        const char* what;
        float heading, elevation;
        int32_t reach, chain;
    };
    const Case cases[] = {
        {"a free shot", 20, 5, 3, 0},
        {"above the gun's reach", 20, 60, 2, 1},
        {"beside the turret's reach, above the gun's", 120, 60, 2, 2},
    };
    turret->SetLimits(-90.0f, 90.0f);
    eWeapon& gun = Gun("");
    Actor::Weapon::eSolvingAimer& aimer = Aimer(gun);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const eTarget target(Toward(c.heading, c.elevation));
        int32_t chain = -1;
        Actor::Weapon::eTraceRecord hit;
        EXPECT_EQ(aimer.ComputeAim(target, chain, hit, nullptr), c.reach);
        EXPECT_EQ(chain, c.chain);
    }
}

// While the turret still turns on a mount that may turn its actor, the
// query turns the actor to face the target before it answers, though the
// first passes stood the chain on its traverse limit without fault.
TEST_F(TurretAims, TheReachabilityQueryTurnsTheActorWhileItsTurretStillTurns)
{
    turret->SetLimits(-30.0f, 30.0f);
    eWeapon& gun = Gun("");
    Actor::Weapon::eSolvingAimer& aimer = Aimer(gun);
    gun.GetPlace().SetFlag(ePlace::FlagRotate, true);
    const eTarget target(Toward(60, 5));
    int32_t chain = -1;
    Actor::Weapon::eTraceRecord hit;
    EXPECT_EQ(aimer.ComputeAim(target, chain, hit, nullptr), 2) << "the turret at rest: no turn";
    EXPECT_EQ(chain, 2);
    // The question left the turret where it stood, and not seeming to turn.
    EXPECT_EQ(turret->GetValue(), 0.0f);
    EXPECT_EQ(aimer.CheckAim(target, chain, 0), 6);
    EXPECT_EQ(turret->GetValue(), 0.0f);
    gun.Attack(target, 1, 1);
    eQuantControl::Instance().AdvanceTime();
    EXPECT_EQ(aimer.Aim(), 7);
    const Matrix34 before = tank->GetLocalMatrix();
    EXPECT_EQ(aimer.ComputeAim(target, chain, hit, nullptr), 3);
    EXPECT_EQ(chain, 0);
    // The turn was only for the question.
    EXPECT_EQ(tank->GetLocalMatrix().X.x, before.X.x);
    EXPECT_EQ(tank->GetLocalMatrix().X.y, before.X.y);
}

std::string SaveAimer(const Actor::Weapon::eWeaponAimer& aimer)
{
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        writer.Apply(eSDLWriter::BlockStart);
        aimer.SaveState(writer);
        writer.Apply(eSDLWriter::BlockEnd);
        EXPECT_TRUE(writer.Close());
    }
    return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
}

void LoadAimer(Actor::Weapon::eWeaponAimer& aimer, const std::string& text)
{
    eSDLReader reader(eSDLSource{text});
    reader.ReadBlockStart();
    Actor::Weapon::eSavedNumbers numbers;
    numbers.Read(reader);
    aimer.LoadState(numbers);
}

// The block as a save from before the held-back chain was kept: its last
// number (an empty chain's count) left out.
std::string WithoutChainCount(std::string text)
{
    const size_t close = text.rfind('}');
    size_t end = text.find_last_not_of(" \t\r\n", close - 1);
    EXPECT_EQ(text[end], '0') << text;
    text.erase(end, 1);
    return text;
}

bool SameMatrix(const Matrix34& a, const Matrix34& b)
{
    for (const auto& [x, y] : {std::pair{&a.X, &b.X}, {&a.Y, &b.Y}, {&a.Z, &b.Z}, {&a.T, &b.T}})
        if (x->x != y->x || x->y != y->y || x->z != y->z)
            return false;
    return true;
}

// A sniper saved half-way through his preparation and read back into a new
// aimer of the same weapon takes the sniper view in the same quant as the
// one that went on unsaved.
TEST_F(Shooters, ASniperSavedMidPreparationTakesItsViewInTheSameQuant)
{
    Actor::Weapon::RegisterAimers();
    eWeapon& gun = Gun("{Tag \"sniper\"} {Special {PrepareTime 0.5}}");
    gun.GetPlace().SetFlag(ePlace::FlagAim, true);
    const auto viewAfter = [&](Actor::Weapon::eSnipingAimer& aimer) {
        for (int q = 0; q < 60; ++q) {
            eQuantControl::Instance().AdvanceTime();
            aimer.Aim();
            if (gun.HasFlag(eWeapon::FlagSniperView))
                return q;
        }
        return -1;
    };
    auto* aimer = dynamic_cast<Actor::Weapon::eSnipingAimer*>(&gun.GetAimer());
    ASSERT_NE(aimer, nullptr);
    aimer->SetAimBone(g_gun);
    gun.Attack(eTarget(Vector3(2000.0f, 0.0f, 1.0f)), 1, 1);
    for (int q = 0; q < 12; ++q) {
        eQuantControl::Instance().AdvanceTime();
        aimer->Aim();
    }
    ASSERT_NE(aimer->snipingStart, 0);
    ASSERT_FALSE(gun.HasFlag(eWeapon::FlagSniperView));
    IO::eMemoryStream out;
    {
        eSDLWriter writer(out);
        writer.Apply(eSDLWriter::BlockStart);
        aimer->SaveState(writer);
        writer.Apply(eSDLWriter::BlockEnd);
        ASSERT_TRUE(writer.Close());
    }
    const std::string text(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    const int32_t savedAt = eQuantControl::Instance().GetGameTime();
    const int unsaved = viewAfter(*aimer);
    ASSERT_GT(unsaved, 0);
    eQuantControl::Instance().SetGameTime(savedAt);
    gun.SetFlag(eWeapon::FlagSniperView, false);
    Actor::Weapon::eSnipingAimer loaded(gun);
    loaded.SetAimBone(g_gun);
    {
        eSDLReader reader(eSDLSource{text});
        reader.ReadBlockStart();
        Actor::Weapon::eSavedNumbers numbers;
        numbers.Read(reader);
        loaded.LoadState(numbers);
    }
    EXPECT_EQ(viewAfter(loaded), unsaved) << text;
    // A save from before the held-back chain was kept ends with the
    // sniper's own numbers: they are his, not a chain's count.
    eQuantControl::Instance().SetGameTime(savedAt);
    gun.SetFlag(eWeapon::FlagSniperView, false);
    Actor::Weapon::eSnipingAimer old(gun);
    old.SetAimBone(g_gun);
    {
        eSDLReader reader(eSDLSource{WithoutChainCount(text)});
        reader.ReadBlockStart();
        Actor::Weapon::eSavedNumbers numbers;
        numbers.Read(reader);
        Core::eFatalErrorTrap trap;
        EXPECT_NO_THROW(old.LoadState(numbers));
    }
    EXPECT_EQ(viewAfter(old), unsaved);
    aimer->SetAimBone(nullptr);
}

} // namespace



// Held back and come round, the copy's joints are saved one by one: loaded
// while the tank's own chain stands at rest, the copy has the saved joints,
// not the pose of the load.
TEST_F(TurretAims, AHeldBackChainLoadsWithItsSavedJoints)
{
    turret->SetValue(0.0f);
    eWeapon& gun = Gun("");
    Actor::Weapon::eSolvingAimer& aimer = Aimer(gun);
    aimer.EnterExternalMount();
    gun.Attack(eTarget(Toward(20, 5)), 1, 1);
    for (int q = 0; q < 100; ++q) {
        eQuantControl::Instance().AdvanceTime();
        aimer.Aim();
    }
    const auto copyTurret = [&aimer] {
        return static_cast<eRevoluteBone*>(aimer.GetExternalSkeleton()->FindBone(eTag("turret")));
    };
    const float held = copyTurret()->GetValue();
    ASSERT_GT(held, 0.3f);
    const Matrix34 heldWorld = copyTurret()->GetWorldMatrix();
    const std::string text = SaveAimer(aimer);
    aimer.LeaveExternalMount();
    // The own chain at another pose than the held-back one.
    turret->SetValue(-0.2f);
    LoadAimer(aimer, text);
    ASSERT_TRUE(aimer.externalMount);
    ASSERT_NE(aimer.GetExternalSkeleton(), nullptr);
    EXPECT_EQ(copyTurret()->GetValue(), held) << text;
    EXPECT_TRUE(SameMatrix(copyTurret()->GetWorldMatrix(), heldWorld)) << text;
    EXPECT_EQ(turret->GetValue(), -0.2f) << "the own chain left alone";
    aimer.LeaveExternalMount();
}

// Odd held-back blocks: an old save without the chain and a chain for
// another skeleton leave the copy at the load's pose; a negative or a
// truncated chain is an error naming where the block came from.
TEST_F(TurretAims, OddHeldBackBlocks)
{
    // The solving numbers of a held-back weapon, up to the chain.
    const std::string head = "{3 0 0 0 0 0 0 0 0 1 0 0 0";
    const std::string joint = " 1 0 0 0 1 0 0 0 1 5 5 5 0.5 0";
    struct Case
    {
        const char* what;
        std::string chain;
        const char* error; // null: loads, the copy at the load's pose
    };
    const Case cases[] = {
        {"an old save without the chain", "", nullptr},
        {"a chain of two joints for a skeleton of four", " 2" + joint + joint, nullptr},
        {"a negative count", " -1", "joints"},
        {"four joints announced, one there", " 4" + joint, "more were expected"},
    };
    turret->SetValue(0.3f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eWeapon& gun = Gun("");
        Actor::Weapon::eSolvingAimer& aimer = Aimer(gun);
        const std::string text = head + c.chain + "}";
        if (c.error) {
            Core::eFatalErrorTrap trap;
            try {
                LoadAimer(aimer, text);
                ADD_FAILURE() << "loaded";
            } catch (const Core::eTrappedError& error) {
                EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            }
        } else {
            LoadAimer(aimer, text);
            ASSERT_TRUE(aimer.externalMount);
            ASSERT_NE(aimer.GetExternalSkeleton(), nullptr);
            const auto* copy = static_cast<eRevoluteBone*>(aimer.GetExternalSkeleton()->FindBone(eTag("turret")));
            EXPECT_TRUE(SameMatrix(copy->GetLocalMatrix(), turret->GetLocalMatrix()));
            EXPECT_EQ(copy->GetValue(), turret->GetValue());
        }
        aimer.LeaveExternalMount();
    }
}

// The held-back pose goes onto the actor's chain as a settled pose: once the
// copy has come round, his own turret does not seem to turn still, and the
// quick check asks for no turn, held back or after.
TEST_F(TurretAims, HeldBackTheActorsTurretStandsWhereTheCopyWants)
{
    eWeapon& gun = Gun("");
    Actor::Weapon::eSolvingAimer& aimer = Aimer(gun);
    gun.GetPlace().SetFlag(ePlace::FlagRotate, true);
    aimer.EnterExternalMount();
    const eTarget target(Toward(60, 5));
    gun.Attack(target, 1, 1);
    for (int q = 0; q < 100; ++q) {
        eQuantControl::Instance().AdvanceTime();
        aimer.Aim();
    }
    ASSERT_NEAR(turret->GetValue(), 60.0f * 0.017453292f, 0.01f);
    EXPECT_EQ(turret->GetTargetValue(), turret->GetValue());
    int32_t chain = -1;
    EXPECT_EQ(aimer.CheckAim(target, chain, 0), 3);
    aimer.LeaveExternalMount();
    EXPECT_EQ(aimer.CheckAim(target, chain, 0), 3);
}
