// The demo mission's weapons in the real quant loop: every soldier's rifle
// sits in its hand place, linked at the hand bone, and loads from the box
// once the recharge time has passed; the truck's gun is mounted in its
// turning place with its gunner's request.
#include "SceneFixture.h"

#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

namespace {

class ShippedWeaponry : public SceneTest::eShippedFixture
{
protected:
    static Actor::Weapon::eWeaponry* WeaponryOf(uint16_t id)
    {
        eActor* actor = eActor::Cast(Scene::FindEntityById(id));
        return actor ? dynamic_cast<Actor::Weapon::eWeaponry*>(&actor->GetWeaponry()) : nullptr;
    }
};

TEST_F(ShippedWeaponry, EveryRifleIsLinkedAtItsHandAndLoadsFromTheBox)
{
    StartDemo();
    RunQuants(5);
    const uint16_t soldiers[] = {0x8000, 0x8001, 0x8002, 0x8003, 0x8004};
    for (uint16_t id : soldiers) {
        Actor::Weapon::eWeaponry* weaponry = WeaponryOf(id);
        ASSERT_NE(weaponry, nullptr) << id;
        ASSERT_EQ(weaponry->GetPlaces().size(), 1u) << id;
        const Actor::Weapon::ePlace& place = *weaponry->GetPlaces()[0];
        EXPECT_EQ(place.GetName().Str(), "hand_right");
        ASSERT_NE(place.GetWeapon(), nullptr) << id;
        ASSERT_NE(place.GetWeapon()->GetItem(), nullptr) << id;
        EXPECT_TRUE(place.GetState() & Actor::Weapon::ePlace::StateLinked) << id;
    }
    // RechargeTime 2.5 s at 20 ms a quant, and the state machine's answer.
    RunQuants(200);
    for (uint16_t id : soldiers) {
        const Actor::eWeapon* weapon = WeaponryOf(id)->GetCurrentWeapon();
        ASSERT_NE(weapon, nullptr) << id;
        EXPECT_EQ(weapon->GetAmmo().GetAmount(), 30) << id << " flags " << weapon->GetAmmo().GetFlags();
    }
}

TEST_F(ShippedWeaponry, TheTrucksGunTurnsInItsPlaceWithAGunnerRequest)
{
    StartDemo();
    RunQuants(2);
    Actor::Weapon::eWeaponry* weaponry = WeaponryOf(0x8011);
    ASSERT_NE(weaponry, nullptr);
    const Actor::Weapon::ePlace* place = weaponry->FindWeaponPlace(eTag("mg"));
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->HasFlag(Actor::Weapon::ePlace::FlagRotate));
    EXPECT_EQ(place->barrels, 2);
    EXPECT_GE(place->GetGunnerRequest().id, 0) << "registered with the gun's placer";
    ASSERT_NE(place->GetWeapon(), nullptr);
    EXPECT_TRUE(place->GetState() & Actor::Weapon::ePlace::StateLinked);
    EXPECT_NEAR(place->GetAccuracyRecord().byAngularSpeed, 0.5f, 1e-6f);
}

} // namespace
