/*
 * Builds the buttons of the command panels and keeps their look in step with the controller, the
 * selection and the HUD. CreateItem turns a name into an item, Create gives that item its button
 * and hint, and clicks come back through OnClick with an index. Commands act on the controller's
 * forced action, while states run their own Execute. Neither trusts a stored look: events and
 * short timers lead to Update, which reads the current values and sets the button again. Update
 * does nothing until a button exists, so an event that arrives before Create is harmless.
 */
#include "game_ui/hud/panel_control/ePanelItems.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eTag.h"
#include "data/eText.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/hud/panel_control/eItemButton.h"
#include "game_ui/hud/panel_control/ePanelRegistry.h"
#include "gui/eFXDialog.h"
#include "gui/eStaticText.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "device/eKeyNames.h"

#include <algorithm>

namespace GameControl::PanelControl {

namespace {

constexpr int kClickTimer = 1;
constexpr int kCancelTimer = 2;
constexpr int kRefreshMs = 200;

// The path comes without an extension; one file with any of these endings is enough.
bool PictureExists(const std::string& path)
{
    for (const char* extension : {".ebm", ".tga", ".dds", ".png", ".bmp", ".jpg", ".tex"})
        if (IO::Repository::Exists(path + extension))
            return true;
    return false;
}

std::string PicturePath(const std::string& name)
{
    std::string path = std::string(kPictureFolder) + name;
    IO::NormalizePath(path);
    // The fallback path is returned without a check of its own, and like the normal result it
    // carries no extension.
    if (!PictureExists(path)) {
        path = std::string(kPictureFolder) + "stub";
        IO::NormalizePath(path);
    }
    return path;
}

// True only when a controller exists and has a manual unit; eCommand::Update then turns every
// command inactive, whatever the selection offers.
bool UnderDirectControl()
{
    const eGameControl* control = eGameControl::Instance();
    return control && control->GetManualUnit();
}

} // namespace

// ---- eItem

eItem::~eItem() = default;

// An item without a button counts as inactive.
bool eItem::IsActive() const
{
    return m_button && !m_button->IsInactive();
}

void eItem::Show(bool on)
{
    if (m_button)
        m_button->Show(on);
}

void eItem::SetPosition(int x, int y)
{
    if (m_button)
        m_button->SetPosition(x, y);
}

// The panel is the button's parent, so the item keeps only a plain pointer. SetItem links the
// button back to its item before OnCreate runs.
void eItem::CreateButton(eDialog* panel, const Point2i& position, const Point2i& size, const std::string& picture,
                         int firstCommand)
{
    m_firstCommand = firstCommand;
    m_button = new eItemButton();
    m_button->SetItem(this);
    m_button->OnCreate();
    m_button->SetParent(panel);
    m_button->LoadLooks(PicturePath(picture));
    m_button->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    m_button->SetPosition(position.x, position.y);
    m_button->SetSize(size.x, size.y);
    m_button->MapNotify(panel, eButton::kNotifyClick, firstCommand);
}

// ---- hints

bool ePanelItemHint::Fill(eGC_HintView& view)
{
    // The hint name is a text key: "use" gives the title "actionbar/use" and the optional lines
    // "actionbar/use/req", "actionbar/use/action" and "actionbar/use/usage".
    const std::string base = "actionbar/" + m_hintName;
    std::string title = Lang::GetText(base.c_str());
    if (!m_keyText.empty())
        title = (Core::format(Lang::GetText("actionbar/key_hint")) % title % m_keyText).str();
    Point2i at{5, 0};
    AddLine(view, title, at, "title");
    for (const char* kind : {"req", "action", "usage"}) {
        const std::string key = base + "/" + kind;
        // FindText rather than GetText, because a null result means the line is left out.
        if (const char* text = Lang::FindText(key.c_str()))
            AddLine(view, text, at, kind);
    }
    return true;
}

void AddHint(eDialog* button, const std::string& hintName, const std::string& keyName)
{
    if (!button)
        return;
    for (eDialog* old = button->FindDialog("gc_hint"); old; old = button->FindDialog("gc_hint")) {
        // Detached before Destroy, so the next FindDialog no longer meets this hint and the loop
        // moves on without relying on Destroy to unlink it.
        old->SetParent(nullptr);
        old->Destroy();
    }
    auto* hint = new ePanelItemHint(hintName, keyName.empty() ? std::string() : GetKeyBindingText(keyName));
    hint->OnCreate();
    hint->SetParent(button);
    hint->SetVisible(false);
}

// ---- eCommand

eCommand::eCommand(Interface::Action::eGeneric* action) : m_action(action)
{
    Subscribe(kEventForcedActionChanged);
}

void eCommand::Create(eDialog* panel, const Point2i& position, const Point2i& size, int firstCommand)
{
    Interface::Action::eGeneric* action = m_action.Get();
    // An item whose action is gone still gets a button, with the "stub" picture and, in Update,
    // the inactive look.
    const std::string picture = action ? action->GetButton() : std::string("stub");
    CreateButton(panel, position, size, picture, firstCommand);
    m_button->MapMouseEvents(panel, firstCommand + 1, 4);
    std::string keyText;
    if (action && action->hotKey)
        keyText = Input::KeyComboToString(action->hotKey, true);
    auto* hint = new ePanelItemHint(picture, keyText);
    hint->OnCreate();
    hint->SetParent(m_button);
    hint->SetVisible(false);
    if (action && action->HasFlag(Interface::Action::FlagShowCount)) {
        std::string background = std::string(kPictureFolder) + "bkg_count";
        IO::NormalizePath(background);
        ePictureDialog* picture = GUI::NewPictureDialog(m_button, background, {0, 0});
        picture->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
        m_countBackground = picture;
        m_count = GUI::NewStaticText(m_button, "", {0, 0});
    }
    Update();
}

// Index 0 is the click mapped in CreateButton and index 1 the first of the mouse events mapped
// from firstCommand + 1. The state is tested again here, since an inactive button must not change
// the forced action.
void eCommand::OnClick(int index)
{
    eGameControl* control = eGameControl::Instance();
    if (!control || !m_button || m_button->IsInactive() || !m_action)
        return;
    if (index == 0) {
        control->ToggleForcedAction(m_action.Get());
    } else if (index == 1) {
        if (m_action->HasFlag(Interface::Action::FlagNotifyDoubleClick)) {
            Interface::eControl command{uint8_t(Interface::eControl::Action)};
            command.SetAction(m_action->GetIndex());
            command.SetValue(2);
            Interface::IssueControl(command);
        }
        // Set with or without the notify flag: after 200 ms OnTimer cancels this action if it is
        // still to be cancelled, which ends what the clicks before it toggled.
        SetTimer(kClickTimer, kRefreshMs);
    }
}

void eCommand::Update()
{
    if (!m_button)
        return;
    const eGameControl* control = eGameControl::Instance();
    bool available = false;
    if (control && m_action && !UnderDirectControl()) {
        const auto& actions = control->Selection().GetActions();
        available = std::find(actions.begin(), actions.end(), m_action.Get()) != actions.end();
    }
    m_button->SetInactive(!available);
    // Notifications are held back while the checked look is set, so a refresh is not reported like
    // a player's toggle. The earlier flag value is put back, not simply cleared.
    const bool muted = m_button->HasFlag(eDialog::FlagNoNotify);
    m_button->SetFlagBits(eDialog::FlagNoNotify, true);
    m_button->SetChecked(available && control && control->GetForcedAction() == m_action.Get());
    m_button->SetFlagBits(eDialog::FlagNoNotify, muted);
    if (m_count && m_countBackground) {
        const int32_t count = m_action ? m_action->shownCount : 0;
        m_count->SetVisible(count > 0);
        m_countBackground->SetVisible(available);
        m_count->SetText((Core::format(Lang::GetText("actionbar/count_black")) % count).str());
        // The text is resized before it is measured, as the places below depend on its width. On a
        // 40 x 40 button a 12 x 10 text lands at 27, 29 and its 14 x 10 background at 25, 29, so
        // both end one pixel from the right and bottom edges.
        m_count->SetSize(-1, -1);
        const Point2i text = m_count->Size();
        m_count->SetPosition(m_button->Width() - text.x - 1, m_button->Height() - text.y - 1);
        m_countBackground->SetSize(text.x + 2, text.y);
        m_countBackground->SetPosition(m_button->Width() - text.x - 3, m_button->Height() - text.y - 1);
    }
}

void eCommand::OnEvent(eEventMessage& message)
{
    if (message.id == kEventForcedActionChanged)
        Update();
}

void eCommand::OnTimer(int id)
{
    if (id == kClickTimer)
        if (eGameControl* control = eGameControl::Instance())
            control->CancelForcedAction(m_action.Get());
}

eCommandUse::eCommandUse() : eCommand(Interface::Action::FindAction("use")) {}

void eCommandUse::Update()
{
    // Takes the first selected action whose button is "use", so one panel item serves different
    // actions. It must be stored before the base Update, which compares m_action with the
    // selection and the forced action; with no match it is null and the button goes inactive.
    Interface::Action::eGeneric* use = nullptr;
    if (const eGameControl* control = eGameControl::Instance())
        for (Interface::Action::eGeneric* action : control->Selection().GetActions())
            if (action && action->GetButton() == "use") {
                use = action;
                break;
            }
    m_action = use;
    eCommand::Update();
}

eCommandCancel::eCommandCancel() : eCommand(Interface::Action::FindAction("cancel")) {}

void eCommandCancel::Update()
{
    eCommand::Update();
    const eGameControl* control = eGameControl::Instance();
    // While cancel itself is the forced action, each update sets the timer again and the timer
    // calls Update, so the button is polled until the forced action changes.
    if (control && m_action && control->GetForcedAction() == m_action.Get())
        SetTimer(kCancelTimer, kRefreshMs);
}

void eCommandCancel::OnTimer(int id)
{
    if (id == kCancelTimer)
        Update();
}

// ---- eState

void eState::Create(eDialog* panel, const Point2i& position, const Point2i& size, int firstCommand)
{
    CreateButton(panel, position, size, m_picture, firstCommand);
    Subscribe(kEventHudChanged);
    if (m_hintName)
        AddHint(m_button, m_hintName, m_hintKey ? m_hintKey : "");
    Update();
}

void eState::OnClick(int index)
{
    if (index != 0)
        return;
    // The timer is set before Execute, so the item is not touched after Execute returns; the later
    // update picks up effects that raise no HUD event.
    SetTimer(kClickTimer, kRefreshMs);
    Execute();
}

void eState::Update()
{
    if (!m_button)
        return;
    const bool muted = m_button->HasFlag(eDialog::FlagNoNotify);
    m_button->SetFlagBits(eDialog::FlagNoNotify, true);
    m_button->SetChecked(IsPressed());
    m_button->SetInactive(!IsAvailable());
    m_button->SetVariant(GetVariant());
    m_button->SetFlagBits(eDialog::FlagNoNotify, muted);
}

void eState::OnEvent(eEventMessage& message)
{
    if (message.id == kEventHudChanged)
        Update();
}

void eState::OnTimer(int)
{
    Update();
}

// ---- eStateSelection

eStateSelection::eStateSelection(const char* picture, std::vector<int> modes, int fallback,
                                 std::vector<const char*> hints, const char* uniformHint, const char* hintKey)
    : eState(picture), m_modes(std::move(modes)), m_fallback(fallback), m_hints(std::move(hints)),
      m_uniformHint(uniformHint)
{
    m_hintKey = hintKey;
}

int32_t SummaryState(int id)
{
    const eGameControl* control = eGameControl::Instance();
    // The sign is tested before the cast, as a negative id would become a huge size_t.
    if (!control || id < 0 || size_t(id) >= SceneEditor::eSelectionActor::kStates)
        return -1;
    return control->Selection().GetState(size_t(id));
}

// With three modes whose summaries are 0, 1, 0 the result is 1; with no summary equal to 1 it is
// 3, one past the last mode, which callers use as the mixed case.
int eStateSelection::CurrentIndex() const
{
    for (size_t i = 0; i < m_modes.size(); ++i)
        if (SummaryState(m_modes[i]) == 1)
            return int(i);
    return int(m_modes.size());
}

int eStateSelection::NextIndex() const
{
    const int current = CurrentIndex();
    // With three modes, 1 leads to 2 and 2 wraps to 0. The mixed value 3 falls through to the
    // fallback's position, or to 0 when the fallback is not in the list.
    if (current < int(m_modes.size()))
        return current + 1 < int(m_modes.size()) ? current + 1 : 0;
    const auto at = std::find(m_modes.begin(), m_modes.end(), m_fallback);
    return at == m_modes.end() ? 0 : int(at - m_modes.begin());
}

bool eStateSelection::IsAvailable() const
{
    // The first mode answers for the whole list; -1 means the summary has no value for it.
    return !m_modes.empty() && SummaryState(m_modes.front()) != -1;
}

int eStateSelection::GetVariant() const
{
    return IsAvailable() ? CurrentIndex() : 0;
}

const char* eStateSelection::GetHintName() const
{
    const int current = CurrentIndex();
    // With three modes and three hints, the mixed index 3 is past the list and gets the uniform
    // hint.
    if (current < int(m_hints.size()))
        return m_hints[size_t(current)];
    return m_uniformHint;
}

void eStateSelection::Update()
{
    eState::Update();
    const char* name = GetHintName();
    if (!name || !m_button)
        return;
    // Rebuilt only when the name changes, so a shown hint is not torn down each update.
    if (m_shownHint == name && m_button->FindDialog("gc_hint"))
        return;
    m_shownHint = name;
    AddHint(m_button, name, m_hintKey ? m_hintKey : "");
}

// ---- eStateAutoOff

void eStateAutoOff::OnTimer(int id)
{
    // The click timer set by eState has id 1 and so only refreshes; id 2 also switches off.
    Update();
    if (id == 2)
        SwitchOff();
}

// ---- creation by name

std::unique_ptr<eItem> CreateItem(const std::string& name)
{
    // Actions are tried first, so an action hides a registered item of the same name.
    if (Interface::Action::eGeneric* action = Interface::Action::FindAction(eTag(name)))
        return std::make_unique<eCommand>(action);
    return CreateRegisteredItem(name);
}

bool IsRegisteredItem(const std::string& name)
{
    return FindItemRecord(name) != nullptr;
}

} // namespace GameControl::PanelControl
