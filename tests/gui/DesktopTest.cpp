// The desktop's input entry: key repeat, mouse and wheel dispatch.
#include "gui/eDesktop.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eTimerQueue.h"
#include "device/eDeviceInput.h"
#include "device/eWindowMain.h"
#include "gui/eDesktopServices.h"
#include "render/eLayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Device::Input::eEvent;
namespace D = Device::Input;

int64_t g_now = 0;
int64_t FakeClock() { return g_now; }

struct eRecorder : GUI::eInputReceiver
{
    struct eSeen
    {
        eEvent event;
        int64_t time;
    };
    bool OnInput(eEvent& event) override
    {
        seen.push_back({event, g_now});
        return answer;
    }
    std::vector<int64_t> RepeatTimes() const
    {
        std::vector<int64_t> times;
        for (const eSeen& s : seen) {
            if (s.event.flags & D::kRepeated)
                times.push_back(s.time);
        }
        return times;
    }
    std::vector<eSeen> seen;
    bool answer = false;
};

class Desktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetClock();
        SetClockSource(FakeClock);
        g_now = 0;
        eTimerQueue::Instance().Reset();
        eTimerQueue::Instance().ResetTime();
        Device::SetMainWindowActive(true);
        desktop.SetReceiver(&receiver);
    }
    void TearDown() override
    {
        eTimerQueue::Instance().Reset();
        ResetClock();
        Device::SetMainWindowActive(false);
    }
    // Runs the clock task's timer steps (10 ms) up to the given time.
    static void RunUntil(int64_t time)
    {
        while (g_now < time) {
            g_now += 10;
            eTimerQueue::Instance().Tick(g_now, 10);
        }
    }
    bool Key(int code, uint16_t flags)
    {
        eEvent event(D::kKindKey);
        event.code = code;
        event.flags = flags;
        return desktop.DispatchInput(event);
    }

    GUI::eDesktop desktop;
    eRecorder receiver;
};

std::vector<int64_t> Every20From(int64_t first, int64_t last)
{
    std::vector<int64_t> times;
    for (int64_t t = first; t <= last; t += 20)
        times.push_back(t);
    return times;
}

TEST_F(Desktop, AHeldKeyRepeatsAfter500msThenEvery20ms)
{
    Key(30, D::kPressed);
    EXPECT_EQ(desktop.RepeatKey(), 30);
    RunUntil(1000);
    EXPECT_EQ(receiver.RepeatTimes(), Every20From(500, 1000));
    for (const auto& s : receiver.seen) {
        if (s.event.flags & D::kRepeated) {
            EXPECT_EQ(s.event.flags, D::kPressed | D::kRepeated);
            EXPECT_EQ(s.event.code, 30);
        }
    }
    Key(30, D::kReleased);
    EXPECT_EQ(desktop.RepeatKey(), 0);
    const size_t count = receiver.seen.size();
    RunUntil(2000);
    EXPECT_EQ(receiver.seen.size(), count) << "released: no more repeats";
}

TEST_F(Desktop, ADoublePressRepeatsAndTheNewestKeyTakesOver)
{
    Key(30, D::kDoublePressed);
    RunUntil(300);
    Key(48, D::kPressed);
    RunUntil(700);
    EXPECT_TRUE(receiver.RepeatTimes().empty()) << "the delay starts again with the new key";
    Key(30, D::kReleased);
    EXPECT_EQ(desktop.RepeatKey(), 48) << "releasing another key leaves the repeat alone";
    RunUntil(840);
    EXPECT_EQ(receiver.RepeatTimes(), Every20From(800, 840));
    EXPECT_EQ(receiver.seen.back().event.code, 48);
}

TEST_F(Desktop, RepeatStopsOnAModalChangeOrAnInactiveWindow)
{
    Key(30, D::kPressed);
    RunUntil(600);
    const size_t before = receiver.RepeatTimes().size();
    eEventMessage(GUI::eDesktop::kEventModalChanged).Send();
    EXPECT_EQ(desktop.RepeatKey(), 0);
    RunUntil(1000);
    EXPECT_EQ(receiver.RepeatTimes().size(), before);

    Key(31, D::kPressed);
    Device::SetMainWindowActive(false);
    RunUntil(1600);
    EXPECT_EQ(receiver.RepeatTimes().size(), before) << "no repeat while the game is in the background";
    EXPECT_EQ(desktop.RepeatKey(), 0);
}

TEST_F(Desktop, MouseAndWheelGoToTheReceiverAndNeverRepeat)
{
    eEvent click(D::kKindMouse);
    click.code = 256;
    click.flags = D::kPressed;
    receiver.answer = true;
    EXPECT_TRUE(desktop.DispatchInput(click)) << "the receiver's answer";
    EXPECT_FALSE(click.outside);
    EXPECT_EQ(desktop.RepeatKey(), 0);
    RunUntil(1000);
    EXPECT_EQ(receiver.seen.size(), 1u);

    eEvent wheel(D::kKindWheel);
    EXPECT_FALSE(desktop.DispatchInput(wheel)) << "no notch: nobody gets it";
    EXPECT_EQ(receiver.seen.size(), 1u);
    wheel.x = -1;
    EXPECT_TRUE(desktop.DispatchInput(wheel));
    EXPECT_EQ(receiver.seen.size(), 2u);

    eEvent other(7);
    EXPECT_FALSE(desktop.DispatchInput(other));
    EXPECT_EQ(receiver.seen.size(), 2u);

    desktop.SetReceiver(nullptr);
    eEvent lone(D::kKindMouse);
    EXPECT_FALSE(desktop.DispatchInput(lone));
    EXPECT_TRUE(lone.outside) << "nothing lies under the cursor";
}

TEST(DesktopDelivery, OnlyWhileADesktopExists)
{
    eEvent event(D::kKindKey);
    event.code = 16;
    event.flags = D::kPressed;
    EXPECT_EQ(GUI::GetDesktop(), nullptr);
    EXPECT_FALSE(GUI::DeliverInputEvent(event));
    GUI::CreateDesktop();
    ASSERT_NE(GUI::GetDesktop(), nullptr);
    eRecorder receiver;
    receiver.answer = true;
    GUI::GetDesktop()->SetReceiver(&receiver);
    EXPECT_TRUE(GUI::DeliverInputEvent(event));
    EXPECT_EQ(receiver.seen.size(), 1u);
    GUI::ReleaseDesktop();
    EXPECT_EQ(GUI::GetDesktop(), nullptr);
    EXPECT_FALSE(GUI::DeliverInputEvent(event));
    EXPECT_EQ(receiver.seen.size(), 1u);
}

} // namespace

TEST_F(Desktop, CtrlAltShiftDTogglesTheDialogLayer)
{
    Render::ResetLayerVisibility();
    auto press = [&](int code, int modifiers) {
        eEvent event(D::kKindKey);
        event.code = code;
        event.flags = D::kPressed;
        event.modifiers = modifiers;
        return desktop.DispatchInput(event);
    };
    const int all = Input::kShift | Input::kCtrl | Input::kAlt;
    EXPECT_FALSE(press(32, all)); // left unhandled: the receiver still hears it
    EXPECT_FALSE(Render::IsLayerVisible(Render::LayerDialog));
    EXPECT_EQ(receiver.seen.size(), 1u);
    press(32, Input::kCtrl | Input::kAlt);
    press(33, all);
    EXPECT_FALSE(Render::IsLayerVisible(Render::LayerDialog));
    press(32, all);
    EXPECT_TRUE(Render::IsLayerVisible(Render::LayerDialog));
    EXPECT_TRUE(Render::HiddenLayers().empty());
}
