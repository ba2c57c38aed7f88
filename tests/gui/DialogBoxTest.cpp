// Dialog boxes through the desktop: the cascade and its slots, the keys of
// the standard buttons with the focus on each, results sent as the box's
// notification, the title bar moving the box and giving the focus back,
// the resize limits and the buttons following the corner, saved states kept
// inside the desktop, and the active title's style.
#include "PictureFixture.h"

#include "gui/eButton.h"
#include "gui/eDialogBox.h"
#include "gui/eResizeLayout.h"
#include "gui/eStandardBoxes.h"
#include "gui/eStaticText.h"

#include <algorithm>

namespace GuiTest {
namespace {

// kY and kN are key codes for Tap. kCommandResult only has to be the same in Listen and Result.
constexpr int kY = 21, kN = 49, kCommandResult = 50;

class DialogBoxes : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        PutDialogBoxSkin();
        owner = NewProbe(desktop, 0, 0, 1, 1, "owner");
    }
    void TearDown() override
    {
        // Closing a named box leaves its place and size in GUI. Without this reset a later test
        // using the same name would get them back.
        GUI::ResetDialogStates();
        PictureFixture::TearDown();
    }
    // Builds and activates a box the way most tests need it. Passing true gives it a title bar.
    // Nothing sets a parent or a position here: after Activate the box is a child of the desktop
    // and has been placed by the cascade.
    eDialogBox* Box(int bits, const Point2i& size = {300, 200})
    {
        auto* box = new eDialogBox(true);
        box->OnCreate();
        box->SetSize(size.x, size.y);
        box->AddButtons(bits);
        box->Activate();
        Listen(box);
        return box;
    }
    // The -1 matches any notification code, so one mapping carries every result. Close(4), for
    // example, reaches the owner as command kCommandResult with code 4.
    void Listen(eDialog* box) { box->MapNotify(owner, -1, kCommandResult); }
    // The last result the owner heard, 0 for none.
    intptr_t Result() const
    {
        // Searched from the newest entry, so with several boxes the last one closed counts. A box
        // closing with 0 could not be told from no result.
        for (auto it = owner->commands.rbegin(); it != owner->commands.rend(); ++it)
            if (it->command == kCommandResult)
                return it->code;
        return 0;
    }
    void ClickOn(eDialog* dialog)
    {
        // The middle is worked out in the dialog's own coordinates and then turned into screen
        // ones, so it works at any nesting depth.
        const Point2i at = dialog->ToScreen({dialog->Width() / 2, dialog->Height() / 2});
        Click(at.x, at.y);
    }

    eProbe* owner = nullptr;
};

TEST_F(DialogBoxes, UnplacedBoxesCascadeThirtyPixelsApartAndAFreedSlotIsTakenAgain)
{
    eDialogBox* first = Box(eDialogBox::ButtonOk);
    eDialogBox* second = Box(eDialogBox::ButtonOk);
    // (640 - 300) / 2 = 170 and (480 - 200) / 2 = 140; each further slot adds 30 to both.
    EXPECT_EQ(first->Position(), (Point2i{170, 140})) << "centred on 640 x 480";
    EXPECT_EQ(second->Position(), (Point2i{200, 170}));
    EXPECT_EQ(GUI::CascadeSlot(first), 0);
    EXPECT_EQ(GUI::CascadeSlot(second), 1);
    EXPECT_TRUE(first->IsModal());
    EXPECT_EQ(first->Parent(), desktop);
    EXPECT_FALSE(first->TitleBar()->IsActive()) << "the box on top is the active one";
    EXPECT_TRUE(second->TitleBar()->IsActive());
    first->Close(4);
    Tick();
    EXPECT_EQ(Result(), 4);
    eDialogBox* third = Box(eDialogBox::ButtonOk);
    // Slot 0 is free again although second still holds slot 1: the lowest free slot is taken, not
    // the one after the last.
    EXPECT_EQ(GUI::CascadeSlot(third), 0);
    EXPECT_EQ(third->Position(), (Point2i{170, 140}));
}

TEST_F(DialogBoxes, TheStandardButtonsKeysWithTheFocusOnEachButton)
{
    struct eCase
    {
        int bits;
        const char* focus;
        int key;
        int result;
    };
    const int okCancel = eDialogBox::ButtonOk | eDialogBox::ButtonCancel;
    const int yesNo = eDialogBox::ButtonYes | eDialogBox::ButtonNo;
    // The results are 3 for ok, 4 for cancel, 5 for yes and 6 for no. Enter presses the focused
    // button, while the Y and N keys ignore the focus. Escape gives 4 even in the yes/no box,
    // which has no cancel button, except with the focus on no, where it gives 6.
    const eCase cases[] = {
        {okCancel, "ok", kEnter, 3},    {okCancel, "ok", kEscape, 4},  {okCancel, "cancel", kEnter, 4},
        {okCancel, "cancel", kEscape, 4}, {yesNo, "yes", kY, 5},        {yesNo, "yes", kEnter, 5},
        {yesNo, "yes", kN, 6},          {yesNo, "yes", kEscape, 4},    {yesNo, "no", kEnter, 6},
        {yesNo, "no", kEscape, 6},      {yesNo, "no", kY, 5},
    };
    for (const eCase& c : cases) {
        // Without this, a row whose key did nothing would pass on the result of the row before.
        owner->commands.clear();
        eDialogBox* box = Box(c.bits);
        eDialog* focus = box->FindDialog(c.focus);
        ASSERT_NE(focus, nullptr) << c.focus;
        GUI::SetKeyboardFocus(focus);
        Tap(c.key);
        Tick();
        EXPECT_EQ(Result(), c.result) << c.focus << " focused, key " << c.key;
        EXPECT_EQ(GUI::CascadeSlot(box), -1) << "closed";
    }
    const bool yesFirst = Box(yesNo)->FindDialog("yes") == GUI::GetKeyboardFocus();
    EXPECT_TRUE(yesFirst) << "a new yes/no box focuses yes";
}

TEST_F(DialogBoxes, TheCloseButtonCancelsADisabledOkIgnoresEnterAndOtherCommandsCloseWithThemselves)
{
    eDialogBox* box = Box(eDialogBox::ButtonOk | eDialogBox::ButtonCancel);
    eDialog* ok = box->FindDialog("ok");
    ok->SetEnabled(false);
    // With the focus on the box itself, Enter belongs to no button. The key and the direct command
    // 3 are both tried, and neither may close the box.
    GUI::SetKeyboardFocus(box);
    Tap(kEnter);
    box->SendCommand(3, nullptr);
    Tick();
    EXPECT_EQ(Result(), 0) << "no accepting while ok is disabled";
    ok->SetEnabled(true);
    ok->SetVisible(false);
    box->SendCommand(3, nullptr);
    EXPECT_EQ(Result(), 0) << "nor while it is hidden";
    DrawFrame();
    ClickOn(box->TitleBar()->CloseButton());
    Tick();
    EXPECT_EQ(Result(), 4);

    eDialogBox* plain = Box(0);
    // 12 belongs to none of the standard buttons, so the box closes with the command itself as its
    // result.
    plain->SendCommand(12, nullptr);
    Tick();
    EXPECT_EQ(Result(), 12);
}

TEST_F(DialogBoxes, PressingTheTitleBarMovesTheBoxAndGivesTheFocusBackToItsLastChild)
{
    eDialogBox* box = Box(eDialogBox::ButtonOk);
    eProbe* field = NewProbe(box, 20, 60, 100, 20, "field");
    // Made after the box, so it lies above it until the press on the title bar activates the box.
    eProbe* later = NewProbe(desktop, 0, 0, 5, 5, "later");
    field->SetFocusable(true);
    GUI::SetKeyboardFocus(field);
    EXPECT_EQ(box->LastFocus(), field);
    GUI::SetKeyboardFocus(box->FindDialog("ok"));
    GUI::SetKeyboardFocus(field);
    // Focusing the box itself leaves its last focused child remembered, and the press below hands
    // the focus back to that child.
    GUI::SetKeyboardFocus(box);
    const Point2i start = box->Position();
    const Point2i grab = box->TitleBar()->ToScreen({40, 5});
    MoveTo(grab.x, grab.y);
    Button(0, true);
    // Checked between press and release: the focus returns on the press and does not wait for the
    // drag to end.
    EXPECT_EQ(GUI::GetKeyboardFocus(), field);
    MoveTo(grab.x + 50, grab.y + 20);
    Button(0, false);
    EXPECT_EQ(box->Position(), (Point2i{start.x + 50, start.y + 20}));
    const auto& children = desktop->Children();
    EXPECT_GT(std::find(children.begin(), children.end(), box), std::find(children.begin(), children.end(), later))
        << "activated: above its siblings";
}

TEST_F(DialogBoxes, AResizableBoxStaysWithinItsLimitsAndItsButtonsFollowTheCorner)
{
    eDialogBox* box = Box(eDialogBox::ButtonOk | eDialogBox::ButtonCancel);
    // The size at this moment becomes the least size, so the box must have its intended size
    // before the call.
    box->MakeResizable();
    EXPECT_FALSE(box->Cascades());
    GUI::eDialogResizer* grip = box->Grip();
    ASSERT_TRUE(grip->IsVisible());
    EXPECT_EQ(grip->MinSize(), (Point2i{300, 200}));
    EXPECT_EQ(grip->MaxSize(), (Point2i{700, 600}));
    eDialog* ok = box->FindDialog("ok");
    // The distance from the lower right corner to the button, which must stay the same however the
    // box is resized.
    const Point2i okFromCorner{box->Width() - ok->X(), box->Height() - ok->Y()};
    auto drag = [&](int dx, int dy) {
        // (7, 7) is the middle of the 15 x 15 grip. The point is worked out anew for each drag
        // because the grip moves with the corner.
        const Point2i at = grip->ToScreen({7, 7});
        MoveTo(at.x, at.y);
        Button(0, true);
        MoveTo(at.x + dx, at.y + dy);
        Button(0, false);
    };
    // This asks for 200 x 100 and is held at 300 x 200.
    drag(-100, -100);
    EXPECT_EQ(box->Size(), (Point2i{300, 200})) << "not below its size when made resizable";
    drag(60, 40);
    EXPECT_EQ(box->Size(), (Point2i{360, 240}));
    EXPECT_EQ((Point2i{box->Width() - ok->X(), box->Height() - ok->Y()}), okFromCorner);
    // Later children lie above earlier ones, so the grip has to stay last to remain on top of the
    // buttons.
    EXPECT_EQ(box->Children().back(), grip);
    EXPECT_EQ(grip->Position(), (Point2i{345, 225}));
}

TEST_F(DialogBoxes, ANamedBoxComesBackWhereItWasButFifteenPixelsInsideTheDesktop)
{
    // An unknown kind yields null, unlike a known kind with a new name, which gets a state of its
    // own.
    EXPECT_EQ(GUI::GetDialogState(eTag("no_such_kind"), eTag("x")), nullptr);
    eDialogBox* box = Box(eDialogBox::ButtonOk);
    box->SetStateName(eTag("Options"));
    box->SetPosition(630, 475);
    box->SetSize(320, 210);
    // Closing is what stores the place and size under the box's name.
    box->Close(3);
    Tick();
    auto* state = dynamic_cast<GUI::eDialogBoxState*>(GUI::GetDialogState(eTag("dialog_box"), eTag("options")));
    ASSERT_NE(state, nullptr) << "names are case-blind";
    EXPECT_EQ(state->size, (Point2i{320, 210}));

    eDialogBox* again = Box(eDialogBox::ButtonOk);
    again->SetStateName(eTag("options"));
    // The saved (630, 475) would leave only 10 and 5 pixels on the desktop, so it is pulled back
    // to (625, 465).
    EXPECT_EQ(again->Position(), (Point2i{640 - 15, 480 - 15}));
    EXPECT_EQ(again->Size(), (Point2i{320, 210}));

    eDialogBox* fresh = Box(eDialogBox::ButtonOk);
    const Point2i before = fresh->Position();
    fresh->SetStateName(eTag("never_saved"));
    EXPECT_EQ(fresh->Position(), before) << "nothing saved: nothing restored";
}

// Saved states restored into a fresh box of the same layout: the buttons
// follow the restored corner, the size stays within the grip's limits, and a
// place far off the desktop comes back with 15 pixels of the box inside.
TEST_F(DialogBoxes, ARestoredBoxKeepsItsButtonsAtTheCornerAndOddSavedValuesStayUsable)
{
    struct eCase
    {
        const char* what;
        Point2i location;
        Point2i size;
        Point2i expectLocation;
        Point2i expectSize;
    };
    // Sizes are held between 300 x 200 and 700 x 600. Places are held so that 15 pixels stay
    // visible: a box 360 wide saved at x = -5000 comes back at 15 - 360 = -345, and one saved at x
    // = 5000 at 640 - 15 = 625.
    const eCase cases[] = {
        {"a plain round trip", {40, 30}, {360, 250}, {40, 30}, {360, 250}},
        {"below the least size", {40, 30}, {100, 50}, {40, 30}, {300, 200}},
        {"negative", {40, 30}, {-20, -1}, {40, 30}, {300, 200}},
        {"huge", {40, 30}, {100000, 100000}, {40, 30}, {700, 600}},
        {"off the near edges", {-5000, -9000}, {360, 250}, {15 - 360, 15 - 250}, {360, 250}},
        {"off the far edges", {5000, 9000}, {360, 250}, {640 - 15, 480 - 15}, {360, 250}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        GUI::ResetDialogStates();
        // Asking for a known kind creates the state when none is saved. The pointer leads to the
        // stored state itself, so the writes below are what the box will read. It is fetched again
        // for each row, after the reset.
        auto* state = dynamic_cast<GUI::eDialogBoxState*>(GUI::GetDialogState(eTag("dialog_box"), eTag("odd")));
        ASSERT_NE(state, nullptr);
        state->location = c.location;
        state->size = c.size;
        eDialogBox* box = Box(eDialogBox::ButtonOk | eDialogBox::ButtonCancel);
        eDialog* ok = box->FindDialog("ok");
        // Measured before SetStateName, which restores the size and so moves the buttons.
        const Point2i okFromCorner{box->Width() - ok->X(), box->Height() - ok->Y()};
        box->SetStateName(eTag("odd"));
        EXPECT_EQ(box->Position(), c.expectLocation);
        EXPECT_EQ(box->Size(), c.expectSize);
        EXPECT_EQ((Point2i{box->Width() - ok->X(), box->Height() - ok->Y()}), okFromCorner);
        // Closing writes into the same state object, so the corrected values replace the odd ones.
        box->Close(4);
        Tick();
        EXPECT_EQ(state->location, c.expectLocation) << "saved again as restored";
        EXPECT_EQ(state->size, c.expectSize);
    }
}

TEST_F(DialogBoxes, TheTitleTakesTheActiveStyleWhileTheFocusIsInsideTheBox)
{
    SetRegistry("interfaceskin/default_skin/dialogbox/title/face_color", "102030ff");
    SetRegistry("interfaceskin/default_skin/dialogbox/title/active/face_color", "405060ff");
    SetRegistry("interfaceskin/default_skin/dialogbox/title/text_style", "<s(8)c(808080)>");
    SetRegistry("interfaceskin/default_skin/dialogbox/title/active/text_style", "<s(8)c(ffffff)>");
    // The new values have to be read in before the boxes are made.
    RegistryRead();
    eDialogBox* back = Box(eDialogBox::ButtonOk);
    eDialogBox* front = Box(eDialogBox::ButtonOk);
    front->SetTitle("Front");
    EXPECT_EQ(front->TitleBar()->Caption()->Text(), "Front");
    // The registry text ends with the alpha byte while the colour value starts with it: 405060ff
    // becomes 0xff405060.
    EXPECT_EQ(uint32_t(front->TitleBar()->GetSkinColor(0)), 0xff405060u);
    EXPECT_EQ(front->TitleBar()->Caption()->GetSkinText(2), "<s(8)c(ffffff)>");
    // front was activated last and has the focus inside it, so back falls to the plain title
    // values.
    EXPECT_EQ(uint32_t(back->TitleBar()->GetSkinColor(0)), 0xff102030u);
    EXPECT_EQ(back->TitleBar()->Caption()->GetSkinText(2), "<s(8)c(808080)>");
}

TEST_F(DialogBoxes, TheStatusBarTakesItsHeightFromTheSkinAndTheClientAreaLeavesIt)
{
    SetRegistry("interfaceskin/default_skin/statusbar/height", "18");
    SetRegistry("interfaceskin/default_skin/dialog/frame_size", "2");
    RegistryRead();
    eDialogBox* box = Box(0);
    // Text given before there is a status bar is dropped, so ShowStatusBar has to come first.
    box->SetStatusText("ignored");
    EXPECT_EQ(box->GetStatusText(), "") << "no status bar yet";
    EXPECT_EQ(box->GetStatusBarHeight(), 0);
    const int top = box->TitleBar()->Y() + box->TitleBar()->Height() + 5;
    // The client area keeps 5 pixels from each side and from the title bar: 300 - 5 = 295 and 200
    // - 5 = 195.
    EXPECT_EQ(box->GetClientRect(), (eIntRect{5, top, 295, 195}));
    box->ShowStatusBar();
    box->SetStatusText("Ready");
    EXPECT_EQ(box->GetStatusText(), "Ready");
    eStatusBar* bar = box->StatusBar();
    EXPECT_EQ(bar->Label()->Text(), "Ready");
    EXPECT_EQ(bar->Size(), (Point2i{300, 18}));
    EXPECT_EQ(bar->Position(), (Point2i{0, 200 - 18}));
    EXPECT_EQ(bar->Label()->Position(), (Point2i{2, 2}));
    // The frame of 2 is taken off on both sides: 300 - 4 = 296 and 18 - 4 = 14.
    EXPECT_EQ(bar->Label()->Size(), (Point2i{296, 14}));
    EXPECT_EQ(box->GetClientRect().bottom, 200 - 18 - 5);

    auto* bare = new eDialogBox(false);
    bare->OnCreate();
    bare->SetSize(100, 80);
    bare->SetTitle("nothing");
    // Made with false, the box has no title bar to hold the text, and its client area starts 5
    // pixels from the top edge.
    EXPECT_EQ(bare->GetTitle(), "");
    EXPECT_EQ(bare->GetClientRect(), (eIntRect{5, 5, 95, 75}));
    EXPECT_EQ(bare->FindDialog("background"), nullptr);
}

} // namespace
} // namespace GuiTest
