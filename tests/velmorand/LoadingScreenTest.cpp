// The loading screen on the real headless device during the demo mission's
// load: a frame read back in the middle of the load shows the splash
// picture over the whole screen and the bar filled to the reported share,
// and the screen is gone once the mission is loaded.
#include "GuiFrameFixture.h"
#include "SceneDataSteps.h"
#include "eMapMesh.h"
#include "app/velmorand/eStartupTable.h"
#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eClockTicks.h"
#include "core/eEngineThreads.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "core/eTimerQueue.h"
#include "data/eCoreInit.h"
#include "data/eSDLReader.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "entity/extenders/eBurning.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/environment/eEnvironmentLight.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/environment/eEnvironmentThunder.h"
#include "entity/environment/eSkySettings.h"
#include "entity/eGameEntity.h"
#include "entity/eLODControl.h"
#include "entity/eSkeleton.h"
#include "visuals/eLightView.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "animation/eBone.h"
#include "core/eActiveTemplate.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/extenders/eLandPatchExtender.h"
#include "entity/eEntityFunctions.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigPolyView.h"
#include "entity/terrain/eSceneGrass.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/environment/eEnvironmentWeather.h"
#include "entity/terrain/eTerritory.h"
#include "game_ui/control/eSceneOverlayVideo.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eViewFrustum.h"
#include "geometry/spatial/eViewPyramid.h"
#include "gui/eGUI.h"
#include "gui/eScreenshots.h"
#include "io/eIOInit.h"
#include "io/eIOStreamFile.h"
#include "io/eRepository.h"
#include "platform/system/eDesktop.h"
#include "render/eCamera.h"
#include "render/eRenderDevice.h"
#include "scene/eSceneIds.h"
#include "render/eFrameServices.h"
#include "render/ePipeline.h"
#include "render/eCollectState.h"
#include "render/eHaze.h"
#include "render/images/eImage.h"
#include "render/eLayer.h"
#include "render/eLineMesh.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderEnvironment.h"
#include "render/eRenderOptions.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eScenePreload.h"
#include "entity/eEntitySpawn.h"
#include "scene/battle/eSceneOverlays.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneValues.h"
#include "TestSupport.h"
#include "core/eEventable.h"
#include "core/eEventMessage.h"
#include "io/eResourceName.h"
#include "platform/image/eImageFiles.h"
#include "scene/battle/eSaveInfo.h"
#include "entity/eArmor.h"
#include "entity/eVolume.h"
#include "units/inventory/eStuff.h"
#include "units/extenders/eRailway.h"
#include "units/chassis/eTrajectory.h"
#include "units/damage/eArmorHit.h"
#include "visuals/eMeshDecals.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/damage/eDamageEffects.h"
#include <gtest/gtest.h>
#include "game_ui/frontend/eMissionLoading.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eSceneIODialog.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceSoundManager.h"
#include "platform/audio/eFakeSoundSystem.h"
#include "scene/eLoadingProgress.h"

namespace {

class eLoadingScreen : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        saved = FrontEnd::SceneIOServices();
        s_test = this;
        // The theme plays through the media manager onto the scripted sound system.
        Platform::Audio::SetSoundSystem(&fake);
        Device::Sound::GetManager().Startup();
        Device::Media::GetManager().Init();
    }
    void TearDown() override
    {
        GUI::Navigation::Reset();
        FrontEnd::SceneIOServices() = saved;
        s_test = nullptr;
        FrontEnd::EndMissionFrontEnd();
        GuiFrameTest::StopSceneData();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
        Device::Media::ResetManager();
        Device::Sound::ResetManager();
        Platform::Audio::SetSoundSystem(nullptr);
        Core::eConsoleVar::ResetValues();
    }
    // The theme's record in the media manager, or null.
    static Device::Media::eStream* Theme()
    {
        Device::Media::eManager& media = Device::Media::GetManager();
        const int index = media.FindByName(media.FindMediaFile(FrontEnd::eSceneLoadGame::kTheme));
        return index < 0 ? nullptr : &media.GetStream(size_t(index));
    }
    // The first redraw past a third of the load is read back.
    static void Capture()
    {
        const float fraction = Scene::LoadingProgress().fraction;
        if (!s_test)
            return;
        if (!s_test->themeAtFirstRedraw) {
            // The first redraw is the screen opening, before any step: no theme yet.
            s_test->themeAtFirstRedraw = 1 + int(Theme() != nullptr && Theme()->playing);
        }
        if (!s_test->mid.empty() || fraction < 0.3f || fraction > 0.9f) {
            if (s_test->saved.redraw)
                s_test->saved.redraw();
            return;
        }
        s_test->midFraction = fraction;
        const Device::Media::eStream* theme = Theme();
        s_test->themeMid = theme && theme->playing && theme->loop && theme->channel == 2 && theme->stream &&
                           static_cast<Platform::Audio::eFakeSoundSystem::eFakeStream*>(theme->stream)->playing;
        s_test->screen = s_test->desktop->FindDialog("scene_load_game") != nullptr;
        s_test->mid = s_test->Frame();
        for (uint32_t& p : s_test->mid)
            p |= 0xFF000000u;
    }

    // Each window message taken stands for 10 ms of the load.
    static void Pump()
    {
        GuiFrameTest::g_now += 10 * TicksPerMs();
        if (s_test && s_test->saved.pump)
            s_test->saved.pump();
    }

    static inline eLoadingScreen* s_test = nullptr;
    FrontEnd::eSceneIOServices saved;
    std::vector<uint32_t> mid;
    float midFraction = 0.0f;
    bool screen = false;
    int themeAtFirstRedraw = 0; // 0 not seen, 1 silent, 2 playing
    bool themeMid = false;
    Platform::Audio::eFakeSoundSystem fake;
};

TEST_F(eLoadingScreen, TheDemoLoadShowsTheBarAtTheReportedShare)
{
    FrontEnd::SceneIOServices().redraw = &Capture;
    FrontEnd::SceneIOServices().pump = &Pump;
    ASSERT_TRUE(FrontEnd::StartMission(FrontEnd::kDemoMission));
    ASSERT_NE(Scene::GetScene(), nullptr);
    ASSERT_FALSE(mid.empty()) << "no redraw in the middle of the load";
    EXPECT_TRUE(screen);
    const int height = int(mid.size()) / width;
    const int barY = height - 16;
    const int filled = int(midFraction * float(width));
    ASSERT_GT(filled, 40);
    ASSERT_LT(filled, width - 40);
    // Inside the filled part: white; past it: the screen's dark face.
    EXPECT_GT(GuiFrameTest::Brightness(At(mid, filled / 2, barY)), 600) << std::hex << At(mid, filled / 2, barY);
    EXPECT_GT(GuiFrameTest::Brightness(At(mid, filled - 8, barY)), 600) << std::hex << At(mid, filled - 8, barY);
    EXPECT_LT(GuiFrameTest::Brightness(At(mid, filled + 20, barY)), 400) << std::hex << At(mid, filled + 20, barY);
    // The splash picture's light band lies across the middle of the screen.
    EXPECT_GT(GuiFrameTest::Brightness(At(mid, width / 2, height / 2)), 3 * 0x40) << std::hex << At(mid, width / 2, height / 2);
    // Gone with the end of the load.
    eDialog* left = desktop->FindDialog("scene_load_game");
    EXPECT_TRUE(left == nullptr || left->HasFlag(eDialog::FlagDestroyPending));

    // The theme: silent while the screen opens, looping on the interface
    // channel through the load, fading out over 2 s once it is over.
    EXPECT_EQ(themeAtFirstRedraw, 1) << "the theme waits for the first step";
    EXPECT_TRUE(themeMid) << "the theme plays through the load";
    const Device::Media::eStream* theme = Theme();
    ASSERT_NE(theme, nullptr);
    EXPECT_FALSE(theme->playing);
    EXPECT_FLOAT_EQ(theme->fadeSpeed, -1.0f / 2000.0f) << "full volume to silence in 2000 ms";
}

TEST_F(eLoadingScreen, TheLoadedMissionFindsItsLocation)
{
    FrontEnd::SceneIOServices() = {};
    ASSERT_TRUE(FrontEnd::StartMission(FrontEnd::kDemoMission));
    // The shipped tree, as the desktop builds it; the mission the manager
    // loaded leads to its campaign location.
    GUI::Navigation::Build();
    GUI::Navigation::GoToScene();
    ASSERT_NE(GUI::Navigation::Current(), nullptr);
    EXPECT_EQ(GUI::Navigation::Current()->Path(), "single/demo/demo/");
    EXPECT_EQ(GUI::Navigation::Current()->scene, "single/demo/demo:demo");
    EXPECT_EQ(GUI::Navigation::Current()->GetParent()->FindChild(eTag("outpost"))->scene,
              "single/demo/outpost:outpost");
}

} // namespace
