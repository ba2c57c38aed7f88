// The orderly exit in the engine's frame on a fake clock, through the
// start-up table's shutdown manager: an idle exit within the request's own
// event with the wait box drawn; a module busy for 3.5 s sees the progress
// bar step at 2 s and 3 s; one that never finishes is overridden at 11.05 s
// with "Emergency shutdown"; a second request and one during a scene load
// are refused with their lines.
#include "GuiFrameFixture.h"

#include "core/eActiveTemplate.h"
#include "core/eLogStream.h"
#include "core/eMainLoop.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eShutdownManager.h"
#include "gui/eGroup.h"
#include "gui/eStaticText.h"
#include "platform/window/eWindow.h"
#include "scene/eSceneState.h"

#include <string>
#include <vector>

namespace {

using namespace GuiFrameTest;

// A module of the exit protocol: what it heard, and the quit flag then.
struct eModule : eEventable
{
    eModule()
    {
        Subscribe(3);
        Subscribe(4);
    }
    void OnEvent(eEventMessage& message) override
    {
        heard.push_back({message.id, Core::IsQuitRequested()});
        if (message.id == 3 && asksForTime)
            eEventMessage(5, 1).Send();
    }
    bool asksForTime = false;
    std::vector<std::pair<int32_t, bool>> heard;
};

class Shutdown : public GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        Core::ClearQuitRequest();
        Core::SetLogLineObserver(&Observe, this);
    }
    void TearDown() override
    {
        Core::SetLogLineObserver(nullptr, nullptr);
        Scene::SetLifeState(Scene::NoScene);
        Core::ClearQuitRequest();
        GuiFrame::TearDown();
    }
    static void Observe(int channel, const std::string& line, void* context)
    {
        static_cast<Shutdown*>(context)->lines.push_back({channel, line});
    }
    int Said(int channel, const std::string& text) const
    {
        int n = 0;
        for (const auto& [c, line] : lines)
            n += c == channel && line.find(text) != std::string::npos;
        return n;
    }
    eShutdownDialog* WaitBox() const
    {
        for (eDialog* child : desktop->Children())
            if (auto* box = dynamic_cast<eShutdownDialog*>(child))
                return box;
        return nullptr;
    }
    static float Progress(eShutdownDialog* box)
    {
        return box && box->ProgressBar() ? box->ProgressBar()->Value() : 0.0f;
    }
    std::vector<std::pair<int, std::string>> lines;
};

using Heard = std::vector<std::pair<int32_t, bool>>;

TEST_F(Shutdown, AnIdleExitEndsWithinTheRequestAfterEventFour)
{
    eModule module;
    eEventMessage(1).Send();
    EXPECT_TRUE(Core::IsQuitRequested());
    EXPECT_EQ(module.heard, (Heard{{3, false}, {4, false}})) << "the quit flag right after event 4";
    eShutdownDialog* box = WaitBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Frame()->GetTitle(), Lang::GetText("dialog_box/title_wait"));
    EXPECT_EQ(box->Frame()->GetTitle(), "Please wait");
    EXPECT_EQ(box->Label()->Text(), "Shutting down...");
    EXPECT_TRUE(box->FadeShown());
    EXPECT_EQ(box->ProgressBar(), nullptr) << "no step for an idle exit";
    // The box as drawn: its frame's gold border on screen.
    const std::vector<uint32_t> frame = Frame();
    const Point2i at = box->Frame()->ToScreen({0, 0});
    EXPECT_TRUE(Near(At(frame, at.x, at.y + box->Frame()->Height() / 2), 0xc8a860, 12));
}

TEST_F(Shutdown, AModuleBusyForThreeAndAHalfSecondsSeesStepsAtTwoAndThree)
{
    eModule module;
    module.asksForTime = true;
    eEventMessage(1).Send();
    EXPECT_FALSE(Core::IsQuitRequested());
    eShutdownDialog* box = WaitBox();
    ASSERT_NE(box, nullptr);
    RunFor(1990);
    EXPECT_EQ(box->ProgressBar(), nullptr);
    RunFor(20);
    ASSERT_NE(box->ProgressBar(), nullptr);
    EXPECT_EQ(Progress(box), 1.0f);
    EXPECT_EQ(box->ProgressBar()->Maximum(), 10.0f);
    EXPECT_EQ(box->ProgressBar()->Color(), 0xff7f0000u);
    EXPECT_EQ(box->ProgressBar()->Width(), box->Client()->Width() - 20);
    EXPECT_EQ(box->ProgressBar()->Y(), box->Label()->Y() + box->Label()->Height() + 10);
    // A second request while busy is refused.
    eEventMessage(1).Send();
    EXPECT_EQ(Said(3, "Exit failed: application already exiting"), 1);
    // Timers fire on the clock task's next 10 ms step: at most one step late each.
    RunFor(1010);
    EXPECT_EQ(Progress(box), 2.0f);
    RunFor(470);
    EXPECT_FALSE(Core::IsQuitRequested());
    eEventMessage(5, -1).Send();
    EXPECT_TRUE(Core::IsQuitRequested());
    EXPECT_EQ(module.heard, (Heard{{3, false}, {4, false}}));
    RunFor(2000);
    EXPECT_EQ(Progress(box), 2.0f) << "the timers stopped with the exit";
    EXPECT_EQ(Said(2, "Emergency shutdown"), 0);
}

TEST_F(Shutdown, AModuleThatNeverFinishesIsOverriddenAtElevenPointZeroFiveSeconds)
{
    eModule module;
    module.asksForTime = true;
    eEventMessage(1).Send();
    RunFor(11040);
    EXPECT_FALSE(Core::IsQuitRequested());
    RunFor(20);
    EXPECT_TRUE(Core::IsQuitRequested());
    EXPECT_EQ(Said(2, "Emergency shutdown"), 1);
    EXPECT_EQ(Said(2, "eDP_Shutdown"), 1);
    EXPECT_EQ(module.heard, (Heard{{3, false}, {4, false}}));
    // Late news from the module sends nothing more.
    eEventMessage(5, -1).Send();
    EXPECT_EQ(module.heard.size(), 2u);
}

TEST_F(Shutdown, AQuitDuringASceneLoadIsRefusedAndPlayGoesOn)
{
    eModule module;
    Scene::SetLifeState(Scene::Loading);
    eEventMessage(1).Send();
    EXPECT_FALSE(Core::IsQuitRequested());
    EXPECT_EQ(Said(3, "Exit failed: can't exit during the scene loading"), 1);
    EXPECT_TRUE(module.heard.empty());
    EXPECT_EQ(WaitBox(), nullptr);
    // Once loaded, a quit goes through; a later request is refused.
    Scene::SetLifeState(Scene::Loaded);
    eEventMessage(1).Send();
    EXPECT_TRUE(Core::IsQuitRequested());
    eEventMessage(1).Send();
    EXPECT_EQ(Said(3, "Exit failed: application already exiting"), 1);
    EXPECT_EQ(module.heard, (Heard{{3, false}, {4, false}})) << "event 4 once";
}

TEST_F(Shutdown, TheConsolesQuitCommandReachesTheManager)
{
    eModule module;
    ActiveTemplate::eContext context;
    ActiveTemplate::Execute(context, "q");
    EXPECT_TRUE(Core::IsQuitRequested());
    EXPECT_NE(WaitBox(), nullptr);
    EXPECT_EQ(module.heard, (Heard{{3, false}, {4, false}}));
}

TEST_F(Shutdown, TheWindowsCloseReachesTheManager)
{
    eModule module;
    Platform::eWindowEvent close;
    close.kind = Platform::eWindowEvent::Close;
    Platform::InjectWindowEvent(close);
    // Messages posted before it go first.
    for (int i = 0; i < 10 && !Core::IsQuitRequested() && Device::MainWindow().PumpMessage(0); ++i) {
    }
    EXPECT_TRUE(Core::IsQuitRequested());
    EXPECT_NE(WaitBox(), nullptr);
    EXPECT_EQ(module.heard, (Heard{{3, false}, {4, false}}));
}

TEST_F(Shutdown, ABusyCountBackAtZeroOutsideAnExitEndsNothing)
{
    eModule module;
    eEventMessage(5, 1).Send();
    eEventMessage(5, -1).Send();
    EXPECT_FALSE(Core::IsQuitRequested());
    EXPECT_TRUE(module.heard.empty());
}

} // namespace
