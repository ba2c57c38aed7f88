#include "animation/eAnimationQueue.h"
#include "animation/eBinaryAnimation.h"
#include "animation/eBoneStateAnimationAction.h"
#include "animation/eView.h"
#include "core/eEngineThreads.h"
#include "core/eQuantControl.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(SceneLife, TheEndOfAScenesDestructionDropsItsQueuedMeshChanges)
{
    Animation::ResetAnimationQueue();
    // One frame whose one record carries empty mesh data for bone "a".
    const std::string bytes = std::string("EANM\0\0\3\0FRMS\1\0\0\0BMAP\1\0\0\0\1\0\0\0a", 29) +
                              std::string("FRM2\0\0\1\0\x20\0\0\0\0\0", 14);
    eRefPtr<eBinaryAnimation> file = eRefPtr<eBinaryAnimation>::Adopt(new eBinaryAnimation());
    file->Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    eRefPtr<eView> view = eRefPtr<eView>::Adopt(new eView());
    Bone::QueueMeshAnimation(eTag("wave"), *view, *file, file->GetActions().at(0));
    ASSERT_EQ(Animation::QueuedAnimationUpdates(), 1);
    Scene::BeginSceneDestroy();
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 1);
    Scene::EndSceneDestroy();
    EXPECT_EQ(Animation::QueuedAnimationUpdates(), 0);
    EXPECT_EQ(view->GetRefCount(), 1);
    eQuantControl::Instance().Reset();
    Core::ResetEngineThreads();
}
