// Weapons on the ground in the demo: a blue rifleman who drops his rifle
// remembers it and plans to take it back while it lies within 10 m; a red
// soldier without a weapon finds it with the ground search; and the old
// weapon's plan, run as the brain order, puts the rifle back in his hands.
#include "SceneFixture.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint16_t kBlue = 0x8000;
constexpr uint16_t kRed = 0x8012; // the red rifleman carries no rifle

class ShippedPickup : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static void Teleport(eGameEntity& entity, const Vector3& at)
    {
        entity.Placement().T = Vector3(at.x, at.y, entity.GetPosition().z);
        entity.UpdatePlacementAll();
    }
    // The collect order the plan ends with, after its movement change.
    static eGameEntity* Collected(Actor::eHumanBrain::ePickupPlan& plan)
    {
        if (!plan.order || !dynamic_cast<Order::eMovementChange*>(plan.order->Front()))
            return nullptr;
        plan.order->PopFront();
        auto* collect = dynamic_cast<Order::eCollect*>(plan.order->Front());
        return collect ? collect->GetTarget() : nullptr;
    }
    // Drops the blue rifleman's rifle and waits until it lies on the ground.
    eGameEntity* DropTheRifle(eHuman& blue)
    {
        Inventory::eHolder* hand = Inventory::GetRightHandHolder(&blue);
        EXPECT_NE(hand, nullptr);
        Inventory::eItem* rifle = hand ? hand->GetItem() : nullptr;
        EXPECT_NE(rifle, nullptr) << "the blue rifleman holds his rifle";
        if (!rifle)
            return nullptr;
        blue.DropHeldItem(*hand);
        for (int q = 0; q < 250 && Inventory::GetRightHandStuff(&blue); ++q)
            RunQuants(1);
        RunQuants(2);
        eGameEntity* ground = rifle->GetWorldEntity();
        EXPECT_TRUE(Actor::eHumanBrain::IsFreeWeaponOnGround(ground)) << "the rifle lies free on the ground";
        return ground;
    }
};

} // namespace

TEST_F(ShippedPickup, HeTakesBackTheWeaponHeDroppedWhileItLiesWithinTenMetres)
{
    StartDemo();
    SetPatrolAside();
    RunQuants(5);
    auto* blue = dynamic_cast<eHuman*>(Unit(kBlue));
    ASSERT_NE(blue, nullptr);
    auto* mind = dynamic_cast<Actor::eHumanBrain*>(blue->GetBrain());
    ASSERT_NE(mind, nullptr);
    const eStuff* kind = Inventory::GetRightHandStuff(blue);
    eGameEntity* rifle = DropTheRifle(*blue);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(blue->droppedWeaponStuff, kind);
    ASSERT_EQ(blue->droppedWeaponId, uint16_t(rifle->GetSlotId())) << "he remembers what carries it";

    struct Row
    {
        float metres; // the rifle's distance east of him
        bool allowOld;
        bool planned;
        const char* why;
    } rows[] = {
        {4.0f, false, false, "the plan does not allow the old weapon"},
        {15.0f, true, false, "beyond 10 m"},
        {4.0f, true, true, "near enough: back to him"},
    };
    for (const Row& row : rows) {
        Teleport(*rifle, blue->GetPosition() + Vector3(row.metres * 20.0f, 0.0f, 0.0f));
        Actor::eHumanBrain::ePickupPlan plan;
        plan.allowOld = row.allowOld;
        plan.allowNew = false;
        mind->pickupTimer.Stop();
        const bool result = mind->TryPickup(plan);
        EXPECT_EQ(result && std::strcmp(plan.name, "take_old_weapon_from_ground") == 0, row.planned) << row.why;
        EXPECT_EQ(blue->droppedWeaponId, uint16_t(rifle->GetSlotId())) << row.why << ": the memory is kept";
        if (row.planned)
            EXPECT_EQ(Collected(plan), rifle) << row.why;
    }

    // Run as his order, the plan puts the rifle back into his hands.
    Actor::eHumanBrain::ePickupPlan plan;
    plan.allowNew = false;
    mind->pickupTimer.Stop();
    ASSERT_TRUE(mind->TryPickup(plan));
    ASSERT_NE(blue->AddOrder(plan.order.release(), eActor::OrderMode{4 | 1, 0}), nullptr);
    for (int q = 0; q < 50 * 20 && !Inventory::GetRightHandStuff(blue); ++q)
        RunQuants(1);
    EXPECT_EQ(Inventory::GetRightHandStuff(blue), kind) << "he holds his rifle again";

    // Something in the hand: the memory is cleared.
    Actor::eHumanBrain::ePickupPlan after;
    mind->TryPickup(after);
    EXPECT_EQ(blue->droppedWeaponStuff, nullptr);
    EXPECT_EQ(blue->droppedWeaponId, 0xFFFF);
}

TEST_F(ShippedPickup, AnUnarmedSoldierFindsAWeaponOnTheGroundNearHim)
{
    StartDemo();
    SetPatrolAside();
    RunQuants(5);
    auto* blue = dynamic_cast<eHuman*>(Unit(kBlue));
    eActor* red = Unit(kRed);
    ASSERT_TRUE(blue && red);
    auto* mind = dynamic_cast<Actor::eHumanBrain*>(red->GetBrain());
    ASSERT_NE(mind, nullptr);
    ASSERT_EQ(red->GetWeaponry().GetCurrentWeapon(), nullptr) << "the red rifleman is unarmed";
    eGameEntity* rifle = DropTheRifle(*blue);
    ASSERT_NE(rifle, nullptr);

    struct Row
    {
        float metres; // the rifle's distance east of the red soldier
        bool due;     // the ground search timer is due
        bool found;
        const char* why;
    } rows[] = {
        {4.0f, false, false, "the search timer is not due"},
        {12.0f, true, false, "beyond 10 m"},
        {6.0f, true, true, "within 10 m"},
    };
    for (const Row& row : rows) {
        Teleport(*rifle, red->GetPosition() + Vector3(row.metres * 20.0f, 0.0f, 0.0f));
        rifle->Placement().T.z = red->GetPosition().z;
        rifle->UpdatePlacementAll();
        if (row.due)
            mind->groundSearchTimer.Start(0);
        else
            mind->groundSearchTimer.Start(5000);
        Actor::eHumanBrain::ePickupPlan plan;
        EXPECT_EQ(mind->TakeNewWeaponFromGround(plan), row.found) << row.why;
        if (row.due)
            EXPECT_GE(mind->groundSearchTimer.GetDeadline(), GetGameTime() + 3000) << row.why << ": re-armed";
        if (row.found) {
            EXPECT_STREQ(plan.name, "take_new_weapon_from_ground");
            EXPECT_EQ(Collected(plan), rifle) << row.why;
        } else
            EXPECT_EQ(plan.order, nullptr) << row.why;
    }
}

// Saved while his rifle lies on the ground, he still knows it after the load.
TEST_F(ShippedPickup, TheDroppedWeaponIsRememberedAcrossASave)
{
    StartDemo();
    SetPatrolAside();
    RunQuants(5);
    auto* blue = dynamic_cast<eHuman*>(Unit(kBlue));
    ASSERT_NE(blue, nullptr);
    const std::string kind = Inventory::GetRightHandStuff(blue)->GetName();
    eGameEntity* rifle = DropTheRifle(*blue);
    ASSERT_NE(rifle, nullptr);
    const Vector3 where = rifle->GetPosition();
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/dropped-weapon/"));

    blue = dynamic_cast<eHuman*>(Unit(kBlue));
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(blue->droppedWeaponStuff, nullptr);
    EXPECT_EQ(blue->droppedWeaponStuff->GetName(), kind);
    eGameEntity* loaded = Scene::FindEntityById(blue->droppedWeaponId);
    ASSERT_TRUE(Actor::eHumanBrain::IsFreeWeaponOnGround(loaded)) << "the id names the rifle on the ground";
    EXPECT_LT((loaded->GetPosition() - where).Length(), 1.0f);
}
