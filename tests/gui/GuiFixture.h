// The GUI under test: a desktop made by its registered name without a
// parent on a 640 x 480 screen, a replaced clock driving the timers, and
// the input devices fed with injected records, polled as the tasks do.
#pragma once

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "core/eTimerQueue.h"
#include "device/eDeviceInput.h"
#include "device/eDevices.h"
#include "device/eKeyNames.h"
#include "device/eWindowMain.h"
#include "gui/eDesktop.h"
#include "gui/eGUI.h"
#include "gui/eDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eDragNDrop.h"
#include "gui/eFocus.h"
#include "gui/eModalDialogs.h"
#include "gui/ePostedEvents.h"
#include "platform/input/eInputDevice.h"
#include "platform/system/eDesktop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace GuiTest {

namespace D = Device::Input;
using GUI::eCommandEvent;
using GUI::eInputEvent;

inline int64_t g_now = 0;
inline int64_t FakeClock() { return g_now; }
inline Point2i FakeScreen() { return Point2i(640, 480); }

// A dialog that records what reaches it and can run an action on a command.
class eProbe : public eDialog
{
public:
    struct eSeen
    {
        std::string what;
        int32_t code = 0;
        uint16_t flags = 0;
        bool outside = false;
    };

    void OnCommand(const eCommandEvent& event) override
    {
        commands.push_back(event);
        if (onCommand)
            onCommand(event);
        eDialog::OnCommand(event);
    }
    bool OnInput(eInputEvent& event) override
    {
        inputs.push_back({"input", event.code, event.flags, event.outside});
        return eDialog::OnInput(event);
    }
    bool OnMouseDown(eInputEvent& event) override
    {
        seen.push_back({"down", event.code, event.flags, event.outside});
        return keysHandled && event.code < Input::kFirstMouseCode ? true : eDialog::OnMouseDown(event);
    }
    bool OnMouseUp(eInputEvent& event) override
    {
        seen.push_back({"up", event.code, event.flags, event.outside});
        return eDialog::OnMouseUp(event);
    }
    void OnLeftPress() override { seen.push_back({"left press"}); }
    void OnLeftClick() override
    {
        seen.push_back({"left click"});
        if (clickNotifies)
            Notify(3);
    }
    void OnMouseEnter() override
    {
        seen.push_back({"enter"});
        hoverAtEnter = GUI::GetHoverDialog();
    }
    void OnMouseLeave() override
    {
        seen.push_back({"leave"});
        hoverAtLeave = GUI::GetHoverDialog();
        if (onLeave)
            onLeave();
        eDialog::OnMouseLeave();
    }
    void OnFocusChanged() override { seen.push_back({"focus"}); }
    void OnMouseWheel(int steps) override { seen.push_back({"wheel", steps}); }
    void OnDragStart(int32_t button, const Point2i& at) override
    {
        seen.push_back({"drag", button});
        dragPoint = at;
    }
    void OnModalChanged() override
    {
        eDialog::OnModalChanged();
    }

    int Count(const std::string& what) const
    {
        int n = 0;
        for (const eSeen& s : seen)
            n += s.what == what;
        return n;
    }
    std::vector<int32_t> Commands() const
    {
        std::vector<int32_t> list;
        for (const eCommandEvent& e : commands)
            list.push_back(e.command);
        return list;
    }

    std::vector<eCommandEvent> commands;
    std::vector<eSeen> inputs;
    std::vector<eSeen> seen;
    std::function<void(const eCommandEvent&)> onCommand;
    std::function<void()> onLeave;
    bool clickNotifies = false;
    bool keysHandled = false;
    eDialog* hoverAtEnter = nullptr;
    eDialog* hoverAtLeave = nullptr;
    Point2i dragPoint;
};

// Made and created as the factories do, under a parent, sized and placed.
inline eProbe* NewProbe(eDialog* parent, int x, int y, int width, int height, const char* name = nullptr)
{
    eProbe* probe = new eProbe();
    if (name)
        probe->SetName(name);
    probe->OnCreate();
    probe->SetParent(parent);
    probe->SetSize(width, height);
    probe->SetPosition(x, y);
    return probe;
}

// Counts the engine events of one id and keeps their words.
class eEventCounter : public eEventable
{
public:
    explicit eEventCounter(int32_t id) { Subscribe(id); }
    void OnEvent(eEventMessage& message) override { messages.push_back(message); }
    std::vector<eEventMessage> messages;
};

// The GUI's process-wide state for a test: the devices, the screen size, the
// dialog classes and the desktop; StopGui undoes it.
inline void StartGui()
{
    ResetClock();
    SetClockSource(&FakeClock);
    g_now = 0;
    eTimerQueue::Instance().Reset();
    eTimerQueue::Instance().ResetTime();
    Platform::SetHeadless(true);
    Platform::Input::ResetInputState();
    D::ResetDevices();
    Device::MainWindow().Create();
    Device::SetMainWindowActive(true);
    Device::CreateDirectInput();
    D::InitDevices();
    D::SetDelivery(&GUI::DeliverInputEvent);
    GUI::SetScreenSizeSource(&FakeScreen);
    GUI::RegisterDialogClasses();
    GUI::CreateDesktop();
    Input::PollDevices();
}

inline void StopGui()
{
    GUI::ReleaseDesktop();
    GUI::eModalDialogs::Instance().Reset();
    GUI::ResetFocus();
    GUI::SetScreenSizeSource(nullptr);
    GUI::ReleaseDialogClasses();
    D::ResetDevices();
    Device::ReleaseAll();
    Device::CloseMainWindow();
    Platform::Input::ResetInputState();
    Platform::ResetHeadless();
    eTimerQueue::Instance().Reset();
    ResetClock();
}

// The input and the clock of a GUI test: records injected and polled as the
// tasks poll them, timers driven by the replaced clock.
class eGuiDriver
{
public:
    // One run of the clock task: timers, the GUI's posted events, the devices.
    void Tick(int64_t ms = 10)
    {
        g_now += ms;
        eTimerQueue::Instance().Tick(g_now, ms);
        GUI::ProcessPostedEvents();
        Input::PollDevices();
    }
    void RunUntil(int64_t time)
    {
        while (g_now < time)
            Tick();
    }
    // Records that a poll hands to the desktop at once.
    void MoveTo(int x, int y)
    {
        Platform::Input::InjectCursorPosition(x, y);
        Input::PollDevices();
    }
    void Button(int button, bool down)
    {
        m_stamp += 1000;
        Platform::Input::InjectMouseButton(button, down, m_stamp);
        Input::PollDevices();
    }
    void Click(int x, int y)
    {
        MoveTo(x, y);
        Button(0, true);
        Button(0, false);
    }
    void Key(int code, bool down)
    {
        m_stamp += 1000;
        Platform::Input::InjectKey(uint8_t(code), down, m_stamp);
        Input::PollDevices();
    }
    void Tap(int code)
    {
        Key(code, true);
        Key(code, false);
    }
    // A key pressed with modifier keys held (their own events included).
    void Chord(std::initializer_list<int> modifiers, int code)
    {
        for (int m : modifiers)
            Key(m, true);
        Tap(code);
        for (int m : modifiers)
            Key(m, false);
    }

private:
    uint32_t m_stamp = 0;
};

class GuiFixture : public ::testing::Test, public eGuiDriver
{
protected:
    void SetUp() override
    {
        StartGui();
        desktop = GUI::GetDesktop();
        ASSERT_NE(desktop, nullptr);
    }
    void TearDown() override { StopGui(); }

    GUI::eDesktop* desktop = nullptr;
};

// Scan codes.
constexpr int kEscape = 1, kTab = 15, kLeftShift = 42, kLeftCtrl = 29, kLeftAlt = 56, kA = 30, kD = 32, kEnter = 28;

} // namespace GuiTest
