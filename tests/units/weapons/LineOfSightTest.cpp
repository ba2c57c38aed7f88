// The line of fire over a scripted shooter and an aimer on a gun bone at the
// origin: nothing without a target, the plain aim never past 95 per cent of
// MaxRange, the range states, the two updates HasAim needs, the cut at the
// lock-fire radius, the red labels of the display mode and the aim solver
// that keeps its path for direct control.
#include "units/weapons/eLineOfSight.h"
#include "units/weapons/eAimSolver.h"

#include "../StuffTestSupport.h"
#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eVolume.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"
#include "tests/units/weapons/RifleCurve.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Actor::eLineOfSight;
using Actor::eWeapon;
using Actor::Weapon::eTraceRecord;

eBone* g_gun = nullptr;
std::vector<Vector3> g_path;
std::vector<eTraceRecord> g_predicted;

class eGunAimer : public Actor::Weapon::eWeaponAimer
{
public:
    explicit eGunAimer(eWeapon& weapon) : eWeaponAimer(weapon) { SetAimBone(g_gun); }
    void Refresh() override {}
};

// Predicts the scripted path and hits.
class eScriptShooter : public Actor::Weapon::eShooter
{
public:
    using eShooter::eShooter;
    void PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>* path, uint32_t) override
    {
        hits = g_predicted;
        if (path)
            *path = g_path;
    }
    float GetSpreadRadius(const Vector3&) override { return 3.0f; }
};

class LineOfSight : public StuffTest::eStuffFixture
{
protected:
    void SetUp() override
    {
        eStuffFixture::SetUp();
        Bone::RegisterBoneKeywords();
        WeaponTest::LoadRifleCurve();
        Actor::Weapon::RegisterWeaponry();
        Actor::Weapon::SetAimerFactory([](eWeapon& w) -> Actor::Weapon::eWeaponAimer* { return new eGunAimer(w); });
        Actor::Weapon::SetShooterFactory([](eWeapon& w) -> Actor::Weapon::eShooter* { return new eScriptShooter(w); });
        eQuantControl::Instance().SetGameTime(10000);
        Put("/test/gun.bone", R"({bone "root" {Bone "gun"}})");
        skeleton = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/gun.bone"));
        g_gun = skeleton->FindBone(eTag("gun"));
        Put("b9.ammo", "{bullet {Trace {Length 3}}}");
        Put("pierce.b9.ammo", "{bullet {Trace {Length 3}}}");
        // Aim range 10 m, MaxRange 200 m (4000 units).
        Put("k.gun", "{weapon_bullet {Curve \"rifle\"} {Range 10 200} {Speed 800} {Filling \"b9\" 30} {ProjectileDamage 60} {ProjectileDamageClip 1000}}");
        Stuff::LoadAll();
        actor = eRefPtr<eActor>::Adopt(new eActor());
        auto* weaponry = new Actor::Weapon::eWeaponry();
        eSDLReader places(eSDLSource{"{Place \"gun\"}"});
        weaponry->Load(places);
        weaponry->GetPlaces()[0]->EnsureWeapon().SetItem(
            new Inventory::eItem(eStuffObject(Find("k"), 1, Find("b9"), 30)), true);
        actor->SetWeaponry(weaponry);
        weapon = weaponry->GetCurrentWeapon();
        g_path.clear();
        g_predicted.clear();
    }
    void TearDown() override
    {
        actor = nullptr;
        g_gun = nullptr;
        skeleton = nullptr;
        Actor::Weapon::SetAimerFactory(nullptr);
        Actor::Weapon::SetShooterFactory(nullptr);
        Actor::Weapon::ReleaseWeaponry();
        eWeaponDamageCurves::Clear();
        Bone::ReleaseBoneKeywords();
        Bone::ResetBoneState();
        eQuantControl::Instance().SetGameTime(0);
        eStuffFixture::TearDown();
    }
    static void Straight(float to, float step)
    {
        g_path.clear();
        for (float x = 0.0f; x <= to + 0.5f; x += step)
            g_path.emplace_back(x, 0.0f, 0.0f);
    }
    static void Next(int32_t ms = 20)
    {
        eQuantControl::Instance().SetGameTime(GetGameTime() + ms);
    }
    eRefPtr<eBone> skeleton;
    eRefPtr<eActor> actor;
    eWeapon* weapon = nullptr;
};

TEST_F(LineOfSight, WithoutATargetNothingChanges)
{
    ASSERT_NE(weapon, nullptr);
    ASSERT_TRUE(weapon->CanAim());
    eLineOfSight line(false);
    line.rangeState = 2;
    line.label = "kept";
    Straight(1000, 100);
    EXPECT_FALSE(line.Update(*actor));
    EXPECT_EQ(line.rangeState, 2);
    EXPECT_EQ(line.label, "kept");
    EXPECT_FALSE(line.HasAim());
    eLineOfSight empty(false);
    EXPECT_FALSE(empty.Update(*eRefPtr<eActor>::Adopt(new eActor())));
}

TEST_F(LineOfSight, PlainAimByRange)
{
    struct Case
    {
        float target; // units along +x
        float pathTo, step;
        float aimAt; // the candidate
        int32_t rangeState;
    };
    const Case cases[] = {
        // One straight segment past MaxRange: cut at 95 per cent of it.
        {5000, 6000, 6000, 3800, 1},
        // Many segments: none starting beyond MaxRange is used.
        {9000, 9000, 300, 3900, 1},
        {150, 1000, 100, 150, 2},
        {2000, 3000, 100, 2000, 1},
    };
    for (const Case& c : cases) {
        weapon->SetTarget(eTarget(Vector3(c.target, 0, 0)));
        eLineOfSight line(false);
        Straight(c.pathTo, c.step);
        ASSERT_TRUE(line.Update(*actor));
        EXPECT_EQ(line.aimKind, 1);
        EXPECT_NEAR(line.GetAimPoint().x, c.aimAt, 0.01f) << c.target;
        EXPECT_LE(line.GetAimPoint().x, 4000.0f);
        EXPECT_EQ(line.rangeState, c.rangeState) << c.target;
        EXPECT_FLOAT_EQ(line.aimDistance, c.aimAt * 0.05f);
        EXPECT_FLOAT_EQ(line.GetSpread(), 3.0f);
        EXPECT_FALSE(line.HasAim()) << "one update is one sample";
        Next();
        ASSERT_TRUE(line.Update(*actor));
        EXPECT_EQ(line.HasAim(), true) << c.target;
        EXPECT_FLOAT_EQ(line.exitDirection.x, 1.0f);
    }
}

// Two updates within one millisecond (a visor and a second look in the
// same quant): the smoothed aim point stays where the shot goes, not at
// the origin, so the range state stays 1.
TEST_F(LineOfSight, TwoUpdatesAtOneTimeKeepTheAimPoint)
{
    weapon->SetTarget(eTarget(Vector3(5000, 0, 0)));
    eLineOfSight line(false);
    Straight(6000, 6000);
    ASSERT_TRUE(line.Update(*actor));
    ASSERT_TRUE(line.Update(*actor));
    EXPECT_NEAR(line.GetAimPoint().x, 3800.0f, 0.01f);
    EXPECT_EQ(line.rangeState, 1);
    EXPECT_FLOAT_EQ(line.aimDistance, 3800.0f * 0.05f);
    EXPECT_FLOAT_EQ(line.GetSpread(), 3.0f);
    EXPECT_TRUE(line.HasAim());
}

TEST_F(LineOfSight, TheCutAtTheLockFireRadius)
{
    std::vector<Vector3> path = {Vector3(0, 0, 0), Vector3(100, 0, 10), Vector3(200, 0, 20), Vector3(300, 0, 30)};
    std::vector<eTraceRecord> hits(2);
    hits[0].point = Vector3(120, 0, 0);
    hits[0].kind = 4;
    hits[1].point = Vector3(260, 0, 0);
    hits[1].kind = 1;
    eLineOfSight::CutTrajectory(Vector3(), 150.0f, hits, path);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_NEAR(path.back().x, 150.0f, 0.001f);
    EXPECT_NEAR(path.back().z, 15.0f, 0.001f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].kind, 4u);
    EXPECT_EQ(hits[1].kind, 1u);
    EXPECT_EQ(hits[1].entity, nullptr);
    EXPECT_EQ(hits[1].component, -1);
    EXPECT_FLOAT_EQ(hits[1].normal.LengthSq(), 0.0f);
    EXPECT_NEAR(hits[1].point.x, 150.0f, 0.001f);
    // Nothing beyond the radius: nothing cut.
    std::vector<Vector3> near = {Vector3(), Vector3(10, 0, 0)};
    std::vector<eTraceRecord> none;
    eLineOfSight::CutTrajectory(Vector3(), 150.0f, none, near);
    EXPECT_EQ(near.size(), 2u);
    EXPECT_TRUE(none.empty());
}

TEST_F(LineOfSight, TheRedLabels)
{
    struct Case
    {
        float thickness, penetration, degrees;
        const char* expected;
    };
    // 40 at 60 degrees from the normal: 80 effective, the penetration after the arrow.
    const Case cases[] = {
        {40, 55.7f, 60.0001f, "<c(FF0000)>40 @ 60* = 80 <<-- 55"},
        {25, -1, 0, "<c(FF0000)>25 @ 0* = 25 <<-- -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eLineOfSight::ArmourLabel(c.thickness, c.penetration, std::cos(c.degrees / 57.29578f)), c.expected);
    EXPECT_EQ(eLineOfSight::PenetrationLabel(-1.0f), "<c(FF0000)>-1") << "non-piercing ammunition";
    EXPECT_EQ(eLineOfSight::PenetrationLabel(1e30f), "<c(FF0000)>2147483647") << "a number, whatever its size";
}

// Display mode without piercing ammunition: a hit on an entity reads -1 in red.
TEST_F(LineOfSight, DisplayModeOnAnEntity)
{
    weapon->SetTarget(eTarget(Vector3(1000, 0, 0)));
    eRefPtr<eActor> struck = eRefPtr<eActor>::Adopt(new eActor());
    eTraceRecord hit;
    hit.kind = 4;
    hit.point = Vector3(800, 0, 0);
    hit.entity = struck.Get();
    hit.normal = Vector3(-1, 0, 0);
    g_predicted = {hit};
    Straight(1000, 100);
    eLineOfSight line;
    ASSERT_TRUE(line.Update(*actor));
    EXPECT_EQ(line.aimKind, 4);
    EXPECT_EQ(line.label, "<c(FF0000)>-1");
    EXPECT_NEAR(line.GetAimPoint().x, 800.0f, 0.01f);
    EXPECT_EQ(line.firstHitKind, 0) << "the one hit is the chosen one";
    line.Reset();
    EXPECT_TRUE(line.IsDisplay());
    EXPECT_TRUE(line.label.empty());
    EXPECT_EQ(line.lastAimKind, 0);
}

// Display mode on an armoured entity: the thickness comes from the plate
// the hit found, seen at the hit's angle; with piercing rounds the plain
// label is the penetration and the armour result tells what it did.
TEST_F(LineOfSight, DisplayModeOnAnArmouredPlate)
{
    Entity::RegisterGameEntityModule();
    struct Case
    {
        const char* armour;
        const char* ammo;
        bool armourDisplay;
        std::string label; // "%h%" stands for the penetration
        int32_t result;
    };
    const std::string red = "<c(FF0000)>";
    const Case cases[] = {
        // 40 at a shade over 60 degrees from the normal: 80 effective.
        {"{Thickness 40}", "b9", true, red + "40 @ 60* = 80 <<-- -1", 0},
        {"{Thickness 25 9}", "b9", true, red + "25 @ 60* = 50 <<-- -1", 0},
        {"{Thickness 40}", "pierce b9", true, red + "40 @ 60* = 80 <<-- %h%", 0},
        {"{Thickness 40}", "b9", false, red + "-1", 0},
        // Piercing rounds (45 at the hit) against plates twice as thick at
        // that slope: nothing against a thick one, an effect without piercing
        // past two thirds of the effective thickness, pierced through a thin one.
        {"{Thickness 4000}", "pierce b9", false, "%h%", 0},
        {"{Thickness 30}", "pierce b9", false, "%h%", 1},
        {"{Thickness 0.001}", "pierce b9", false, "%h%", 2},
    };
    for (const Case& c : cases) {
        eRefPtr<eGameEntity> struck = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
        eSDLReader armour(eSDLSource{std::string("{Armor {Setting \"plate\" ") + c.armour + "}}"});
        struck->LoadBlocks(armour);
        ASSERT_NE(struck->GetOwnArmor(), nullptr);
        Entity::eVolume plate{eTag("plate")};
        weapon->SetItem(new Inventory::eItem(eStuffObject(Find("k"), 1, Find(c.ammo), 30)), true);
        weapon->SetTarget(eTarget(Vector3(1000, 0, 0)));
        const float degrees = 60.01f;
        eTraceRecord hit;
        hit.kind = 3;
        hit.point = Vector3(100, 0, 0);
        hit.entity = struck.Get();
        hit.volume = &plate;
        hit.normal = Vector3(-std::cos(degrees / 57.29578f), std::sin(degrees / 57.29578f), 0);
        g_predicted = {hit};
        Straight(1000, 100);
        Actor::ui_armorDisplay.value = c.armourDisplay;
        eLineOfSight line;
        ASSERT_TRUE(line.Update(*actor)) << c.armour;
        const auto* params =
            dynamic_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams*>(&weapon->GetParams());
        ASSERT_NE(params, nullptr);
        std::string expected = c.label;
        if (const size_t at = expected.find("%h%"); at != std::string::npos) {
            const float h = params->GetProjectileDamage(100.0f);
            ASSERT_FLOAT_EQ(h, 45.0f);
            expected.replace(at, 3, std::to_string(int(h)));
        }
        EXPECT_EQ(line.label, expected) << c.armour << " " << c.ammo;
        EXPECT_EQ(line.armourResult, c.result) << c.armour << " " << c.ammo;
        EXPECT_EQ(line.aimKind, 3);
    }
    Actor::ui_armorDisplay.value = false;
    Entity::ReleaseGameEntityModule();
}

} // namespace

// The aim solver keeps the traced path of its line of fire: split at the
// first hit when the weapon aims past it (the stretch behind it is the
// second segment), whole when the one hit is where it aims; the loaded
// round's name and the range state come along, and a weapon without a
// target leaves no solution.
TEST_F(LineOfSight, TheAimSolverSplitsThePathAtAFirstHitItAimsPast)
{
    Actor::AimSolver solver;
    EXPECT_FALSE(solver.Update(*actor)) << "no target";
    EXPECT_FALSE(solver.HasSolution());
    EXPECT_FALSE(solver.CanAim());

    weapon->SetTarget(eTarget(Vector3(1000, 0, 0)));
    eRefPtr<eActor> struck = eRefPtr<eActor>::Adopt(new eActor());
    eTraceRecord body;
    body.kind = 4;
    body.point = Vector3(400, 0, 0);
    body.distance = 400.0f;
    body.entity = struck.Get();
    body.normal = Vector3(-1, 0, 0);
    eTraceRecord ground;
    ground.kind = eTraceRecord::KindTerrain;
    ground.point = Vector3(1000, 0, 0);
    ground.distance = 1000.0f;
    Straight(1000, 100);
    g_predicted = {body, ground};
    ASSERT_TRUE(solver.Update(*actor));
    ASSERT_TRUE(solver.HasSolution());
    EXPECT_FALSE(solver.IsDirect()) << "the soldier stands before the aimed ground";
    ASSERT_TRUE(solver.HasSecondSegment());
    ASSERT_EQ(solver.GetTrajectory().size(), 5u);
    EXPECT_FLOAT_EQ(solver.GetTrajectory().back().x, 400.0f);
    ASSERT_EQ(solver.GetSecondSegment().size(), 7u);
    EXPECT_FLOAT_EQ(solver.GetSecondSegment().front().x, 400.0f);
    EXPECT_FLOAT_EQ(solver.GetSecondSegment().back().x, 1000.0f);
    EXPECT_NEAR(solver.GetAimPoint().x, 1000.0f, 0.01f);
    EXPECT_EQ(solver.GetState(), 1) << "50 m: within MaxRange, past the 10 m range";
    EXPECT_TRUE(solver.CanAim());
    EXPECT_NEAR(solver.GetDistance(), 50.0f, 0.01f);
    EXPECT_FLOAT_EQ(solver.GetRadius(), 3.0f);
    EXPECT_EQ(solver.GetAmmoName(), "b9 ammo") << "the loaded kind's name";
    EXPECT_TRUE(solver.HasDirection());

    Next();
    g_predicted = {ground};
    ASSERT_TRUE(solver.Update(*actor));
    EXPECT_TRUE(solver.IsDirect()) << "nothing before the aim";
    EXPECT_FALSE(solver.HasSecondSegment());
    EXPECT_EQ(solver.GetTrajectory().size(), 11u);

    weapon->SetTarget(eTarget());
    EXPECT_FALSE(solver.Update(*actor));
    EXPECT_FALSE(solver.HasSolution()) << "the last solution is dropped";
    solver.Reset();
    EXPECT_TRUE(solver.GetTrajectory().empty());
}
