// The desktop's dispatch: global keys, the focus chain, bindings, Tab, key
// repeat, the mouse receiver, hover, the screen edge and the overlays, with
// device records injected and the clock replaced.
#include "GuiFixture.h"

#include "render/eLayer.h"

namespace GuiTest {
namespace {

// Adds nothing to the base; it names the group of tests and serves as the base of DesktopOverlays.
class Desktop : public GuiFixture
{
};

// Both ends are included: from 500 to 1000 this gives 26 times, the last one being 1000 itself.
std::vector<int64_t> Every20From(int64_t first, int64_t last)
{
    std::vector<int64_t> times;
    for (int64_t t = first; t <= last; t += 20)
        times.push_back(t);
    return times;
}

// Records the time of every key press that reaches it, repeats flagged.
class eKeyClock : public eProbe
{
public:
    // Sorts key events by their repeated flag and stamps them with the test's clock. Codes from
    // kFirstMouseCode on are mouse buttons and go to eProbe. Answering true marks the key as
    // handled.
    bool OnMouseDown(eInputEvent& event) override
    {
        if (event.code < Input::kFirstMouseCode) {
            (event.flags & D::kRepeated ? repeats : presses).push_back(g_now);
            EXPECT_TRUE(event.flags & D::kPressed);
            return true;
        }
        return eProbe::OnMouseDown(event);
    }
    std::vector<int64_t> presses, repeats;
};

TEST_F(Desktop, AHeldKeyRepeatsAfter500msThenEvery20msForDialogsThatTakeRepeats)
{
    auto* field = new eKeyClock();
    field->OnCreate();
    field->SetParent(desktop);
    // The probe has to be focusable before it is given the focus on the next line.
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    Key(kA, true);
    EXPECT_EQ(desktop->RepeatKey(), kA);
    // The key is held for well over the first delay, so the empty list of repeats comes from the
    // missing flag and not from too short a wait.
    RunUntil(1000);
    EXPECT_EQ(field->presses.size(), 1u);
    EXPECT_TRUE(field->repeats.empty()) << "without input flag 0x2 the repeats are ignored";
    Key(kA, false);
    field->SetAcceptsKeyRepeat(true);
    // The second press does not start at time 0, so the expected times are counted from here.
    const int64_t start = g_now;
    Key(kA, true);
    RunUntil(start + 1000);
    // Compares the exact times: the first repeat 500 ms after the press, then one each 20 ms, with
    // none missing or doubled.
    EXPECT_EQ(field->repeats, Every20From(start + 500, start + 1000));
    Key(kA, false);
    EXPECT_EQ(desktop->RepeatKey(), 0);
    const size_t count = field->repeats.size();
    RunUntil(start + 2000);
    EXPECT_EQ(field->repeats.size(), count) << "released: no more repeats";
}

TEST_F(Desktop, RepeatStopsOnAModalChangeOrWhenTheWindowLosesActivation)
{
    auto* field = new eKeyClock();
    field->OnCreate();
    field->SetParent(desktop);
    field->SetFocusable(true);
    field->SetAcceptsKeyRepeat(true);
    GUI::SetKeyboardFocus(field);
    Key(kA, true);
    // Past the first delay of 500 ms, so some repeats have arrived before the modal change.
    RunUntil(600);
    const size_t before = field->repeats.size();
    EXPECT_GT(before, 0u);
    eProbe* box = NewProbe(desktop, 0, 0, 10, 10, "box");
    box->SetFlagBits(eDialog::FlagModalKeepsInput, true);
    // The change of the modal dialog alone ends the repeat; the key is still held down and no
    // release was sent.
    box->SetModal(true);
    EXPECT_EQ(desktop->RepeatKey(), 0);
    RunUntil(1000);
    EXPECT_EQ(field->repeats.size(), before);
    // Removes the modal box, so that the field can have the focus again for the second half.
    box->Destroy();

    GUI::SetKeyboardFocus(field);
    Key(kD, true);
    // Comes straight after the press, so the window is inactive before the first delay has passed.
    // Running to 1600 would otherwise leave room for many repeats.
    Device::SetMainWindowActive(false);
    RunUntil(1600);
    EXPECT_EQ(field->repeats.size(), before) << "no repeat while the game is in the background";
    EXPECT_EQ(desktop->RepeatKey(), 0);
}

TEST_F(Desktop, TabWalksTheFocusInReadingOrderAndWraps)
{
    eProbe* window = NewProbe(desktop, 0, 0, 640, 480, "window");
    // Children in an order unlike their places on the screen.
    eProbe* c = NewProbe(window, 300, 100, 10, 10, "c");
    // Reading order goes by rows and then from left to right: a at height 10 comes first, then b
    // and c at height 100, where b's 20 lies before c's 300.
    eProbe* a = NewProbe(window, 50, 10, 10, 10, "a");
    eProbe* b = NewProbe(window, 20, 100, 10, 10, "b");
    eProbe* hidden = NewProbe(window, 0, 0, 10, 10, "hidden");
    eProbe* plain = NewProbe(window, 0, 50, 10, 10, "plain");
    // "hidden" is focusable but not visible, and "plain" is visible but not focusable. Both lie
    // where the walk would meet them, and both must be passed over.
    for (eProbe* p : {a, b, c, hidden})
        p->SetFocusable(true);
    hidden->SetVisible(false);
    (void)plain;
    std::vector<eDialog*> order;
    // One step more than there are targets, so the fourth Tab shows the wrap from c back to a.
    for (int i = 0; i < 4; ++i) {
        Tap(kTab);
        order.push_back(GUI::GetKeyboardFocus());
    }
    EXPECT_EQ(order, (std::vector<eDialog*>{a, b, c, a}));
    order.clear();
    // Starts on a, where the forward walk ended, so the first step back wraps to c.
    for (int i = 0; i < 3; ++i) {
        Chord({kLeftShift}, kTab);
        order.push_back(GUI::GetKeyboardFocus());
    }
    EXPECT_EQ(order, (std::vector<eDialog*>{c, b, a}));
    Chord({kLeftCtrl}, kTab);
    Chord({kLeftAlt}, kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), a) << "Ctrl+Tab and Alt+Tab move nothing";

    // The binding sits on the window, an ancestor of the focus. It is tried before the Tab walk,
    // so the command is sent and the focus stays.
    window->BindKey(kTab, 66);
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), a) << "a Tab binding takes the key";
    EXPECT_EQ(window->Commands(), (std::vector<int32_t>{66}));
}

TEST_F(Desktop, KeysClimbTheFocusChainBeforeTheBindingsOfTheTopDialog)
{
    eProbe* window = NewProbe(desktop, 0, 0, 300, 300, "window");
    eProbe* field = NewProbe(window, 10, 10, 50, 20, "field");
    eProbe* elsewhere = NewProbe(desktop, 400, 0, 50, 50, "elsewhere");
    eProbe* hiddenPanel = NewProbe(desktop, 400, 100, 50, 50, "hidden_panel");
    field->SetFocusable(true);
    // Both bind the same key to different numbers, so the received command tells which dialog
    // answered.
    field->BindKey(kA, 101);
    window->BindKey(kA, 102);
    elsewhere->BindKey(kD, 103);
    hiddenPanel->BindKey(kEnter, 104);
    hiddenPanel->SetVisible(false);
    GUI::SetKeyboardFocus(field);

    Tap(kA);
    EXPECT_EQ(field->Count("down"), 1) << "the focus's own key handler first";
    EXPECT_EQ(field->Commands(), (std::vector<int32_t>{101})) << "then its bindings";
    EXPECT_TRUE(window->commands.empty());
    // With the binding of the focus gone, the same key climbs to the window.
    field->UnbindKey(kA);
    Tap(kA);
    EXPECT_EQ(window->Commands(), (std::vector<int32_t>{102})) << "then the ancestors'";
    Tap(kD);
    EXPECT_EQ(elsewhere->Commands(), (std::vector<int32_t>{103})) << "then the desktop's subtree";
    Tap(kEnter);
    EXPECT_EQ(hiddenPanel->Commands(), (std::vector<int32_t>{104})) << "hidden but enabled still binds";
    // A disabled dialog loses its bindings, whereas the hidden one above kept them; the count
    // stays at the one command already received.
    hiddenPanel->SetEnabled(false);
    Tap(kEnter);
    EXPECT_EQ(hiddenPanel->commands.size(), 1u);

    // Built by hand and not sent through Tap(), because the answer of DispatchInput() is what is
    // tested: false for a key without a taker.
    eInputEvent press(D::kKindKey);
    press.flags = D::kPressed;
    press.code = 48;
    EXPECT_FALSE(desktop->DispatchInput(press)) << "nobody's key";
}

TEST_F(Desktop, PrintScreenIsTheDesktopsEvenWhileATextInputHasTheFocus)
{
    eProbe* field = NewProbe(desktop, 0, 0, 50, 20, "field");
    field->SetFocusable(true);
    // Makes the probe handle the keys it receives, as a text input would. Its count of 0 below
    // shows that the desktop takes the key before the focus hears of it.
    field->keysHandled = true;
    GUI::SetKeyboardFocus(field);
    eInputEvent press(D::kKindKey);
    press.flags = D::kPressed;
    press.code = GUI::eDesktop::kPrintScreenKey;
    EXPECT_TRUE(desktop->DispatchInput(press));
    EXPECT_EQ(field->Count("down"), 0);
    EXPECT_EQ(desktop->RepeatKey(), 0) << "a global key arms no repeat";
}

TEST_F(Desktop, CtrlAltShiftDTogglesTheDialogLayer)
{
    // The layer switches are global, so the test begins with the layers reset.
    Render::ResetLayerVisibility();
    eProbe* field = NewProbe(desktop, 0, 0, 50, 20, "field");
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    Chord({kLeftCtrl, kLeftAlt, kLeftShift}, kD);
    EXPECT_FALSE(Render::IsLayerVisible(Render::LayerDialog));
    // Three modifiers and the D make four presses, and the toggling key is among those the focus
    // receives.
    EXPECT_EQ(field->Count("down"), 4) << "left unhandled: the focus still hears it";
    // Without Shift the chord is not the toggle, so the layer stays hidden from before.
    Chord({kLeftCtrl, kLeftAlt}, kD);
    EXPECT_FALSE(Render::IsLayerVisible(Render::LayerDialog));
    Chord({kLeftCtrl, kLeftAlt, kLeftShift}, kD);
    EXPECT_TRUE(Render::IsLayerVisible(Render::LayerDialog));
    EXPECT_TRUE(Render::HiddenLayers().empty());
}

// Reports every mouse event unhandled.
class eDeafProbe : public eProbe
{
public:
    // The base records the event first, so the test can count the deliveries although the answer
    // is always false.
    bool OnInput(eInputEvent& event) override
    {
        eProbe::OnInput(event);
        return false;
    }
};

TEST_F(Desktop, AnUnhandledMouseEventIsDispatchedTwice)
{
    auto* deaf = new eDeafProbe();
    deaf->OnCreate();
    deaf->SetParent(desktop);
    deaf->SetSize(100, 100);
    // Puts the pointer over the probe first; the records of that move are then cleared, leaving
    // just those of the button.
    MoveTo(50, 50);
    deaf->inputs.clear();
    Button(0, true);
    ASSERT_EQ(deaf->inputs.size(), 2u);
    // Both deliveries carry the same flags, so a handler that refuses an event cannot tell the
    // second from the first and must bear seeing it again.
    EXPECT_EQ(deaf->inputs[0].flags, D::kPressed);
    EXPECT_EQ(deaf->inputs[1].flags, D::kPressed);
}

TEST_F(Desktop, ThePointerGoesToTheCaptureWhereverItIs)
{
    eProbe* holder = NewProbe(desktop, 0, 0, 50, 50, "holder");
    eProbe* other = NewProbe(desktop, 300, 300, 50, 50, "other");
    GUI::SetMouseCapture(holder);
    // The click lies inside "other", which reaches from 300 to 350, yet the click and the hover
    // both go to the holder of the capture.
    Click(320, 320);
    EXPECT_EQ(holder->Count("left click"), 1);
    EXPECT_EQ(other->Count("left click"), 0);
    EXPECT_EQ(GUI::GetHoverDialog(), holder);
}

TEST_F(Desktop, ALeavingDialogAlreadySeesTheNewHover)
{
    eProbe* first = NewProbe(desktop, 0, 0, 100, 100, "first");
    eProbe* second = NewProbe(desktop, 200, 0, 100, 100, "second");
    MoveTo(50, 50);
    EXPECT_EQ(GUI::GetHoverDialog(), first);
    EXPECT_EQ(first->hoverAtEnter, first);
    MoveTo(250, 50);
    // The hover is changed before the leave is sent, so a leave handler that asks for it gets the
    // new dialog and not itself.
    EXPECT_EQ(first->hoverAtLeave, second);
    EXPECT_EQ(second->Count("enter"), 1);
    // A point outside both probes; the hover falls to the desktop itself, not to null.
    MoveTo(250, 300);
    EXPECT_EQ(second->hoverAtLeave, desktop);
}

TEST_F(Desktop, ALeaveHandlerThatDestroysTheNewHoverStopsTheEnter)
{
    eProbe* first = NewProbe(desktop, 0, 0, 100, 100, "first");
    eProbe* second = NewProbe(desktop, 200, 0, 100, 100, "second");
    // The link answers null once its dialog is destroyed, so the handler does not destroy it twice
    // and the test can see that it is gone.
    SoftLink<eDialog> secondLink = second;
    MoveTo(50, 50);
    first->onLeave = [&] {
        if (eDialog* d = secondLink.Get())
            d->Destroy();
    };
    MoveTo(250, 50);
    EXPECT_EQ(secondLink.Get(), nullptr);
    // Here the old pointer is merely compared, never followed, as its dialog no longer exists.
    EXPECT_NE(GUI::GetHoverDialog(), second);
}

TEST_F(Desktop, TheWheelGoesToTheFirstWheelDialogFromTheHoverUp)
{
    eProbe* list = NewProbe(desktop, 0, 0, 200, 200, "list");
    eProbe* row = NewProbe(list, 0, 0, 200, 20, "row");
    // Only the list takes the wheel. The pointer is over its child, so the search starts at the
    // row and goes up to the parent.
    list->SetInputFlag(eDialog::InputWheel, true);
    MoveTo(10, 10);
    // One notch is 120 units, so -240 arrives as two. The injected record is not delivered until
    // PollDevices() reads it.
    Platform::Input::InjectMouseWheel(-240, 5);
    Input::PollDevices();
    ASSERT_EQ(list->Count("wheel"), 1);
    EXPECT_EQ(list->seen.back().code, 2) << "two notches toward the user";
    EXPECT_EQ(row->Count("wheel"), 0);
}

TEST_F(Desktop, ThePointerOnTheScreenEdgeAndAwayFromIt)
{
    eEventCounter edge(GUI::kEventScreenEdge), away(GUI::kEventAwayFromEdge);
    struct Case
    {
        Point2i from, to;
        int edges, aways;
        intptr_t dx, dy;
    };
    // An edge is the outermost pixel, 0 or 639 across and 0 or 479 down. A pointer counts as away
    // from 5 pixels on in both directions: 634 and 474 do, 635 does not, and in between nothing is
    // sent. The last two numbers are the movement, as in 639 - 100 = 539.
    const Case cases[] = {
        {{100, 100}, {0, 100}, 1, 0, -100, 0},  {{100, 100}, {639, 479}, 1, 0, 539, 379},
        {{100, 100}, {320, 0}, 1, 0, 0, -100},  {{100, 100}, {3, 100}, 0, 0, 0, 0},
        {{0, 100}, {5, 100}, 0, 1, 0, 0},       {{100, 100}, {634, 474}, 0, 1, 0, 0},
        {{100, 100}, {635, 100}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The move to the starting point may send events of its own, so both counters are emptied
        // before the move that is tested.
        MoveTo(c.from.x, c.from.y);
        edge.messages.clear();
        away.messages.clear();
        MoveTo(c.to.x, c.to.y);
        EXPECT_EQ(int(edge.messages.size()), c.edges) << c.to.x << ", " << c.to.y;
        EXPECT_EQ(int(away.messages.size()), c.aways) << c.to.x << ", " << c.to.y;
        // The movement is read only when an edge event came, since the other cases have no message
        // to look at.
        if (!edge.messages.empty()) {
            EXPECT_EQ(edge.messages[0].b, c.dx);
            EXPECT_EQ(edge.messages[0].c, c.dy);
        }
    }
}

TEST_F(Desktop, TenHoverRequestsInOneTickRefreshOnce)
{
    // Empties the queue, so that the count of 1 below comes from the ten requests alone.
    GUI::ProcessPostedEvents();
    for (int i = 0; i < 10; ++i)
        GUI::RequestHoverUpdate(false);
    EXPECT_EQ(GUI::PostedEventCount(), 1u);
    eProbe* target = NewProbe(desktop, 0, 0, 100, 100, "target");
    MoveTo(50, 50);
    // The target leaves the pointer, which itself does not move, so the hover is out of date until
    // the posted refresh runs.
    target->SetPosition(300, 300);
    EXPECT_EQ(GUI::GetHoverDialog(), target) << "the refresh waits for the tick";
    Tick();
    EXPECT_EQ(GUI::GetHoverDialog(), desktop);
}

class eNamedOverlay : public eDialog
{
};
// The factory shared by the three overlay records; the dialogs it makes differ by the names of
// their records.
eDialog* MakeOverlay() { return new eNamedOverlay(); }

class DesktopOverlays : public Desktop
{
protected:
    void SetUp() override
    {
        // The records are registered before the base makes the desktop, because the desktop builds
        // its overlays from them as it starts.
        for (GUI::eDialogRecord& r : records)
            GUI::RegisterDialog(r);
        Desktop::SetUp();
    }
    void TearDown() override
    {
        // The other way round from SetUp(): the desktop and its overlays go first, and then the
        // records they were made from.
        Desktop::TearDown();
        for (GUI::eDialogRecord& r : records)
            GUI::UnregisterDialog(r);
    }
    // Members of the fixture, so the same objects can be registered before a test and unregistered
    // after it.
    GUI::eDialogRecord records[3] = {
        {"console", &MakeOverlay}, {"debug_view", &MakeOverlay}, {"hint", &MakeOverlay}};
};

// Gives the children in drawing order, the topmost last.
std::vector<std::string> ChildNames(const eDialog* dialog)
{
    std::vector<std::string> names;
    for (const eDialog* child : dialog->Children())
        names.push_back(child->Name());
    return names;
}

TEST_F(DesktopOverlays, TheOverlaysStayOnTopWithTheCompletionListUnderTheConsole)
{
    ASSERT_NE(desktop->ConsoleOverlay(), nullptr);
    // The stacking does not follow the order of the records: the hint lies lowest and the console
    // on top.
    EXPECT_EQ(ChildNames(desktop), (std::vector<std::string>{"hint", "debug_view", "console"}));
    NewProbe(desktop, 0, 0, 10, 10, "page");
    EXPECT_EQ(ChildNames(desktop), (std::vector<std::string>{"page", "hint", "debug_view", "console"}));
    // The completion list is put over the other overlays but kept just below the console.
    NewProbe(desktop, 0, 0, 10, 10, "input_completter");
    EXPECT_EQ(ChildNames(desktop),
              (std::vector<std::string>{"page", "hint", "debug_view", "input_completter", "console"}));
    // Only the new child itself is lifted when it is the completion list.
    NewProbe(desktop, 0, 0, 10, 10, "menu");
    // An ordinary child makes the three overlays rise above it, but the completion list is not
    // lifted again and ends up below the new menu.
    EXPECT_EQ(ChildNames(desktop),
              (std::vector<std::string>{"page", "input_completter", "menu", "hint", "debug_view", "console"}));
}

TEST_F(DesktopOverlays, TheEnabledConsoleMayTakeTheFocusPastAModalDialog)
{
    eDialog* console = desktop->ConsoleOverlay();
    console->SetFocusable(true);
    eProbe* box = NewProbe(desktop, 0, 0, 100, 100, "box");
    box->SetModal(true);
    // The modal box would hold the focus for itself; the enabled console is the exception to that.
    GUI::SetKeyboardFocus(console);
    EXPECT_EQ(GUI::GetKeyboardFocus(), console);
    EXPECT_EQ(GUI::GetTopDialog(7), console) << "the console owns the keys while enabled";
    // The focus is cleared first, so that the null below means a refusal and not a focus left over
    // from before.
    GUI::SetKeyboardFocus(nullptr);
    console->SetEnabled(false);
    GUI::SetKeyboardFocus(console);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
    EXPECT_EQ(GUI::GetTopDialog(7), box);
}

TEST_F(DesktopOverlays, TheDesktopFollowsTheScreenAndAnnouncesEachNewSize)
{
    eEventCounter sized(GUI::kEventDesktopSizeChanged);
    eEventMessage(GUI::kEventScreenSizeChanged).Send();
    EXPECT_TRUE(sized.messages.empty()) << "the screen has the desktop's size";
    // The resize is announced by itself, without a screen event. It also gives the desktop a size
    // unlike the screen's for the next step.
    desktop->SetSize(100, 100);
    ASSERT_EQ(sized.messages.size(), 1u);
    // Now the sizes differ, so the same event that did nothing before brings the desktop back to
    // 640 by 480 and adds the second announcement.
    eEventMessage(GUI::kEventScreenSizeChanged).Send();
    EXPECT_EQ(desktop->Size(), Point2i(640, 480));
    EXPECT_EQ(sized.messages.size(), 2u);
}

// A plain TEST without the fixture, since the fixture would make a desktop.
TEST(DesktopDelivery, InputIsDroppedWhileThereIsNoDesktop)
{
    // The condition the test stands on: a desktop left behind by an earlier test would make the
    // checks below mean something else.
    ASSERT_EQ(GUI::GetDesktop(), nullptr);
    eInputEvent event(D::kKindKey);
    event.code = 16;
    event.flags = D::kPressed;
    EXPECT_FALSE(GUI::DeliverInputEvent(event));
    // Without a desktop no refresh is posted, so nothing waits in the queue for a desktop made
    // later.
    GUI::RequestHoverUpdate(false);
    EXPECT_EQ(GUI::PostedEventCount(), 0u);
}

TEST_F(Desktop, TabWithNothingFocusableMovesNothingAndPassesHiddenAndDisabledDialogs)
{
    // Visible and enabled but not focusable, so Tab finds no target and the focus stays null in
    // both directions.
    NewProbe(desktop, 0, 0, 10, 10, "x");
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
    Chord({kLeftShift}, kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
    // hidden and disabled members
    eProbe* w = NewProbe(desktop, 0, 0, 300, 300, "w");
    eProbe* a = NewProbe(w, 0, 0, 10, 10, "a");
    eProbe* b = NewProbe(w, 20, 0, 10, 10, "b");
    eProbe* inner = NewProbe(w, 40, 0, 50, 50, "inner");
    eProbe* c = NewProbe(inner, 0, 0, 10, 10, "c");
    for (eProbe* p : {a, b, c})
        p->SetFocusable(true);
    // b is shut out by its own state, c by its parent: c itself is visible, but the dialog around
    // it is not.
    b->SetEnabled(false);
    inner->SetVisible(false);
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), a);
    // a is the one target left, so the walk comes round to it again.
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), a);
    // Showing the parent is enough to bring c back into the walk, and the next Tab steps over the
    // disabled b.
    inner->SetVisible(true);
    Tap(kTab);
    EXPECT_EQ(GUI::GetKeyboardFocus(), c);
}


} // namespace
} // namespace GuiTest
