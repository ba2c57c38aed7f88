// The combo box through the desktop: the wheel and the arrow keys stop at
// the last row, Alt+Down opens, the list opens above near the bottom of the
// desktop, hovering moves the highlight, Escape keeps the old selection, a
// click chooses, rows changed while open close the list, and SetText without
// a matching row in the read-only and the editable form.
#include "PictureFixture.h"

#include "gui/eButton.h"
#include "gui/eCombobox.h"
#include "gui/eGroup.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eScroller.h"

#include <algorithm>

namespace GuiTest {
namespace {

constexpr int kDown = 208, kUp = 200;

class Combos : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        // An open list has a scroll bar of its own, so its pictures are set up along with the drop
        // button's.
        PutScrollBarSkin();
        PutStrip("/p/drop", 16, 16, StripColours(5));
        SetRegistry("interfaceskin/default_skin/combobox/button", "/p/drop");
        RegistryRead();
        owner = NewProbe(desktop, 600, 0, 1, 1, "owner");
    }
    eCombobox* Combo(const Point2i& at, std::initializer_list<const char*> rows)
    {
        eCombobox* combo = GUI::NewCombobox(desktop, {120, 16}, at);
        for (const char* row : rows)
            combo->AddItem(row, -1);
        // Mapping -1 passes on notifications of different codes under one command, where the check
        // box tests map a single code. It is done after the rows are added, so filling the combo
        // leaves nothing in the owner's list.
        combo->MapNotify(owner, -1, 60);
        return combo;
    }
    // Keeps the codes in the order they arrived, since several tests compare the sequence and not
    // only the contents.
    std::vector<intptr_t> Codes() const
    {
        std::vector<intptr_t> codes;
        for (const GUI::eCommandEvent& event : owner->commands)
            codes.push_back(event.code);
        return codes;
    }

    eProbe* owner = nullptr;
};

TEST_F(Combos, TheWheelAndDownStopAtTheLastRowAndAltDownOpens)
{
    eCombobox* combo = Combo({20, 20}, {"a", "b", "c"});
    EXPECT_EQ(combo->Size(), (Point2i{120, 16}));
    EXPECT_EQ(combo->DropButton()->X(), 120 - 16);
    combo->Select(1);
    EXPECT_EQ(combo->GetText(), "b");
    // From row 1 the first turn reaches row 2, the last, and the second must neither wrap to row 0
    // nor clear the selection. The Down key is held to the same rule below.
    for (int turn = 0; turn < 2; ++turn)
        combo->OnMouseWheel(1);
    EXPECT_EQ(combo->GetSelected(), 2);
    combo->Select(1);
    GUI::SetKeyboardFocus(combo);
    Tap(kDown);
    Tap(kDown);
    EXPECT_EQ(combo->GetSelected(), 2);
    EXPECT_EQ(combo->GetText(), "c");
    Tap(kUp);
    EXPECT_EQ(combo->GetSelected(), 1);
    EXPECT_FALSE(combo->IsDropped());
    Chord({kLeftAlt}, kDown);
    ASSERT_TRUE(combo->IsDropped());
    // The open list is a child of the desktop and not of the combo. Its position is therefore in
    // desktop coordinates: the field at y 20 plus its height of 16 gives 36.
    EXPECT_EQ(combo->List()->Parent(), desktop);
    EXPECT_TRUE(combo->List()->IsModal());
    EXPECT_EQ(GUI::GetKeyboardFocus(), combo->List());
    EXPECT_EQ(combo->List()->Position(), (Point2i{20, 36})) << "below the field";
    EXPECT_NE(combo->DropFrame(), nullptr);
}

TEST_F(Combos, NearTheBottomTheListOpensAboveAndWithTheUpwardFlagAlways)
{
    eCombobox* low = Combo({20, 440}, {"a", "b", "c"});
    low->SetDropped(true, -1);
    // Three rows of 16 below the field would reach down to 504, so the list opens upwards and
    // starts 48 above the field.
    EXPECT_EQ(low->List()->Position(), (Point2i{20, 440 - 3 * 16}));
    low->SetDropped(false, -1);
    // Closing takes the list off the desktop but does not destroy it; List() still returns it for
    // the next opening.
    EXPECT_EQ(low->List()->Parent(), nullptr);
    eCombobox* high = Combo({20, 100}, {"a", "b"});
    // This combo has plenty of room below, so only the flag can make its list open above, at 100 -
    // 32 = 68.
    high->SetComboFlag(eCombobox::ComboUpward, true);
    high->SetDropped(true, -1);
    EXPECT_EQ(high->List()->Position(), (Point2i{20, 100 - 2 * 16}));
}

TEST_F(Combos, HoverMovesTheHighlightEscapeKeepsTheSelectionAndAClickChooses)
{
    eCombobox* combo = Combo({20, 20}, {"a", "b", "c"});
    combo->Select(0);
    combo->SetDropped(true, -1);
    DrawFrame();
    eListboxItem* c = combo->List()->GetItem(2);
    const Point2i onC = c->ToScreen({10, 8});
    MoveTo(onC.x, onC.y);
    // The highlight is the list's own selection. The combo's stays at 0 until a row is chosen,
    // which is what lets Escape go back to it.
    EXPECT_EQ(combo->List()->Selected(), 2) << "the highlight follows the mouse";
    // Cleared just before the key, so that the sequence compared below belongs to the closing
    // alone. Escape ends it with 12 and sends no 3, the code of a choice.
    owner->commands.clear();
    Tap(kEscape);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetSelected(), 0) << "closing without a choice restores it";
    EXPECT_EQ(Codes(), (std::vector<intptr_t>{9, 6, 12}));

    combo->SetDropped(true, -1);
    DrawFrame();
    owner->commands.clear();
    const Point2i onB = combo->List()->GetItem(1)->ToScreen({10, 8});
    Click(onB.x, onB.y);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetSelected(), 1);
    EXPECT_EQ(combo->GetText(), "b");
    const std::vector<intptr_t> codes = Codes();
    // Only the last three codes are compared, because moving to the row may send others first. The
    // min keeps the start inside the vector when fewer than three have arrived.
    const std::vector<intptr_t> tail(codes.end() - std::min<size_t>(codes.size(), 3), codes.end());
    EXPECT_EQ(tail, (std::vector<intptr_t>{3, 9, 6}));

    combo->SetDropped(true, -1);
    combo->AddItem("d", -1);
    EXPECT_FALSE(combo->IsDropped()) << "rows changed while open close it";
}

// Indices past either end, huge wheel turns and odd drop-row counts.
TEST_F(Combos, OddIndicesChangeNothingAndSayNothingAndOddDropRowsStillShowARow)
{
    eCombobox* combo = Combo({20, 20}, {"a", "b", "c"});
    combo->Select(1);
    owner->commands.clear();
    // Tries the first index past the end, one far past it, and two below -1. The value -1 itself
    // is left out because it stands for no selection.
    for (int32_t index : {3, 99, -2, INT32_MIN}) {
        combo->Select(index);
        EXPECT_EQ(combo->GetSelected(), 1) << index;
        EXPECT_EQ(combo->GetText(), "b") << index;
    }
    EXPECT_TRUE(Codes().empty()) << "no row was chosen, so no 3";
    // A turn far larger than the list stops at the end rows and is not ignored as an index out of
    // range would be.
    combo->OnMouseWheel(1000);
    EXPECT_EQ(combo->GetSelected(), 2);
    combo->OnMouseWheel(-1000);
    EXPECT_EQ(combo->GetSelected(), 0);

    combo->SetDropped(true, -1);
    // The second argument is the row to choose on closing. Row 7 does not exist, so the combo
    // closes as if no choice had been made.
    combo->SetDropped(false, 7);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetSelected(), 0) << "closing on a row that is not there keeps the old one";
    EXPECT_EQ(combo->GetText(), "a");

    for (int32_t rows : {0, -3}) {
        combo->SetDropRows(rows);
        combo->SetDropped(true, -1);
        ASSERT_TRUE(combo->IsDropped()) << rows;
        // Row counts of 0 and -3 both give the height of a single row, 16.
        EXPECT_EQ(combo->List()->Height(), 16) << "an open list shows at least one row: " << rows;
        combo->SetDropped(false, -1);
    }
}

// A row added while the list is open closes it; an owner that empties the
// combo when it closes takes the new row away before it is handed back.
TEST_F(Combos, ARowThatTheOwnerTakesAwayWhileItGoesInIsNotHandedBack)
{
    eCombobox* combo = Combo({20, 20}, {"a", "b"});
    // Both ways of adding a row close an open list first, so each has to cope with the owner's
    // handler running in the middle of the call.
    for (bool insert : {false, true}) {
        // The handler of the round before is taken off first, so it cannot empty the combo while
        // the rows are set up again.
        owner->onCommand = nullptr;
        combo->Clear();
        combo->AddItem("a", -1);
        combo->AddItem("b", -1);
        combo->SetDropped(true, -1);
        ASSERT_TRUE(combo->IsDropped());
        // Runs inside AddItem or InsertItem, when the list closes, and destroys the rows, the new
        // one among them. The call must then return null, since its pointer would name a row that
        // is gone.
        owner->onCommand = [&](const GUI::eCommandEvent& event) {
            if (event.code == eCombobox::kNotifyClosed)
                combo->Clear();
        };
        eListboxItem* made = insert ? combo->InsertItem(nullptr, 0) : combo->AddItem("c", -1);
        EXPECT_EQ(made, nullptr) << insert;
        EXPECT_FALSE(combo->IsDropped()) << insert;
        EXPECT_EQ(combo->GetCount(), 0) << insert;
    }
    owner->onCommand = nullptr;
    // With the handler gone and the list closed, the same call gives back the row it made, here
    // the only one.
    eListboxItem* kept = combo->AddItem("d", -1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept, combo->GetItem(0));
}

TEST_F(Combos, AnEmptyListDoesNotOpenAndMoreRowsThanDropRowsShowAScrollBar)
{
    eCombobox* empty = Combo({20, 20}, {});
    empty->SetDropped(true, -1);
    EXPECT_FALSE(empty->IsDropped());
    EXPECT_FALSE(empty->DropButton()->IsEnabled());
    eCombobox* many = Combo({20, 60}, {"1", "2", "3", "4", "5", "6", "7", "8"});
    EXPECT_TRUE(many->DropButton()->IsEnabled());
    many->SetDropped(true, -1);
    // Eight rows exceed the default of six visible ones, so the list is 96 high and needs its
    // scroll bar. Two rows fit, and the bar stays hidden.
    EXPECT_EQ(many->List()->Height(), 6 * 16);
    EXPECT_TRUE(many->List()->ScrollBar()->IsVisible());
    many->SetDropped(false, -1);
    eCombobox* few = Combo({20, 100}, {"1", "2"});
    few->SetDropped(true, -1);
    EXPECT_FALSE(few->List()->ScrollBar()->IsVisible());
}

TEST_F(Combos, SetTextWithoutAMatchingRowEmptiesAReadOnlyComboButStaysInAnEditableOne)
{
    eCombobox* readOnly = Combo({20, 20}, {"rifle", "pistol"});
    readOnly->SetText("pistol", false);
    EXPECT_EQ(readOnly->GetSelected(), 1);
    readOnly->SetText("bazooka", false);
    EXPECT_EQ(readOnly->GetSelected(), -1);
    // Without a matching row the read-only combo loses both its selection and its text, so the
    // text shown is that of a row or nothing.
    EXPECT_EQ(readOnly->GetText(), "");

    eCombobox* editable = Combo({20, 60}, {"rifle", "pistol"});
    editable->SetComboFlag(eCombobox::ComboEditable, true);
    EXPECT_TRUE(editable->InputLine()->IsVisible());
    editable->SetText("pistol", false);
    EXPECT_EQ(editable->GetSelected(), 1);
    owner->commands.clear();
    editable->SetText("bazooka", false);
    // The editable combo keeps the free text while row 1 stays selected, so GetText() and
    // GetSelected() may speak of different things. Only code 5 is sent, and no 3.
    EXPECT_EQ(editable->GetText(), "bazooka");
    EXPECT_EQ(editable->GetSelected(), 1) << "nothing else changes";
    EXPECT_EQ(Codes(), (std::vector<intptr_t>{5}));
}

TEST_F(Combos, AFrameDrawsInTheModalColourAndOutlivesItsComboWithItsOwnSkinner)
{
    SetRegistry("interfaceskin/default_skin/dialog/frame_color", "8a9aa8ff");
    SetRegistry("interfaceskin/default_skin/inputline/modal_frame_color", "f0d890ff");
    RegistryRead();
    eCombobox* combo = Combo({20, 20}, {"north"});
    // Both flags are set, because SetModal has no lasting effect on a combo that lacks them.
    combo->SetComboFlag(eCombobox::ComboEditable | eCombobox::ComboModalEdit, true);
    eDialog* frame = GUI::NewComboFrame(combo, 2);
    // The frame stands 2 pixels outside the combo on each axis, so 20 becomes 18.
    EXPECT_EQ(frame->Position(), (Point2i{18, 18}));
    EXPECT_EQ(uint32_t(frame->GetSkinColor(1)), 0xff8a9aa8u);
    combo->SetModal(true);
    // The frame asks the combo for its colours, so the combo's change of mode shows in the frame
    // without a call to the frame itself.
    EXPECT_EQ(uint32_t(frame->GetSkinColor(1)), 0xfff0d890u) << "while the combo is modal";
    combo->SetModal(false);
    eInputLine* line = GUI::NewInputLine(desktop, 80, {20, 100});
    eDialog* lineFrame = GUI::NewInputLineFrame(line, 4);
    EXPECT_EQ(lineFrame->Skinner(), static_cast<GUI::eSkinner*>(line));
    // The two dialogs lending their skin values go first, while the frames that borrow them live
    // on. Each frame must then fall back to its static skinner, or its next colour lookup would go
    // through a destroyed object.
    for (eDialog* lender : {static_cast<eDialog*>(combo), static_cast<eDialog*>(line)})
        lender->Destroy();
    Tick();
    // The frames were siblings: they stay, and read their own class's values.
    EXPECT_EQ(frame->Skinner(), frame->GetStaticSkinner());
    EXPECT_EQ(lineFrame->Skinner(), lineFrame->GetStaticSkinner());
    EXPECT_EQ(uint32_t(frame->GetSkinColor(1)), 0xff8a9aa8u);
}

TEST_F(Combos, ModalEditingBeginsInTheLineAndEndsWithEnterOrEscape)
{
    for (int key : {kEnter, kEscape}) {
        // The comparison is 0 or 1, so the second combo goes to y 60, clear of the first, which is
        // still there.
        eCombobox* combo = Combo({20, 20 + 40 * (key == kEscape)}, {"north", "south"});
        combo->SetComboFlag(eCombobox::ComboEditable | eCombobox::ComboModalEdit, true);
        owner->commands.clear();
        const Point2i at = combo->InputLine()->ToScreen({5, 5});
        Click(at.x, at.y);
        ASSERT_TRUE(combo->IsModal()) << "editing began";
        EXPECT_EQ(GUI::GetKeyboardFocus(), combo->InputLine());
        Tap(key);
        EXPECT_FALSE(combo->IsModal());
        const std::vector<intptr_t> codes = Codes();
        // Code 13 may stand anywhere in the sequence, but the last code tells how the editing
        // ended: 11 for Enter and 12 for Escape.
        EXPECT_NE(std::find(codes.begin(), codes.end(), 13), codes.end());
        EXPECT_EQ(codes.back(), key == kEnter ? 11 : 12);
    }
    eCombobox* readOnly = Combo({20, 200}, {"north"});
    readOnly->SetModal(true);
    EXPECT_FALSE(readOnly->IsModal()) << "only an editable combo with modal editing stays modal";
}

} // namespace
} // namespace GuiTest
