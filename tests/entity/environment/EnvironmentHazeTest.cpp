// The haze parameters of an environment preset handed to the renderer's haze.
#include "entity/environment/eEnvironmentHaze.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eRenderOptions.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

namespace {

// Applies haze parameters directly and reads the result back from the process-wide haze and
// current camera. The tests share that renderer state, so the fixture resets it before and after
// each one. Teardown also restores the render options and scene life state, which the tests change
// through the clip distance and the load phases.
class EnvironmentHaze : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Render::Haze().Reset();
        Render::ResetCameras();
    }
    void TearDown() override
    {
        Render::ResetRenderOptions();
        Render::Haze().Reset();
        Render::ResetCameras();
        Scene::SetLifeState(Scene::NoScene);
    }
};

TEST_F(EnvironmentHaze, OnlyChangedDistancesNotifyTheHaze)
{
    using Scene::Environment::eHazeParameters;
    Render::eHaze& haze = Render::Haze();
    eHazeParameters parameters;
    parameters.enable = true;
    parameters.Apply();
    EXPECT_TRUE(haze.IsEnabled());
    EXPECT_EQ(haze.GetNear(), 2000.0f);
    EXPECT_EQ(haze.GetFar(), 4200.0f);
    EXPECT_EQ(haze.GetColour(), 0xFFB4BED2u);

    // Halved by the clip factor; a preset that changes only the colour
    // leaves the effective distances alone.
    Render::SetClipDistance(0.5f);
    ASSERT_EQ(haze.GetNear(), 1000.0f);
    struct Case
    {
        uint32_t color;
        float start, end;
        float near, far, baseNear, baseFar;
    };
    // The rows build on each other, because the haze keeps its state between them. Row one repeats
    // the base distances already set, so the halved 1000 and 2100 survive. Row two changes the
    // start, which arrives as an unscaled 3000 beside the old 2100. Row three moves the base start
    // to 2500 - 1 = 2499, while the effective near stays at 3000.
    const Case cases[] = {
        {0xFF102030u, 2000, 4200, 1000, 2100, 2000, 4200}, // colour only: no notification
        {0xFF102030u, 3000, 4200, 3000, 2100, 3000, 4200}, // the start only
        {0xFF102030u, 3000, 2500, 3000, 2500, 2499, 2500}, // an end below the start moves the start down
    };
    for (const Case& c : cases) {
        parameters.color = c.color;
        parameters.start = c.start;
        parameters.end = c.end;
        parameters.Apply();
        EXPECT_EQ(haze.GetColour(), c.color);
        EXPECT_EQ(haze.GetNear(), c.near) << c.start << " " << c.end;
        EXPECT_EQ(haze.GetFar(), c.far) << c.start << " " << c.end;
        EXPECT_EQ(haze.GetBaseNear(), c.baseNear) << c.start << " " << c.end;
        EXPECT_EQ(haze.GetBaseFar(), c.baseFar) << c.start << " " << c.end;
    }
    EXPECT_FALSE(haze.IsOn()) << "near beyond far until the next update";
}

TEST_F(EnvironmentHaze, TheCameraFollowsExceptWhileASceneLoads)
{
    Scene::Environment::eHazeParameters parameters;
    // Updates are counted relative to this value, so earlier ones do not matter.
    const int before = Render::CurrentCamera->GetUpdates();
    parameters.Apply();
    EXPECT_EQ(Render::CurrentCamera->GetUpdates(), before + 1);
    Scene::BeginSceneInit();
    parameters.Apply();
    EXPECT_EQ(Render::CurrentCamera->GetUpdates(), before + 1) << "the loading scene updates it when it starts";
    // Once the load phases end, applying parameters updates the camera again.
    Scene::EndLoadPhases();
    parameters.enable = true;
    parameters.Apply();
    EXPECT_EQ(Render::CurrentCamera->GetUpdates(), before + 2);
    EXPECT_TRUE(Render::Haze().IsEnabled());
    // Unloading the scene switches the haze off.
    Scene::BeginSceneDestroy();
    EXPECT_FALSE(Render::Haze().IsEnabled());
    Scene::EndSceneDestroy();
}

} // namespace
