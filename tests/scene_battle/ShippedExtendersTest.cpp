// The demo mission's extenders on the shipped tree: the street lamp dark by
// day and lit once a night preset is applied, the truck's number from the
// vehicles' group on its plates and its random details, the radar's dish
// turning, the cottage's window as a property.
#include "SceneFixture.h"

#include "animation/eIkBone.h"
#include "animation/eView.h"
#include "core/eQuantControl.h"
#include "entity/eEntityRaw.h"
#include "entity/extenders/eEnumeratorExtender.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/eEntityFunctions.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/eGameEntity.h"
#include "entity/extenders/eLightExtender.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "render/eMeshMaterials.h"
#include "render/eSceneLights.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "script/commands/eCmdEnvironment.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <gtest/gtest.h>

namespace {

class ShippedExtenders : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        SceneTest::eShippedFixture::SetUp();
        // As the game's data step: the number groups before the other sets.
        Entity::LoadEnumeratorGroups();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        ASSERT_NE(manager, nullptr);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        ASSERT_NE(Scene::GetScene(), nullptr);
    }
    void TearDown() override
    {
        if (Scene::Manager())
            Scene::Manager()->Unload();
        Entity::ReleaseEnumeratorGroups();
        Scene::Environment::Presets().Clear();
        Scene::Environment::Presets().serializer.knownNames.clear();
        Scene::Environment::Presets().current = eTag();
        Scene::Environment::ResetLight();
        SceneTest::eShippedFixture::TearDown();
    }
    static eGameEntity& Entity(uint16_t id)
    {
        eGameEntity* entity = Scene::FindEntityById(id);
        EXPECT_NE(entity, nullptr) << id;
        return *entity;
    }
    static eBone* Bone(eGameEntity& entity, const char* name)
    {
        eBone* bone = entity.GetSkeleton()->FindBone(eTag(name));
        EXPECT_NE(bone, nullptr) << name;
        return bone;
    }
};

} // namespace

TEST_F(ShippedExtenders, TheStreetLampLightsUnderANightPreset)
{
    eGameEntity& lamp = Entity(0x800E);
    ASSERT_NE(lamp.FindExtender(eTag("light")), nullptr);
    eBone* point = Bone(lamp, "lamp_light_point1");
    ASSERT_NE(point, nullptr);
    // The light effect's plafond view hangs on the lamp's light bone.
    bool plafond = false;
    for (const eBone::eViewEntry& entry : point->GetViews())
        plafond = plafond || (entry.view && entry.view->GetName() == eTag("light1") &&
                              entry.view->GetType() == eView::TypeLight);
    EXPECT_TRUE(plafond);
    EXPECT_FALSE(point->IsVisible()) << "day";
    const int dark = Render::RegisteredLightCount();
    // A mission's "environment" command switches to the shipped night preset.
    Scene::Environment::Presets().serializer.LoadAll();
    Helper::eCmd_environment night;
    night.name = "night_rain";
    night.Run();
    EXPECT_EQ(Scene::Environment::Presets().current, eTag("night_rain"));
    EXPECT_TRUE(Scene::Environment::IsNight());
    EXPECT_TRUE(point->IsVisible()) << "night";
    EXPECT_TRUE(Bone(lamp, "lamp_light_spot1")->IsVisible());
    EXPECT_TRUE(Bone(lamp, "lamp_glass1")->IsVisible());
    // The renderer's light list has the lamp's lights now: the two shared
    // ones and the plafond and beam of lamp 1.
    EXPECT_EQ(Render::RegisteredLightCount(), dark + 4);

    // Back to "day": dark again.
    Helper::eCmd_environment day;
    day.name = "day";
    day.Run();
    EXPECT_FALSE(point->IsVisible()) << "day again";
}

TEST_F(ShippedExtenders, TheTruckShowsItsNumberAndDetailsAndTheRadarTurns)
{
    eGameEntity& truck = Entity(0x8007);
    auto* enumerator = dynamic_cast<Entity::eEnumeratorExtender*>(truck.FindExtender(eTag("enumerator")));
    ASSERT_NE(enumerator, nullptr);
    EXPECT_EQ(enumerator->GetGroupName(), "vehicles");
    const int number = enumerator->GetNumber();
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 99);
    eBone* plates = Bone(truck, "enumerator");
    ASSERT_NE(plates, nullptr);
    EXPECT_TRUE(plates->IsVisible());
    const auto& subMeshes = static_cast<ePolyView*>(plates->GetViews().at(0).view)->GetMesh()->GetSubMeshes();
    ASSERT_EQ(subMeshes.size(), 2u);
    const std::string folder = Entity::eEnumeratorExtender::kTextureFolder;
    EXPECT_EQ(Render::MaterialTextureName(*subMeshes[0].material, 0), folder + char('0' + number % 10));
    EXPECT_EQ(Render::MaterialTextureName(*subMeshes[1].material, 0), folder + char('0' + number / 10 % 10));
    // The automatic rules: the vehicle with detail bones, the windowed cottage.
    EXPECT_NE(truck.FindExtender(eTag("detail")), nullptr);
    EXPECT_NE(Entity(0x8010).FindExtender(eTag("window")), nullptr);

    auto* dish = dynamic_cast<eRevoluteBone*>(Bone(Entity(0x800F), "dish"));
    ASSERT_NE(dish, nullptr);
    const float before = dish->GetValue();
    for (int q = 0; q < 10; ++q)
        eQuantControl::Instance().RunQuant();
    EXPECT_NEAR(dish->GetValue() - before, 10 * 0.0314159f, 1e-3f);
}

// A saved game brings back what the player saw: the truck's random details
// as they were drawn, its number, a broken window of the cottage.
TEST_F(ShippedExtenders, ASavedGameKeepsTheDetailsNumberAndWindows)
{
    Scene::Manager()->BeginPlay();
    eGameEntity& truck = Entity(0x8007);
    // A pattern no fresh spawn shows for certain: both details hidden.
    for (const char* name : {"detail_jerrycan", "detail_spare"})
        Entity::SetBoneVisible(&truck, eTag(name), false);
    const int number = dynamic_cast<Entity::eEnumeratorExtender*>(truck.FindExtender(eTag("enumerator")))->GetNumber();
    Entity::SetBoneVisible(&Entity(0x8010), eTag("window1"), false);
    Entity::SetBoneVisible(&Entity(0x8010), eTag("window1_x"), true);

    const std::string folder = "@/profiles/tester/save/extenders/";
    Scene::Manager()->SaveGame(folder);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    Scene::Manager()->SetSaveFolder(folder);
    Scene::Manager()->Restart();
    ASSERT_NE(Scene::GetScene(), nullptr);

    eGameEntity& loaded = Entity(0x8007);
    EXPECT_FALSE(Bone(loaded, "detail_jerrycan")->IsVisible());
    EXPECT_FALSE(Bone(loaded, "detail_spare")->IsVisible());
    EXPECT_EQ(dynamic_cast<Entity::eEnumeratorExtender*>(loaded.FindExtender(eTag("enumerator")))->GetNumber(), number);
    EXPECT_FALSE(Bone(Entity(0x8010), "window1")->IsVisible());
    EXPECT_TRUE(Bone(Entity(0x8010), "window1_x")->IsVisible());
}

// The cottage's window volumes are the window extender's to save from the
// start: two saves in a row write the same text (the first wrote them as
// plain volumes, and a game loaded from it saved them otherwise).
TEST_F(ShippedExtenders, TwoSavesInARowWriteTheWindowVolumesAlike)
{
    Scene::Manager()->BeginPlay();
    const ::Entity::eVolume* window = Entity(0x8010).GetVolumes().FindByName(eTag("window1"));
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->GetState() & ::Entity::eVolume::StateByExtender, 0) << "before any save";
    const std::string first = "@/profiles/tester/save/windows_first/";
    const std::string second = "@/profiles/tester/save/windows_second/";
    for (const std::string& folder : {first, second}) {
        Scene::Manager()->SaveGame(folder);
        ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    }
    const std::string text = SceneTest::ReadUserFile(first + "mission.scn");
    ASSERT_NE(text.find("window1"), std::string::npos);
    EXPECT_EQ(text, SceneTest::ReadUserFile(second + "mission.scn"));
}
