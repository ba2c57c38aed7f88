// A soldier holding his rifle back when the game is saved: in the loaded
// game's first quant his brain, which thinks before the weapons' step, finds
// the barrel as blocked as the unsaved game did (the held-back chain it asks
// was made only in the weapons' step, so the brain first saw the rifle
// forward and chose another stance), and the checksums follow the unsaved
// game's.
#include "SceneFixture.h"
#include "TreeStatesScope.h"
#include "WallTrace.h"

#include "animation/eBone.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponAimers.h"
#include "units/weapons/eWeaponry.h"
#include "units/weapons/eWeaponTrace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr int kQuants = 1600;
constexpr int kAfter = 60;

Actor::Weapon::eSolvingAimer* HeldBackAimer(eActor& actor)
{
    Actor::eWeapon* weapon = actor.GetWeaponry().GetCurrentWeapon();
    auto* aimer = weapon ? dynamic_cast<Actor::Weapon::eSolvingAimer*>(&weapon->GetAimer()) : nullptr;
    return aimer && aimer->externalMount && aimer->GetExternalSkeleton() ? aimer : nullptr;
}

// Each held-back soldier's answer, by actor id.
std::map<uint16_t, bool> BarrelsBlocked()
{
    std::map<uint16_t, bool> blocked;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor)
            if (auto* aimer = HeldBackAimer(*actor))
                blocked[uint16_t(id)] = aimer->IsBarrelBlocked(false);
    return blocked;
}

// The held-back chain's bones where they stand, depth first; empty without one.
std::vector<Vector3> ChainOf(eActor& actor)
{
    std::vector<Vector3> at;
    Actor::eWeapon* weapon = actor.GetWeaponry().GetCurrentWeapon();
    auto* aimer = weapon ? dynamic_cast<Actor::Weapon::eSolvingAimer*>(&weapon->GetAimer()) : nullptr;
    if (!aimer || !aimer->GetExternalSkeleton())
        return at;
    std::vector<eBone*> open{aimer->GetExternalSkeleton()};
    while (!open.empty()) {
        eBone* bone = open.back();
        open.pop_back();
        at.push_back(bone->GetWorldPosition());
        for (eBone* child : bone->GetChildren())
            if (child)
                open.push_back(child);
    }
    return at;
}

// A wall hugging one soldier: every short probe between two points within
// 3 m of him is stopped at its far end; everything else goes to the scene.
// The demo's own course no longer brings a soldier's barrel against
// anything early on, so the case puts a wall before one.
// Puts the scene's trace back however the case ends.
struct eWallScope
{
    ~eWallScope()
    {
        SceneTest::Wall::Remove();
    }
};

class ShippedHeldBackSave : public SceneTest::eShippedFixture
{
protected:
    SceneTest::eTesterProfile profile;
};

} // namespace

TEST_F(ShippedHeldBackSave, ASoldierSavedHoldingHisRifleBackLoadsWithTheBarrelAsBlocked)
{
    SceneTest::eTreeStatesScope tree(true);
    // The first quant some soldier holds his rifle back against something.
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    // His arms pull the barrel back once his rifle has loaded: the idle one
    // of the blue squad, no order of his own.
    ASSERT_TRUE(WaitOutTheStartReload());
    SceneTest::Wall::walled = SceneTest::Wall::IdleBlueRifleman();
    SceneTest::Wall::up = true;
    ASSERT_NE(SceneTest::Wall::walled, 0) << "an idle rifleman in the blue squad";
    eWallScope wall;
    SceneTest::Wall::Raise();
    int at = -1;
    std::map<uint16_t, bool> unsavedBlocked;
    for (int q = 0; q < kQuants && at < 0; ++q) {
        eQuantControl::Instance().RunQuant();
        std::map<uint16_t, bool> blocked = BarrelsBlocked();
        for (const auto& [id, isBlocked] : blocked)
            if (isBlocked) {
                at = q + 1;
                unsavedBlocked = blocked;
                break;
            }
    }
    ASSERT_GE(at, 0) << "no soldier held his rifle back against anything";
    std::map<uint16_t, std::vector<Vector3>> unsavedChains;
    for (const auto& [id, isBlocked] : unsavedBlocked)
        unsavedChains[id] = ChainOf(*Scene::FindActorById(id));
    std::vector<uint32_t> unsaved;
    const std::string folder = std::string(kSaves) + "held_back/";
    manager->SaveGame(folder);
    ASSERT_TRUE(manager->SaveSucceeded());
    for (int q = 0; q < kAfter; ++q) {
        eQuantControl::Instance().RunQuant();
        unsaved.push_back(Scene::GetScene()->GetQuantChecksum());
    }
    manager->Unload();

    ASSERT_NE(ContinueSave(kSaves, folder), nullptr);
    SceneTest::Wall::Raise();
    // Before any quant, as a brain would ask.
    std::map<uint16_t, bool> loadedBlocked;
    for (const auto& [id, isBlocked] : unsavedBlocked) {
        eActor* actor = Scene::FindActorById(id);
        ASSERT_NE(actor, nullptr) << id;
        Actor::eWeapon* weapon = actor->GetWeaponry().GetCurrentWeapon();
        ASSERT_NE(weapon, nullptr) << id;
        loadedBlocked[id] = weapon->GetAimer().IsBarrelBlocked(false);
        const std::vector<Vector3> chain = ChainOf(*actor);
        const std::vector<Vector3>& expected = unsavedChains[id];
        ASSERT_EQ(chain.size(), expected.size()) << "the held-back chain of " << id << " is there when asked";
        for (size_t i = 0; i < chain.size(); ++i)
            EXPECT_TRUE(chain[i].x == expected[i].x && chain[i].y == expected[i].y && chain[i].z == expected[i].z)
                << id << " bone " << i;
    }
    EXPECT_EQ(loadedBlocked, unsavedBlocked) << "saved before quant " << at;
    for (int q = 0; q < kAfter; ++q) {
        eQuantControl::Instance().RunQuant();
        if (Scene::GetScene()->GetQuantChecksum() != unsaved[size_t(q)]) {
            ADD_FAILURE() << "quant " << q << " after the load (saved before quant " << at << ") differs";
            break;
        }
    }
    Scene::Manager()->Unload();
}
