// The demo mission's crewed gun in the running scene: deployed by its definition,
// folded by its state order (the "close" sequence plays forwards), deployed
// again by the "state" property (backwards), its places opened and closed
// with the state.
#include "SceneFixture.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/eCannonExtender.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "entity/physics/ePlacement.h"
#include "script/commands/eHelperCommandActor.h"
#include "script/mission/eHelperWaypoint.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

namespace {

using Entity::eCannonExtender;

// Each test drives the gun with id 0x8042 through its cannon extender and checks that state,
// deployed flag, place locks and the "close" animation agree. The state is changed by a different
// route each time: a request, a loaded property, a waypoint route or a direct SetState. A switch
// takes many quants, so the tests step the game until IsSwitching clears, giving up after 200
// quants. The helpers only read the gun and assert nothing themselves.
class ShippedCannon : public SceneTest::eShippedFixture
{
protected:
    // Bit 0x10 of a place's flags marks it closed. The found index goes straight into the place
    // list, so the name must be one the gun really has.
    static bool Closed(eActor& gun, const char* place)
    {
        const Entity::ePlacer& placer = gun.GetPlacer();
        return (placer.GetPlaces()[size_t(placer.FindPlaceIndex(eTag(place)))].flags & 0x10u) != 0;
    }
    // The sign gives the direction of the "close" animation. Zero also stands for no animation
    // system or no active "close", so a strict comparison with zero proves that the animation is
    // playing too.
    static float SwitchSpeed(eActor& gun)
    {
        Bone::eAnimationSystem* system = Order::AnimationsOf(&gun);
        const Bone::eAnimator* animator = system ? system->FindActive(eTag("close")) : nullptr;
        return animator ? animator->GetSpeed() : 0.0f;
    }
};

TEST_F(ShippedCannon, TheGunFoldsAndDeploysByItsState)
{
    StartDemo();
    RunQuants(5);
    // The demo mission's gun.
    eActor* gun = eActor::Cast(Scene::FindEntityById(0x8042));
    ASSERT_NE(gun, nullptr);
    EXPECT_NE(gun->GetDefinitionName().find("crewed_gun"), std::string::npos) << gun->GetDefinitionName();
    // Holds a reference so that the raw gun pointer stays usable while quants run.
    eRefPtr<eGameEntity> held(gun);
    eCannonExtender* cannon = eCannonExtender::OfEntity(gun);
    ASSERT_NE(cannon, nullptr);
    EXPECT_EQ(cannon->GetState(), eCannonExtender::StateFire);
    EXPECT_TRUE(gun->HasGameFlag(eCannonExtender::FlagDeployed));
    // The two places are opposites: deployed, "gunner" is open and "driver1" closed; folded, they
    // swap.
    EXPECT_FALSE(Closed(*gun, "gunner"));
    EXPECT_TRUE(Closed(*gun, "driver1"));
    ASSERT_TRUE(cannon->CanMove());

    // The request is carried out as an order of the gun's brain, so a quant has to run before its
    // effects are checked.
    eCannonExtender::RequestState(*gun, 0, eCannonExtender::StateMove);
    RunQuants(1);
    EXPECT_EQ(cannon->GetState(), eCannonExtender::StateMove);
    EXPECT_TRUE(cannon->IsSwitching()) << "the barrel folds";
    EXPECT_GT(SwitchSpeed(*gun), 0.0f) << "folding plays forwards";
    EXPECT_FALSE(gun->HasGameFlag(eCannonExtender::FlagDeployed));
    EXPECT_TRUE(Closed(*gun, "gunner"));
    EXPECT_FALSE(Closed(*gun, "driver1"));
    int quants = 0;
    // The cap turns a fold that never ends into a failed check below instead of a hang.
    while (cannon->IsSwitching() && quants < 200) {
        RunQuants(1);
        ++quants;
    }
    EXPECT_FALSE(cannon->IsSwitching());
    EXPECT_GT(quants, 0);
    EXPECT_EQ(gun->GetBrain()->GetCurrentOrder(), nullptr) << "the order is done once folded";

    // Deployed again through its reflected property.
    eSDLReader reader(eSDLSource{"{state \"fire\"}"});
    // Loading the property switches the state within the call, so the checks follow without
    // running a quant.
    cannon->Load(reader);
    EXPECT_EQ(cannon->GetState(), eCannonExtender::StateFire);
    EXPECT_TRUE(cannon->IsSwitching()) << "the barrel unfolds";
    EXPECT_LT(SwitchSpeed(*gun), 0.0f) << "deploying plays backwards";
    EXPECT_TRUE(gun->HasGameFlag(eCannonExtender::FlagDeployed));
}

// Sent along a route, the deployed gun folds to be pushed; a folded one is
// left as it is (no second fold).
TEST_F(ShippedCannon, ARouteFoldsADeployedGunOnce)
{
    StartDemo();
    RunQuants(5);
    eActor* gun = eActor::Cast(Scene::FindEntityById(0x8042));
    ASSERT_NE(gun, nullptr);
    eRefPtr<eGameEntity> held(gun);
    eCannonExtender* cannon = eCannonExtender::OfEntity(gun);
    ASSERT_NE(cannon, nullptr);
    ASSERT_EQ(cannon->GetState(), eCannonExtender::StateFire);
    // The fold begins inside this call, before any quant runs.
    ASSERT_TRUE(Helper::ActorToWaypoint(gun, Helper::eRemapableId("p1"), false, Helper::ApproachNone));
    EXPECT_EQ(cannon->GetState(), eCannonExtender::StateMove);
    EXPECT_TRUE(cannon->IsSwitching()) << "the barrel folds";
    for (int q = 0; q < 200 && cannon->IsSwitching(); ++q)
        RunQuants(1);
    // The first fold must be over here, or the check after the second call could not tell an old
    // fold from a new one.
    ASSERT_FALSE(cannon->IsSwitching());
    ASSERT_TRUE(Helper::ActorToWaypoint(gun, Helper::eRemapableId("p1"), false, Helper::ApproachNone));
    EXPECT_FALSE(cannon->IsSwitching()) << "a folded gun is not folded again";
    EXPECT_EQ(cannon->GetState(), eCannonExtender::StateMove);
}

// A folded gun stays folded through a saved game: its state, its flag and
// its places come back, and the fold is not played again.
TEST_F(ShippedCannon, ASavedGameKeepsTheGunFolded)
{
    StartDemo();
    RunQuants(5);
    eActor* gun = eActor::Cast(Scene::FindEntityById(0x8042));
    ASSERT_NE(gun, nullptr);
    eCannonExtender::OfEntity(gun)->SetState(eCannonExtender::StateMove);
    for (int q = 0; q < 200 && eCannonExtender::OfEntity(gun)->IsSwitching(); ++q)
        RunQuants(1);
    const std::string folder = "@/profiles/tester/save/folded_gun/";
    Scene::Manager()->SaveGame(folder);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    Scene::Manager()->Unload();

    Scene::eSaveList list("@/profiles/tester/save/");
    const Scene::eSaveInfo* entry = list.Find(folder);
    ASSERT_NE(entry, nullptr);
    Scene::eManager* copy = entry->manager->Clone();
    Scene::InstallManager(copy);
    copy->LoadGame();
    copy->BeginPlay();
    // The unload ended the old scene, so the gun and its extender are looked up afresh by id.
    gun = eActor::Cast(Scene::FindEntityById(0x8042));
    ASSERT_NE(gun, nullptr);
    eCannonExtender* cannon = eCannonExtender::OfEntity(gun);
    ASSERT_NE(cannon, nullptr);
    EXPECT_EQ(cannon->GetState(), eCannonExtender::StateMove);
    EXPECT_FALSE(gun->HasGameFlag(eCannonExtender::FlagDeployed));
    EXPECT_TRUE(Closed(*gun, "gunner"));
    EXPECT_FALSE(Closed(*gun, "driver1"));
    // Two quants give an unfolding time to show itself, which would appear as a switch with
    // negative speed.
    RunQuants(2);
    EXPECT_FALSE(cannon->IsSwitching() && SwitchSpeed(*gun) < 0.0f) << "not deployed again";
}

} // namespace
