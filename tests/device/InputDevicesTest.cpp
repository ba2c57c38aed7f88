// The keyboard and the mouse: injected records through a poll into events.
#include "device/eDeviceInput.h"

#include "TestSupport.h"
#include "device/eKeyNames.h"
#include "platform/input/eInputDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Device::Input::eEvent;
namespace In = Platform::Input;
namespace D = Device::Input;

// Filled by Record with what the devices deliver, in order of delivery. Tests clear it to look at
// one step alone.
std::vector<eEvent> g_events;
// Stands in for the desktop and answers false, meaning that the event was not taken.
bool Record(eEvent& event)
{
    g_events.push_back(event);
    return false;
}

class InputDevices : public ::testing::Test
{
protected:
    // The input system must exist before InitDevices, since a device's Init is fatal without it.
    // Everything is reset first because the devices are shared by all tests in the process.
    void SetUp() override
    {
        In::ResetInputState();
        D::ResetDevices();
        Device::ReleaseDirectInput();
        Device::CreateDirectInput();
        D::InitDevices();
        D::SetDelivery(&Record);
        g_events.clear();
    }
    void TearDown() override
    {
        D::ResetDevices();
        Device::ReleaseDirectInput();
        In::ResetInputState();
        g_events.clear();
    }
    // One record, one poll: the event is in g_events when this returns. Tests that need several
    // records in a single poll inject them directly.
    static void Key(uint8_t code, bool down, uint32_t time)
    {
        In::InjectKey(code, down, time);
        ::Input::PollDevices();
    }
    static void Click(int button, bool down, uint32_t time)
    {
        In::InjectMouseButton(button, down, time);
        ::Input::PollDevices();
    }
    static std::vector<eEvent> Of(int kind)
    {
        std::vector<eEvent> events;
        for (const eEvent& e : g_events) {
            if (e.kind == kind)
                events.push_back(e);
        }
        return events;
    }
    // The flags of one kind of event, in order: 1 is a press, 2 a release and 4 a double press.
    static std::vector<int> Flags(int kind)
    {
        std::vector<int> flags;
        for (const eEvent& e : Of(kind))
            flags.push_back(e.flags);
        return flags;
    }
};

TEST_F(InputDevices, DoublePressesByCodeAndTime)
{
    struct eStep
    {
        uint8_t code;
        bool down;
        uint32_t time;
    };
    // A second press of the same key counts as double when it comes less than 330 ms after the
    // first. A double press uses up the pair, so the third press at 1429 is plain again although
    // only 100 ms have passed. A first press stamped 0 does not count as an earlier press. The
    // wrapped case works by unsigned subtraction: 0x10 - 0xFFFFFF00 is 0x110, or 272 ms.
    const struct
    {
        const char* what;
        std::vector<eStep> steps;
        std::vector<int> flags;
    } cases[] = {
        {"329 ms apart, a third press 100 ms later",
         {{30, true, 1000}, {30, false, 1050}, {30, true, 1329}, {30, false, 1350}, {30, true, 1429}},
         {1, 2, 4, 2, 1}},
        {"330 ms apart", {{30, true, 1000}, {30, false, 1050}, {30, true, 1330}}, {1, 2, 1}},
        {"time stamps of 0", {{30, true, 0}, {30, false, 0}, {30, true, 0}}, {1, 2, 1}},
        {"another key between", {{30, true, 1000}, {48, true, 1100}, {30, true, 1200}}, {1, 1, 1}},
        {"time wraps round", {{30, true, 0xFFFFFF00u}, {30, true, 0x10}}, {1, 4}},
    };
    for (const auto& c : cases) {
        // Neither events nor an earlier press may carry over, as every case expects to begin with
        // a plain press.
        g_events.clear();
        D::Keyboard().Clear();
        for (const eStep& s : c.steps)
            Key(s.code, s.down, s.time);
        EXPECT_EQ(Flags(D::kKindKey), c.flags) << c.what;
        // Lets go of both keys the cases use, so that none is still held when the next case
        // starts.
        Key(30, false, 1);
        Key(48, false, 1);
    }
}

TEST_F(InputDevices, ADoubleClickNeedsTheCursorWithinFivePixels)
{
    // Five pixels still make a double click; six do not, in either direction. The 200 ms between
    // the presses is well inside the time limit, so the distance alone decides.
    for (const int moved : {5, 6, -6}) {
        D::Mouse().Clear();
        In::InjectCursorPosition(100, 100);
        Click(0, true, 1000);
        Click(0, false, 1050);
        In::InjectCursorPosition(100 + moved, 100);
        Click(0, true, 1200);
        // Moving the cursor sends a motion event ahead of the click, so only the last event, the
        // second press, is kept.
        g_events.erase(g_events.begin(), g_events.end() - 1);
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].code, 256);
        EXPECT_EQ(g_events[0].flags, moved == 5 ? 4 : 1) << moved;
        Click(0, false, 1300);
        g_events.clear();
    }
    In::InjectCursorPosition(100, 100);
    // The cursor moves 7 pixels down between the two presses while x stays the same, so a check of
    // x alone would wrongly give a double click.
    Click(1, true, 2000);
    In::InjectCursorPosition(100, 107);
    Click(1, false, 2050);
    Click(1, true, 2100);
    EXPECT_EQ(Flags(D::kKindMouse).back(), 1) << "in y as well";
}

TEST_F(InputDevices, WheelNotchesTowardTheUserArePositive)
{
    // A notch is 120 units, the sign is turned round and the division drops the remainder: -359
    // gives 2, not 3, and 60 gives 0.
    const std::pair<int, int> cases[] = {{240, -2}, {60, 0}, {-120, 1}, {-359, 2}};
    for (const auto& [delta, notches] : cases) {
        g_events.clear();
        In::InjectMouseWheel(delta, 10);
        ::Input::PollDevices();
        const std::vector<eEvent> wheel = Of(D::kKindWheel);
        ASSERT_EQ(wheel.size(), 1u) << delta << ": sent even below one notch";
        EXPECT_EQ(wheel[0].x, notches) << delta;
    }
}

TEST_F(InputDevices, OnePollFoldsMotionAndPrefersDeviceUnits)
{
    // Takes up the starting position, so that later cursor differences are measured from 500, 400.
    In::InjectCursorPosition(500, 400);
    ::Input::PollDevices();
    g_events.clear();
    // Both motions add up to 7, -2 in a single event. Within a poll motion goes out first, then
    // the wheel, then the buttons.
    In::InjectMouseMotion(3, -2, 10);
    In::InjectMouseMotion(4, 0, 11);
    In::InjectMouseWheel(120, 12);
    In::InjectMouseButton(2, true, 13);
    In::InjectCursorPosition(900, 900); // the cursor went further than the device says
    ::Input::PollDevices();
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].kind, D::kKindMouse);
    EXPECT_EQ(g_events[0].flags, D::kMotion);
    EXPECT_EQ(g_events[0].x, 7);
    EXPECT_EQ(g_events[0].y, -2);
    EXPECT_EQ(g_events[1].kind, D::kKindWheel);
    EXPECT_EQ(g_events[2].code, 1024);
    EXPECT_EQ(D::Mouse().HeldButtons(), 1024);
    // The position follows the cursor even when the event's movement came from the device.
    EXPECT_EQ(D::Mouse().CursorX(), 900);

    g_events.clear();
    // With no motion record, the movement is the cursor's change since the last poll: 890 - 900
    // and 905 - 900.
    In::InjectCursorPosition(890, 905);
    ::Input::PollDevices();
    ASSERT_EQ(g_events.size(), 1u) << "no device motion: the cursor's";
    EXPECT_EQ(g_events[0].x, -10);
    EXPECT_EQ(g_events[0].y, 5);
    g_events.clear();
    ::Input::PollDevices();
    EXPECT_TRUE(g_events.empty()) << "nothing moved, nothing sent";
}

TEST_F(InputDevices, ButtonsFourToSevenComeFromRecords)
{
    // A button's code is 256 shifted left by its number, so 7 gives 0x8000 and 4 gives 0x1000.
    // Held buttons are the sum of these bits, and only button 4 remains at the end.
    Click(7, true, 10);
    Click(4, true, 11);
    Click(7, false, 12);
    const std::vector<eEvent> buttons = Of(D::kKindMouse);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].code, 0x8000);
    EXPECT_EQ(buttons[1].code, 0x1000);
    EXPECT_EQ(buttons[2].flags, D::kReleased);
    EXPECT_EQ(D::Mouse().HeldButtons(), 0x1000);
}

TEST_F(InputDevices, MouseEventsCarryTheModifiersOfTheLastKeyboardPoll)
{
    In::InjectKey(42, true, 10);
    In::InjectMouseButton(0, true, 11);
    ::Input::PollDevices(); // the mouse first: Shift is not known yet
    const std::vector<eEvent> first = Of(D::kKindMouse);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].modifiers, 0);
    const std::vector<eEvent> shift = Of(D::kKindKey);
    ASSERT_EQ(shift.size(), 1u);
    EXPECT_EQ(shift[0].modifiers, ::Input::kShift);
    EXPECT_EQ(shift[0].KeyCode(), 42) << "its own modifier is taken out of the key code";
    g_events.clear();
    // The keyboard was read at the end of the previous poll, so this release is the first mouse
    // event to know of Shift.
    Click(0, false, 12);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].modifiers, ::Input::kShift);
    EXPECT_EQ(g_events[0].KeyCode(), ::Input::kShift | 256);
}

TEST_F(InputDevices, LeftCtrlAloneSeesItselfHeld)
{
    // The modifiers are brought up to date before the key's own event is sent, so it carries kCtrl
    // already. KeyCode removes it again, or a binding to Left Ctrl alone could not match.
    Key(29, true, 10);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].modifiers, ::Input::kCtrl);
    EXPECT_EQ(g_events[0].KeyCode(), 29);
    EXPECT_TRUE(D::Keyboard().IsKeyDown(29));
    Key(184, true, 20);
    EXPECT_EQ(D::Keyboard().GetModifiers(), ::Input::kCtrl | ::Input::kAlt);
    // Only the key's own modifier goes: Alt is removed from the Alt key's code, while the held
    // Ctrl stays.
    EXPECT_EQ(g_events.back().KeyCode(), ::Input::kCtrl | 184);
}

TEST_F(InputDevices, KeyboardResetReleasesHeldKeysInAscendingOrder)
{
    // Pressed in the order 42, 17 so that a release in order of pressing would show.
    Key(42, true, 10);
    Key(17, true, 20);
    g_events.clear();
    D::Keyboard().Reset();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].code, 17);
    EXPECT_EQ(g_events[1].code, 42);
    EXPECT_EQ(g_events[0].flags, D::kReleased);
    // Reset clears the modifiers as the keyboard keeps them, not the device's key state.
    EXPECT_EQ(D::Keyboard().GetModifiers(), 0);
    EXPECT_TRUE(D::Keyboard().IsKeyDown(17)) << "the device still reports the key held";
    g_events.clear();
    // Key 42 was never let go on the device, so this poll finds Shift held again.
    Key(17, false, 30);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].modifiers, ::Input::kShift) << "recomputed at the next poll";
}

TEST_F(InputDevices, FocusLossThenResetLeavesNothingHeld)
{
    Key(17, true, 10);
    In::InjectMouseButton(1, true, 11);
    ::Input::PollDevices();
    g_events.clear();
    // The releases must come from what the devices remember as held, since the background delivers
    // no records.
    In::SetForeground(false);
    D::Keyboard().Reset();
    D::Mouse().Reset();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].code, 17);
    EXPECT_EQ(g_events[1].code, 512);
    EXPECT_FALSE(D::Keyboard().IsKeyDown(17));
    g_events.clear();
    Key(18, true, 20);
    EXPECT_TRUE(g_events.empty()) << "nothing arrives in the background";
    D::Keyboard().Reset();
    EXPECT_TRUE(g_events.empty()) << "nothing is left to release";

    // Flushing on return drops whatever is buffered before input is read again.
    In::SetForeground(true);
    ::Input::FlushDevices();
    Key(18, true, 30);
    ASSERT_EQ(g_events.size(), 1u);
    // Only 10 ms after the background press, yet not a double press: that one never became an
    // event and does not count.
    EXPECT_EQ(g_events[0].flags, D::kPressed);
}

TEST_F(InputDevices, FlushThrowsBufferedRecordsAway)
{
    In::InjectKey(30, true, 10);
    In::InjectMouseButton(0, true, 11);
    ::Input::FlushDevices();
    ::Input::PollDevices();
    EXPECT_TRUE(g_events.empty());
    // Poll returns false when there was nothing to read, which here confirms that the flush
    // emptied the buffer.
    EXPECT_FALSE(D::Keyboard().Poll(false));
    In::InjectKey(30, false, 12);
    EXPECT_TRUE(D::Keyboard().Poll(true)) << "a poll tells whether it read anything";
}

TEST_F(InputDevices, LostInputIsRetriedABoundedNumberOfTimes)
{
    In::eDevice* keyboard = D::Keyboard().DeviceObject();
    In::InjectKey(30, true, 10);
    keyboard->FailNextCalls(In::eCall::Acquire, In::kInputLost, 1000);
    // The device was acquired before this test began, so only the difference counts.
    const int before = keyboard->AcquireCalls();
    EXPECT_FALSE(D::Keyboard().Poll(false));
    EXPECT_EQ(keyboard->AcquireCalls() - before, D::kAcquireTries);
    EXPECT_TRUE(g_events.empty());

    // This count replaces what was left of the 1000 failures. One try fewer than the limit fails,
    // and the record injected earlier is still waiting to be read.
    keyboard->FailNextCalls(In::eCall::Acquire, In::kInputLost, D::kAcquireTries - 1);
    EXPECT_TRUE(D::Keyboard().Poll(false)) << "the last try got through";
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].code, 30);

    // A single failure of another kind ends the poll at once; the release stays buffered for the
    // next one.
    keyboard->FailNextCalls(In::eCall::Acquire, In::kOtherAppHasPriority, 1);
    In::InjectKey(30, false, 20);
    EXPECT_FALSE(D::Keyboard().Poll(false)) << "another failure is not retried";
    EXPECT_TRUE(D::Keyboard().Poll(false));
}

TEST_F(InputDevices, AFailedStateReadWarnsAndDropsThatPoll)
{
    const struct
    {
        bool keyboard;
        const char* warning;
    } cases[] = {
        {true, "Could not get the keyboard device state (eDeviceKeyboard, 44)"},
        {false, "Could not get the mouse device state (eDeviceMouse, 44)"},
    };
    for (const auto& c : cases) {
        g_events.clear();
        // The cast gives both branches the common base type, which the conditional needs to yield
        // a reference to either device.
        D::eGeneric& device = c.keyboard ? static_cast<D::eGeneric&>(D::Keyboard()) : D::Mouse();
        device.DeviceObject()->FailNextCalls(In::eCall::GetDeviceState, In::kInputLost, 1);
        if (c.keyboard)
            In::InjectKey(30, true, 10);
        else
            In::InjectMouseButton(0, true, 10);
        TestSupport::LogCapture log;
        ::Input::PollDevices();
        EXPECT_TRUE(log.Contains(c.warning, 2)) << c.warning;
        // The press is lost with the failed poll and is not sent later; the release below is the
        // only event that follows.
        EXPECT_TRUE(g_events.empty());
        if (c.keyboard)
            In::InjectKey(30, false, 20);
        else
            In::InjectMouseButton(0, false, 20);
        ::Input::PollDevices();
        EXPECT_EQ(g_events.size(), 1u) << "the device stays usable";
    }
}

TEST_F(InputDevices, DevicesNeedTheInputSystem)
{
    // Undoes what SetUp created, leaving the devices without an input system.
    D::ResetDevices();
    Device::ReleaseDirectInput();
    EXPECT_FATAL(D::Keyboard().Init(), "Could not create the keyboard input device!");
    EXPECT_FATAL(D::Mouse().Init(), "Could not create the mouse input device!");
    EXPECT_FALSE(D::Keyboard().Poll(false)) << "without a device a poll reads nothing";
    // Reset and the shared poll must tolerate missing devices as well, sending nothing.
    D::Keyboard().Reset();
    D::Mouse().Reset();
    ::Input::PollDevices();
    EXPECT_TRUE(g_events.empty());
}

TEST_F(InputDevices, WithoutADesktopEventsAreDropped)
{
    // With no delivery function Deliver answers false, the same as an event nobody took.
    D::SetDelivery(nullptr);
    eEvent event(D::kKindKey);
    EXPECT_FALSE(event.Deliver());
    D::SetDelivery([](eEvent&) { return true; });
    EXPECT_TRUE(event.Deliver()) << "the desktop's answer comes back";
    // A new event starts with everything but its kind at zero or false.
    EXPECT_EQ(event.flags, 0);
    EXPECT_EQ(event.code, 0);
    EXPECT_FALSE(event.outside);
}

} // namespace
