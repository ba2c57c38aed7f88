// The demo soldier's body: his skeleton carries the aiming bones, so each
// aim mode takes them with its limits, and his "body" volume; thrown off (as
// at his death) he lets his rifle fall.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "animation/eIkBone.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "scene/eSceneIds.h"
#include "units/inventory/eInventoryLocation.h"

#include <gtest/gtest.h>

namespace {

class ShippedSoldierBody : public SceneTest::eShippedFixture
{
};

TEST_F(ShippedSoldierBody, EveryAimModeTakesTheDemoSoldiersAimingBones)
{
    StartDemo();
    RunQuants(5);
    eHuman* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(rifleman->GetVolumes().FindByName(eTag("body")), nullptr);
    auto* basis = dynamic_cast<eRevoluteBone*>(rifleman->GetSkeleton()->FindBone(eTag("basis")));
    const eBone* leftRight = rifleman->GetSkeleton()->FindBone(eTag("ik_leftright"));
    const eBone* upDown = rifleman->GetSkeleton()->FindBone(eTag("ik_updown"));
    ASSERT_TRUE(basis && leftRight && upDown && rifleman->GetSkeleton()->FindBone(eTag("foresight2rot")));
    const struct
    {
        int mode;
        float limit;
        int leftRightLevel;
        int upDownLevel;
    } rows[] = {{1, 30.0f, 0, 0}, {2, 10.0f, 2, 0}, {3, 0.0f, 2, 2}, {0, -1.0f, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        rifleman->SetAimMode(row.mode);
        EXPECT_EQ(rifleman->GetAimMode(), row.mode);
        EXPECT_EQ(leftRight->GetIkLevel(), row.leftRightLevel);
        EXPECT_EQ(upDown->GetIkLevel(), row.upDownLevel);
        if (row.limit >= 0.0f) {
            float low = 0.0f, high = 0.0f;
            basis->GetLimits(low, high);
            EXPECT_NEAR(low, -row.limit, 1e-3f);
            EXPECT_NEAR(high, row.limit, 1e-3f);
        }
    }
}

TEST_F(ShippedSoldierBody, ThrownOffTheRiflemanLetsHisRifleFall)
{
    StartDemo();
    RunQuants(5);
    eHuman* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    ASSERT_NE(Inventory::GetRightHandStuff(rifleman), nullptr) << "he holds his rifle";
    // His breed's "steady" avoidance may keep the rifle; a soldier without a breed has none.
    rifleman->AssignBreedName(eTag());
    rifleman->SendMessage(34);
    // The drop is an inventory operation: it takes its quants.
    for (int q = 0; q < 200 && Inventory::GetRightHandStuff(rifleman); ++q)
        RunQuants(1);
    EXPECT_EQ(Inventory::GetRightHandStuff(rifleman), nullptr) << "without the avoidance ability the rifle falls";
}

} // namespace
