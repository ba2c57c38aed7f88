// The shipped soldier's description at work in the demo's quant loop:
// bullets wound and then kill him through the pierce table, and a blast
// throws him through the air until he lands.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/physics/eBodySimulator.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/weapons/eBullet.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ShippedHealthDamage : public SceneTest::eShippedFixture
{
};

TEST_F(ShippedHealthDamage, BulletsWoundAndThenKillTheRifleman)
{
    StartDemo();
    RunQuants(5);
    eHuman* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    eRefPtr<eGameEntity> held(rifleman);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(rifleman);
    ASSERT_NE(vitality, nullptr);
    // The demo's difficulty gives the rifleman's side half as much health again.
    ASSERT_FLOAT_EQ(vitality->GetMaxHealth(), 150.0f);

    // A rifle bullet of 30 health at a quarter of its 40 m aiming range: 31.5 a hit.
    eStuffWeaponBullet::eStuffWeaponBulletParams params;
    params.aimRange = 800.0f;
    params.healthDamage = 30.0f;
    params.projectileDamage = 1.0f;
    Actor::eBullet bullet;
    bullet.params = &params;
    bullet.flown = 200.0f;
    bullet.start = rifleman->GetPosition() + Vector3(200.0f, 0.0f, 20.0f);
    // Under the player's command, so a hit shows the health bar.
    ASSERT_NE(rifleman->GetBrain(), nullptr);
    rifleman->GetBrain()->settings |= 1u;
    TestSupport::LogCapture log;
    int32_t lastHit = 0;
    for (int hit = 0; hit < 5; ++hit) {
        lastHit = eQuantControl::Instance().GetGameTime();
        const float before = vitality->GetHealth();
        Interaction::eInfo info(rifleman);
        info.SetBullet(&bullet, nullptr);
        info.SetDirection(Vector3(-1.0f, 0.0f, 0.0f));
        info.SetPosition(rifleman->GetPosition() + Vector3(0.0f, 0.0f, 20.0f));
        info.RaiseFixedEvent(Interaction::FixedBulletHit);
        EXPECT_NEAR(vitality->GetHealth(), before - 31.5f, 1e-3f) << "hit " << hit;
        EXPECT_EQ(vitality->IsDead(), hit == 4) << "hit " << hit;
        RunQuants(2);
    }
    EXPECT_TRUE(log.Contains("badly wounded"));
    EXPECT_NE(rifleman->GetKillFlags() & 0x10u, 0u) << "the death effect chose the piercing fall";
    EXPECT_EQ(rifleman->GetStatusBar().GetDeadline(), lastHit + 1700)
        << "the killing hit showed the bar: it is told of the hit before the death effect";
}

TEST_F(ShippedHealthDamage, ABlastThrowsTheRiflemanThroughTheAirAndHeLands)
{
    StartDemo();
    RunQuants(5);
    eHuman* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8001));
    ASSERT_NE(rifleman, nullptr);
    eRefPtr<eGameEntity> held(rifleman);
    const Vector3 start = rifleman->GetPosition();

    // Four blast units from the side: a throw force of 6 m/s, thrown for real.
    Interaction::eInfo info(rifleman);
    info.SetData(4.0f);
    info.SetDirection(Vector3(0.0f, 1.0f, 0.0f));
    info.SetPosition(start);
    info.RaiseFixedEvent(Interaction::FixedBlastHit);
    ASSERT_TRUE(rifleman->IsSimulating()) << "thrown by physics";
    EXPECT_GT(rifleman->GetSimulator()->GetVelocity().y, 0.05f) << "away from the blast";

    float highest = start.z;
    int quants = 0;
    while (rifleman->IsSimulating() && quants < 500) {
        RunQuants(1);
        highest = std::max(highest, rifleman->GetPosition().z);
        ++quants;
    }
    EXPECT_GT(highest, start.z + 2.0f) << "he flew";
    EXPECT_FALSE(rifleman->IsSimulating()) << "and came to rest after " << quants << " quants";
    EXPECT_GT(rifleman->GetPosition().y, start.y + 20.0f);
    EXPECT_NEAR(rifleman->GetPosition().z, start.z, 15.0f) << "on the ground";
}

} // namespace
