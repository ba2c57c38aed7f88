#include "core/eEngineThreads.h"
#include "core/eQuantControl.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

TEST(SceneLife, CreationAndDestructionStartFramesAndGameTimeAfresh)
{
    eQuantControl& control = eQuantControl::Instance();
    control.Reset();
    Core::ResetEngineThreads();
    using Step = void (*)();
    const struct
    {
        Step step;
        int state;
        bool fresh;
    } steps[] = {
        {&Scene::BeginSceneInit, Scene::Loading, true},
        {&Scene::EndLoadPhases, Scene::Loaded, false},
        {&Scene::BeginSceneDestroy, Scene::Destroying, true},
        {&Scene::EndSceneDestroy, Scene::NoScene, false},
    };
    for (const auto& s : steps) {
        // A waiting dialog left frame skipping on, and a mission ran for a while.
        Core::SetRequestedRenderDivisor(10);
        control.SetQuantPeriod(20);
        control.AdvanceQuant();
        ASSERT_NE(control.GetGameTime(), 0);
        s.step();
        EXPECT_EQ(Scene::GetLifeState(), s.state);
        EXPECT_EQ(Core::GetRequestedRenderDivisor(), s.fresh ? 1 : 10) << s.state;
        EXPECT_EQ(control.GetGameTime() == 0, s.fresh) << s.state;
        control.ResetGameTime();
    }
    Core::ResetEngineThreads();
    control.Reset();
}
