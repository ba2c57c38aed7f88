/*
 * Gives the menu pages their common behaviour: one background page shared through a soft link,
 * builders for the header, buttons and status bar, and the message boxes. A page's OnCreate makes
 * the background if there is none and then calls CreateDialogs; ShowScript moves the background
 * under the page being shown, and OnDeactivated or Detach lets it go, so it does not share the
 * page's end. The boxes built here carry one name, by which DestroyPopups finds them.
 */
#include "game_ui/frontend/eMenuPage.h"

#include "core/eFormat.h"
#include "core/eSoftLink.h"
#include "data/eText.h"
#include "game_ui/frontend/eBackgroundPage.h"
#include "game_ui/frontend/eMenuDialogBox.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eGroup.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eStaticText.h"

#include <vector>

namespace FrontEnd {

namespace {
// Returned by reference because OnCreate and ReleaseBackgroundPage assign to the link as well as
// read it.
SoftLink<eDialog>& Background()
{
    static SoftLink<eDialog> background;
    return background;
}

// Null both when there is no background and when the dialog held is of another class, so callers
// test the result.
eBackgroundPage* BackgroundObject()
{
    return dynamic_cast<eBackgroundPage*>(Background().Get());
}

constexpr const char* kStatusLeft = "/interface/pages/common/statusbar_left";
constexpr const char* kStatusCentre = "/interface/pages/common/statusbar_center";
constexpr const char* kStatusRight = "/interface/pages/common/statusbar_right";
constexpr const char* kBackPicture = "/interface/pages/common/back";
} // namespace

std::string MenuText(const std::string& key)
{
    return Lang::GetText(key.c_str());
}

eDialog* BackgroundPage()
{
    return Background().Get();
}

void ReleaseBackgroundPage()
{
    if (eDialog* background = Background().Get())
        background->Destroy();
    // Cleared by hand, so the next OnCreate finds an empty link and makes a new background even if
    // the old dialog is still only marked for destruction.
    Background() = nullptr;
}

// Without a desktop the answer is false, and the builders use their short layout. A height of
// exactly 800 is short too.
bool IsTallDesktop()
{
    const GUI::eDesktop* desktop = GUI::GetDesktop();
    return desktop && desktop->Height() > 800;
}

ePictureDialog* MakeMenuHeader(eDialog* page)
{
    const int t = IsTallDesktop() ? 20 : 0;
    ePictureDialog* wire = GUI::NewPictureDialog(page, "/interface/pages/main/wire", {0, 0});
    wire->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    // The first sizing gives the wire its picture's own height, which the next line reads back
    // while widening it to the page.
    wire->SetSize(-1, -1);
    wire->SetSize(page->Width(), wire->Height());
    wire->SetPosition(0, 80 + t);
    ePictureDialog* logo = GUI::NewPictureDialog(page, "/interface/pages/main/logo", {0, 0});
    logo->SetName("header_logo");
    logo->SetSize(-1, -1);
    logo->SetPosition(eDialog::kCentre, t);
    return logo;
}

eMenuPictureTextButton* MakeMenuButton(eDialog* container, const std::string& caption, int index)
{
    const std::string picture = Core::format("/interface/pages/main/button/%1%") % index;
    eMenuPictureTextButton* button = GUI::NewMenuPictureTextButton(container, picture, {0, 0});
    // On a short desktop the rows overlap by 2 pixels, on a tall one they stand 2 apart. With a
    // button 50 high, index 3 lands at 3 * 48 = 144 or 3 * 52 = 156.
    const int d = IsTallDesktop() ? 0 : 4;
    button->SetPosition(0, index * (button->Height() - d + 2));
    button->SetSkinner(&GUI::eMenuButtonSkinner::Light2());
    button->SetText(caption);
    button->RefreshCaption();
    if (eDialog* text = button->FindDialog("text"))
        text->SetPosition(eDialog::kCentre, 10);
    return button;
}

// The offset is subtracted, so a larger one pulls the container up over the logo. A logo at y 0,
// 150 high, with offsets 25 and 0 gives 125 on a short desktop; at y 20 on a tall one it gives
// 170.
int BelowLogo(const eDialog* logo, int shortOffset, int tallOffset)
{
    return logo->Y() + logo->Height() - (IsTallDesktop() ? tallOffset : shortOffset);
}

eDialog* NewPanel(eDialog* parent, const Point2i& size, const Point2i& position, uint32_t colour)
{
    return GUI::NewColorView(parent, size, colour, position);
}

void MoveToBack(eDialog* child)
{
    eDialog* parent = child->Parent();
    if (!parent || parent->Children().front() == child)
        return;
    // The children after it are taken out and put back in their order.
    std::vector<eDialog*> others;
    // Collected into a list first because AddChild changes the children being walked. Adding a
    // sibling again puts it last, so A, B, child, D becomes child, A, B, D.
    for (eDialog* sibling : parent->Children())
        if (sibling != child)
            others.push_back(sibling);
    for (eDialog* sibling : others)
        parent->AddChild(sibling);
}

void DestroyPopups()
{
    eDialog* desktop = GUI::GetDesktop();
    if (!desktop)
        return;
    // Searched again until none is left: one box may hold another.
    for (int guard = 0; guard < 1000; ++guard) {
        eDialog* box = desktop->FindDialog(kPopupName);
        while (box && box->HasFlag(eDialog::FlagDestroyPending))
            box = nullptr;
        if (!box)
            break;
        box->Destroy();
    }
}

// Both the message and the title are text keys. OK is not mapped to a command, so the page hears
// nothing from it.
eDialog* MenuMessage(eDialog* page, const std::string& key, const std::string& title)
{
    (void)page;
    eMenuDialogBox* box = eMenuDialogBox::Make(MenuText(key), true);
    box->SetName(kPopupName);
    box->SetTitle(MenuText(title));
    box->AddButtonFor(eDialogBox::ButtonOk, MenuText("button/ok"));
    return box;
}

// The text is shown as given, not looked up. Only yes is mapped to a command on the page. Unlike
// ConfirmBox, this leaves the box without an Activate call.
eDialog* MenuQuestion(eDialog* page, const std::string& text, int32_t yesCommand)
{
    eMenuDialogBox* box = eMenuDialogBox::Make(text, true);
    box->SetName(kPopupName);
    box->SetTitle(MenuText("dialog_box/title_confirm"));
    box->AddButtonFor(eDialogBox::ButtonYes, MenuText("button/yes"));
    box->AddButtonFor(eDialogBox::ButtonNo, MenuText("button/no"));
    box->MapNotify(page, eDialogBox::kCommandYes, yesCommand);
    return box;
}

// --- eMainMenuPage.

eMainMenuPage::~eMainMenuPage() = default;

void eMainMenuPage::OnCreate()
{
    BindKey(kKeyEscapeBinding, kCommandBack);
    GUI::eMenuSkinScope skin(true);
    eDialogPage::OnCreate();
    // Only a page that finds the link empty makes the background; later pages reuse it and take it
    // over in ShowScript.
    if (!Background()) {
        eDialog* background = GUI::CreateDialog("dp_background", this);
        Background() = background;
    }
    // A virtual call: an override runs here, before a derived OnCreate that called this one first
    // goes on to build its own widgets.
    CreateDialogs();
}

void eMainMenuPage::CreateDialogs()
{
    GUI::eMenuSkinScope skin(true);
    if (eBackgroundPage* background = BackgroundObject())
        background->CreateDialogs();
}

void eMainMenuPage::ShowScript()
{
    if (eDialog* background = Background().Get()) {
        // Taken over before it is reordered, since MoveToBack works on the current parent and
        // would otherwise shuffle the former page's children.
        background->SetParent(this);
        MoveToBack(background);
        if (eBackgroundPage* object = BackgroundObject())
            object->Update();
    }
    Activate();
    eDialogPage::ShowScript();
}

void eMainMenuPage::OnDeactivated()
{
    eDialogPage::OnDeactivated();
    // The parent is checked because the next page may already have taken the background over;
    // clearing it then would strip that page.
    if (eDialog* background = Background().Get(); background && background->Parent() == this)
        background->SetParent(nullptr);
}

void eMainMenuPage::Detach()
{
    // The background outlives every page.
    if (eDialog* background = Background().Get(); background && background->Parent() == this)
        background->SetParent(nullptr);
    // The boxes go before the base detaches the page, as their notifications are mapped to it.
    DestroyPopups();
    eDialogPage::Detach();
}

void eMainMenuPage::OnCommand(const GUI::eCommandEvent& event)
{
    // A close request only opens the question. Its OK sends kCommandQuit back to this page, which
    // is not caught here and goes on to the base.
    if (event.command == GUI::kCommandClose) {
        ConfirmQuit();
        return;
    }
    eDialogPage::OnCommand(event);
}

void eMainMenuPage::ConfirmQuit()
{
    // The localised sentence is itself the format string, with the product name as its one
    // argument.
    const std::string text = Core::format(MenuText("main_menu/quit_confirm")) % MenuText("product_name");
    ConfirmBox(text, GUI::kCommandQuit);
}

void eMainMenuPage::ConfirmBox(const std::string& text, int32_t command)
{
    eMenuDialogBox* box = eMenuDialogBox::Make(text, true);
    box->SetName(kPopupName);
    box->SetTitle(MenuText("dialog_box/title_confirm"));
    box->AddButtonFor(eDialogBox::ButtonOk, MenuText("button/ok"));
    box->AddButtonFor(eDialogBox::ButtonCancel, MenuText("button/cancel"));
    box->MapNotify(this, eDialogBox::kCommandOk, command);
    box->Activate();
}

eDialog* eMainMenuPage::MakeStatusBar()
{
    eDialog* bar = GUI::NewDialog(this, {Width(), kStatusBarHeight}, {0, eDialog::kFarEdge});
    bar->SetName("statusbar");
    ePictureDialog* left = GUI::NewPictureDialog(bar, kStatusLeft, {0, 0});
    left->SetSize(-1, -1);
    left->SetPosition(0, eDialog::kFarEdge);
    ePictureDialog* right = GUI::NewPictureDialog(bar, kStatusRight, {0, 0});
    right->SetSize(-1, -1);
    right->SetPosition(Width() - right->Width(), eDialog::kFarEdge);
    ePictureDialog* centre = GUI::NewPictureDialog(bar, kStatusCentre, {0, 0});
    centre->SetViewerFlag(GUI::eFXViewer::ViewerTile, true);
    centre->SetSize(-1, -1);
    // Both ends are sized first, because the tiled centre fills what they leave. On a page 1024
    // wide with ends of 200 and 150, the right one starts at 874 and the centre is 674 wide; a
    // page too narrow for both gives 0.
    centre->SetSize(std::max(0, right->X() - left->Width()), centre->Height());
    centre->SetPosition(left->Width(), eDialog::kFarEdge);
    return bar;
}

eDialog* eMainMenuPage::MakeStatusBarWithBack()
{
    eDialog* bar = MakeStatusBar();
    eMenuPictureTextButton* back = GUI::NewMenuPictureTextButton(bar, kBackPicture, {0, 0});
    back->SetName("back");
    back->SetPosition(eDialog::kFarEdge, eDialog::kFarEdge);
    // The click sends the same command as the Escape binding, so both ways back run through the
    // page's OnCommand.
    back->MapNotify(this, eButton::kNotifyClick, kCommandBack);
    back->SetText(MenuText("statusbar/back"));
    back->RefreshCaption();
    // The caption ends 32 pixels from the button's right edge. A text 20 high goes to y (32 - 20)
    // / 2 + 13 = 19.
    if (eDialog* text = back->FindDialog("text"))
        text->SetPosition(back->Width() - text->Width() - 32, (32 - text->Height()) / 2 + 13);
    return bar;
}

// Needs MakeStatusBar to have run; without a bar it does nothing. Later calls find the label by
// name and change it, so titles do not pile up.
void eMainMenuPage::SetStatusTitle(const std::string& text)
{
    eDialog* bar = FindDialog("statusbar");
    if (!bar)
        return;
    const std::string title = Core::format(MenuText("statusbar/style")) % text;
    if (eDialog* label = bar->FindDialog("title")) {
        label->SetText(title);
        label->SetSize(-1, -1);
        return;
    }
    eStaticText* label = GUI::NewMenuText(bar, title, GUI::Placement::At({20, 0}));
    label->SetName("title");
    label->SetPosition(20, eDialog::kCentre);
}

// The background is unhooked while the children are destroyed and taken back afterwards. One held
// by another page is left where it is.
void eMainMenuPage::DestroyChildrenKeepBackground()
{
    eDialog* background = Background().Get();
    if (background && background->Parent() == this) {
        background->SetParent(nullptr);
        DestroyChildren();
        background->SetParent(this);
        return;
    }
    DestroyChildren();
}

} // namespace FrontEnd
