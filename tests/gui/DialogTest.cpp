// The dialog base: defaults, natural size, the tree, finding by path and by
// point, flags and deferred destruction.
#include "GuiFixture.h"

#include "core/eSoftLink.h"
#include "data/eDDAString.h"

#include <cinttypes>
#include <cstdio>

namespace GuiTest {
namespace {

// Builds small trees of probe dialogs and checks what the dialog base keeps true of them: sizes,
// parent links, searches, focus, dirty marks and lifetime. A parent owns its children, so
// destroying a window takes them along. Destroy works in two ways: a dialog with none of its code
// running is deleted at once, while one in the middle of a call only leaves the tree and is
// deleted by the next Tick. Soft links show which of the two happened, because they turn null on
// deletion.
class Dialog : public GuiFixture
{
};

TEST_F(Dialog, ANewDialogIsNamedByItsAddressAndStandsEmptyAtTheOrigin)
{
    eDialog dialog;
    char address[32];
    // The default name is the address in hexadecimal without a prefix, and the default text is
    // built from that name.
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(&dialog));
    EXPECT_EQ(dialog.Name(), address);
    EXPECT_EQ(dialog.Position(), Point2i(0, 0));
    EXPECT_EQ(dialog.Size(), Point2i(0, 0));
    EXPECT_EQ(dialog.Flags(), 0x6u) << "visible and enabled";
    EXPECT_EQ(dialog.InputFlags(), 0x44u) << "hit-testable, small shared surface, not focusable";
    EXPECT_EQ(dialog.Parent(), nullptr);
    DDA::eString text;
    dialog.GetText(text);
    EXPECT_EQ(std::string(text.c_str()), "dialog: " + dialog.Name());
}

TEST_F(Dialog, ANegativeSizeTakesTheChildrensExtent)
{
    struct Case
    {
        int width, height;
        Point2i expected;
    };
    // The extent is the farthest right and lower edge of the children: 20 + 5 gives 25 across, and
    // 10 is the lower edge of both. Each negative side is replaced separately, so {-1, 7} becomes
    // 25 x 7.
    const Case cases[] = {{-1, -1, {25, 10}}, {-1, 7, {25, 7}}, {40, -3, {40, 10}}, {12, 12, {12, 12}}};
    for (const Case& c : cases) {
        eDialog parent;
        NewProbe(&parent, 0, 0, 10, 10);
        NewProbe(&parent, 20, 5, 5, 5);
        parent.SetSize(c.width, c.height);
        EXPECT_EQ(parent.Size(), c.expected) << c.width << " x " << c.height;
    }
    eDialog empty;
    empty.SetSize(-1, -1);
    EXPECT_EQ(empty.Size(), Point2i(0, 0));
}

TEST_F(Dialog, PathsFromTheDesktopAndBetweenSiblings)
{
    eDialog* main = NewProbe(desktop, 0, 0, 100, 100, "main");
    eDialog* ok = NewProbe(main, 0, 0, 10, 10, "ok");
    NewProbe(main, 0, 0, 10, 10, "twin");
    // Siblings may share a name; the path search then returns the one added last.
    eDialog* laterTwin = NewProbe(main, 0, 0, 10, 10, "twin");
    struct Case
    {
        eDialog* from;
        const char* path;
        eDialog* expected;
    };
    // A leading slash starts at the desktop from anywhere, and further leading slashes are
    // skipped. An empty step later on, as in "main//ok" or "main/", finds nothing, and so does
    // ".." above the desktop.
    const Case cases[] = {
        {main, "/", desktop},
        {ok, "/", desktop},
        {main, "..", desktop},
        {desktop, "..", nullptr},
        {ok, "../../main", main},
        {main, "../main/ok", ok},
        {ok, "/main/ok", ok},
        {ok, "//main", main},
        {main, "twin", laterTwin},
        {main, "missing", nullptr},
        {desktop, "main//ok", nullptr},
        {desktop, "main/", nullptr},
        {desktop, "main/ok/..", main},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->FindDialog(c.path), c.expected) << GUI::DialogPath(c.from) << " " << c.path;
    EXPECT_EQ(GUI::DialogPath(ok), "|desktop*-main*-ok");
    EXPECT_EQ(GUI::DialogPath(nullptr), "NULL");
}

TEST_F(Dialog, TheHitSearchTakesTheLastChildUnderThePoint)
{
    eProbe* window = NewProbe(desktop, 100, 100, 200, 100, "window");
    eProbe* low = NewProbe(window, 10, 10, 50, 50, "low");
    eProbe* high = NewProbe(window, 30, 30, 50, 50, "high");
    eProbe* hidden = NewProbe(window, 120, 10, 50, 50, "hidden");
    NewProbe(hidden, 0, 0, 50, 50, "inside_hidden");
    hidden->SetVisible(false);
    eProbe* glass = NewProbe(window, 120, 60, 60, 30, "glass");
    eProbe* pane = NewProbe(glass, 0, 0, 20, 20, "pane");
    // This takes only the glass out of the search; its child can still be hit.
    glass->SetInputFlag(eDialog::InputHitTest, false);
    struct Case
    {
        Point2i screen;
        eDialog* expected;
    };
    // Window coordinates are the screen's less 100. 135,135 becomes 35,35, which lies in both low
    // and high, and the later child wins. 225,115 falls on the hidden dialog and 260,180 on bare
    // glass, so both go to the window. Far edges are outside: 299,199 still hits the window,
    // 300,150 does not.
    const Case cases[] = {
        {{115, 115}, low},      {{135, 135}, high},  {{179, 179}, high},  {{225, 115}, window},
        {{225, 165}, pane},     {{260, 180}, window}, {{99, 99}, desktop}, {{300, 150}, desktop},
        {{299, 199}, window},
    };
    for (const Case& c : cases) {
        // The search expects a point in the coordinates of the dialog it is called on, hence the
        // conversion from the screen.
        eDialog* found = desktop->FindDialogAt(desktop->ToLocal(c.screen));
        EXPECT_EQ(found, c.expected) << c.screen.x << ", " << c.screen.y << ": " << GUI::DialogPath(found);
    }
    // The capture holder is searched even where the point lies outside it.
    GUI::SetMouseCapture(low);
    EXPECT_EQ(low->FindDialogAt(Point2i(500, 500)), low);
    // Only the holder gets this exception; for its sibling the same far point is a miss.
    EXPECT_EQ(high->FindDialogAt(Point2i(500, 500)), nullptr);
}

TEST_F(Dialog, HidingDropsTheFocusAndCaptureOfEveryDescendant)
{
    eProbe* window = NewProbe(desktop, 0, 0, 200, 200, "window");
    eProbe* field = NewProbe(window, 10, 10, 50, 20, "field");
    eProbe* deep = NewProbe(field, 0, 0, 5, 5, "deep");
    // New dialogs are not focusable, so without this the focus could not be set up.
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    // The capture goes to a grandchild of the window, so hiding must look deeper than the direct
    // children.
    GUI::SetMouseCapture(deep);
    ASSERT_EQ(GUI::GetKeyboardFocus(), field);
    window->Show(false);
    EXPECT_EQ(window->Flags() & (eDialog::FlagVisible | eDialog::FlagEnabled), 0u);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    EXPECT_EQ(field->Count("focus"), 2) << "gained, then lost";
}

TEST_F(Dialog, AChildIsListedOnceWhateverAddsItAgain)
{
    eDialog* a = NewProbe(desktop, 0, 0, 10, 10, "a");
    eDialog* b = NewProbe(desktop, 0, 0, 10, 10, "b");
    eDialog* c = NewProbe(a, 0, 0, 1, 1, "c");
    a->AddChild(c);
    EXPECT_EQ(a->Children().size(), 1u);
    // Adding a child that already has a parent moves it: the old list loses it and the parent link
    // changes.
    b->AddChild(c);
    EXPECT_TRUE(a->Children().empty());
    EXPECT_EQ(c->Parent(), b);
    // The return value reports the removal. The child is unlinked but not deleted, so the test has
    // to destroy it.
    EXPECT_EQ(b->RemoveChild(c), 1);
    EXPECT_EQ(c->Parent(), nullptr);
    c->Destroy();
}

// Destroys itself (and, on a given command, something else) in its own command.
class eClosingWindow : public eProbe
{
public:
    void OnCommand(const eCommandEvent& event) override
    {
        // The base records the command first, while the window is still in the tree.
        eProbe::OnCommand(event);
        if (event.command == 77)
            Destroy();
    }
};

TEST_F(Dialog, TheClickRoadEndsInTheOwnersCommand)
{
    eProbe* window = NewProbe(desktop, 100, 100, 300, 200, "window");
    eProbe* button = NewProbe(window, 20, 20, 80, 30, "ok");
    button->clickNotifies = true;
    // With clickNotifies set, a click makes the probe send notification 3, which this entry turns
    // into the window's command 77.
    button->MapNotify(window, 3, 77);
    // The button covers 120 to 199 across and 120 to 149 down on the screen, so the point lies
    // inside it.
    Click(130, 130);
    EXPECT_EQ(button->Count("left press"), 1);
    EXPECT_EQ(button->Count("left click"), 1);
    ASSERT_EQ(window->commands.size(), 1u);
    EXPECT_EQ(window->commands[0].command, 77);
    EXPECT_EQ(window->commands[0].code, 3);
    EXPECT_EQ(window->commands[0].kind, GUI::kCommandNotify);
    EXPECT_EQ(window->commands[0].source, button);
}

TEST_F(Dialog, ADialogClosedByItsOwnCommandLivesOutOfTheTreeUntilTheNextTick)
{
    auto* window = new eClosingWindow();
    window->OnCreate();
    window->SetParent(desktop);
    window->SetSize(300, 200);
    window->SetPosition(100, 100);
    eProbe* button = NewProbe(window, 20, 20, 80, 30, "ok");
    button->clickNotifies = true;
    button->MapNotify(window, 3, 77);
    button->SetFocusable(true);
    GUI::SetKeyboardFocus(button);
    SoftLink<eDialog> windowLink = window;
    SoftLink<eDialog> buttonLink = button;
    // The click runs through the button's notification into the window's command, which calls
    // Destroy while both are still on the call stack. Deleting either at once would leave those
    // calls returning into freed objects.
    Click(130, 130);
    ASSERT_EQ(windowLink.Get(), window) << "alive until the next tick";
    EXPECT_EQ(window->Parent(), nullptr);
    EXPECT_TRUE(window->HasFlag(eDialog::FlagDestroyPending));
    EXPECT_EQ(desktop->FindDialog(window->Name()), nullptr);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr) << "the focus left the closed window at once";
    EXPECT_NE(GUI::GetHoverDialog(), button);
    // The button goes with its window, but it was in the middle of its own notification and also
    // has to last until the tick.
    EXPECT_EQ(buttonLink.Get(), button);
    Tick();
    EXPECT_EQ(windowLink.Get(), nullptr);
    EXPECT_EQ(buttonLink.Get(), nullptr);
}

class eDestroyedAtBirth : public eDialog
{
public:
    // Calls Destroy while the creator is still at work on the object, so it must remain valid
    // until CreateDialog has returned it.
    void OnCreate() override
    {
        eDialog::OnCreate();
        Destroy();
    }
};
eDialog* MakeDestroyedAtBirth() { return new eDestroyedAtBirth(); }

TEST_F(Dialog, ADialogDestroyingItselfInOnCreateIsReturnedAliveAndGoesAtTheNextTick)
{
    GUI::eDialogRecord record{"Stillborn", &MakeDestroyedAtBirth};
    GUI::RegisterDialog(record);
    // The record says "Stillborn": the lookup ignores case, and the dialog takes the spelling of
    // the record.
    eDialog* dialog = GUI::CreateDialog("STILLBORN", desktop);
    // Unregistered before the first ASSERT, which could leave the test early while the registry
    // still knew a local record.
    GUI::UnregisterDialog(record);
    ASSERT_NE(dialog, nullptr);
    SoftLink<eDialog> link = dialog;
    EXPECT_EQ(dialog->Name(), "Stillborn") << "named after its record";
    EXPECT_EQ(dialog->Parent(), nullptr);
    EXPECT_TRUE(dialog->HasFlag(eDialog::FlagDestroyPending));
    Tick();
    EXPECT_EQ(link.Get(), nullptr);
}

TEST_F(Dialog, DestroyingTheParentOfADispatchingDialogDefersOnlyThatDialog)
{
    eProbe* window = NewProbe(desktop, 0, 0, 300, 200, "window");
    eProbe* button = NewProbe(window, 10, 10, 50, 20, "button");
    eProbe* other = NewProbe(desktop, 400, 0, 50, 50, "other");
    SoftLink<eDialog> windowLink = window;
    SoftLink<eDialog> buttonLink = button;
    other->onCommand = [&](const eCommandEvent&) {
        // The entries run last first. Command 6 destroys the window; when 5 arrives the link is
        // already null, so Destroy is not called on a deleted window.
        if (eDialog* w = windowLink.Get())
            w->Destroy();
    };
    button->MapNotify(other, 3, 5);
    button->MapNotify(other, 3, 6);
    button->Notify(3);
    EXPECT_EQ(windowLink.Get(), nullptr) << "nothing of the window was running";
    ASSERT_EQ(buttonLink.Get(), button);
    // The parent is gone while the button lives on, so the link to it must have been cleared.
    EXPECT_EQ(button->Parent(), nullptr);
    EXPECT_EQ(other->Commands(), (std::vector<int32_t>{6, 5})) << "the walk went on over the button's map";
    Tick();
    EXPECT_EQ(buttonLink.Get(), nullptr);
}

TEST_F(Dialog, AListenerThatDiedReceivesNothing)
{
    eProbe* source = NewProbe(desktop, 0, 0, 10, 10, "source");
    eProbe* listener = NewProbe(desktop, 0, 0, 10, 10, "listener");
    eProbe* survivor = NewProbe(desktop, 0, 0, 10, 10, "survivor");
    source->MapNotify(listener, 3, 61);
    source->MapNotify(survivor, 3, 62);
    // The listener has no call running and is deleted at once, so the walk below must pass over
    // its entry without using the old pointer.
    listener->Destroy();
    source->Notify(3);
    EXPECT_EQ(survivor->Commands(), (std::vector<int32_t>{62}));
}

TEST_F(Dialog, ListenersEditingTheMapMidWalkNeverMakeItReadPastItsEnd)
{
    eProbe* source = NewProbe(desktop, 0, 0, 10, 10, "source");
    eProbe* first = NewProbe(desktop, 0, 0, 10, 10, "first");
    eProbe* last = NewProbe(desktop, 0, 0, 10, 10, "last");
    eProbe* late = NewProbe(desktop, 0, 0, 10, 10, "late");
    source->BindKey(30, 71);
    source->MapNotify(first, 3, 11);
    source->BindKey(31, 72);
    source->MapNotify(last, 3, 12);
    // Edits the map being walked. Four entries lose the two key bindings and gain one mapping, so
    // positions shift and the map ends up shorter than when the walk began.
    last->onCommand = [&](const eCommandEvent&) {
        source->UnbindKey(30);
        source->UnbindKey(31);
        source->MapNotify(late, 3, 13);
    };
    source->Notify(3);
    EXPECT_EQ(first->Commands(), (std::vector<int32_t>{11})) << "every position of the start visited once";
    // The first walk may or may not have reached the new entry. Only the increase in the second
    // walk is checked.
    const size_t lateBefore = late->commands.size();
    last->onCommand = nullptr;
    source->Notify(3);
    EXPECT_EQ(first->Commands(), (std::vector<int32_t>{11, 11}));
    // An increase of one: the map holds a single entry for late, however often the handler tried
    // to add it.
    EXPECT_EQ(late->commands.size(), lateBefore + 1);
}

TEST_F(Dialog, ADeferredChildGetsItsOwnClassesSkinnerBack)
{
    eProbe* window = NewProbe(desktop, 0, 0, 100, 100, "window");
    eProbe* part = NewProbe(window, 0, 0, 10, 10, "part");
    // The skinner is a plain pointer to the window, which is about to be deleted before the part.
    part->SetSkinner(window);
    SoftLink<eDialog> partLink = part;
    {
        // Marks the part as being in the middle of a call, so destroying the window deletes the
        // window at once but puts off the part.
        GUI::eDispatchScope running(part);
        window->Destroy();
    }
    ASSERT_EQ(partLink.Get(), part);
    EXPECT_EQ(part->Skinner(), part->GetStaticSkinner()) << "no pointer into the deleted window";
    Tick();
    EXPECT_EQ(partLink.Get(), nullptr);
}

TEST_F(Dialog, ADirtyChildMarksItsCleanAncestorsUpToTheFirstDirtyOne)
{
    eDialog* a = NewProbe(desktop, 0, 0, 100, 100, "a");
    eDialog* b = NewProbe(a, 0, 0, 50, 50, "b");
    eDialog* c = NewProbe(b, 0, 0, 10, 10, "c");
    // The flags are set by hand, as no frame is drawn here. The cast gives the list one element
    // type.
    for (eDialog* d : {static_cast<eDialog*>(desktop), a, b, c})
        d->SetFlagBits(eDialog::FlagClean, true);
    desktop->SetFlagBits(eDialog::FlagClean, false);
    c->SetText("changed");
    EXPECT_FALSE(c->HasFlag(eDialog::FlagClean));
    EXPECT_FALSE(b->HasFlag(eDialog::FlagClean));
    EXPECT_FALSE(a->HasFlag(eDialog::FlagClean));
    // Sets up a clean a above a dirty b. Marking c must end at b, because a dirty dialog is taken
    // to have told its ancestors already; had the walk gone on, a would have lost its flag.
    b->SetFlagBits(eDialog::FlagClean, true);
    c->SetFlagBits(eDialog::FlagClean, true);
    a->SetFlagBits(eDialog::FlagClean, true);
    b->SetFlagBits(eDialog::FlagClean, false);
    c->MarkDirty();
    EXPECT_TRUE(a->HasFlag(eDialog::FlagClean)) << "stopped at the dirty b";
}

} // namespace
} // namespace GuiTest
