/*
 * Builds the log-on page and runs its command flow. The widgets turn their notifications into page
 * commands, and OnCommand reads the typed name afresh for each one, so the name field, not the
 * list, decides which profile is meant. Logging on takes one or two steps: a known name goes
 * straight to the confirmed command, an unknown one asks first, and both end in the same branch.
 * Deleting also passes through a question. FillList and UpdateButtons bring the list and buttons
 * back in line with the stored profiles.
 */
#include "game_ui/frontend/eProfilePage.h"

#include "core/eFormat.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eNavigation.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "gui/eInputValidator.h"
#include "gui/eListbox.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eStaticText.h"
#include "profile/eProfiles.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace FrontEnd {

namespace Nav = GUI::Navigation;

namespace {
constexpr int32_t kLogOn = 262, kNameChanged = 264, kSelectionChanged = 265, kLogOnConfirmed = 266,
                  kDeletePressed = 267, kDeleteConfirmed = 268;

bool SameNoCase(const std::string& a, const char* b)
{
    // The sizes are compared first because std::equal with three iterators would otherwise read
    // past the end of the shorter text: "default1" against "default" stops at 8 against 7. The
    // casts matter since tolower is undefined for negative char values.
    const std::string other = b;
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

eDialog* MakePage() { return new eDP_CreateUser(); }
GUI::eDialogRecord g_record{"create_user", &MakePage};
} // namespace

bool IsAcceptedProfileName(const std::string& name)
{
    return User::IsValidProfileName(name) && !SameNoCase(name, User::kDefaultProfile) &&
           !SameNoCase(name, User::kSafeProfile);
}

void eDP_CreateUser::OnCreate()
{
    // Enters the location that a successful log-on leaves again through GoToParent.
    Nav::GoToChild("login");
    // The scope object lives until OnCreate returns, so the widgets below are all made while it is
    // in force.
    GUI::eMenuSkinScope skin(true);
    eMainMenuPage::OnCreate();
    eFrameView* window = eFrameView::NewWindow(this, {370, 250}, MenuText("createuser/title"));
    window->SetName("window");
    window->SetPosition(kCentre, kCentre);
    eDialog* client = window->ClientDialog();

    GUI::Placement framed;
    framed.flags = GUI::Placement::FlagWrap;
    framed.frameKind = eFrameView::KindControl;
    m_list = GUI::NewMenuListbox(client, {210, 162}, framed);
    m_list->SetName("list");
    m_list->MapNotify(this, eListbox::kNotifySelected, kSelectionChanged);
    m_list->MapNotify(this, eListbox::kNotifyActivated, kLogOn);

    eStaticText* label = GUI::NewMenuText(client, MenuText("createuser/enter_login"), GUI::Placement::At({15, 10}));
    m_name = GUI::NewMenuInputLine(client, 200, GUI::Placement::At({10, label->Y() + label->Height() + 5}));
    m_name->SetName("name");
    // Handed over by pointer, so it is static: it outlives the field and serves each later opening
    // of the page.
    static GUI::eInputFileNameValidator validator;
    m_name->SetValidator(&validator);
    m_name->SetMaxLength(kMaxName);
    m_name->SetText(User::GetCurrentUserName());
    // Mapped only after the starting text is set, so that text cannot lead to UpdateButtons while
    // the button pointers are still null.
    m_name->MapNotify(this, eInputLine::kNotifyEdited, kNameChanged);

    m_delete = GUI::NewTextButton(client, MenuText("button/delete"), {0, 0});
    m_delete->SetName("delete");
    m_delete->SetPosition(kFarEdge, kFarEdge);
    m_delete->MapNotify(this, eButton::kNotifyClick, kDeletePressed);
    m_logOn = GUI::NewTextButton(client, MenuText("button/login"), {0, 0});
    m_logOn->SetName("login");
    // Lines up the right edges and sits directly on top of the delete button, which must therefore
    // be placed first. With delete at x 280 and 80 wide, a 60 wide button lands at 280 + 80 - 60 =
    // 300.
    m_logOn->SetPosition(m_delete->X() + m_delete->Width() - m_logOn->Width(), m_delete->Y() - m_logOn->Height());
    m_logOn->MapNotify(this, eButton::kNotifyClick, kLogOn);
    // Enter, the button and activating a list row all raise the same command.
    BindKey(kKeyEnterBinding, kLogOn);

    // The list was created wrapped in a frame, so the frame is what gets moved. It waits until
    // here because its place depends on the name field: a label at 10 and 16 high puts the field
    // at 31 and the frame at 65.
    if (eFrameView* frame = eFrameView::Of(m_list))
        frame->SetPosition(10, m_name->Y() + 34);
    FillList();
    UpdateButtons();
}

void eDP_CreateUser::ShowScript()
{
    eMainMenuPage::ShowScript();
    GUI::SetKeyboardFocus(m_name);
}

std::string eDP_CreateUser::TypedName() const
{
    return m_name ? m_name->Text() : std::string();
}

void eDP_CreateUser::FillList()
{
    m_list->Clear();
    std::vector<std::string> names;
    User::GetProfileNames(names);
    // Stays -1, no selection, when the current user is not among the listed names. The index is
    // taken from the item count after adding, because skipped profiles shift the positions: for
    // "default", "red", "blue" with "blue" current it is 1, not 2.
    int selected = -1;
    for (const std::string& name : names) {
        if (User::IsBuiltInProfile(name) || SameNoCase(name, User::kDefaultProfile) ||
            SameNoCase(name, User::kSafeProfile))
            continue;
        GUI::AddListItem(m_list, name);
        if (name == User::GetCurrentUserName())
            selected = m_list->ItemCount() - 1;
    }
    m_list->SetSelected(selected);
}

void eDP_CreateUser::UpdateButtons()
{
    const std::string name = TypedName();
    // Any text enables log-on, even a name that will be refused; the refusal comes as a message
    // when the command arrives.
    m_logOn->SetEnabled(!name.empty());
    m_delete->SetEnabled(!name.empty() && User::FindProfile(name) != nullptr);
}

void eDP_CreateUser::OnCommand(const GUI::eCommandEvent& event)
{
    const std::string name = TypedName();
    switch (event.command) {
    case kLogOn:
        if (!IsAcceptedProfileName(name)) {
            MenuMessage(this, "createuser/cant_logon", "dialog_box/title_error");
            return;
        }
        if (User::FindProfile(name)) {
            // Sends the command a "yes" to the question below would send, so selecting and leaving
            // are written once.
            SendCommand(kLogOnConfirmed, this);
            return;
        }
        MenuQuestion(this, Core::format(MenuText("createuser/user_not_found")) % name, kLogOnConfirmed);
        return;
    case kCommandBack:
        // Deleting the current profile leaves none: the player logs on first.
        if (!User::GetCurrentProfile()) {
            MenuMessage(this, "createuser/cant_logon", "dialog_box/title_error");
            return;
        }
        SendCommand(GUI::kCommandClose, this);
        return;
    case kSelectionChanged: {
        const int index = m_list->Selected();
        const eListboxItem* item = index >= 0 ? m_list->GetItem(index) : nullptr;
        // With no row selected the field is emptied, which turns both buttons off.
        m_name->SetText(item ? item->Text() : std::string());
        UpdateButtons();
        return;
    }
    case kNameChanged: UpdateButtons(); return;
    case kLogOnConfirmed:
        // Checked again: the question may have been answered for another text.
        if (!IsAcceptedProfileName(name))
            return;
        // The location is left only with the page: a refused log-on stays on both.
        if (!User::SelectProfile(name)) {
            MenuMessage(this, "createuser/cant_logon", "dialog_box/title_error");
            return;
        }
        Nav::GoToParent();
        GUI::PageBack(true);
        return;
    case kDeletePressed:
        if (User::FindProfile(name) && IsAcceptedProfileName(name))
            MenuQuestion(this, Core::format(MenuText("createuser/delete_warning")) % name, kDeleteConfirmed);
        return;
    case kDeleteConfirmed:
        if (User::FindProfile(name))
            User::DeleteProfile(name);
        // The list is rebuilt from the stored profiles, then the buttons are set: delete goes off
        // once the name in the field no longer has a profile.
        FillList();
        UpdateButtons();
        return;
    default: eMainMenuPage::OnCommand(event); return;
    }
}

void RegisterProfilePage()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseProfilePage()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace FrontEnd
