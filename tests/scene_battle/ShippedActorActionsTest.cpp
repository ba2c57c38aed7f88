// The shipped descriptions' actor actions at work on the demo mission in
// the quant loop: a stunned rifleman goes down and gets up at his time,
// one who gives up goes over to the villagers, and the truck unhitches its
// gun.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/ePlacement.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ShippedActorActions : public SceneTest::eShippedFixture
{
protected:
    static void Raise(eGameEntity& entity, const char* effect)
    {
        Interaction::eInfo info(&entity);
        info.RaiseMappedEvent(effect);
    }
};

TEST_F(ShippedActorActions, AStunnedRiflemanGoesDownForTwoToFourSeconds)
{
    StartDemo();
    RunQuants(10);
    eHuman* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    eRefPtr<eGameEntity> held(rifleman);
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(rifleman);
    ASSERT_NE(vitality, nullptr) << "the demo soldier has a vitality";
    ASSERT_TRUE(rifleman->HasFsm());
    const int32_t now = eQuantControl::Instance().GetGameTime();

    Raise(*rifleman, "stunned");
    EXPECT_TRUE(vitality->IsSenseless());
    EXPECT_GE(rifleman->GetUpTime(), now + 2000);
    EXPECT_LE(rifleman->GetUpTime(), now + 4000);
    EXPECT_EQ(rifleman->GetKnockDownPosition().x, rifleman->GetPosition().x);
    EXPECT_NE(rifleman->GetFsm().GetRequestStatus(eTag("knock-down")), 1) << "the machine was asked";
    const int32_t getUp = rifleman->GetUpTime();

    // A second stun while he lies changes nothing; the quants go on.
    RunQuants(5);
    Raise(*rifleman, "stunned");
    EXPECT_EQ(rifleman->GetUpTime(), getUp);
    RunQuants(20);
    EXPECT_FALSE(rifleman->IsDead());
    EXPECT_FALSE(vitality->IsDead());

    // He gets up at his time, and a later stun lays him down again.
    while (eQuantControl::Instance().GetGameTime() < getUp - 20) {
        RunQuants(1);
        ASSERT_TRUE(vitality->IsSenseless()) << "up too early at " << eQuantControl::Instance().GetGameTime();
    }
    RunQuants(3);
    EXPECT_FALSE(vitality->IsSenseless());
    EXPECT_FALSE(rifleman->IsKnockDownArmed());
    Raise(*rifleman, "stunned");
    EXPECT_TRUE(vitality->IsSenseless());
    EXPECT_GT(rifleman->GetUpTime(), getUp);
}

// His body lies as long as he is down: a knock-down of 2 s keeps the
// rifleman's machine lying until he gets up, then it stands him up.
TEST_F(ShippedActorActions, AKnockedDownRiflemansBodyLiesUntilHisTimeToGetUp)
{
    StartDemo();
    ASSERT_TRUE(WaitOutTheStartReload());
    eHuman* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    const auto state = [&]() -> std::string {
        const Actor::Fsm::eState* current = rifleman->GetFsm().GetCurrentState();
        return current ? current->name.Str() : std::string();
    };
    Human::KnockDown(*rifleman, 2.0f);
    const int32_t getUp = rifleman->GetUpTime();
    std::string fell, rose;
    int32_t roseAt = -1;
    for (int q = 0; q < 200 && roseAt < 0; ++q) {
        RunQuants(1);
        const std::string now = state();
        if (now == "knock_down" && fell.empty())
            fell = now;
        if (now == "stand_from_lie")
            roseAt = eQuantControl::Instance().GetGameTime();
    }
    EXPECT_EQ(fell, "knock_down") << "he lay";
    ASSERT_GE(roseAt, 0) << "he got up";
    EXPECT_GE(roseAt, getUp) << "his body rose before his time";
    EXPECT_LE(roseAt, getUp + 200);
}

TEST_F(ShippedActorActions, ARiflemanWhoGivesUpGoesOverToTheVillagers)
{
    StartDemo();
    RunQuants(10);
    eHuman* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8001));
    ASSERT_NE(rifleman, nullptr);
    eRefPtr<eGameEntity> held(rifleman);
    ASSERT_EQ(rifleman->GetPlayer(), 0);
    rifleman->SetAbleFlag(Actor::AbleSelect, true);
    ASSERT_NE(rifleman->GetBrain(), nullptr);

    Raise(*rifleman, "surrender");
    EXPECT_EQ(rifleman->GetPlayer(), 2);
    EXPECT_FALSE(rifleman->HasFlag(Actor::AbleSelect));
    EXPECT_EQ(rifleman->GetBrain()->GetCurrentOrder(), nullptr);
    EXPECT_EQ(rifleman->GetBrain()->TimedCount(), 0u);
    RunQuants(10);
    EXPECT_EQ(rifleman->GetPlayer(), 2);

    // The other rifleman of his side is untouched.
    const eActor* other = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetPlayer(), 0);
}

TEST_F(ShippedActorActions, TheTruckUnhitchesItsGunWhereItStands)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* truck = Scene::FindEntityById(0x8007);
    eGameEntity* gun = Scene::FindEntityById(0x8009);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(gun, nullptr);
    eRefPtr<eGameEntity> heldTruck(truck), heldGun(gun);
    ASSERT_EQ(gun->GetPlaceLink().GetCarrier(), truck) << "the mission hitches the gun";
    ASSERT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), gun);
    const Vector3 at = gun->GetPosition();

    Raise(*truck, "unhitch");
    EXPECT_EQ(gun->GetPlaceLink().GetCarrier(), nullptr);
    EXPECT_EQ(truck->GetPlaceLink().FindLinkedByPlaceKind(), nullptr);
    EXPECT_NEAR(gun->GetPosition().x, at.x, 1.0f);
    EXPECT_NEAR(gun->GetPosition().y, at.y, 1.0f);
    RunQuants(20);
    EXPECT_EQ(gun->GetPlaceLink().GetCarrier(), nullptr);
    EXPECT_FALSE(gun->IsDead());

    // Again with nothing in tow: only the orders go.
    Raise(*truck, "unhitch");
    EXPECT_EQ(gun->GetPlaceLink().GetCarrier(), nullptr);
}

} // namespace
