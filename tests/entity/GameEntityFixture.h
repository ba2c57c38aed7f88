// Game entities over a scratch resource tree: the entity and game-entity
// modules registered, the collider profiles and materials of small set
// files loaded, and the scene's two spatial storages sized around the
// origin. Definitions are written as files and parsed into prototypes;
// Make clones one as the spawning code does.
#pragma once

#include "core/eQuantControl.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/extenders/eExtender.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMaterials.h"
#include "entity/physics/ePhysics.h"
#include "entity/eSkeleton.h"
#include "geometry/eBoundingObject.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "scene/eSceneQuant.h"
#include "scene/eSceneState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace GameEntityTest {

inline const char kColliders[] = R"({colliders
  {"default" {ColliderId "object"} {CollideWith "object" "human"} {CanPush "item"}}
  {"crate" from "default" {ColliderId "crate"} {CollideWith "crate"} {CanPush clear "crate"}}
  {"debris" from "crate" {CollideWith "-human"} {RejectColliderByVolume} {Blocking}}
})";

inline const char kMaterials[] = R"({materials
  {flesh {Physics {Friction 1.2}}}
  {steel {Physics {Friction 1.4} {Restitution 0.1}}}
  {wood}
})";

class eFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        RegisterResourceKeywords();
        RegisterBoundingObjectKeywords();
        Bone::RegisterBoneKeywords();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        folder = TestSupport::ScratchFolder("game_entities");
        Put("/set/colliders.set", kColliders);
        Put("/set/material.set", kMaterials);
        Entity::LoadColliderProfiles();
        Entity::LoadMaterials();
        Scene::RegisterQuant();
        for (int kind = 0; kind < 2; ++kind)
            Scene::GetSpatialStorage(kind)->Init(Box3({-4096, -4096, -1000}, {4096, 4096, 1000}), 2000);
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    void TearDown() override
    {
        Entity::ClearDefinitions(true);
        Scene::ReleaseQuant();
        Entity::ClearMaterials();
        Entity::ClearColliderProfiles();
        Entity::ResetGameEntityServices();
        Entity::ResetEntityServices();
        Entity::ResetExtenderRegistry();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Bone::ReleaseBoneKeywords();
        ReleaseBoundingObjectKeywords();
        ReleaseResourceKeywords();
        Bone::ResetBoneState();
        Physics::eColliderMask::ResetFamily();
        eInteractionFlags::ResetFamily();
        Scene::SetLifeState(Scene::NoScene);
        Scene::SetSaveContentMask(0);
        eQuantControl::Instance().Reset();
        IO::Repository::Reset();
    }

    // A file of the resource tree.
    void Put(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = folder / std::to_string(++count);
        std::ofstream(path, std::ios::binary) << text;
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(name));
    }
    // The prototype of a definition of the given text.
    eGameEntity* Define(const std::string& name, const std::string& text)
    {
        const std::string path = "/entity/" + name + ".def";
        Put(path, text);
        Entity::RegisterDefinition(path);
        eGameEntity* prototype = dynamic_cast<eGameEntity*>(Entity::FindRawEntity(name));
        EXPECT_NE(prototype, nullptr) << name;
        return prototype;
    }
    // A live copy of a prototype, as spawning makes one.
    static eRefPtr<eGameEntity> Make(const eGameEntity& prototype)
    {
        eRefPtr<eGameEntity> entity = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype.CreateInstance()));
        entity->CopyFrom(prototype, eResource::AcquireCopy);
        return entity;
    }
    // A live copy placed at a position and spawned.
    static eRefPtr<eGameEntity> Spawn(const eGameEntity& prototype, const Vector3& position)
    {
        eRefPtr<eGameEntity> entity = Make(prototype);
        entity->Placement().T = position;
        entity->Spawn();
        return entity;
    }
    static eSpatialStorage& Main() { return *Scene::GetSpatialStorage(0); }
    static eSpatialStorage& Obstacles() { return *Scene::GetSpatialStorage(1); }

    std::filesystem::path folder;
    int count = 0;
};

} // namespace GameEntityTest
