// The demo number plates on the real headless device: an entity with the
// truck's two-plate mesh on an "enumerator" bone shows, for number 7, the
// digit 7 on the plate of sub-mesh 0 and the digit 0 on the other; the
// pixels of each plate are those the same plate shows for 77 and for 0.
#include "tests/visuals/MeshGLFixture.h"

#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "entity/eColliderProfiles.h"
#include "entity/eEntityExtenders.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eEnumeratorExtender.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "io/resource/eResource.h"
#include "render/eMeshMaterials.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"
#include "visuals/eViewFactory.h"
#include "TestSupport.h"

#include <filesystem>
#include <fstream>

using namespace MeshTest;

namespace {

class EnumeratorPlatesGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Visuals::RegisterViewFactory();
        Entity::RegisterSkeletonKeywords();
        Entity::RegisterEntityModule();
        Entity::RegisterGameEntityModule();
        Entity::RegisterEntityExtenders();
        MountDemo();
        MountShippedFiles({"set/colliders.set", "set/material.set", "set/level_of_detail.set"});
        const std::filesystem::path folder = TestSupport::ScratchFolder("enumerator_plates");
        std::ofstream(folder / "plates.def") << R"({game_entity
  {Skeleton {Bone "root" {Bone "enumerator" {VolumeView "/mesh/demo/number_plates.ply" "number"}}}}
  {Extender "enumerator" {group "all"}}
})";
        // A group from 0, so that one number shows the digit 0 on both plates.
        std::ofstream(folder / "enumerator.set") << R"({enumerator_groups {"all" {range 0 999}}})";
        IO::Repository::RegisterFile((folder / "plates.def").string(), IO::RepositoryKey("/entity/plates.def"));
        IO::Repository::RegisterFile((folder / "enumerator.set").string(), IO::RepositoryKey("/set/enumerator.set"));
        Entity::LoadEntityData();
        Entity::LoadEnumeratorGroups();
    }
    void TearDown() override
    {
        Entity::ReleaseEnumeratorGroups();
        Entity::ReleaseEntityData();
        Entity::ResetExtenderRegistry();
        Entity::ReleaseGameEntityModule();
        Entity::ReleaseEntityModule();
        Entity::ReleaseSkeletonKeywords();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        Entity::ResetEntityServices();
        Entity::ResetGameEntityServices();
        eMeshGLFixture::TearDown();
    }

    // A fresh entity whose number is written before its refresh claims it.
    eRefPtr<eGameEntity> Plates(int number)
    {
        const eGameEntity* prototype = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity("plates"));
        EXPECT_NE(prototype, nullptr);
        eRefPtr<eGameEntity> entity = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
        entity->CopyFrom(*prototype, eResource::AcquireCopy);
        auto* enumerator = dynamic_cast<Entity::eEnumeratorExtender*>(entity->FindExtender(eTag("enumerator")));
        EXPECT_NE(enumerator, nullptr);
        Entity::EnumeratorGroups().ResetAll();
        DDA::ePropertyPath path("number");
        path.SetTrailing(false);
        DDA::eValue value;
        DDA::Pack(number, value);
        DDA::SetProperty(*enumerator, path, value, nullptr);
        entity->UpdatePlacement(3, 0);
        entity->NotifyExtenders(eGameEntity::EventRefresh);
        EXPECT_EQ(enumerator->GetNumber(), number);
        entity->GetSkeleton()->NotifyViews();
        return entity;
    }
    static eMultiMesh& PlateMesh(eGameEntity& entity)
    {
        eBone* bone = entity.GetSkeleton()->FindBone(eTag("enumerator"));
        return *static_cast<ePolyView*>(bone->GetViews().at(0).view)->GetMesh();
    }
    std::vector<uint32_t> Draw(eGameEntity& entity)
    {
        // Square on to the plates' face (they face +y), filling most of the frame.
        Look({-8.5f, 40, 0}, {-8.5f, 0, 0}, 0.45f, 500);
        Render::PrepareFramePipeline();
        entity.GetSkeleton()->Draw(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }
};

} // namespace

TEST_F(EnumeratorPlatesGL, NumberSevenShowsTheDigitsZeroAndSeven)
{
    eRefPtr<eGameEntity> seven = Plates(7);
    const auto& subMeshes = PlateMesh(*seven).GetSubMeshes();
    ASSERT_EQ(subMeshes.size(), 2u);
    EXPECT_EQ(Render::MaterialTextureName(*subMeshes[0].material, 0), "/texture/common/model/enumerator/7");
    EXPECT_EQ(Render::MaterialTextureName(*subMeshes[1].material, 0), "/texture/common/model/enumerator/0");
    const std::vector<uint32_t> shown = Draw(*seven);
    const std::vector<uint32_t> sevens = Draw(*Plates(77));
    const std::vector<uint32_t> zeros = Draw(*Plates(0));

    // Where the two plates' pictures for 77 and 0 differ, every pixel of 7
    // is one or the other: the plate showing 7 as for 77, the other as for 0.
    size_t asSeven = 0, asZero = 0, neither = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (sevens[i] == zeros[i])
            continue;
        if (shown[i] == sevens[i])
            ++asSeven;
        else if (shown[i] == zeros[i])
            ++asZero;
        else
            ++neither;
    }
    EXPECT_GT(asSeven, 8u);
    EXPECT_GT(asZero, 8u);
    EXPECT_EQ(neither, 0u);
}
