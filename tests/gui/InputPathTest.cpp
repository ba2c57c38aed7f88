// Input through the whole path: device records, a poll, the desktop. Once
// with injected records, once with SDL events pushed into SDL's own queue
// and taken by the message pump.
#include "gui/eDesktop.h"

#include "TestSupport.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "device/eDevices.h"
#include "device/eWindowMain.h"
#include "gui/eDesktopServices.h"
#include "platform/input/eInputDevice.h"
#include "platform/system/eDesktop.h"
#include "platform/window/eWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using Device::Input::eEvent;
namespace D = Device::Input;
namespace In = Platform::Input;

struct eRecorder : GUI::eInputReceiver
{
    bool OnInput(eEvent& event) override
    {
        seen.push_back(event);
        return false;
    }
    std::vector<eEvent> seen;
};

// SDL_PushEvent takes a pointer to a non-const event.
SDL_Event& Mutable(SDL_Event&& event)
{
    return event;
}

class InputPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::SetHeadless(true);
        In::ResetInputState();
        D::ResetDevices();
        Device::MainWindow().Create();
        Device::SetMainWindowActive(true);
        Device::CreateDirectInput();
        D::InitDevices();
        GUI::CreateDesktop();
        GUI::GetDesktop()->SetReceiver(&receiver);
        D::SetDelivery(&GUI::DeliverInputEvent);
        m_previous = std::filesystem::current_path();
        m_folder = TestSupport::ScratchFolder("input_path");
        std::filesystem::create_directories(m_folder / "log");
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        GUI::ReleaseDesktop();
        D::ResetDevices();
        Device::ReleaseAll();
        Device::CloseMainWindow();
        In::ResetInputState();
        Platform::ResetHeadless();
    }
    static void PumpAll()
    {
        while (Device::MainWindow().PumpMessage() == 1) {
        }
    }

    eRecorder receiver;

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};

TEST_F(InputPath, InjectedRecordsReachTheDesktop)
{
    In::InjectKey(29, true, 100);
    In::InjectKey(46, true, 110);
    In::InjectCursorPosition(10, 20);
    In::InjectMouseButton(1, true, 120);
    In::InjectMouseWheel(-120, 130);
    Input::PollDevices();
    ASSERT_EQ(receiver.seen.size(), 5u);
    // The mouse is polled first: its motion, wheel and button, then the keys.
    EXPECT_EQ(receiver.seen[0].kind, D::kKindMouse);
    EXPECT_EQ(receiver.seen[0].flags, D::kMotion);
    EXPECT_EQ(receiver.seen[0].x, 10);
    EXPECT_EQ(receiver.seen[0].y, 20);
    EXPECT_EQ(receiver.seen[1].kind, D::kKindWheel);
    EXPECT_EQ(receiver.seen[1].x, 1);
    EXPECT_EQ(receiver.seen[2].code, 512);
    EXPECT_EQ(receiver.seen[2].flags, D::kPressed);
    EXPECT_EQ(receiver.seen[2].modifiers, 0) << "Ctrl was not polled yet";
    EXPECT_EQ(receiver.seen[3].code, 29);
    EXPECT_EQ(receiver.seen[3].KeyCode(), 29);
    EXPECT_EQ(receiver.seen[4].KeyCode(), Input::kCtrl | 46);
    EXPECT_EQ(GUI::GetDesktop()->RepeatKey(), 46);
    receiver.seen.clear();
    Input::PollDevices();
    EXPECT_TRUE(receiver.seen.empty());
}

SDL_Event KeyEvent(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.windowID = Device::GetMainWindow();
    return event;
}

SDL_Event FocusEvent(bool gained)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    event.window.windowID = Device::GetMainWindow();
    return event;
}

std::vector<int> Codes(const std::vector<eEvent>& events)
{
    std::vector<int> codes;
    for (const eEvent& e : events)
        codes.push_back(e.flags & D::kReleased ? -e.code : e.code);
    return codes;
}

TEST_F(InputPath, PushedSDLEventsPassThePumpAndFireTheVersionLog)
{
    ASSERT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u) << "headless runs still read SDL's queue";
    const SDL_Scancode sequence[] = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_I};
    for (SDL_Scancode s : sequence)
        SDL_PushEvent(&Mutable(KeyEvent(s, true)));
    for (auto it = std::rbegin(sequence); it != std::rend(sequence); ++it)
        SDL_PushEvent(&Mutable(KeyEvent(*it, false)));
    SDL_PushEvent(&Mutable(KeyEvent(SDL_SCANCODE_W, true)));
    SDL_PushEvent(&Mutable(KeyEvent(SDL_SCANCODE_W, false)));
    EXPECT_FALSE(std::filesystem::exists("log/ibv.log"));
    PumpAll();
    EXPECT_EQ(Codes(receiver.seen), (std::vector<int>{29, 56, 42, 23, -23, -42, -56, -29, 17, -17}));
    ASSERT_EQ(receiver.seen.size(), 10u);
    EXPECT_EQ(receiver.seen[3].modifiers, Input::kModifierBits);
    EXPECT_EQ(receiver.seen[8].modifiers, 0);
    EXPECT_TRUE(std::filesystem::exists("log/ibv.log")) << "the hidden sequence wrote the version log";
}

TEST_F(InputPath, PushedMouseEventsArriveInDeviceUnits)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 300;
    motion.motion.y = 200;
    motion.motion.xrel = 4;
    motion.motion.yrel = -3;
    SDL_PushEvent(&motion);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    button.button.state = SDL_PRESSED;
    button.button.x = 300;
    button.button.y = 200;
    SDL_PushEvent(&button);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    SDL_PushEvent(&wheel);
    PumpAll();
    ASSERT_EQ(receiver.seen.size(), 3u);
    EXPECT_EQ(receiver.seen[0].flags, D::kMotion);
    EXPECT_EQ(receiver.seen[0].x, 4);
    EXPECT_EQ(receiver.seen[0].y, -3);
    EXPECT_EQ(receiver.seen[1].code, 512);
    EXPECT_EQ(receiver.seen[2].kind, D::kKindWheel);
    EXPECT_EQ(receiver.seen[2].x, -1) << "a notch away from the user";
    EXPECT_EQ(D::Mouse().CursorX(), 300);
    EXPECT_EQ(D::Mouse().HeldButtons(), 512);
}

TEST_F(InputPath, LosingTheFocusReleasesHeldKeys)
{
    SDL_PushEvent(&Mutable(KeyEvent(SDL_SCANCODE_W, true)));
    SDL_PushEvent(&Mutable(KeyEvent(SDL_SCANCODE_SPACE, true)));
    SDL_PushEvent(&Mutable(FocusEvent(false)));
    SDL_PushEvent(&Mutable(FocusEvent(true)));
    PumpAll();
    EXPECT_EQ(Codes(receiver.seen), (std::vector<int>{17, 57, -17, -57}));
    EXPECT_TRUE(Device::IsMainWindowActive());
    EXPECT_FALSE(D::Keyboard().IsKeyDown(17));
    EXPECT_EQ(GUI::GetDesktop()->RepeatKey(), 0) << "the release stopped the repeat";
    receiver.seen.clear();
    SDL_PushEvent(&Mutable(KeyEvent(SDL_SCANCODE_A, true)));
    PumpAll();
    EXPECT_EQ(Codes(receiver.seen), (std::vector<int>{30}));
}

} // namespace
