// Input through the whole real path: SDL events pushed into SDL's own queue
// on its dummy driver, taken by the message pump, turned into device records,
// polled by the devices and dispatched by the real desktop into dialogs.
#include "GuiFixture.h"

#include "TestSupport.h"
#include "platform/window/eWindow.h"

#include <SDL.h>

#include <filesystem>

namespace GuiTest {
namespace {

// SDL_PushEvent takes a pointer to a non-const event.
SDL_Event& Mutable(SDL_Event&& event)
{
    // The named parameter is an lvalue here, so it binds to the non-const reference. That
    // reference is good only while the caller's event lives, which is why Push uses it within a
    // single expression.
    return event;
}

// Only the scancode names the key: the key symbol and the modifier state keep the zeros of the
// empty event. A combination therefore has to be pushed as separate keys, the modifier before the
// key it modifies.
SDL_Event KeyEvent(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.windowID = Device::GetMainWindow();
    return event;
}

// SDL queues a pushed event as it is and derives nothing from it, so the caller gives both the
// position and the step that leads there.
SDL_Event MotionEvent(int x, int y, int dx, int dy)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    event.motion.windowID = Device::GetMainWindow();
    return event;
}

SDL_Event ButtonEvent(int x, int y, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    event.button.windowID = Device::GetMainWindow();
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

class InputPath : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        // The working directory belongs to the whole process, so the old one is kept for TearDown.
        // From here on the relative path log/ibv.log resolves inside the scratch folder.
        m_previous = std::filesystem::current_path();
        m_folder = TestSupport::ScratchFolder("input_path");
        std::filesystem::create_directories(m_folder / "log");
        std::filesystem::current_path(m_folder);
        // A fatal failure in SetUp skips the test body, so no test goes on to push events without
        // a queue.
        ASSERT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u) << "headless runs still read SDL's queue";
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        GuiFixture::TearDown();
    }
    // The main loop's pump: every message it takes polls the devices.
    static void PumpAll()
    {
        // A result of 1 means a message was taken and there may be more; anything else ends the
        // loop. All that a test has pushed is thus handled, in its order, before the checks that
        // follow.
        while (Device::MainWindow().PumpMessage() == 1) {
        }
    }
    // SDL copies the event into its queue, so the temporary may end with this call. Nothing reacts
    // to it before PumpAll.
    static void Push(SDL_Event&& event) { SDL_PushEvent(&Mutable(std::move(event))); }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};

TEST_F(InputPath, AClickOnAButtonReachesItsOwnersCommand)
{
    eProbe* window = NewProbe(desktop, 100, 100, 300, 200, "window");
    eProbe* button = NewProbe(window, 20, 20, 80, 30, "ok");
    button->clickNotifies = true;
    button->MapNotify(window, 3, 77);
    // The button starts at 100 + 20 = 120 both ways and is 80 by 30, so (130, 135) lies inside it.
    // The click has to become the button's notification 3, which the mapping turns into command 77
    // for the window.
    Push(MotionEvent(130, 135, 130, 135));
    Push(ButtonEvent(130, 135, true));
    Push(ButtonEvent(130, 135, false));
    PumpAll();
    EXPECT_EQ(GUI::GetHoverDialog(), button);
    EXPECT_EQ(button->Count("left click"), 1);
    EXPECT_EQ(window->Commands(), (std::vector<int32_t>{77}));
}

TEST_F(InputPath, AKeyCombinationFiresItsBindingAndTabMovesTheFocus)
{
    eProbe* window = NewProbe(desktop, 0, 0, 640, 480, "window");
    eProbe* first = NewProbe(window, 10, 10, 50, 20, "first");
    eProbe* second = NewProbe(window, 10, 50, 50, 20, "second");
    first->SetFocusable(true);
    second->SetFocusable(true);
    window->BindKey(ParseFlagNames("ctrl + key_s"), 31);
    // The right Ctrl has to satisfy the binding's plain "ctrl". The second S comes after its
    // release, so 31 may appear only once.
    Push(KeyEvent(SDL_SCANCODE_RCTRL, true));
    Push(KeyEvent(SDL_SCANCODE_S, true));
    Push(KeyEvent(SDL_SCANCODE_S, false));
    Push(KeyEvent(SDL_SCANCODE_RCTRL, false));
    Push(KeyEvent(SDL_SCANCODE_S, true));
    Push(KeyEvent(SDL_SCANCODE_S, false));
    Push(KeyEvent(SDL_SCANCODE_TAB, true));
    Push(KeyEvent(SDL_SCANCODE_TAB, false));
    Push(KeyEvent(SDL_SCANCODE_TAB, true));
    Push(KeyEvent(SDL_SCANCODE_TAB, false));
    PumpAll();
    EXPECT_EQ(window->Commands(), (std::vector<int32_t>{31})) << "S alone matches no binding";
    EXPECT_EQ(GUI::GetKeyboardFocus(), second);
    // The first Tab lands here and the second goes on to the other field: one focus change in and
    // one out make 2.
    EXPECT_EQ(first->Count("focus"), 2);
}

TEST_F(InputPath, TheHiddenSequenceWritesTheVersionLogAndLeavesTheKeysToTheFocus)
{
    eProbe* field = NewProbe(desktop, 0, 0, 50, 20, "field");
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    const SDL_Scancode sequence[] = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_I};
    for (SDL_Scancode s : sequence)
        Push(KeyEvent(s, true));
    // Released in the reverse order, so that the modifiers go up last and each press has its
    // release.
    for (auto it = std::rbegin(sequence); it != std::rend(sequence); ++it)
        Push(KeyEvent(*it, false));
    Push(KeyEvent(SDL_SCANCODE_W, true));
    Push(KeyEvent(SDL_SCANCODE_W, false));
    // The keys are only queued so far; the log may appear only once they are pumped.
    EXPECT_FALSE(std::filesystem::exists("log/ibv.log"));
    PumpAll();
    std::vector<int> codes;
    for (const eProbe::eSeen& s : field->seen) {
        if (s.what == "down" || s.what == "up")
            codes.push_back(s.what == "up" ? -s.code : s.code);
    }
    EXPECT_EQ(codes, (std::vector<int>{29, 56, 42, 23, -23, -42, -56, -29, 17, -17}));
    EXPECT_TRUE(std::filesystem::exists("log/ibv.log")) << "the hidden sequence wrote the version log";
}

TEST_F(InputPath, LosingTheWindowFocusReleasesHeldKeysAndStopsTheRepeat)
{
    eProbe* field = NewProbe(desktop, 0, 0, 50, 20, "field");
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    Push(KeyEvent(SDL_SCANCODE_W, true));
    Push(KeyEvent(SDL_SCANCODE_SPACE, true));
    // No release is pushed for W or Space, so the two "up" records below have to come from the
    // loss of focus.
    Push(FocusEvent(false));
    // Getting the focus back must not press the keys again: the count of "down" stays at 2.
    Push(FocusEvent(true));
    PumpAll();
    EXPECT_EQ(field->Count("down"), 2);
    EXPECT_EQ(field->Count("up"), 2);
    EXPECT_TRUE(Device::IsMainWindowActive());
    EXPECT_EQ(desktop->RepeatKey(), 0) << "the releases stopped the repeat";
}

} // namespace
} // namespace GuiTest
