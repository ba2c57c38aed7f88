#include "core/eClockTicks.h"
#include "core/eEngineThreads.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "game_ui/frontend/eFPSChangerDialog.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/dialogs/eWaitingDialog.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
int64_t g_now = 1000;
int64_t FakeClock() { return g_now; }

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

TEST_F(EngineTaskHolders, FrameRateDialogHoldsAndRestoresBothPeriods)
{
    Core::eQuantThread* quant = Core::GetQuantThread();
    Core::eRenderThread* render = Core::GetRenderThread();
    quant->SetPeriod(23);
    {
        GUI::eFPSChangerDialog dialog;
        dialog.Open(30);
        EXPECT_TRUE(Core::IsFixedRate());
        // 1000 / 30 truncated, and the quant period of game time follows.
        EXPECT_EQ(quant->GetPeriod(), 33);
        EXPECT_EQ(render->GetPeriod(), 33);
        EXPECT_EQ(eQuantControl::Instance().GetQuantPeriod(), 33);
        dialog.SetRate(7);
        EXPECT_EQ(quant->GetPeriod(), 142);
        dialog.SetRate(0);
        EXPECT_EQ(quant->GetPeriod(), 142);
        dialog.Close();
        EXPECT_FALSE(Core::IsFixedRate());
        EXPECT_EQ(quant->GetPeriod(), 23);
        EXPECT_EQ(render->GetPeriod(), 30);
        EXPECT_EQ(eQuantControl::Instance().GetQuantPeriod(), 23);
        dialog.Open(60);
        EXPECT_EQ(quant->GetPeriod(), 16);
    }
    // A dialog that goes away open gives the periods back too.
    EXPECT_FALSE(Core::IsFixedRate());
    EXPECT_EQ(quant->GetPeriod(), 23);
}

TEST_F(EngineTaskHolders, WaitingHintSlowsDrawingOnlyWhileTheSceneComesUp)
{
    GameControl::eWaitingDialog dialog;
    const struct
    {
        int32_t id;
        intptr_t b;
        int divisor;
    } events[] = {{1131, 1, 10}, {1130, 0, 10}, {1131, 0, 1}, {1129, 1, 1}, {1131, 5, 10}};
    for (const auto& e : events) {
        eEventMessage(e.id, 0, e.b).Send();
        EXPECT_EQ(Core::GetRequestedRenderDivisor(), e.divisor) << e.id << " " << e.b;
    }
}

namespace {
class eRecordingView : public eSceneView
{
public:
    std::vector<int64_t> steps;

protected:
    void AdvanceCamera(int64_t elapsedTicks) override { steps.push_back(elapsedTicks); }
};
} // namespace

TEST_F(EngineTaskHolders, SceneViewAdvancesByTheTimeSinceItsLastUpdate)
{
    GameControl::UpdateCurrentSceneView(); // no view: nothing to do
    {
        eRecordingView view;
        EXPECT_EQ(eSceneView::Current(), &view);
        g_now += 40;
        GameControl::UpdateCurrentSceneView();
        g_now += 15;
        view.UpdateFrame(true);
        g_now += 5;
        view.UpdateFrame(false);
        EXPECT_EQ(view.steps, (std::vector<int64_t>{40, 20}));
    }
    EXPECT_EQ(eSceneView::Current(), nullptr);
}
