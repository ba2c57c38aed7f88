// The front end's menu widgets, boxes and frames on the real headless device
// with the shipped skins and the generated frame pictures: placement records,
// the menu check box's pictures and alpha, the picture-text button's caption
// styles, the menu box's layout and closing, the input box's result, the
// frame kinds' borders, header and close button, and a "window2" box with
// yes and no drawn over the test page, read back against its pictures.
#include "GuiFrameFixture.h"

#include "core/eLogStream.h"
#include "core/eSoftLink.h"
#include "game_ui/frontend/eFPSChangerDialog.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuDialogBox.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eCombobox.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eDialogHandler.h"
#include "gui/eFocus.h"
#include "gui/eFrameSheet.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "io/eRepository.h"
#include "platform/input/eInputDevice.h"

#include <string>
#include <vector>

namespace {

using namespace GuiFrameTest;

// Adds pointer and button injection and a skin lookup to the frame fixture. Each injection is
// followed by a poll, so a test can read the hover dialog or a picture state on the next line
// without running the device.
class MenuWidgets : public GuiFrame
{
protected:
    void PointAt(int x, int y)
    {
        Platform::Input::InjectCursorPosition(x, y);
        Input::PollDevices();
    }
    // Reports a press or release of button 0 under a time stamp that rises with each call: the
    // first call of a test sends 101000, the second 102000. Press and release therefore never
    // share a stamp.
    void LeftButton(bool down)
    {
        Platform::Input::InjectMouseButton(0, down, m_stamp += 1000);
        Input::PollDevices();
    }
    uint32_t m_stamp = 100000;
    // The shipped skin's value under a path.
    static std::string SkinText(const std::string& skin, const std::string& path)
    {
        // The path is built under the registry's root, for example
        // "interfaceskin/main_menu_skin/dialogbox/text_style". A missing node gives an empty
        // string, which would also equal the text of a widget without a style, so a caller that
        // builds on the value should assert that it is not empty.
        const eRegistryNode* node = eRegistryNode::Root().FindChild("interfaceskin/" + skin + "/" + path);
        return node ? node->Value() : std::string();
    }
};

// Captures warnings.
struct eWarnings
{
    eWarnings() { Core::SetLogLineObserver(&Observe, this); }
    // The observer was registered with this object as its context, so it has to be taken off
    // before the object dies; a later log line would otherwise be written into a destroyed vector.
    ~eWarnings() { Core::SetLogLineObserver(nullptr, nullptr); }
    static void Observe(int channel, const std::string& line, void* context)
    {
        // Lines of other channels are dropped, so an empty list says that channel 2 was silent,
        // not that nothing was logged.
        if (channel == 2)
            static_cast<eWarnings*>(context)->lines.push_back(line);
    }
    // Searches for a substring, so the text matches wherever the log puts it between its own
    // words. The comparison is exact in case.
    bool Has(const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> lines;
};

// The same record is tried with a wrap and a position, with a wrap alone and with a position
// alone, because the wrap decides which object the position applies to.
TEST_F(MenuWidgets, PlacementSizesWrapsAndPlacesTheFrameNotTheWidget)
{
    GUI::Placement placement;
    placement.flags = GUI::Placement::FlagWrap | GUI::Placement::FlagPosition | GUI::Placement::FlagSize;
    placement.frameKind = eFrameView::KindControl;
    placement.position = {100, 120};
    placement.size = {180, 20};
    // The maker is given a width of 150 and the record a size of 180 by 20. The checks below
    // expect 180, so the record's size must win over the maker's argument.
    eInputLine* line = GUI::NewMenuInputLine(desktop, 150, placement);
    eFrameView* frame = eFrameView::Of(line);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Parent(), desktop);
    EXPECT_EQ(frame->Position(), (Point2i{100, 120})) << "the frame is the placed object";
    EXPECT_EQ(line->Position(), (Point2i{0, 0})) << "at the client's origin";
    EXPECT_EQ(line->Size(), (Point2i{180, 20}));
    const Point2i border = frame->BorderSize();
    EXPECT_EQ(border, (Point2i{2, 2})) << "the control kind's generated top_left picture";
    // The border is added on both sides of the client: 180 + 2 * 2 = 184 wide and 20 + 2 * 2 = 24
    // high.
    EXPECT_EQ(frame->Size(), (Point2i{180 + 2 * border.x, 20 + 2 * border.y}));
    EXPECT_TRUE(line->HasFlag(eDialog::FlagBufferAlpha));
    EXPECT_FALSE(line->HasFlag(eDialog::FlagFillBackground));

    // A wrap without a position of the record keeps the widget's former place for the frame.
    eStaticText* text = GUI::NewMenuText(desktop, "Orders", GUI::Placement());
    // The position has to be set before Apply, since it is the value the frame is expected to take
    // over.
    text->SetPosition(40, 50);
    GUI::Placement wrapOnly;
    wrapOnly.flags = GUI::Placement::FlagWrap;
    wrapOnly.frameKind = eFrameView::KindControl;
    wrapOnly.Apply(text);
    ASSERT_NE(eFrameView::Of(text), nullptr);
    EXPECT_EQ(eFrameView::Of(text)->Position(), (Point2i{40, 50}));
    // Without the wrap flag the widget itself is placed.
    eStaticText* plain = GUI::NewMenuText(desktop, "Hold", GUI::Placement::At({7, 9}));
    EXPECT_EQ(plain->Position(), (Point2i{7, 9}));
    EXPECT_EQ(eFrameView::Of(plain), nullptr);
    EXPECT_TRUE(plain->HasFlag(eDialog::FlagBufferAlpha));
}

TEST_F(MenuWidgets, ListRowsComboAndSheet)
{
    // An empty record leaves the menu list's own row height of 27 in force; the second list below
    // carries FlagRowHeight and must show the record's 20 instead.
    eListbox* list = GUI::NewMenuListbox(desktop, {200, 100}, GUI::Placement());
    EXPECT_EQ(list->ItemHeight(), 27);
    EXPECT_EQ(list->Width(), 200);
    EXPECT_FALSE(list->HasFlag(eDialog::FlagFillBackground));
    EXPECT_TRUE(list->HasFlag(eDialog::FlagBufferAlpha));
    GUI::Placement rows;
    rows.flags = GUI::Placement::FlagRowHeight;
    rows.rowHeight = 20;
    EXPECT_EQ(GUI::NewMenuListbox(desktop, {200, 100}, rows)->ItemHeight(), 20);
    GUI::AddListItem(list, "Rifle");
    ASSERT_EQ(list->ItemCount(), 1);

    eCombobox* combo = GUI::NewMenuCombobox(desktop, {200, 16}, GUI::Placement::At({10, 300}));
    EXPECT_TRUE(combo->HasFlag(eDialog::FlagBufferAlpha));
    // Unlike the list above, the combo box keeps its background fill along with the buffer alpha,
    // so the two flags have to be checked separately.
    EXPECT_TRUE(combo->HasFlag(eDialog::FlagFillBackground));
    EXPECT_EQ(combo->Position(), (Point2i{10, 300}));
    EXPECT_FALSE(combo->ComboFlags() & eCombobox::ComboDropFrame) << "the menu combo opens without a frame";

    // The sheet takes the whole record, as every maker's widget does.
    eDialog* page = GUI::NewDialog(desktop, {400, 300}, {20, 30});
    using P = GUI::Placement;
    // Each row names the flags of one record and what they must yield. In the wrapped row the
    // sheet is expected at 0,0 because its position is relative to the frame's client, while the
    // frame takes 12,14.
    const struct
    {
        uint32_t flags;
        Point2i position, size; // expected of the sheet
        bool wrapped;
    } sheets[] = {
        {0, {0, 0}, {400, 300}, false}, // no size of the record: the sheet fills its parent
        {P::FlagSize, {0, 0}, {180, 90}, false},
        {P::FlagPosition, {12, 14}, {400, 300}, false},
        {P::FlagPosition | P::FlagSize, {12, 14}, {180, 90}, false},
        {P::FlagWrap | P::FlagPosition | P::FlagSize, {0, 0}, {180, 90}, true},
    };
    // Position, size and kind are filled in for every row and only the flags differ. That shows
    // that a field without its flag is ignored: with flags 0 the sheet must stay at 0,0 and take
    // the page's 400 by 300, not the record's 180 by 90.
    for (const auto& c : sheets) {
        P placement;
        placement.flags = c.flags;
        placement.position = {12, 14};
        placement.size = {180, 90};
        placement.frameKind = eFrameView::KindControl;
        eFrameSheetSkinned* sheet = GUI::NewMenuSheet(page, placement);
        ASSERT_NE(sheet, nullptr) << c.flags;
        EXPECT_EQ(sheet->tabSpacing, 15);
        EXPECT_EQ(sheet->Size(), c.size) << "flags " << c.flags;
        EXPECT_EQ(sheet->Position(), c.position) << "flags " << c.flags;
        eFrameView* frame = eFrameView::Of(sheet);
        EXPECT_EQ(frame != nullptr, c.wrapped) << "flags " << c.flags;
        if (frame) {
            EXPECT_EQ(frame->Parent(), page);
            EXPECT_EQ(frame->Position(), (Point2i{12, 14})) << "the frame is the placed object";
        } else {
            EXPECT_EQ(sheet->Parent(), page);
        }
    }
}

// Hover, check state and the pressed flag are changed one at a time, with UpdateState after each
// change, because the picture is read from the animation which that call leaves behind.
TEST_F(MenuWidgets, CheckBoxPicturesFollowHoverAndStateAndHalveAlphaWhenDisabled)
{
    eMenuCheckbox* box;
    {
        // The skin scope encloses just the making of the box. The later updates run after it has
        // ended, so the box must have taken what it needs from the menu skin while it was made.
        GUI::eMenuSkinScope skin(true);
        box = GUI::NewMenuCheckbox(desktop, "Show hints", {300, 300});
    }
    // Moves the pointer well away from the box at 300,300, so that the first picture does not
    // depend on where the pointer stood before.
    PointAt(900, 700);
    box->UpdateState();
    EXPECT_EQ(box->CurrentAnimation(), eMenuCheckbox::PictureNormal);
    box->SetCheck(1);
    box->UpdateState();
    EXPECT_EQ(box->CurrentAnimation(), eMenuCheckbox::PictureChecked);
    PointAt(302, 302);
    // A fatal check, since the hot pictures below mean nothing unless the box is really the dialog
    // under the pointer.
    ASSERT_EQ(GUI::GetHoverDialog(), box);
    box->UpdateState();
    EXPECT_EQ(box->CurrentAnimation(), eMenuCheckbox::PictureCheckedHot);
    box->SetCheck(0);
    box->UpdateState();
    EXPECT_EQ(box->CurrentAnimation(), eMenuCheckbox::PictureHot);
    // Held down under the mouse: the plain picture.
    box->pressed = true;
    box->UpdateState();
    EXPECT_EQ(box->CurrentAnimation(), eMenuCheckbox::PictureNormal);
    box->pressed = false;

    EXPECT_EQ(box->DrawAlpha(), 255);
    box->SetEnabled(false);
    // Half of 255 is 127.5, and the expected value is the rounded 128. Enabling the box again must
    // bring back the full 255, so the halving may not be applied to an already halved value.
    EXPECT_EQ(box->DrawAlpha(), 128);
    box->SetEnabled(true);
    EXPECT_EQ(box->DrawAlpha(), 255);
    ASSERT_NE(box->Label(), nullptr);
    EXPECT_TRUE(box->Label()->HasFlag(eDialog::FlagBufferAlpha));
}

TEST_F(MenuWidgets, PictureTextButtonCaptionTakesTheStatesStyle)
{
    eMenuPictureTextButton* button;
    {
        GUI::eMenuSkinScope skin(true);
        button = GUI::NewMenuPictureTextButton(desktop, "/interface/skin/game/button/button", {500, 500});
    }
    button->SetText("Campaign");
    ASSERT_NE(button->Caption(), nullptr);
    EXPECT_EQ(button->Caption()->Name(), "text");
    // Compares addresses, not contents: Light() has to hand out one shared skinner, and the button
    // has to point at that very object.
    EXPECT_EQ(button->Skinner(), &GUI::eMenuButtonSkinner::Light());
    const struct
    {
        int32_t state;
        const char* key;
    } cases[] = {{eButton::StateNormal, "normal"},   {eButton::StatePressed, "pressed"},
                 {eButton::StateMouse, "focused_mouse"}, {eButton::StateKeyboard, "focused_keyboard"},
                 {eButton::StateDisabled, "disabled"}};
    // For each state the caption's text is the state's style string followed by the plain caption.
    // Since every new state expects exactly one style in front of "Campaign", the style of the
    // state before must be replaced and not added to.
    for (const auto& c : cases) {
        button->SetVisualState(c.state);
        const std::string style = SkinText("main_menu_skin", std::string("button_light/text_style/") + c.key);
        ASSERT_FALSE(style.empty()) << c.key;
        EXPECT_EQ(button->Caption()->Text(), style + "Campaign") << c.key;
    }
    // The strip has five frames under the ids 0..4; a state without its own id shows 2.
    EXPECT_TRUE(button->HasAnimation(2));
    // Takes away the picture of the keyboard state so that the fallback can be seen. The id 2 was
    // checked just before, because the fallback needs that picture to exist.
    button->RemoveAnimation(3);
    button->SetVisualState(eButton::StateKeyboard);
    EXPECT_EQ(button->CurrentAnimation(), 2);
    // A key index beyond the table and a skin index beyond it read the empty cell.
    EXPECT_EQ(GUI::eMenuButtonSkinner::Light().GetValue(button, 40).text, "");
    EXPECT_EQ(GUI::eMenuButtonSkinner::Light().GetValue(button, -1).text, "");
}

// Checks the layout arithmetic of a "window2" frame first at its made size and then after two
// resizes, and after that the borders of the other kinds.
TEST_F(MenuWidgets, FrameKindsBordersHeaderAndCloseButtonAfterAResize)
{
    eFrameView* window = eFrameView::NewWindow(desktop, {200, 100}, "Orders");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Kind(), eFrameView::KindWindow2);
    const Point2i b = window->BorderSize();
    EXPECT_EQ(b, (Point2i{4, 4}));
    EXPECT_EQ(window->HeaderHeight(), 56);
    EXPECT_EQ(window->ClientDialog()->Position(), (Point2i{b.x, b.y + 56}));
    // The size given to NewWindow is the client's. With a border of 4 and a header of 56 the
    // client starts at 4,60 and the frame measures 208 by 164.
    EXPECT_EQ(window->Size(), (Point2i{200 + 2 * b.x, 100 + 2 * b.y + 56})) << "the frame fits its client";
    ASSERT_NE(window->TitleLabel(), nullptr);
    EXPECT_EQ(window->TitleLabel()->Text(), "Orders");
    // The frame answers its own style requests from its table, the title's text style too.
    EXPECT_EQ(window->GetSkinValue(1).value, window->GetStaticSkinValue(1).value);
    EXPECT_NE(window->GetSkinValue(1).value, 0);
    EXPECT_EQ(window->TitleLabel()->GetSkinText(2), window->GetStaticSkinValue(2).text);
    EXPECT_EQ(window->TitleLabel()->Y(), 27);
    EXPECT_EQ(window->TitleLabel()->X(), (window->Width() - window->TitleLabel()->Width()) / 2);
    ASSERT_NE(window->CloseButton(), nullptr);
    EXPECT_FALSE(window->CloseButton()->IsVisible());
    // Here the size is the frame's, so the client is what remains: 300 by 200 leaves 292 by 136,
    // and the close button's right edge lies at 279. The second size shows that the parts are
    // placed anew at each resize, although the close button is hidden.
    for (const Point2i size : {Point2i{300, 200}, Point2i{420, 240}}) {
        window->SetSize(size.x, size.y);
        EXPECT_EQ(window->ClientDialog()->Size(), (Point2i{size.x - 2 * b.x, size.y - 2 * b.y - 56}));
        ePicturebutton* close = window->CloseButton();
        EXPECT_EQ(close->X() + close->Width(), size.x - 21);
        EXPECT_EQ(close->Y(), 22);
    }
    // The drag bar spans the header.
    ASSERT_NE(window->DragBar(), nullptr);
    // Uses the last size of the loop above, 420 by 240, so the bar is 412 wide. A change to that
    // list must be carried over here.
    EXPECT_EQ(window->DragBar()->Size(), (Point2i{420 - 2 * b.x, 56}));
    // Each kind's border is its top_left picture.
    const struct
    {
        int kind;
        Point2i border;
    } kinds[] = {{eFrameView::KindControl, {2, 2}},       {eFrameView::KindControlPopup, {2, 2}},
                 {eFrameView::KindWindow, {4, 4}},        {eFrameView::KindWindowPopup, {4, 4}},
                 {eFrameView::KindShadow, {3, 3}},        {eFrameView::KindWindow1, {4, 4}}};
    // Registered after the first window was made, so it hears just the frames of the following
    // loop.
    eWarnings warnings;
    for (const auto& k : kinds) {
        eFrameView* frame = eFrameView::Make(desktop, k.kind, "", {50, 40});
        ASSERT_NE(frame, nullptr) << k.kind;
        EXPECT_EQ(frame->BorderSize(), k.border) << eFrameView::KindName(k.kind);
        EXPECT_EQ(frame->Size(), frame->GetNaturalSize());
    }
    // The message is built only when the expectation fails, and then the list holds a line, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(warnings.lines.empty()) << "every kind's pictures are shipped: " << warnings.lines.front();
    // 7 is not a known kind and must give null instead of a frame. The call stands after the
    // warning check, so whatever it may log does not count there.
    EXPECT_EQ(eFrameView::Make(desktop, 7, "", {10, 10}), nullptr);
}

// "window1" and "window2" are dragged by the header inside the border; the
// bar of "window" and "window_popup" lies under the title, also one given
// after the frame was made.
TEST_F(MenuWidgets, EveryFrameWithADragBarIsDraggedByIt)
{
    // The last row repeats "window" with the title set afterwards: that frame is made with an
    // empty title, so its bar has to come into being with SetTitle.
    const struct
    {
        int kind;
        bool titleLater;
    } kinds[] = {{eFrameView::KindWindow1, false}, {eFrameView::KindWindow2, false}, {eFrameView::KindWindow, false},
                 {eFrameView::KindWindowPopup, false}, {eFrameView::KindWindow, true}};
    for (const auto& k : kinds) {
        const std::string what = std::string(eFrameView::KindName(k.kind)) + (k.titleLater ? ", title later" : "");
        eFrameView* frame = eFrameView::Make(desktop, k.kind, k.titleLater ? "" : "Orders", {200, 100});
        ASSERT_NE(frame, nullptr) << what;
        if (k.titleLater)
            frame->SetTitle("Orders");
        frame->SetPosition(100, 100);
        // The resize comes after the late title, so a bar that was made later must follow the
        // layout like one made with the frame.
        frame->SetSize(260, 200);
        const GUI::eDialogMover* bar = frame->DragBar();
        ASSERT_NE(bar, nullptr) << what;
        const Point2i b = frame->BorderSize();
        if (k.kind == eFrameView::KindWindow1 || k.kind == eFrameView::KindWindow2) {
            EXPECT_EQ(bar->Position(), b) << what;
            EXPECT_EQ(bar->Size(), (Point2i{260 - 2 * b.x, frame->HeaderOffset().y})) << what;
            EXPECT_EQ(bar->Y() + bar->Height(), frame->ClientDialog()->Y()) << what << ": down to the client";
        } else {
            EXPECT_EQ(bar->Size(), frame->TitleLabel()->Size()) << what;
            EXPECT_EQ(bar->Position(), frame->TitleLabel()->Position()) << what << ": under the title";
        }
        // The grab point is the middle of the bar, and an empty bar could not be hit there.
        ASSERT_GT(bar->Width() * bar->Height(), 0) << what;
        // Under the title the label takes the pointer; the header's bar is dragged here.
        if (k.kind != eFrameView::KindWindow1 && k.kind != eFrameView::KindWindow2) {
            // Every frame of the loop is put at 100,100, so this one is removed before the next is
            // made and grabbed at the same place.
            frame->Destroy();
            continue;
        }
        // The bar's middle is given in its own coordinates and turned into screen coordinates,
        // which the injected pointer uses.
        const Point2i grab = bar->ToScreen({bar->Width() / 2, bar->Height() / 2});
        PointAt(grab.x, grab.y);
        ASSERT_EQ(GUI::GetHoverDialog(), bar) << what;
        // The button goes down before the first step and up after the last. Four steps of 40,25
        // move the pointer by 160,100 in total, so the frame goes from 100,100 to 260,200.
        LeftButton(true);
        for (int step = 1; step <= 4; ++step)
            PointAt(grab.x + 40 * step, grab.y + 25 * step);
        LeftButton(false);
        EXPECT_EQ(frame->Position(), (Point2i{260, 200})) << what;
        frame->Destroy();
        RunFor(20);
    }
}

// Here the widget keeps its place on the screen and the frame grows around it, while a placement
// record puts the frame itself at the widget's former place.
TEST_F(MenuWidgets, AWrapWithABorderOfItsOwnKeepsTheWidgetsSize)
{
    eStaticText* text = GUI::NewMenuText(desktop, "Orders", GUI::Placement());
    text->SetSize(100, 50);
    text->SetPosition(200, 200);
    eFrameView* frame = eFrameView::Wrap(text, eFrameView::KindControl, {10, 6}, {0, 0});
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->BorderSize(), (Point2i{10, 6}));
    EXPECT_EQ(text->Size(), (Point2i{100, 50})) << "the client is the widget's size";
    // 100 + 2 * 10 = 120 and 50 + 2 * 6 = 62. The frame moves out by one border, from 200,200 to
    // 190,194, which leaves the text where it was.
    EXPECT_EQ(frame->Size(), (Point2i{120, 62}));
    EXPECT_EQ(frame->Position(), (Point2i{190, 194})) << "the widget's place minus the border";
    EXPECT_EQ(text->ToScreen({0, 0}), (Point2i{200, 200}));
}

TEST_F(MenuWidgets, AFrameSizedBelowItsBorderAndHeaderKeepsItsPartsInPlace)
{
    for (const int kind : {int(eFrameView::KindWindow2), int(eFrameView::KindWindow1), int(eFrameView::KindControl)}) {
        eFrameView* frame = eFrameView::Make(desktop, kind, "Orders", {50, 40});
        ASSERT_NE(frame, nullptr);
        // The first two sizes are too small in both directions, the third in width alone. All
        // three go to the same frame in turn, so the parts must also recover from the size before.
        for (const Point2i size : {Point2i{3, 3}, Point2i{0, 0}, Point2i{1, 100}}) {
            frame->SetSize(size.x, size.y);
            const eDialog* client = frame->ClientDialog();
            // A size that is too small is raised until border, header and client fit, and the
            // frame must then equal its natural size. For "window2" a height of 100 is enough and
            // leaves 100 - 8 - 56 = 36 for the client.
            EXPECT_EQ(frame->Size(), frame->GetNaturalSize()) << kind << ": the least frame that fits its client";
            EXPECT_GE(frame->Width(), size.x);
            EXPECT_GE(frame->Height(), size.y);
            EXPECT_EQ(client->Width(), frame->Width() - 2 * frame->BorderSize().x) << kind;
            if (kind == eFrameView::KindWindow2) {
                const ePicturebutton* close = frame->CloseButton();
                EXPECT_EQ(close->X() + close->Width(), frame->Width() - 21) << size.x << "x" << size.y;
                EXPECT_EQ(frame->DragBar()->Width(), frame->Width() - 2 * frame->BorderSize().x);
            } else if (kind == eFrameView::KindWindow1) {
                // The "window1" button is measured by its left edge, 45 from the frame's right
                // side, whereas the "window2" button above is measured by its right edge.
                EXPECT_EQ(frame->CloseButton()->X(), frame->Width() - 45) << size.x << "x" << size.y;
            }
        }
    }
    (void)Frame();
}

TEST_F(MenuWidgets, AMissingFramePictureIsAWarningNamingThePicture)
{
    const std::string path = eFrameView::PicturePath(eFrameView::KindWindow2, eFrameView::Dirt);
    // The picture is removed under three spellings: the path with its leading slash, the path
    // behind "resource", and the path without the slash. The check after the loop confirms that
    // the repository no longer finds it.
    for (const std::string& name : {path + ".tga", "resource" + path + ".tga", path.substr(1) + ".tga"})
        IO::Repository::Remove(name);
    ASSERT_FALSE(IO::Repository::Exists(path + ".tga"));
    // Must be listening before the frame is made, because the missing picture is reported while
    // NewWindow runs.
    eWarnings warnings;
    eFrameView* frame = eFrameView::NewWindow(desktop, {60, 40}, "");
    // A missing picture may cost the frame that one animation, but not its existence: the frame is
    // still made and still draws.
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->HasAnimation(eFrameView::Dirt));
    EXPECT_TRUE(warnings.Has(path)) << (warnings.lines.empty() ? std::string("no warning") : warnings.lines.front());
    (void)Frame();
}

// Follows one box from its bare text to three buttons, then a box widened by its buttons, then one
// whose text reaches the width limit.
TEST_F(MenuWidgets, MenuBoxLayoutCapsButtonsAndBar)
{
    eMenuDialogBox* box = eMenuDialogBox::Make("Retreat?", true);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsModal());
    EXPECT_TRUE(box->FadeLayer()->IsVisible());
    EXPECT_EQ(box->Frame()->Kind(), eFrameView::KindWindow2);
    eStaticText* label = box->Label();
    EXPECT_EQ(label->Text(), "Retreat?");
    EXPECT_EQ(label->Y(), 30);
    EXPECT_EQ(label->X(), (box->Client()->Width() - label->Width()) / 2);
    EXPECT_EQ(box->Client()->Width(), 320) << "a short text keeps the client's width";
    EXPECT_EQ(label->GetSkinText(2), SkinText("main_menu_skin", "dialogbox/text_style"));

    // Three buttons 32 apart from x 0; the bar centred at the bottom.
    eDialog* ok = box->AddButton("Attack", 3);
    eDialog* cancel = box->AddButton("Hold position", 4);
    eDialog* yes = box->AddButton("Fall back", 5);
    // Centring is asked for after the last button, when the bar has its final width. kCentre is a
    // marker passed in place of a coordinate.
    box->SetButtonBarX(eDialog::kCentre);
    EXPECT_EQ(ok->X(), 0);
    EXPECT_EQ(cancel->X(), ok->Width() + 32);
    EXPECT_EQ(yes->X(), cancel->X() + cancel->Width() + 32);
    // The names follow from the command numbers 3, 4 and 5 and not from the captions: the button
    // that reads "Attack" is found as "ok".
    EXPECT_EQ(ok->Name(), "ok");
    EXPECT_EQ(cancel->Name(), "cancel");
    EXPECT_EQ(yes->Name(), "yes");
    eDialog* bar = box->ButtonBar();
    // The gap of 32 stands between buttons only, so the bar ends at the last button's right edge.
    EXPECT_EQ(bar->Width(), yes->X() + yes->Width());
    EXPECT_EQ(bar->X(), (box->Client()->Width() - bar->Width()) / 2);
    EXPECT_EQ(bar->Y() + bar->Height(), box->Client()->Height());
    // The 60 are the 30 above the label and another 30 between the label and the bar, which ends
    // at the client's bottom.
    EXPECT_EQ(box->Client()->Height(), bar->Height() + label->Height() + 60);

    // Buttons wider than the text: the client is 40 wider than the bar.
    eMenuDialogBox* wide = eMenuDialogBox::Make("Go", false);
    EXPECT_FALSE(wide->FadeLayer()->IsVisible());
    for (const char* text : {"Advance to the ridge", "Dig in by the river", "Hold the crossing"})
        wide->AddButton(text, 5);
    wide->SetButtonBarX(eDialog::kCentre);
    // The client is at least 320 wide and 40 wider than the bar, so only a bar above 280 makes it
    // grow. Without this check the widths below might describe the unwidened box.
    ASSERT_GT(wide->ButtonBar()->Width(), 280);
    EXPECT_EQ(wide->Client()->Width(), wide->ButtonBar()->Width() + 40);
    EXPECT_EQ(wide->Size(), wide->Frame()->Size()) << "the box follows its widened frame";
    EXPECT_EQ(wide->ButtonBar()->X(), 20) << "the bar centred in the widened client";
    const eStaticText* go = wide->Label();
    EXPECT_EQ(go->X(), (wide->Client()->Width() - go->Width()) / 2) << "the bar stays centred under the text";

    // A text wider than 960 pixels: the label is 960 wide and shows every line.
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "The bridge must hold until dawn. ";
    eMenuDialogBox* capped = eMenuDialogBox::Make(longText, false);
    // The first box's short label gives the height of a single line, so the wrapped text is
    // measured in lines and not in fixed pixels.
    const int oneLine = label->Height();
    EXPECT_EQ(capped->Label()->Width(), 960);
    // The limit of 960 applies to the label; the client adds its 40 on top.
    EXPECT_EQ(capped->Client()->Width(), 1000);
    EXPECT_GT(capped->Label()->Height(), 2 * oneLine) << "wrapped lines are not cut off";
}

TEST_F(MenuWidgets, CommandsCloseTheBoxAndTheInputBoxHoldsTheTypedText)
{
    eMenuInputBox* box = eMenuInputBox::Make("Squad name", "Alpha");
    ASSERT_NE(box->Input(), nullptr);
    EXPECT_EQ(box->Input()->Name(), "input");
    ASSERT_NE(box->InputFrame(), nullptr);
    EXPECT_EQ(box->InputFrame()->Kind(), eFrameView::KindControl);
    EXPECT_EQ(box->InputFrame()->Y(), box->Label()->Y() + box->Label()->Height());
    EXPECT_EQ(box->Input()->Text(), "Alpha");
    EXPECT_EQ(GUI::GetKeyboardFocus(), box->Input());
    ASSERT_NE(box->ButtonBar()->FindDialog("ok"), nullptr);
    ASSERT_NE(box->ButtonBar()->FindDialog("cancel"), nullptr);
    box->SetInputText("Bravo");
    // What the ok's listener reads when the notification arrives.
    std::string seen;
    // Reads the box's text inside the notification, because the box is closed by the same command
    // and may be gone when SendCommand has been followed by a tick.
    struct eReader : eDialog
    {
        void OnCommand(const GUI::eCommandEvent& event) override
        {
            if (event.command == 77)
                *seen = box->Text();
        }
        std::string* seen = nullptr;
        eMenuInputBox* box = nullptr;
    };
    auto* reader = new eReader();
    reader->seen = &seen;
    reader->box = box;
    reader->OnCreate();
    reader->SetParent(desktop);
    // Command 3 of the box reaches the reader as 77. The mapping has to be in place before the
    // command is sent.
    box->MapNotify(reader, 3, 77);
    // The link turns null when the dialog is destroyed. The raw pointer may not be used after the
    // ticks below, so the check goes through the link.
    SoftLink<eDialog> alive(box);
    box->SendCommand(3, nullptr);
    EXPECT_EQ(seen, "Bravo");
    RunFor(20);
    EXPECT_EQ(alive.Get(), nullptr) << "closed and destroyed";
}

TEST_F(MenuWidgets, EscapeClosesOnlyABoxWhoseButtonsBindIt)
{
    // Sends press and release with a poll after each, so that both are seen as separate events.
    // The release is stamped 10 after the press.
    auto press = [](int key, int64_t at) {
        Platform::Input::InjectKey(key, true, at);
        Input::PollDevices();
        Platform::Input::InjectKey(key, false, at + 10);
        Input::PollDevices();
    };
    SoftLink<eDialog> bare(eMenuDialogBox::Make("Please wait", true));
    press(1, 100);
    RunFor(20);
    EXPECT_NE(bare.Get(), nullptr) << "a box without buttons stays";
    // The first box is removed, and its deletion given time, before the second is made, so the
    // next Escape cannot go to the wrong box.
    bare->Destroy();
    RunFor(20);
    eMenuDialogBox* asked = eMenuDialogBox::Make("Retreat?", false);
    asked->AddButtons(eDialogBox::ButtonOk | eDialogBox::ButtonCancel, eDialog::kCentre);
    SoftLink<eDialog> link(asked);
    // The key has to arrive at the box under test, so the focus is set outright and does not
    // depend on what the earlier box left behind.
    GUI::SetKeyboardFocus(asked);
    press(1, 200);
    RunFor(20);
    EXPECT_EQ(link.Get(), nullptr) << "Escape is the cancel button's";
}

TEST_F(MenuWidgets, EngineEvent1014ClosesEveryMenuBoxAfterItsDispatch)
{
    SoftLink<eDialog> first(eMenuDialogBox::Make("One", false));
    SoftLink<eDialog> second(eMenuDialogBox::Make("Two", true));
    ASSERT_TRUE(first.Get() && second.Get());
    // The boxes react while the event is still being handed round, so each leaves the tree now and
    // is deleted at a later tick, outside the dispatch.
    eEventMessage(eMenuDialogBox::kEventCloseMenuBoxes).Send();
    // Out of the tree at once, deleted at the next tick.
    if (eDialog* box = first.Get()) {
        EXPECT_EQ(box->Parent(), nullptr);
    }
    RunFor(20);
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
}

TEST_F(MenuWidgets, AWindow2BoxWithYesAndNoOverTheTestPageReadsBackAsItsPictures)
{
    ASSERT_NE(GUI::GetCurrentPage(), nullptr);
    // Taken before the box exists, so that the last check can show that a pixel far from the box
    // has not changed.
    const std::vector<uint32_t> before = Frame();
    eMenuDialogBox* box = eMenuDialogBox::Make("Leave the battlefield?", false);
    box->AddButtons(eDialogBox::ButtonYes | eDialogBox::ButtonNo, eDialog::kCentre);
    box->SetTitle("Question");
    box->SetPosition(200, 150);
    ASSERT_NE(box->ButtonBar()->FindDialog("yes"), nullptr);
    ASSERT_NE(box->ButtonBar()->FindDialog("no"), nullptr);
    RunFor(10);
    const std::vector<uint32_t> after = Frame();
    eFrameView* frame = box->Frame();
    const Point2i at = frame->ToScreen({0, 0});
    const int w = frame->Width(), h = frame->Height();
    const int midY = at.y + h / 2, midX = at.x + w / 2;
    // The border's outer pixels are the generated gold line (c8a860).
    for (const Point2i p : {Point2i{at.x, midY}, Point2i{at.x + w - 1, midY}, Point2i{midX, at.y + h - 1}})
        EXPECT_TRUE(Near(At(after, p.x, p.y), 0xc8a860, 12)) << std::hex << At(after, p.x, p.y) << std::dec << " at "
                                                            << p.x << "," << p.y;
    // The client face: dark, whatever the page showed there before.
    const eDialog* client = frame->ClientDialog();
    // The point lies 5 pixels from the client's left edge and 20 above its middle, clear of the
    // centred text and buttons, so it shows the bare face.
    const Point2i inside = client->ToScreen({5, client->Height() / 2 - 20});
    EXPECT_LT(Brightness(At(after, inside.x, inside.y)), 120) << std::hex << At(after, inside.x, inside.y);
    // The header is darkened by its tint against the client face below it.
    const Point2i header = frame->ToScreen({8, 10});
    EXPECT_LE(Brightness(At(after, header.x, header.y)), Brightness(At(after, inside.x, inside.y)) + 6);
    // The title's glyphs stand in the header.
    eStaticText* title = frame->TitleLabel();
    const Point2i t = title->ToScreen({0, 0});
    int inked = 0;
    for (int y = t.y; y < t.y + title->Height(); ++y)
        for (int x = t.x; x < t.x + title->Width(); ++x)
            inked += Brightness(At(after, x, y)) > 300;
    EXPECT_GT(inked, 10) << "glyph pixels of the title";
    // Outside the box the page is as it was.
    EXPECT_EQ(At(after, 5, 5), At(before, 5, 5));
}

TEST_F(MenuWidgets, ABoxWidenedByItsButtonsIsCentredOnTheScreen)
{
    eMenuDialogBox* box = eMenuDialogBox::Make("Go", false);
    box->AddButtons(eDialogBox::ButtonOk | eDialogBox::ButtonCancel | eDialogBox::ButtonYes | eDialogBox::ButtonNo,
                    eDialog::kCentre);
    // Centring comes after the buttons, because they widen the frame; a position worked out from
    // the first width would leave the box too far to the right.
    box->SetPosition(eDialog::kCentre, eDialog::kCentre);
    eFrameView* frame = box->Frame();
    ASSERT_GT(frame->Width(), 320 + 2 * frame->BorderSize().x) << "four buttons are wider than the first client";
    RunFor(10);
    const std::vector<uint32_t> after = Frame();
    // The frame's gold outer line (c8a860) stands where a centred frame has its left and right edges.
    const int screen = desktop->Width();
    // The right edge is the last pixel of the frame, hence the 1 taken off: a frame of 400 on a
    // screen of 1000 has its edges at 300 and 699.
    const int left = (screen - frame->Width()) / 2, right = left + frame->Width() - 1;
    const int midY = frame->ToScreen({0, frame->Height() / 2}).y;
    EXPECT_EQ(frame->ToScreen({0, 0}).x, left);
    for (const int x : {left, right})
        EXPECT_TRUE(Near(At(after, x, midY), 0xc8a860, 12)) << std::hex << At(after, x, midY) << std::dec << " at " << x;
    // The last button can be pointed at.
    eDialog* no = box->ButtonBar()->FindDialog("no");
    ASSERT_NE(no, nullptr);
    // The last button is the one that lies in the widened part, so it can be hit only if the area
    // that takes the pointer has grown along with the picture.
    const Point2i inside = no->ToScreen({no->Width() / 2, no->Height() / 2});
    Platform::Input::InjectCursorPosition(inside.x, inside.y);
    Input::PollDevices();
    EXPECT_EQ(GUI::GetHoverDialog(), no);
}

TEST_F(MenuWidgets, ADisabledBoxDrawsItsTitleAndTextInTheDisabledColour)
{
    eMenuDialogBox* box = eMenuDialogBox::Make("Leave the battlefield?", false);
    box->SetTitle("Question");
    box->SetPosition(200, 150);
    // Only the box is disabled; the title in the frame and the text in the client must both take
    // on the state from it.
    box->SetEnabled(false);
    RunFor(10);
    const std::vector<uint32_t> after = Frame();
    // The labels borrow their owners' text style but keep the static text's own disabled colour.
    for (eStaticText* label : {box->Frame()->TitleLabel(), box->Label()}) {
        const uint32_t disabled = uint32_t(label->GetSkinColor(eStaticText::KeyDisabledTextColor));
        // The colour found through the label must equal the one in the label's own table, which
        // shows that the owner's skin does not replace it.
        EXPECT_EQ(disabled, uint32_t(label->GetStaticSkinValue(eStaticText::KeyDisabledTextColor).value));
        // The colour must be opaque. As an unsigned value it gives ff after the shift, where a
        // signed one would be filled with its sign bit.
        EXPECT_EQ(disabled >> 24, 0xffu) << label->Text();
        const Point2i t = label->ToScreen({0, 0});
        // A pixel counts when it is close to the disabled colour and also bright, so the dark face
        // around the glyphs is not counted.
        int inked = 0;
        for (int y = t.y; y < t.y + label->Height(); ++y)
            for (int x = t.x; x < t.x + label->Width(); ++x)
                inked += Near(At(after, x, y), disabled, 24) && Brightness(At(after, x, y)) > 200;
        EXPECT_GT(inked, 10) << label->Text() << ": glyphs in the disabled colour";
    }
}

TEST_F(MenuWidgets, TheShadeBoxDarkensWhatLiesBelowByHalf)
{
    // A light backdrop: a plain dialog filled with the skin's face colour would be too dark to halve.
    ePictureDialog* backdrop = GUI::NewShadeBox(desktop, {600, 400}, {200, 100});
    // Makes the first shade box an opaque light grey, so that the halving gives a difference that
    // can be measured.
    backdrop->SetColour(0xFFC0C0C0u);
    ePictureDialog* shade = GUI::NewShadeBox(desktop, {650, 420}, {80, 40});
    EXPECT_EQ(shade->Position(), (Point2i{650, 420}));
    EXPECT_EQ(shade->Size(), (Point2i{80, 40}));
    EXPECT_EQ(shade->Colour(), 0x80000000u);
    EXPECT_EQ(shade->CurrentAnimation(), 0);
    // The shade is drawn over other dialogs but must not catch the pointer meant for them.
    EXPECT_FALSE(shade->HasInputFlag(eDialog::InputHitTest));
    const std::vector<uint32_t> frame = Frame();
    // The backdrop covers x 600 to 799 and y 400 to 499, the shade x 650 to 729 and y 420 to 459.
    // The first point is on the backdrop alone, the second in the middle of the shade.
    const uint32_t lit = At(frame, 610, 410), shaded = At(frame, 690, 440);
    EXPECT_TRUE(Near(lit, 0xC0C0C0, 3)) << std::hex << lit;
    // Black at alpha 128 over c0: about 60.
    EXPECT_TRUE(Near(shaded, 0x606060, 4)) << std::hex << shaded;
    // 740 is past the shade's last column, 729, but still on the backdrop, so the grey must be
    // unchanged there.
    EXPECT_TRUE(Near(At(frame, 740, 440), 0xC0C0C0, 3)) << "the shade ends at its edge";
}

} // namespace
