// The load and save screens on a fake clock, with counters in place of the
// frame at once and the window pump: how often they redraw, how the save's
// interval adapts, and that nested begins open one screen.
#include "game_ui/frontend/eSceneIODialog.h"

#include "core/eClockTicks.h"
#include "core/eRuntimeReset.h"
#include "core/eSoftLink.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "gui/eGroup.h"
#include "gui/eStaticText.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "scene/eLoadingProgress.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }
int g_redraws = 0;
int g_pumps = 0;
void CountRedraw() { ++g_redraws; }
void CountPump() { ++g_pumps; }

// The template on a plain dialog, as a test makes it.
class eProbeScreen : public FrontEnd::eSceneIODialog<eDialog>
{
public:
    void OnCreate() override
    {
        SetSize(200, 100);
        eSceneIODialog<eDialog>::OnCreate();
        m_bar = MakeBar(this);
        m_label = GUI::NewStaticText(this, std::string(), {10, 0});
    }
};

class SceneIO : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRuntimeState();
        ResetClock();
        SetClockSource(FakeClock);
        g_now = 1'000'000'000;
        g_redraws = g_pumps = 0;
        saved = FrontEnd::SceneIOServices();
        FrontEnd::SceneIOServices() = {&CountRedraw, &CountPump};
        Scene::LoadingProgress() = Scene::eLoadingProgress();
    }
    void TearDown() override
    {
        FrontEnd::SceneIOServices() = saved;
        Scene::LoadingProgress() = Scene::eLoadingProgress();
        ResetClock();
    }
    static void AdvanceMs(int64_t ms) { g_now += ms * TicksPerMs(); }

    FrontEnd::eSceneIOServices saved;
};

TEST_F(SceneIO, ManyStepsWithinTheIntervalRedrawOnceAndPumpEachTime)
{
    auto* screen = new eProbeScreen();
    screen->OnCreate();
    SoftLink<eDialog> alive(screen);
    Scene::eLoadingProgress& progress = Scene::LoadingProgress();
    progress.BeginLoading();
    progress.AddTotal(10000.0f);
    for (int i = 0; i < 10000; ++i)
        progress.Step("step", 0.5f);
    EXPECT_EQ(g_redraws, 1);
    EXPECT_EQ(g_pumps, 10000);
    EXPECT_FLOAT_EQ(screen->Bar()->Value(), 0.00005f) << "the bar shows the share of the redraw";
    AdvanceMs(60);
    progress.Step("later", 0.5f);
    EXPECT_EQ(g_redraws, 2);
    EXPECT_FLOAT_EQ(screen->Bar()->Value(), progress.fraction);
    EXPECT_EQ(screen->Label()->Text(), "later");
    EXPECT_FLOAT_EQ(screen->Interval(), 0.06f) << "loading keeps its interval";
    progress.End();
    EXPECT_FALSE(alive) << "the end destroys the screen";
}

TEST_F(SceneIO, SavingDoublesAndHalvesTheInterval)
{
    auto* screen = new eProbeScreen();
    screen->OnCreate();
    Scene::eLoadingProgress& progress = Scene::LoadingProgress();
    progress.BeginSaving();
    progress.AddTotal(1000.0f);
    progress.Step("first", 100.0f); // 10 points since nothing shown: stays at the floor
    EXPECT_FLOAT_EQ(screen->Interval(), 0.06f);
    const struct
    {
        int64_t waitMs;
        float weight;
        float interval;
    } steps[] = {
        {60, 1.0f, 0.12f},   // 0.1 points: doubled
        {120, 1.0f, 0.24f},  // doubled again
        {100, 1.0f, 0.24f},  // too early: no redraw, no change
        {200, 100.0f, 0.12f}, // more than 5 points: halved
        {120, 100.0f, 0.06f},
        {60, 100.0f, 0.06f},  // never below 0.06
        {60, 20.0f, 0.06f},   // 2 points: unchanged
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.waitMs);
        AdvanceMs(step.waitMs);
        progress.Step("s", step.weight);
        EXPECT_FLOAT_EQ(screen->Interval(), step.interval);
    }
    EXPECT_EQ(g_redraws, 7);
    EXPECT_EQ(g_pumps, 8);
    progress.End();
}

// The detector makes the screen by its name: a probe registered first under
// that name stands in for it.
int g_made = 0;
eDialog* MakeProbe()
{
    ++g_made;
    return new eProbeScreen();
}

TEST_F(SceneIO, NestedBeginsOpenOneScreen)
{
    // Screens open only where they can be drawn.
    Gfx::eRecordingDevice device;
    auto wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
    SetRenderDevice(wrapper.get());
    GUI::eDialogRecord probe{"scene_load_game", &MakeProbe};
    GUI::RegisterDialogClasses();
    GUI::RegisterDialog(probe);
    FrontEnd::RegisterSceneIODialogs();
    GUI::CreateDesktop();
    g_made = 0;
    Scene::eLoadingProgress& progress = Scene::LoadingProgress();
    progress.BeginLoading();
    progress.BeginLoading();
    progress.AddTotal(4.0f);
    progress.Step("a", 1.0f);
    progress.End();
    progress.Step("b", 1.0f);
    progress.End();
    EXPECT_EQ(g_made, 1);
    EXPECT_EQ(g_redraws, 2) << "one frame when the screen opens, one for the first step";
    EXPECT_EQ(g_pumps, 2);
    eDialog* left = GUI::GetDesktop()->FindDialog("scene_load_game");
    EXPECT_TRUE(left == nullptr || left->HasFlag(eDialog::FlagDestroyPending)) << "gone with the end";
    GUI::ReleaseDesktop();
    FrontEnd::ReleaseSceneIODialogs();
    GUI::UnregisterDialog(probe);
    GUI::ReleaseDialogClasses();
    SetRenderDevice(nullptr);

    // Without a device no screen opens at all.
    GUI::RegisterDialog(probe);
    FrontEnd::RegisterSceneIODialogs();
    g_made = 0;
    progress.BeginLoading();
    progress.End();
    EXPECT_EQ(g_made, 0);
    FrontEnd::ReleaseSceneIODialogs();
    GUI::UnregisterDialog(probe);
}

} // namespace
