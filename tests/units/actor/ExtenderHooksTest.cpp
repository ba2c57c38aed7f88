// The entity extenders on actors, through the hooks the actors install:
// lamps that check operability, bone rotators held still by an actor that
// is not operatable or aims its current weapon place, and numbers given back
// when an actor leaves with its id released.
#include "tests/units/ActorTestSupport.h"

#include "animation/eIkBone.h"
#include "entity/extenders/eBoneRotatorExtender.h"
#include "entity/extenders/eEntityExtenders.h"
#include "entity/extenders/eEnumeratorExtender.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/extenders/eLightExtender.h"
#include "units/actor/eExtenderHooks.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ActorTest;

namespace {

// Spawns actors from short text definitions and checks how operability, aiming and id release
// change what their extenders do. A test finds the extender by its tag, changes the actor's state,
// then triggers the extender by a refresh, a quant event or a destroy event and looks at bones or
// free numbers. The weaponry here reports its current place as aimed from the start, so no test
// has to carry out the aiming. Registrations and hooks are shared outside the fixture, so each
// setup is undone in reverse order.
class eAimedWeaponry : public Actor::Weapon::eWeaponry
{
public:
    eAimedWeaponry() { AddPlace(eTag("gun")); }
    bool IsCurrentPlaceAimed() const override { return true; }
};

class ExtenderHooks : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Bone::RegisterIkBones();
        Entity::RegisterEntityExtenders();
        Actor::InstallExtenderHooks();
    }
    void TearDown() override
    {
        Actor::ReleaseExtenderHooks();
        Entity::ReleaseEntityExtenders();
        // The lamp test turns night on outside the fixture's own objects; without this reset the
        // next test would start with it.
        Scene::Environment::ResetLight();
        Bone::ReleaseIkBones();
        eActorFixture::TearDown();
    }
    eRefPtr<eActor> SpawnActor(const char* name, const std::string& text)
    {
        eGameEntity* prototype = Define(name, text);
        eRefPtr<eGameEntity> made = Spawn(*prototype, {0, 0, 0});
        // The local reference keeps the entity alive until the returned one holds it. Callers
        // check the result for null before using it.
        return eRefPtr<eActor>(eActor::Cast(made.Get()));
    }
    static bool Visible(eActor& actor, const char* bone)
    {
        return actor.GetSkeleton()->FindBone(eTag(bone))->IsVisible();
    }
};

} // namespace

TEST_F(ExtenderHooks, LampsThatCheckOperabilityShineOnlyWhileTheActorIsOperatable)
{
    eRefPtr<eActor> tower = SpawnActor("tower", R"({actor
      {Skeleton {Bone "post" {Bone "lamp_glass1"} {Bone "lamp_light_point1"} {Bone "lamp_light_spot1"}}}
      {Extender "light" {lamp "1"} {check_operatable}}})");
    ASSERT_NE(tower.Get(), nullptr);
    auto* light = dynamic_cast<Entity::eLightExtender*>(tower->FindExtender(eTag("light")));
    ASSERT_NE(light, nullptr);
    Scene::Environment::SetNight(true);
    struct Case
    {
        bool operatable;
        bool lit;
    };
    // Night stays on throughout, so operability alone differs. The third case repeats the first to
    // show that lit lamps go out again, not just that they start dark.
    for (const Case c : {Case{false, false}, Case{true, true}, Case{false, false}}) {
        tower->SetOperatable(c.operatable);
        light->Refresh();
        EXPECT_EQ(Visible(*tower, "lamp_light_point1"), c.lit) << c.operatable;
        EXPECT_EQ(Visible(*tower, "lamp_light_spot1"), c.lit) << c.operatable;
        EXPECT_TRUE(Visible(*tower, "lamp_glass1"));
    }
}

TEST_F(ExtenderHooks, AnActorThatIsNotOperatableOrAimsKeepsItsBonesStill)
{
    eRefPtr<eActor> radar = SpawnActor("radar_unit", R"({actor
      {Skeleton {Bone "base" {Bone revolute "dish"}}}
      {Extender "bone_rotator" {dish {on 1} {speed 90}}}})");
    ASSERT_NE(radar.Get(), nullptr);
    auto& rotator = *dynamic_cast<Entity::eBoneRotatorExtender*>(radar->FindExtender(eTag("bone_rotator")));
    auto* dish = dynamic_cast<eRevoluteBone*>(radar->GetSkeleton()->FindBone(eTag("dish")));
    ASSERT_NE(dish, nullptr);
    // Sends one quant event and tells whether the dish turned. The exact float comparison is
    // wanted: a bone held still keeps the very same value.
    auto quant = [&] {
        const float before = dish->GetValue();
        rotator.OnEvent({uint32_t(eGameEntity::EventQuant), 0});
        return dish->GetValue() != before;
    };
    radar->SetOperatable(false);
    EXPECT_FALSE(quant()) << "not operatable";
    radar->SetOperatable(true);
    EXPECT_TRUE(quant()) << "operatable";
    // The actor stays operatable, so aiming alone has to stop the dish.
    radar->SetWeaponry(new eAimedWeaponry());
    EXPECT_FALSE(quant()) << "aiming its current weapon place";
}

TEST_F(ExtenderHooks, AnActorLeavingWithItsIdReleasedGivesItsNumberBack)
{
    Put("/set/enumerator.set", R"({enumerator_groups {"guns" {range 1 3}}})");
    Entity::LoadEnumeratorGroups();
    Entity::eEnumeratorGroup& guns = *Entity::EnumeratorGroups().Find(eTag("guns"));
    const char kGun[] = R"({actor {Skeleton {Bone "gun"}} {Extender "enumerator" {group "guns"}}})";
    // The first round keeps its number, and the range 1 to 3 still leaves one for the second.
    for (const bool released : {false, true}) {
        eRefPtr<eActor> gun = SpawnActor(released ? "gun_released" : "gun_kept", kGun);
        ASSERT_NE(gun.Get(), nullptr);
        const int number = dynamic_cast<Entity::eEnumeratorExtender*>(gun->FindExtender(eTag("enumerator")))->GetNumber();
        ASSERT_GE(number, 1);
        // Asks for exactly one entry, so a number put back twice would not pass as free.
        auto isFree = [&] { return std::count(guns.freeNumbers.begin(), guns.freeNumbers.end(), number) == 1; };
        EXPECT_FALSE(isFree());
        // Has to be set before the destroy event, which is when the number is given back or kept.
        gun->SetIdRelease(released);
        gun->NotifyExtenders(eGameEntity::EventDestroyed);
        EXPECT_EQ(isFree(), released) << released;
        // A second release of the same number is ignored.
        gun->NotifyExtenders(eGameEntity::EventDestroyed);
        // The count is 0 in the kept round and 1 in the released one, so at most 1 fits both.
        EXPECT_LE(std::count(guns.freeNumbers.begin(), guns.freeNumbers.end(), number), 1);
    }
}
