// Links to a carrier's bones across a saved game: what sits on a turned bone
// stands where the turn put it once the game is loaded, and so does a link
// of a link; a link to a carrier whose bones keep their first pose stays.
#include "SceneFixture.h"

#include "animation/eBone.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/physics/ePlacement.h"
#include "core/eQuantControl.h"
#include "scene/eSceneIds.h"

#include <algorithm>
#include <cmath>

using namespace SceneTest;

namespace {

class LoadedLinks : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Put("/entity/t/turret_carrier.def", R"({game_entity {Skeleton {Bone "hull"
            {Bone "turret" {Position 0 0 20}}}}
          {Placer {Place "roof" {LinkBone "turret"}}}})");
        Put("/entity/t/crate_carrier.def", R"({game_entity {Skeleton {Bone "deck" {Bone "bay" {Position 0 0 30}}}}
          {Placer {Place "bay" {LinkBone "bay"}}}})");
        Start("{Entity \"turret_carrier\" 0x10 {Position 100 100}} {Entity \"crate\" 0x11 {Position 300 300}}"
              "{Entity \"crate_carrier\" 0x12 {Position 500 100}} {Entity \"crate\" 0x13 {Position 300 500}}"
              "{Entity \"turret_carrier\" 0x14 {Position 700 100}}");
        manager->BeginPlay();
    }
    static eGameEntity* Find(uint16_t id) { return Scene::FindEntityById(id); }
    static void Turn(eGameEntity& entity, const char* bone, float height)
    {
        // A quarter round about the up axis.
        Matrix34 frame;
        frame.X = Vector3(0, 1, 0);
        frame.Y = Vector3(-1, 0, 0);
        frame.Z = Vector3(0, 0, 1);
        frame.T = Vector3(0, 0, height);
        entity.GetSkeleton()->FindBone(eTag(bone))->SetLocalMatrix(frame);
        entity.GetPlaceLink().UpdateLinkedTransforms();
    }
    static float Off(const Matrix34& a, const Matrix34& b)
    {
        float off = 0.0f;
        for (const Vector3& d : {a.X - b.X, a.Y - b.Y, a.Z - b.Z, a.T - b.T})
            off = std::max(off, d.Length());
        return off;
    }
};

} // namespace

// Three cases in one game: a crate on a turned turret; a crate on the turned
// turret of a carrier that sits in the turned bay of another (its carrier
// spawns after it); a crate on a turret never turned.
TEST_F(LoadedLinks, WhatSitsOnATurnedBoneStandsAsTurnedAfterALoad)
{
    eGameEntity* tank = Find(0x10);
    eGameEntity* bay = Find(0x12);
    eGameEntity* still = Find(0x14);
    ASSERT_TRUE(tank && bay && still && Find(0x11) && Find(0x13));
    ASSERT_TRUE(tank->GetPlacer().LinkToPlace(Find(0x11), 0));
    ASSERT_TRUE(bay->GetPlacer().LinkToPlace(tank, 0));
    ASSERT_TRUE(still->GetPlacer().LinkToPlace(Find(0x13), 0));
    Turn(*bay, "bay", 30);
    Turn(*tank, "turret", 20);
    eQuantControl::Instance().RunQuant();
    const uint16_t ids[] = {0x11, 0x10, 0x13};
    Matrix34 before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = Find(ids[i])->GetPlacement();
    // Two quarter turns (the bay's and the turret's) face it backwards.
    ASSERT_LT(before[0].X.x, -0.99f) << "the crate turned with the turret";

    manager->SaveGame("@/profiles/tester/save/loaded_links/");
    ASSERT_TRUE(manager->SaveSucceeded());
    manager->Unload();
    manager->LoadGame();
    manager->BeginPlay();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i]);
        eGameEntity* entity = Find(ids[i]);
        ASSERT_NE(entity, nullptr);
        ASSERT_NE(entity->GetCarrier(), nullptr) << "seated again";
        EXPECT_LT(Off(entity->GetPlacement(), before[i]), 0.01f)
            << "X " << entity->GetPlacement().X.x << " " << entity->GetPlacement().X.y << " T "
            << entity->GetPlacement().T.x << " " << entity->GetPlacement().T.y << " " << entity->GetPlacement().T.z;
    }
}
