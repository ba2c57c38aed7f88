#include "units/weapons/eAimer.h"

#include "animation/eIkChain.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "io/resource/eResource.h"
#include "tests/data/SDLTestFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Actor::Weapon::eAimer;

constexpr float kDegree = 3.14159265f / 180.0f;

// A turret with a gun that raises its barrel, and a sight on the turret.
class Aimers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Bone::RegisterIkBones();
        eQuantControl::Instance().Reset();
        eQuantControl::Instance().SetQuantPeriod(20);
        files.files["/test/tank.bone"] = R"({bone "root"
          {Bone revolute "turret" {Speed2 60}
            {Bone revolute "gun" {Orientation 1 0 0  0 0 1  0 -1 0} {Position 1 0 0.5} {Limits -10 40}
              {Bone "muzzle" {Position 3 0 0}}}
            {Bone "sight" {Position 0 0 1}}}})";
        tank = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/test/tank.bone"));
        turret = static_cast<eRevoluteBone*>(tank->FindBone(eTag("turret")));
        gun = static_cast<eRevoluteBone*>(tank->FindBone(eTag("gun")));
    }
    void TearDown() override
    {
        tank = nullptr;
        eQuantControl::Instance().Reset();
        Bone::ReleaseIkBones();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Bone::ResetBoneState();
    }

    static eIkRequest Direction(float heading, float elevation)
    {
        const float h = heading * kDegree, e = elevation * kDegree;
        return {Vector3(std::cos(e) * std::cos(h), std::cos(e) * std::sin(h), std::sin(e)), eIkRequest::ModeDirection};
    }

    SDLTestFiles files;
    eRefPtr<eBone> tank;
    eRevoluteBone* turret = nullptr;
    eRevoluteBone* gun = nullptr;
};

} // namespace

TEST_F(Aimers, AnAimerDrivesItsChainOntoTheTargetQuantByQuant)
{
    eAimer aimer;
    aimer.SetAimBone(tank->FindBone(eTag("muzzle")));
    aimer.LockChain(5);
    EXPECT_TRUE(aimer.IsChainLocked());
    EXPECT_EQ(turret->GetController(), &aimer);
    const eIkRequest goal = Direction(-60, 15);
    int quants = 0;
    while (!aimer.DriveChain(goal, 1))
        ASSERT_LT(++quants, 500);
    // 60 degrees at 1.2 a quant, and the gun follows.
    EXPECT_GE(quants, 50);
    EXPECT_LT(aimer.GetAimError(goal), 1e-4f);
    EXPECT_EQ(aimer.GetTimeToTarget(), 0);
    EXPECT_NEAR(std::atan2(aimer.GetAimDirection().y, aimer.GetAimDirection().x), -60 * kDegree, 1e-4f);
    EXPECT_NEAR(aimer.GetAimPoint().z, 0.5f + 3 * std::sin(15 * kDegree), 1e-4f);
    // A point goal: the error is a distance.
    const eIkRequest point{aimer.GetAimPoint() + Vector3(0, 0, 2), eIkRequest::ModePoint};
    EXPECT_NEAR(aimer.GetAimError(point), 2.0f, 1e-5f);
}

TEST_F(Aimers, AStrongerAimerKeepsTheSharedTurret)
{
    eAimer gunner, spotter;
    gunner.SetAimBone(tank->FindBone(eTag("muzzle")));
    spotter.SetAimBone(tank->FindBone(eTag("sight")));
    gunner.LockChain(2);
    spotter.LockChain(7);
    EXPECT_EQ(turret->GetController(), &gunner);
    // The spotter's drives leave the gunner's turret alone.
    for (int i = 0; i < 10; ++i)
        spotter.DriveChain(Direction(90, 0), 0);
    EXPECT_EQ(turret->GetValue(), 0.0f);
    gunner.DriveChain(Direction(30, 0), 0);
    EXPECT_NEAR(turret->GetValue(), 30 * kDegree, 1e-5f);
    // Once the gunner lets go, the spotter may take the turret.
    gunner.UnlockChain();
    EXPECT_EQ(gun->GetController(), nullptr);
    spotter.LockChain(7);
    spotter.DriveChain(Direction(90, 0), 0);
    EXPECT_NEAR(turret->GetValue(), 90 * kDegree, 1e-5f);
}

TEST_F(Aimers, NoBoneKeepsTheAddressOfAnAimerThatIsGone)
{
    {
        eAimer aimer;
        aimer.SetAimBone(tank->FindBone(eTag("muzzle")));
        aimer.LockChain(3);
        EXPECT_EQ(gun->GetController(), &aimer);
    }
    EXPECT_EQ(gun->GetController(), nullptr);
    EXPECT_EQ(turret->GetPriority(), eParametricBone::kNoPriority);
    // A new aim bone lets go of the old chain.
    eAimer aimer;
    aimer.SetAimBone(tank->FindBone(eTag("muzzle")));
    aimer.LockChain(3);
    aimer.SetAimBone(tank->FindBone(eTag("sight")));
    EXPECT_FALSE(aimer.IsChainLocked());
    EXPECT_EQ(gun->GetController(), nullptr);
    EXPECT_EQ(turret->GetController(), nullptr);
    // A turret taken off the tank loses its claims; the aimer's bone outlives the tree.
    aimer.LockChain(3);
    EXPECT_EQ(turret->GetController(), &aimer);
    eRefPtr<eBone> held(turret);
    turret->Detach();
    turret->Release();
    EXPECT_EQ(turret->GetController(), nullptr);
    tank = nullptr;
    held = nullptr;
    EXPECT_TRUE(aimer.DriveChain(Direction(0, 0), 0));
    aimer.UnlockChain();
}

// The limit code after a drive names the topmost joint its limits held
// short, by its rank from the muzzle: the gun's elevation 1, the turret's
// traverse 2 (with both held, the turret's). A turret without limits goes
// round the back, and a solution inside the limits gives 0.
TEST_F(Aimers, TheLimitCodeNamesTheTopmostJointHeldShort)
{
    struct Case
    {
        const char* what;
        float heading, elevation;
        bool turretLimited;
        int32_t code;
    };
    const Case cases[] = {
        {"inside both ranges", 30, 20, true, 0},
        {"the gun raised past 40 degrees", 30, 60, true, 1},
        {"the gun lowered past -10 degrees", 30, -30, true, 1},
        {"the turret past 90 degrees", 120, 20, true, 2},
        {"both held", 120, 60, true, 2},
        {"a free turret round the back", 179, 20, false, 0},
        {"a free turret, the gun held", -170, 60, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        turret->SetValue(0.0f);
        gun->SetValue(0.0f);
        if (c.turretLimited)
            turret->SetLimits(-90.0f, 90.0f);
        else
            turret->SetLimitsOn(false);
        eAimer aimer;
        aimer.SetAimBone(tank->FindBone(eTag("muzzle")));
        aimer.LockChain(5);
        // The first pass solves the gun against the turret where it stood;
        // the second, once the turret is round, is the chain's answer.
        aimer.DriveChain(Direction(c.heading, c.elevation), 0);
        aimer.DriveChain(Direction(c.heading, c.elevation), 0);
        EXPECT_EQ(aimer.GetLimitCode(), c.code);
        aimer.DriveChain(Direction(c.heading, c.elevation), 0);
        EXPECT_EQ(aimer.GetLimitCode(), c.code) << "and it stays";
    }
}
