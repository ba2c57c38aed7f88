/*
 * Checks the dialogs and the scene view that change how the engine threads run or depend on their
 * timing. The fixture puts a hand-moved clock under the engine and starts each test with fresh
 * threads, dispatcher and quant control. The tests then drive a dialog through its reflected
 * property or through sent events, or step the view by hand, and read the result back from the
 * threads, the quant control or the view.
 */
#include "core/eClockTicks.h"
#include "core/eEngineThreads.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "game_ui/frontend/eFPSChangerDialog.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/dialogs/eHintDialogs.h"
#include "scene/battle/eScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// In clock ticks, not milliseconds; time stands still unless a test adds to it.
int64_t g_now = 1000;
int64_t FakeClock() { return g_now; }

// The engine state is global, so it is reset on both sides of a test. The clock goes in before the
// threads are made, so time read through it from then on is g_now.
class EngineTaskHolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_now = 1000;
        SetClockSource(&FakeClock);
        eQuantControl::Instance().Reset();
        eEventDispatcher::Instance().Reset();
        Core::ResetEngineThreads();
        Core::CreateEngineThreads();
    }
    void TearDown() override
    {
        Core::ResetEngineThreads();
        eEventDispatcher::Instance().Reset();
        eQuantControl::Instance().Reset();
        SetClockSource(nullptr);
        ResetClock();
    }
};
} // namespace

// "value" through the reflection layer, as scripts and the property editor set it.
static void SetValue(eDialog& dialog, float rate)
{
    // ASSERT_TRUE below leaves only this helper: after a failed set the calling test still runs
    // on.
    DDA::ePropertyPath path("value");
    path.SetTrailing(false);
    DDA::eValue value;
    DDA::Pack(rate, value);
    ASSERT_TRUE(DDA::SetProperty(dialog, path, value, nullptr));
}
static float GetValue(eDialog& dialog)
{
    DDA::ePropertyPath path("value");
    path.SetTrailing(false);
    DDA::eValue value;
    EXPECT_TRUE(DDA::GetProperty(dialog, path, value, nullptr));
    float rate = 0.0f;
    DDA::UnpackFixed(rate, value);
    return rate;
}

TEST_F(EngineTaskHolders, FrameRateChangerHoldsBothPeriodsAndPutsTheOldOnesBackExactly)
{
    Core::eQuantThread* quant = Core::GetQuantThread();
    Core::eRenderThread* render = Core::GetRenderThread();
    // Two different periods, neither of them produced by a rate below, so a swapped or skipped
    // restore shows.
    quant->SetPeriod(23);
    render->SetPeriod(31);
    {
        auto* dialog = new GUI::eFPSChangerDialog();
        EXPECT_EQ(dialog->Name(), "fps_changer");
        EXPECT_FALSE(dialog->HasOverride());
        dialog->OnCreate();
        EXPECT_TRUE(Core::IsFixedRate());
        // 1000 / 30 truncated, and the quant period of game time follows.
        EXPECT_EQ(quant->GetPeriod(), 33);
        EXPECT_EQ(render->GetPeriod(), 33);
        EXPECT_EQ(eQuantControl::Instance().GetQuantPeriod(), 33);
        EXPECT_EQ(GetValue(*dialog), 30.0f);
        const struct
        {
            float rate;
            int period;
            float stored;
        } cases[] = {{25.0f, 40, 25.0f}, {60.0f, 16, 60.0f}, {7.0f, 142, 7.0f},
                     // Clamped to 1..1000: no division by zero, no period of 0.
                     {0.0f, 1000, 1.0f}, {-5.0f, 1000, 1.0f}, {5000.0f, 1, 1000.0f}};
        // The periods are truncated: 1000 / 60 gives 16 and 1000 / 7 gives 142. The order matters,
        // as the last row leaves rate 1000 and period 1 for the check after the loop.
        for (const auto& c : cases) {
            SetValue(*dialog, c.rate);
            EXPECT_EQ(quant->GetPeriod(), c.period) << c.rate;
            EXPECT_EQ(render->GetPeriod(), c.period) << c.rate;
            EXPECT_EQ(GetValue(*dialog), c.stored) << c.rate;
        }
        // Not a rate at all: the rate and the periods stay.
        SetValue(*dialog, std::nanf(""));
        EXPECT_EQ(quant->GetPeriod(), 1);
        EXPECT_EQ(render->GetPeriod(), 1);
        EXPECT_EQ(GetValue(*dialog), 1000.0f);
        dialog->Destroy();
    }
    EXPECT_FALSE(Core::IsFixedRate());
    EXPECT_EQ(quant->GetPeriod(), 23);
    EXPECT_EQ(render->GetPeriod(), 31);
    EXPECT_EQ(eQuantControl::Instance().GetQuantPeriod(), 23);

    // Two at once restore in the order they go.
    auto* first = new GUI::eFPSChangerDialog();
    first->OnCreate();
    // Created while the first holds 33, so 33 is what it remembers; its own rate of 50 gives 20
    // until the first puts 23 back.
    auto* second = new GUI::eFPSChangerDialog();
    second->OnCreate();
    SetValue(*second, 50.0f);
    first->Destroy();
    EXPECT_EQ(quant->GetPeriod(), 23) << "the first saw 23";
    second->Destroy();
    EXPECT_EQ(quant->GetPeriod(), 33) << "the second saw the first's 33";
}

TEST_F(EngineTaskHolders, WaitingHintSlowsDrawingOnlyWhileTheSceneComesUp)
{
    auto* dialog = new GameControl::eWaitingDialog();
    dialog->OnCreate();
    const struct
    {
        // The rows run in order on one dialog, each starting from the divisor the row before left.
        // The last shows that b need not be exactly 1 to slow drawing.
        int32_t id;
        intptr_t b;
        int divisor;
    } events[] = {{1131, 1, 10}, {1130, 0, 10}, {1131, 0, 1}, {1129, 1, 1}, {1131, 5, 10}};
    for (const auto& e : events) {
        eEventMessage(e.id, 0, e.b).Send();
        EXPECT_EQ(Core::GetRequestedRenderDivisor(), e.divisor) << e.id << " " << e.b;
    }
    dialog->Destroy();
}

// The frame factor is 1 per 10 ms of real time since the previous step, at
// most 10 (a 250 ms frame counts as 10, not 25); the first step counts 1
// and the quant task's call (true) neither moves nor measures.
TEST_F(EngineTaskHolders, SceneViewStepsByTheFrameFactorOfTheTimeSinceItsLastStep)
{
    GameControl::UpdateCurrentSceneView(); // no view: nothing to do
    // Only a non-null address for SetScene: no eScene is built in it, so steps added here must not
    // use the scene's members.
    alignas(16) static unsigned char placeholder[64];
    Scene::SetScene(reinterpret_cast<Scene::eScene*>(placeholder));
    const int64_t ms = TicksPerMs();
    {
        // The inner scope ends the view before the scene is cleared.
        eSceneView view;
        EXPECT_EQ(eSceneView::Current(), &view);
        GameControl::UpdateCurrentSceneView();
        EXPECT_FLOAT_EQ(view.LastFrameFactor(), 1.0f);
        struct
        {
            int64_t elapsed;
            float factor;
        } const rows[] = {{250, 10.0f}, {40, 4.0f}, {100, 10.0f}, {5, 0.5f}};
        for (const auto& row : rows) {
            // Half the time passes before the quant task's call and the rest after it. For 40 ms
            // the factor must be 4; had the first call measured, the second would see 20 ms and
            // give 2.
            g_now += row.elapsed * ms / 2;
            view.UpdateCamera(true);
            // Subtracting the half, instead of adding it twice, keeps the sum exact when the tick
            // count is odd.
            g_now += row.elapsed * ms - row.elapsed * ms / 2;
            view.UpdateCamera(false);
            EXPECT_NEAR(view.LastFrameFactor(), row.factor, 1e-4f) << row.elapsed;
        }
    }
    Scene::SetScene(nullptr);
    EXPECT_EQ(eSceneView::Current(), nullptr);
}
