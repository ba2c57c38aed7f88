// A frame of the demo battle as the render task draws it on the headless
// device: the scene through the battle page's view, then the page with its
// in-game dialogs over it (the letterbox, the pause and slow-down hints, the
// notification, the mission timer, the game-over bar), against the bound:
// the same frame with the page hidden, the scene view alone. The ratio is of
// the main thread's time (the rasteriser's own threads are not counted).
// What the page adds is walking its dialog tree and one textured quad per
// shown element (the two letterbox bars, the timer's plate, outline and text,
// the hints' and the button's buffered texts, the bar's three pictures):
// each draw call's state setup in the GL driver. No text is laid out and
// no picture is loaded per frame: every buffer stays clean between frames.
#include "bench/RatioReporter.h"
#include "bench/ShippedScreen.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eClockTicks.h"
#include "core/eEngineThreads.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "core/eTimerQueue.h"
#include "data/eCoreInit.h"
#include "data/eSDLReader.h"
#include "data/eText.h"
#include "device/eDeviceSoundManager.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "entity/eEntityRaw.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "entity/terrain/eTerrainServices.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/dialogs/eGameOver.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "gui/eDesktop.h"
#include "gui/eGUI.h"
#include "gui/ePages.h"
#include "gui/ePostedEvents.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "platform/system/eDesktop.h"
#include "render/images/eBitmapManager.h"
#include "render/text/eTextRender.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneValues.h"
#include "units/inventory/eStuff.h"

#include <cstdio>

#include <benchmark/benchmark.h>

#include <string>

namespace {

int64_t g_now = 1;
int64_t Clock() { return g_now; }

struct eBattle
{
    eBattle()
    {
        BenchGame::StartDemoOnScreen(&Clock, 20, true);
        page = GUI::ShowPage("singleplayer", true);
        // What a battle shows at once: a countdown, a notification, the
        // single-step pause with its hint, the letterbox, the result's bar.
        Scene::SetTimer(90000, "timer");
        const std::string note = "Reinforcements are near";
        eEventMessage(1073, 0, 0, eEventMessage::FromPointer(note.c_str())).Send();
        page->SendCommand(270, page);
        Scene::SetShutter(true);
        GameControl::BuildGameOverBar(page, true);
        Run(100);
        for (int i = 0; i < 3; ++i)
            Core::RenderFrameNow();
    }
    void Run(int64_t ms)
    {
        for (int64_t end = g_now + ms; g_now < end;) {
            g_now += 10;
            eTimerQueue::Instance().Tick(g_now, 10);
            GUI::ProcessPostedEvents();
        }
    }
    eDialog* page = nullptr;
};

eBattle*& BattleSlot()
{
    static eBattle* battle = nullptr;
    return battle;
}

eBattle& Battle()
{
    if (!BattleSlot())
        BattleSlot() = new eBattle();
    return *BattleSlot();
}

// As the game's shutdown, in its order, so nothing is left for the exit.
void ReleaseBattle()
{
    if (!BattleSlot())
        return;
    FrontEnd::CloseBattlePage();
    BenchGame::ReleaseDemoOnScreen(true);
    delete BattleSlot();
    BattleSlot() = nullptr;
}

void Frames(benchmark::State& state, bool pageShown)
{
    eBattle& b = Battle();
    if (!b.page || !GameControl::BattlePage()) {
        state.SkipWithError("no battle page");
        return;
    }
    b.page->SetVisible(pageShown);
    for (auto _ : state)
        Core::RenderFrameNow();
    b.page->SetVisible(true);
}

void BM_BattlePageFrame(benchmark::State& state) { Frames(state, true); }
BENCHMARK(BM_BattlePageFrame)->Unit(benchmark::kMillisecond);

void BM_SceneViewFrame(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_SceneViewFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int rc = Bench::RunWithRatios(
        argc, argv, {{"battle_page_frame_vs_scene_view_alone", "BM_BattlePageFrame", "BM_SceneViewFrame"}});
    std::fflush(stdout);
    ReleaseBattle();
    return rc;
}
