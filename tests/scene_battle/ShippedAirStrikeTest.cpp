// The test aircraft over the demo map: switched to its airborne chassis as
// the mission's "air_state" does, it takes off and climbs circling; given a
// one-pass strike on the map's two crates it flies the attack line with its
// trigger held over them, firing a burst, and is removed at its exit beyond
// the edge of the map its player sees.
#include "SceneFixture.h"

#include "ai/orders/eAirAttackOrder.h"
#include "ai/orders/eOrderSelector.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisManager.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

using namespace SceneTest;

namespace {

// The crates by their mission ids.
class eCrates : public Order::eSelectorLink
{
public:
    Order::eSelectorLink* CloneLink() const override { return new eCrates(*this); }
    const std::vector<eGameEntity*>& SelectActorsNow() override
    {
        chosen.clear();
        for (uint16_t id : {uint16_t(0x1), uint16_t(0x2)})
            if (eGameEntity* crate = Scene::FindEntityById(id))
                chosen.push_back(crate);
        return chosen;
    }
    void ReadLink(eSDLReader& reader) override { (void)reader; }
    void WriteLink(eSDLWriter& writer) override { (void)writer; }
    std::vector<eGameEntity*> chosen;
};

using ShippedAirStrike = eShippedFixture;

} // namespace

TEST_F(ShippedAirStrike, TheTestAircraftTakesOffStrikesTheCratesAndLeavesAtTheMapEdge)
{
    StartDemo();
    eRefPtr<eGameEntity> spawned(
        static_cast<eGameEntity*>(eEntitySpawn("aircraft").SetPosition2(1500, 400).SpawnGameEntity()));
    eActor* plane = eActor::Cast(spawned.Get());
    ASSERT_NE(plane, nullptr);
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(plane);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->HasAirborne());
    manager->airborneCurrent = 1;
    manager->SwitchAirborne();
    auto* chassis = dynamic_cast<Actor::eChassisAirborne*>(&plane->GetChassis());
    ASSERT_NE(chassis, nullptr);
    EXPECT_EQ(chassis->frontPivotPoints.size(), 1u);
    EXPECT_EQ(chassis->backPivotPoints.size(), 2u);
    EXPECT_FALSE(chassis->aileronBones.empty());
    // Armed as a mission arms it: a rifle in its box given to the "bomb"
    // place, and rounds beside it.
    Inventory::eBox* box = Inventory::GetBox(plane);
    ASSERT_NE(box, nullptr);
    eStuff* rifle = const_cast<eStuff*>(Stuff::FindStuff(std::string("rifle weapon")));
    eStuff* rounds = const_cast<eStuff*>(Stuff::FindStuff(std::string("9mm ammo")));
    ASSERT_NE(rifle, nullptr);
    ASSERT_NE(rounds, nullptr);
    for (auto [stuff, amount, user] : {std::tuple{rifle, 1, "bomb"}, std::tuple{rounds, 60, ""}}) {
        auto* item = new Inventory::eItem(eStuffObject(stuff, amount));
        Inventory::eCell cell;
        ASSERT_GT(box->FindPlace(*item, &cell, false), 0);
        box->PutAt(item, cell, amount);
        item->SetUser(eTag(user));
        item->BindUser(*box);
    }
    ASSERT_NE(plane->GetWeaponry().GetCurrentWeapon(), nullptr);
    const Scene::eClipper& clipper = Scene::Clippers().ForEntity(plane);
    const float ground = Actor::eChassisVehicle::GroundHeight(1500.0f, 400.0f);
    ASSERT_LT(plane->GetPosition().z, ground + 20.0f) << "it starts on the ground";
    chassis->SetTargetAltitude(40.0f);
    // Without an order a chassis at rest stays at rest: the take-off run
    // leaves it at flying speed.
    chassis->speed = chassis->GetMaxSpeed();

    // Up to its height first, circling, as a mission flies it in before the strike.
    std::set<int> modes;
    float highest = 0.0f;
    for (int i = 0; i < 400; ++i) {
        RunQuants(1);
        modes.insert(chassis->airborneMode);
        highest = std::max(highest, plane->GetPosition().z);
    }
    EXPECT_TRUE(modes.count(Actor::eChassisAirborne::ModeFlying)) << "it took off";
    EXPECT_GT(highest, ground + 20.0f * 20.0f) << "it climbed";
    EXPECT_NE(chassis->circleDirection, 0) << "no order yet: it circles";

    eCrates crates;
    Order::eAirAttack::eDescriptor strike;
    strike.selector = &crates;
    strike.passes = 1;
    strike.randomWeapon = false;
    Order::eAirAttack* order = Order::eAirAttack::Create(strike);
    plane->AddOrder(order, eActor::OrderMode{1, 0});

    std::vector<int> states;
    bool held = false, heldNearCrates = false;
    int firingQuants = 0, shots = 0;
    Vector3 last = plane->GetPosition();
    float lowest = last.z;
    Vector3 exitAt;
    const Vector2 crate(1520.0f, 1500.0f);
    int quants = 0;
    for (; quants < 6000; ++quants) {
        RunQuants(1);
        if (spawned->IsFinalized() || !spawned->IsSpawned())
            break;
        last = plane->GetPosition();
        exitAt = order->exit;
        lowest = std::min(lowest, last.z);
        if (states.empty() || states.back() != order->state)
            states.push_back(order->state);
        Actor::eWeapon* gun = plane->GetWeaponry().GetCurrentWeapon();
        if (gun && gun->HasFlag(Actor::eWeapon::FlagFiringRequested))
            ++firingQuants;
        if (gun)
            shots = std::max(shots, gun->GetShooter().shotCount);
        if (order->triggerHeld) {
            held = true;
            if ((Vector2(last.x, last.y) - crate).Length() < 400.0f)
                heldNearCrates = true;
        }
    }
    EXPECT_EQ(states, (std::vector<int>{Order::eAirAttack::StateApproach, Order::eAirAttack::StateDive,
                                        Order::eAirAttack::StateAttack, Order::eAirAttack::StateLeave}));
    EXPECT_GT(lowest, ground + 5.0f * 20.0f) << "never down to the ground on the strike";
    EXPECT_TRUE(held) << "the trigger was held in the run";
    EXPECT_TRUE(heldNearCrates) << "over the crates";
    // Each quant's new aim kept the held trigger's request: a burst, not
    // the single shot of a request dropped by every aim.
    EXPECT_GT(firingQuants, 10);
    EXPECT_GE(shots, 3);
    ASSERT_TRUE(spawned->IsFinalized() || !spawned->IsSpawned()) << "still there after " << quants;
    // Removed at its exit, beyond the edge of the map its player sees.
    EXPECT_LT((Vector2(last.x, last.y) - Vector2(exitAt.x, exitAt.y)).Length(), 100.0f)
        << "last seen at " << last.x << ", " << last.y << ", the exit at " << exitAt.x << ", " << exitAt.y;
    Vector3 outside = exitAt;
    EXPECT_TRUE(clipper.ClampPoint(outside, 0.0f)) << "the exit lies past the edge";
}

// The demo mission's own strike: its aircraft waits past the camera's edge,
// and at the first wave the mission's "air_state" and "air_attack" send it
// on Red's patrol. It flies the attack line, fires over the patrol and is
// removed past the map edge.
TEST_F(ShippedAirStrike, TheDemoMissionsAircraftStrikesRedsPatrolAtTheFirstWave)
{
    StartDemo();
    eRefPtr<eGameEntity> spawned(Scene::FindEntityById(0x80F0));
    eActor* plane = eActor::Cast(spawned.Get());
    ASSERT_NE(plane, nullptr);
    ASSERT_NE(plane->GetWeaponry().GetCurrentWeapon(), nullptr) << "armed by the mission";
    const Scene::eClipper& clipper = Scene::Clippers().ForEntity(plane);
    const Vector3 waiting = plane->GetPosition();
    std::vector<int> states;
    bool heldNearPatrol = false, obstacleInFlight = false;
    int shots = 0, startedAt = -1, quants = 0;
    Vector3 last = waiting, exitAt;
    Order::eAirAttack* order = nullptr;
    for (; quants < 3000; ++quants) {
        RunQuants(1);
        if (spawned->IsFinalized() || !spawned->IsSpawned())
            break;
        last = plane->GetPosition();
        auto* now = plane->GetBrain() ? dynamic_cast<Order::eAirAttack*>(plane->GetBrain()->GetCurrentOrder())
                                      : nullptr;
        if (now && !order)
            startedAt = quants;
        if (now)
            order = now;
        if (!now)
            continue;
        exitAt = now->exit;
        if (states.empty() || states.back() != now->state)
            states.push_back(now->state);
        if (Actor::eWeapon* gun = plane->GetWeaponry().GetCurrentWeapon())
            shots = std::max(shots, gun->GetShooter().shotCount);
        if (now->triggerHeld && (Vector2(last.x, last.y) - Vector2(now->target.x, now->target.y)).Length() < 1200.0f)
            heldNearPatrol = true;
        // In flight it blocks no one's way on the ground.
        if (now->state == Order::eAirAttack::StateAttack) {
            const eGameEntity::eZone* zone = plane->FindObstacleZone();
            obstacleInFlight = obstacleInFlight || (zone && zone->IsActive());
        }
    }
    EXPECT_GT(startedAt, 400) << "late: at the first wave";
    EXPECT_EQ(states, (std::vector<int>{Order::eAirAttack::StateApproach, Order::eAirAttack::StateDive,
                                        Order::eAirAttack::StateAttack, Order::eAirAttack::StateLeave}));
    EXPECT_TRUE(heldNearPatrol);
    EXPECT_FALSE(obstacleInFlight);
    EXPECT_GE(shots, 3);
    ASSERT_TRUE(spawned->IsFinalized() || !spawned->IsSpawned()) << "still there after " << quants;
    Vector3 outside = exitAt;
    EXPECT_TRUE(clipper.ClampPoint(outside, 0.0f)) << "the exit lies past the edge";
}
