// The demo's own weapon orders, as the mission gives them: the blue
// rifleman with the sniper's rifle, once his walk and his wait are done,
// takes his aimed shot at the red rifleman through the rifle's aiming
// stance, and wounds him. A satchel charge in a soldier's hand turns an
// attack into the charge order, which walks up to the target and sets the
// charge off there.
#include "SceneFixture.h"
#include "TreeStatesScope.h"

#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/eBrain.h"
#include "units/eOrderSingle.h"
#include "units/extenders/eStuffExtender.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <string>

namespace {

constexpr uint16_t kMarksman = 0x8013;
constexpr uint16_t kRed = 0x8012;
constexpr uint16_t kGunner = 0x8000;

eActor* Unit(uint16_t id)
{
    return eActor::Cast(Scene::FindEntityById(id));
}

int Shots(uint16_t id)
{
    eActor* unit = Unit(id);
    Actor::eWeapon* weapon = unit ? unit->GetWeaponry().GetCurrentWeapon() : nullptr;
    return weapon ? weapon->GetShooter().shotCount : -1;
}

float Health(uint16_t id)
{
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(Unit(id));
    return vitality ? vitality->GetHealth() : -1.0f;
}

template <class T>
const T* Current(uint16_t id)
{
    eActor* unit = Unit(id);
    return unit && unit->GetBrain() ? dynamic_cast<const T*>(unit->GetBrain()->GetCurrentOrder()) : nullptr;
}

class ShippedDemoWeaponOrders : public SceneTest::eShippedFixture
{
};

TEST_F(ShippedDemoWeaponOrders, TheMarksmanTakesHisAimedShotThroughHisAimingStance)
{
    // The mission's own orders: with the location states on, the others'
    // fight kills the red rifleman before the marksman's wait is over.
    SceneTest::eTreeStatesScope tree(false);
    StartDemo();
    // Nor may the truck's gunner, who has him in range.
    SetGunCrewAside(eActor::Cast(Scene::FindEntityById(0x8011)));
    ASSERT_FALSE(HasFatalFailure());
    // His walk and his wait (40 s) come first; the red rifleman has reached
    // his post by then.
    int startedAt = -1;
    for (int q = 0; q < 4000 && startedAt < 0; ++q) {
        RunQuants(1);
        if (Current<Order::eAimedShot>(kMarksman))
            startedAt = q;
    }
    ASSERT_GE(startedAt, 0) << "the mission's aimed shot became his order";
    ASSERT_GT(Health(kRed), 0.0f) << "the red rifleman is still there to be shot";
    const float healthBefore = Health(kRed);
    const int shotsBefore = Shots(kMarksman);
    bool stance = false;
    bool ended = false;
    for (int q = 0; q < 3000 && !ended; ++q) {
        RunQuants(1);
        stance = stance || Unit(kMarksman)->GetFsm().CurrentStateHas(eTag("aim-rifle"));
        ended = !Current<Order::eAimedShot>(kMarksman) && !Unit(kMarksman)->GetTags().Contains(eTag("sniping"));
    }
    ASSERT_TRUE(ended) << "the aimed shot ended and its tag went with it";
    RunQuants(100);
    EXPECT_TRUE(stance) << "he aimed from his rifle's aiming stance";
    EXPECT_EQ(Shots(kMarksman), shotsBefore + 1) << "one aimed round";
    EXPECT_LT(Health(kRed), healthBefore) << "and it struck the red rifleman";
    EXPECT_GT(Health(kRed), 0.0f) << "who is wounded, not killed";
    Scene::Manager()->Unload();
}

TEST_F(ShippedDemoWeaponOrders, ASatchelChargeInHandIsCarriedToTheTargetAndSetOff)
{
    StartDemo();
    SetPatrolAside();
    eActor* gunner = Unit(kGunner);
    ASSERT_NE(gunner, nullptr);
    // The idle gunner takes the satchel from his box into his hand.
    Inventory::eBox* box = Inventory::GetBox(gunner);
    ASSERT_NE(box, nullptr);
    const eStuff* satchel = Stuff::FindStuff(std::string("satchel charge"));
    ASSERT_NE(satchel, nullptr) << "the demo's satchel charge";
    auto* item = new Inventory::eItem(eStuffObject(const_cast<eStuff*>(satchel), 1));
    Inventory::eCell cell;
    ASSERT_GT(box->FindPlace(*item, &cell, false), 0);
    box->PutAt(item, cell, 1);
    eTags charge;
    charge.Parse("proximity_charge", ' ');
    ASSERT_NE(gunner->AddOrder(Order::eTakeItem::Create(charge), eActor::OrderMode{4 | 1, 0}), nullptr);
    for (int q = 0; q < 500 && Inventory::GetRightHandStuff(gunner) != satchel; ++q)
        RunQuants(1);
    ASSERT_EQ(Inventory::GetRightHandStuff(gunner), satchel) << "the satchel is in his hand";
    // A spot 12 m off: the attack hands over to the charge order.
    const Vector3 at = gunner->GetPosition();
    Vector3 spot{at.x + 240.0f, at.y, 0.0f};
    spot.z = Scene::GetTerrainHeight(spot);
    ASSERT_NE(gunner->AddOrder(Order::eAttack::Create(eTarget(spot), false), eActor::OrderMode{4 | 1, 0}), nullptr);
    bool charging = false;
    bool thrown = false;
    for (int q = 0; q < 1500 && !thrown; ++q) {
        RunQuants(1);
        const eOrder* order = gunner->GetBrain()->GetCurrentOrder();
        for (const eSingleOrder* o = dynamic_cast<const eSingleOrder*>(order); o;
             o = dynamic_cast<const eSingleOrder*>(o->GetChild()))
            charging = charging || dynamic_cast<const Order::eAttackProximityCharge*>(o);
        thrown = Inventory::GetRightHandStuff(gunner) != satchel;
    }
    ASSERT_TRUE(charging) << "the charge order ran";
    ASSERT_TRUE(thrown) << "and let the charge go";
    const Vector3 d = gunner->GetPosition() - spot;
    EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y), 80.0f) << "beside the target";
    // The set-off charge lies by the target, its fuse burning, then goes.
    const auto lying = [satchel]() -> const Entity::eStuffExtender* {
        for (const auto& [id, entity] : Scene::EntitiesById()) {
            const Entity::eStuffExtender* stuff = entity ? Entity::eStuffExtender::OfEntity(entity) : nullptr;
            if (stuff && stuff->GetItem() && stuff->GetItem()->GetStuff() == satchel)
                return stuff;
        }
        return nullptr;
    };
    const Entity::eStuffExtender* placed = lying();
    ASSERT_NE(placed, nullptr) << "the charge lies in the world";
    EXPECT_TRUE(placed->IsArmed()) << "set off";
    RunQuants(200);
    const Entity::eStuffExtender* after = lying();
    EXPECT_TRUE(!after || after->HasRunOut()) << "its fuse fired it";
    Scene::Manager()->Unload();
}

} // namespace
