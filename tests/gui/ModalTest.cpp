// The modal stack: who owns input while modal dialogs are open, and the
// keyboard focus each close gives back.
#include "GuiFixture.h"

#include <algorithm>

namespace GuiTest {
namespace {

// Opens and closes modal dialogs over a focused view and checks after each step the modal stack,
// the keyboard focus and, in some tests, where input goes. The fixture makes that view both the
// starting focus and the default focus; a box becomes modal first and takes the focus second, so
// the focus it saves is the one from before it opened. Closing then works on those saved entries,
// which the last test predicts with a small model of its own.
eProbe* g_gameView = nullptr;
// The focus source is handed over as a plain function, which can't capture the fixture, so the
// view is reached through a file-level pointer.
eDialog* GameView() { return g_gameView; }

// The view is both what a first box saves and what the default gives, so tests that must tell the
// two apart focus another probe before opening.
class Modal : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        view = NewProbe(desktop, 0, 0, 640, 480, "scene_view");
        view->SetFocusable(true);
        g_gameView = view;
        GUI::SetDefaultFocusSource(&GameView);
        GUI::SetKeyboardFocus(view);
    }
    void TearDown() override
    {
        // The source goes before the pointer it reads and before the base teardown, so no focus
        // change during teardown can ask for the view.
        GUI::SetDefaultFocusSource(nullptr);
        g_gameView = nullptr;
        GuiFixture::TearDown();
    }
    // A modal box with a focusable field, the focus moved into it.
    eProbe* OpenBox(const char* name, int x, eProbe** field = nullptr)
    {
        eProbe* box = NewProbe(desktop, x, 100, 150, 100, name);
        eProbe* inside = NewProbe(box, 10, 10, 50, 20, "field");
        inside->SetFocusable(true);
        // Must come before the focus moves: becoming modal saves the current focus, and in the
        // other order the box would save its own field.
        box->SetModal(true);
        GUI::SetKeyboardFocus(inside);
        if (field)
            *field = inside;
        return box;
    }

    eProbe* view = nullptr;
};

TEST_F(Modal, EachCloseGivesBackTheFocusOfItsOpening)
{
    ASSERT_EQ(GUI::GetKeyboardFocus(), view);
    eProbe* fieldA = nullptr;
    eProbe* a = OpenBox("a", 50, &fieldA);
    EXPECT_EQ(GUI::GetKeyboardFocus(), fieldA);
    eProbe* b = OpenBox("b", 300);
    EXPECT_EQ(GUI::eModalDialogs::Instance().Stack(), (std::vector<eDialog*>{a, b}));
    EXPECT_EQ(GUI::GetTopDialog(2), b);
    b->Destroy();
    EXPECT_EQ(GUI::GetKeyboardFocus(), fieldA) << "what A had when B opened";
    a->Destroy();
    EXPECT_EQ(GUI::GetKeyboardFocus(), view);
    EXPECT_TRUE(GUI::eModalDialogs::Instance().Stack().empty());
}

TEST_F(Modal, ClosingTheLowerBoxHandsItsSavedFocusToTheOneAbove)
{
    eProbe* a = OpenBox("a", 50);
    eProbe* fieldB = nullptr;
    eProbe* b = OpenBox("b", 300, &fieldB);
    // B had saved A's field. Removing A from under it replaces that entry with A's own, the view,
    // so B's later close doesn't point into a closed box.
    a->SetModal(false);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr) << "modal dialogs are left: none";
    EXPECT_EQ(GUI::eModalDialogs::Instance().Stack(), (std::vector<eDialog*>{b}));
    b->SetModal(false);
    EXPECT_EQ(GUI::GetKeyboardFocus(), view) << "B gives back what A saved";
}

TEST_F(Modal, ASavedFocusThatIsGoneOrDisabledFallsBackToTheDefault)
{
    eProbe* other = NewProbe(desktop, 0, 0, 10, 10, "other");
    other->SetFocusable(true);
    GUI::SetKeyboardFocus(other);
    eProbe* a = OpenBox("a", 50);
    // The saved target is judged when the box closes, not when it opens: it was a valid focus then
    // and is disabled now.
    other->SetEnabled(false);
    a->Destroy();
    EXPECT_EQ(GUI::GetKeyboardFocus(), view);

    other->SetEnabled(true);
    GUI::SetKeyboardFocus(other);
    a = OpenBox("a", 50);
    other->Destroy();
    a->Destroy();
    EXPECT_EQ(GUI::GetKeyboardFocus(), view);

    // Out of the tree with its deletion pending, or no longer focusable.
    for (int way = 0; way < 2; ++way) {
        other = NewProbe(desktop, 0, 0, 10, 10, "other");
        other->SetFocusable(true);
        GUI::SetKeyboardFocus(other);
        a = OpenBox("a", 50);
        {
            // The scope holds back the deletion of the probe, so on the first pass the saved
            // target still exists as an object while already out of the tree.
            GUI::eDispatchScope scope(other);
            if (way == 0)
                other->Destroy();
            else
                other->SetFocusable(false);
            a->Destroy();
            EXPECT_EQ(GUI::GetKeyboardFocus(), view) << way;
        }
        // On the first pass the probe was destroyed inside the scope and must not be touched
        // again.
        if (way == 1)
            other->Destroy();
        GUI::ProcessPostedEvents();
    }
}

TEST_F(Modal, TheFocusStaysInsideTheModalDialog)
{
    eProbe* field = nullptr;
    OpenBox("a", 50, &field);
    GUI::SetKeyboardFocus(view);
    EXPECT_EQ(GUI::GetKeyboardFocus(), field) << "refused: outside the modal dialog";
    // Unlike the refused view, which left the field focused, an explicit null does clear the
    // focus.
    GUI::SetKeyboardFocus(nullptr);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr) << "no default focus under a modal dialog";
}

TEST_F(Modal, WithoutAModalDialogNoFocusMeansTheGamesDefault)
{
    eProbe* other = NewProbe(desktop, 0, 0, 10, 10, "other");
    other->SetFocusable(true);
    GUI::SetKeyboardFocus(other);
    GUI::SetKeyboardFocus(nullptr);
    EXPECT_EQ(GUI::GetKeyboardFocus(), view);
    eProbe* notFocusable = NewProbe(desktop, 0, 0, 10, 10, "plain");
    // Refusal without a modal dialog empties the focus: it neither keeps the view nor falls back
    // to the default.
    GUI::SetKeyboardFocus(notFocusable);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr);
    eDialog loose;
    loose.SetFocusable(true);
    GUI::SetKeyboardFocus(&loose);
    EXPECT_EQ(GUI::GetKeyboardFocus(), nullptr) << "not under the desktop";
}

TEST_F(Modal, ClicksOutsideReachTheModalDialogMarkedOutsideAndBindingsOutsideStaySilent)
{
    eProbe* a = OpenBox("a", 50);
    view->BindKey(kA, 9);
    a->inputs.clear();
    // The box covers x 50 to 200 and y 100 to 200, so this point lies over the view alone.
    Click(500, 400);
    ASSERT_FALSE(a->inputs.empty());
    for (const eProbe::eSeen& s : a->inputs) {
        if (s.flags & (D::kPressed | D::kReleased | D::kMotion)) {
            EXPECT_TRUE(s.outside) << s.flags;
        }
    }
    EXPECT_EQ(a->Count("left click"), 1);
    EXPECT_EQ(view->Count("left click"), 0);
    Tap(kA);
    EXPECT_TRUE(view->commands.empty());
    // The focus is in the box's child field, so the key reaches a binding on the box, while the
    // view's binding of the same key gave nothing.
    a->BindKey(kA, 10);
    Tap(kA);
    EXPECT_EQ(a->Commands(), (std::vector<int32_t>{10}));
}

TEST_F(Modal, ClearingTheFlagOfADialogNotOnTheStackChangesNothingElse)
{
    eProbe* loose = NewProbe(desktop, 0, 0, 10, 10, "loose");
    GUI::eModalDialogs::Instance().Remove(loose);
    EXPECT_EQ(GUI::GetKeyboardFocus(), view);
    eProbe* a = OpenBox("a", 50);
    GUI::eModalDialogs::Instance().Remove(loose);
    EXPECT_EQ(GUI::eModalDialogs::Instance().Stack(), (std::vector<eDialog*>{a}));
}

TEST_F(Modal, BecomingModalReleasesHeldKeysAndButtons)
{
    eProbe* field = NewProbe(desktop, 0, 0, 100, 100, "holder");
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    // The pointer is put over the holder, which also has the focus, so it receives both the key
    // and the button; the box opens away from that point.
    MoveTo(10, 10);
    Key(kA, true);
    Button(0, true);
    // Drops the presses, leaving just what opening the box causes to be counted.
    field->seen.clear();
    eProbe* box = NewProbe(desktop, 200, 200, 100, 100, "box");
    box->SetModal(true);
    EXPECT_EQ(desktop->RepeatKey(), 0);
    // Both releases come before the box takes input.
    EXPECT_EQ(field->Count("up"), 2) << "the key's release and the button's";
    EXPECT_EQ(box->Count("up"), 0);
}

TEST_F(Modal, ADestroyedModalDialogNeverStaysOnTheStack)
{
    eProbe* a = OpenBox("a", 50);
    SoftLink<eDialog> link = a;
    {
        // While the scope is open the deletion waits; leaving the stack must not wait with it.
        GUI::eDispatchScope running(a);
        a->Destroy();
    }
    EXPECT_TRUE(GUI::eModalDialogs::Instance().Stack().empty()) << "deferred, but off the stack at once";
    EXPECT_EQ(GUI::GetKeyboardFocus(), view);
    EXPECT_EQ(GUI::GetTopDialog(2), desktop);
    Tick();
    EXPECT_EQ(link.Get(), nullptr);
}

TEST_F(Modal, ThreeStackedBoxesClosedInEveryOrderRestoreTheFocusTheStackModelSays)
{
    // Hides the fixture's member. The default source still returns the fixture's view, so a
    // fallback to the default can't pass for a restored focus.
    eProbe* view = NewProbe(desktop, 0, 0, 640, 480, "view");
    view->SetFocusable(true);
    GUI::SetKeyboardFocus(view);
    int order[3] = {0, 1, 2};
    // Starting from sorted order, the loop covers all six closing orders.
    do {
        eProbe* boxes[3];
        eProbe* fields[3];
        for (int i = 0; i < 3; ++i) {
            boxes[i] = NewProbe(desktop, 10 * i, 0, 100, 100, "box");
            fields[i] = NewProbe(boxes[i], 1, 1, 5, 5, "f");
            fields[i]->SetFocusable(true);
            boxes[i]->SetModal(true);
            GUI::SetKeyboardFocus(fields[i]);
            ASSERT_EQ(GUI::GetKeyboardFocus(), fields[i]);
        }
        // model: saved[i] = what was focused before i opened
        std::vector<int> stack{0, 1, 2};
        std::vector<eDialog*> saved{view, fields[0], fields[1]};
        for (int k = 0; k < 3; ++k) {
            const int which = order[k];
            const size_t pos = size_t(std::find(stack.begin(), stack.end(), which) - stack.begin());
            eDialog* expected = nullptr;
            // The top box gives back its entry; a lower one passes its entry up and leaves no
            // focus. For order 0, 1, 2 the entries go from {view, f0, f1} to {view, f1} to {view},
            // with the focus null twice and then the view.
            if (pos + 1 == stack.size())
                expected = saved[pos];
            else
                saved[pos + 1] = saved[pos];
            // Both vectors shrink at the same index, so a position in one stays valid in the
            // other.
            stack.erase(stack.begin() + std::ptrdiff_t(pos));
            saved.erase(saved.begin() + std::ptrdiff_t(pos));
            // a field of a box already destroyed is gone
            for (int j = 0; j < 3; ++j)
                if (expected == fields[j] && std::find(order, order + k, j) != order + k)
                    expected = nullptr;
            if (!expected && stack.empty())
                expected = nullptr; // no default focus source set
            boxes[which]->Destroy();
            EXPECT_EQ(GUI::GetKeyboardFocus(), expected)
                << order[0] << order[1] << order[2] << " step " << k;
        }
        EXPECT_TRUE(GUI::eModalDialogs::Instance().Stack().empty());
        // The next round's first box must again save this view.
        GUI::SetKeyboardFocus(view);
    } while (std::next_permutation(order, order + 3));
}


} // namespace
} // namespace GuiTest
