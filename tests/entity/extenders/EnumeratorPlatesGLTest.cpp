// The demo number plates on the real headless device: an entity with the
// truck's two-plate mesh on an "enumerator" bone shows, for number 7, the
// digit 7 on the plate of sub-mesh 0 and the digit 0 on the other; the
// pixels of each plate are those the same plate shows for 77 and for 0.
// The demo street lamp over the demo land brightens the ground around its
// foot at night and leaves it as by day once switched off.
#include "tests/visuals/MeshGLFixture.h"
#include "tests/entity/EntityDrawSetup.h"

#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "eMapMesh.h"
#include "entity/eColliderProfiles.h"
#include "entity/extenders/eEntityExtenders.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "core/eEventMessage.h"
#include "entity/extenders/eEnumeratorExtender.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/extenders/eLightExtender.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eMaterials.h"
#include "entity/eSkeleton.h"
#include "io/resource/eResource.h"
#include "render/eMeshMaterials.h"
#include "render/eRenderEnvironment.h"
#include "visuals/eBigPolyView.h"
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
        TestSupport::RegisterEntityDrawing();
        Entity::RegisterGameEntityModule();
        Entity::RegisterEntityExtenders();
        MountDemo();
        MountShippedFiles({"set/colliders.set", "set/material.set", "set/level_of_detail.set",
                           "entity/demo/lamp_post.def", "entity/demo/l_point.def", "entity/demo/l_spot.def",
                           "entity/demo/l_plafond.def", "entity/demo/l_dir.def"});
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

    // 70 swaps the plates: every pixel that shows 7 for 7 shows 0 for 70 and
    // the other way round, so plates drawn the wrong way round fail here.
    eRefPtr<eGameEntity> seventy = Plates(70);
    const std::vector<uint32_t> swapped = Draw(*seventy);
    size_t agree = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (sevens[i] != zeros[i])
            agree += (shown[i] == sevens[i]) != (swapped[i] == zeros[i]);
    EXPECT_EQ(agree, 0u);
    EXPECT_EQ(Render::MaterialTextureName(*PlateMesh(*seventy).GetSubMeshes()[0].material, 0),
              "/texture/common/model/enumerator/0");

    // The other entities made since have plates of their own: 7 still shows 7.
    EXPECT_EQ(Render::MaterialTextureName(*subMeshes[0].material, 0), "/texture/common/model/enumerator/7");
    EXPECT_EQ(Render::MaterialTextureName(*subMeshes[1].material, 0), "/texture/common/model/enumerator/0");
    EXPECT_EQ(Draw(*seven), shown);
}

TEST_F(EnumeratorPlatesGL, TheStreetLampBrightensTheGroundAroundItAtNight)
{
    eRefPtr<eResource> made = eRefPtr<eResource>::Adopt(eResource::Create("/map/demo/land.ply"));
    auto* land = dynamic_cast<eBigPolyView*>(made.Get());
    ASSERT_NE(land, nullptr);
    const eGameEntity* prototype = dynamic_cast<const eGameEntity*>(Entity::FindRawEntity("lamp_post"));
    ASSERT_NE(prototype, nullptr);
    eRefPtr<eGameEntity> lamp = eRefPtr<eGameEntity>::Adopt(static_cast<eGameEntity*>(prototype->CreateInstance()));
    lamp->CopyFrom(*prototype, eResource::AcquireCopy);
    // On the ground the asset tool shaped the land from.
    const Vector3 foot{2000, 2000, AssetTool::MapHeight(2000, 2000)};
    lamp->Placement().T = foot;
    lamp->SetFogStateBit(true); // in the player's sight: its lights shine
    lamp->UpdatePlacement(3, 0);
    lamp->NotifyExtenders(eGameEntity::EventRefresh);
    auto* light = dynamic_cast<Entity::eLightExtender*>(lamp->FindExtender(eTag("light")));
    ASSERT_NE(light, nullptr);

    // Looking down at the lamp's foot from some 50 m away.
    Look(foot + Vector3(0, -600, 800), foot, 0.8f, 4000);
    const auto frame = [&] {
        lamp->GetSkeleton()->NotifyViews();
        Render::PrepareFramePipeline();
        land->Render(&Render::GetFramePipeline(), Matrix34::Identity);
        lamp->GetSkeleton()->Draw(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    };
    const auto brightness = [](uint32_t p) { return int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF); };
    const std::vector<uint32_t> day = frame();
    Scene::Environment::SetNight(true);
    eEventMessage(Scene::Environment::kEventEnvironmentApplied).Send();
    const std::vector<uint32_t> night = frame();
    EXPECT_FALSE(Render::ActiveLights().empty());
    light->SwitchAll(false);
    const std::vector<uint32_t> off = frame();
    Scene::Environment::SetNight(false);
    eEventMessage(Scene::Environment::kEventEnvironmentApplied).Send();

    size_t brighter = 0;
    for (size_t i = 0; i < night.size(); ++i)
        brighter += brightness(night[i]) > brightness(day[i]) + 30;
    EXPECT_GT(brighter, size_t(kSide * kSide / 20)) << "a pool of light round the foot";
    EXPECT_LT(brighter, size_t(kSide * kSide / 2)) << "not the whole picture";
    // The top rows show the far ground: out of the lamp's reach.
    for (int x = 0; x < kSide; x += 8)
        EXPECT_EQ(night[size_t(x)], day[size_t(x)]) << x;
    EXPECT_EQ(off, day) << "switched off it lights nothing";
}

// A digit folder from the editor or a saved game that climbs out of the
// digit textures is refused with a warning: the plates keep the plain digits.
TEST_F(EnumeratorPlatesGL, ADigitFolderThatLeavesTheTexturesIsRefused)
{
    eRefPtr<eGameEntity> plates = Plates(7);
    auto* enumerator = dynamic_cast<Entity::eEnumeratorExtender*>(plates->FindExtender(eTag("enumerator")));
    ASSERT_NE(enumerator, nullptr);
    for (const char* folder : {"../../secret", "white/../../x", "..\\x", "white/.."}) {
        TestSupport::LogCapture log;
        DDA::ePropertyPath path("digit_folder");
        path.SetTrailing(false);
        DDA::eValue value;
        DDA::Pack(std::string(folder), value);
        ASSERT_TRUE(DDA::SetProperty(*enumerator, path, value, nullptr)) << folder;
        EXPECT_EQ(enumerator->GetDigitFolder(), folder);
        // Drawn again at the refresh (the entity is not in a scene), claiming 7 anew.
        Entity::EnumeratorGroups().ResetAll();
        plates->NotifyExtenders(eGameEntity::EventRefresh);
        ASSERT_EQ(enumerator->GetNumber(), 7);
        EXPECT_TRUE(log.Contains("leaves the texture folder")) << folder;
        EXPECT_EQ(Render::MaterialTextureName(*PlateMesh(*plates).GetSubMeshes()[0].material, 0),
                  "/texture/common/model/enumerator/7")
            << folder;
    }
}
