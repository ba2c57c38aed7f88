/*
 * Runs the large map's window and the window with its settings. The two hold no pointer to each
 * other: they work through engine events and the live user settings, where the active flag says
 * whether the map is wanted. A value committed in the control window is limited to its range and
 * sent out as an event. The shutter event changes only the visibility of both windows, so the
 * active flag survives it.
 */
#include "game_ui/dialogs/eMapDialogs.h"

#include "core/eEventMessage.h"
#include "data/eDDABinders.h"
#include "data/eText.h"
#include "game_ui/frontend/eFrameView.h"
#include "gui/eButton.h"
#include "gui/eDDAEditor.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "profile/eProfiles.h"
#include "profile/eSettings.h"

#include <algorithm>
#include <cmath>

namespace GameControl {

namespace {

constexpr int32_t kEventShutter = 116;
constexpr int32_t kEventSceneReady = 1011;
constexpr int32_t kEventSceneGoing = 1013;
constexpr int32_t kEventWindowShown = 1080;
// The settings file's bit of the profile's option files.
constexpr int kSettingsMask = 2;

// A reference into the live settings: assigning to a field changes them at once, while saving to
// the profile is a separate step.
User::eSettings::eBigMap& BigMap()
{
    return User::LiveSettings().bigMap;
}

void SendEvent(int32_t id, intptr_t value)
{
    eEventMessage(id, 0, value).Send();
}

// A percentage of a setting; a value that is no number counts as 0.
intptr_t Percent(float value)
{
    // The cast cuts off the fraction, so 0.255 gives 25.
    return std::isfinite(value) ? intptr_t(value * 100.0f) : 0;
}

template <class T> eDialog* Make(const char* name)
{
    auto* dialog = new T();
    dialog->SetName(name);
    return dialog;
}
// The record's maker takes no arguments, so each dialog name is bound in a small function of its
// own.
eDialog* MakeMap() { return Make<eMapDialog>("map"); }
eDialog* MakeControl() { return Make<eMapControlDialog>("map_control"); }
GUI::eDialogRecord g_mapRecord{"map", &MakeMap};
GUI::eDialogRecord g_controlRecord{"map_control", &MakeControl};

} // namespace

// ---- the map's holder

void eMapDialog::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    m_map = GUI::CreateDialog("largemap", this);
    Recentre();
    // Brings back the state kept in the settings.
    Show(BigMap().active);
    Subscribe(kEventSceneReady);
    Subscribe(kEventToggle);
    Subscribe(kEventShutter);
}

// Fits the holder to its content while keeping its centre. The map is resized first, so the
// holder's natural size is asked with the map at its new size. Growing from 400 to 500 wide at X =
// 100 moves X to 50, and the centre stays at 300.
void eMapDialog::Recentre()
{
    if (m_map) {
        const Point2i natural = m_map->GetNaturalSize();
        m_map->SetSize(natural.x, natural.y);
    }
    const Point2i before = Size();
    const Point2i natural = GetNaturalSize();
    if (natural == before)
        return;
    SetSize(natural.x, natural.y);
    SetPosition(X() - (natural.x - before.x) / 2, Y() - (natural.y - before.y) / 2);
}

void eMapDialog::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    switch (message.id) {
    case kEventToggle: {
        Show(!IsShown());
        // The flag is stored after the flip, so it holds the new state. Without a current profile
        // it lasts only in the live settings.
        BigMap().active = IsShown();
        if (User::eProfile* profile = User::GetCurrentProfile())
            profile->SaveOptions(kSettingsMask);
        break;
    }
    case kEventSceneReady:
        // The setting decides here, not the window's present state.
        Show(BigMap().active);
        Recentre();
        break;
    case kEventShutter:
        // A window that is not enabled is left alone, so the end of the shutter does not bring up
        // a map that was switched off.
        if (IsEnabled())
            SetVisible(message.a == 0);
        break;
    default: break;
    }
}

void eMapDialog::OnVisibleChanged()
{
    eDialog::OnVisibleChanged();
    // The event below goes out for showing and hiding alike; only showing needs the new size.
    if (IsVisible())
        Recentre();
    eEventMessage(kEventWindowShown).Send();
}

void eMapDialog::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    // Hides the window without changing the active flag, so the next scene-ready event shows the
    // map again.
    if (event.command == 3)
        Show(false);
}

void eMapDialog::Detach()
{
    // The child pointer is dropped before the base detaches; Recentre copes with a null map.
    m_map = nullptr;
    eDialog::Detach();
}

// ---- the control window's values

void eMapControlServer::Reload()
{
    // Copies the settings into the edited fields without sending events, so a reload does not echo
    // back as a change.
    scale = BigMap().scale;
    opacity = BigMap().opacity;
    clickable = BigMap().clickable;
}

void eMapControlServer::Describe()
{
    if (DDA::PropertyFloat("size", scale)) {
        // The finite test is needed because std::clamp does not catch a NaN. A size of 0.9 becomes
        // 0.7 and is sent as 70; a value that is no finite number falls back to 0.6.
        scale = std::isfinite(scale) ? std::clamp(scale, 0.1f, 0.7f) : 0.6f;
        SendEvent(kEventScale, Percent(scale));
    }
    if (DDA::PropertyFloat("opacity", opacity)) {
        opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.2f, 1.0f) : 1.0f;
        SendEvent(kEventOpacity, Percent(opacity));
    }
    if (DDA::PropertyBool("clickable", clickable))
        SendEvent(kEventClickable, clickable ? 1 : 0);
}

// ---- the control window

eMapControlDialog::~eMapControlDialog() = default;

void eMapControlDialog::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    eFrameView* frame = eFrameView::NewWindow(this, {640, 480}, Lang::GetText("actionbar/map_control"));
    frame->AttachDragBar();
    if (ePicturebutton* close = frame->CloseButton()) {
        close->Show(true);
        close->MapNotify(this, 3, CommandClose);
    }
    const Point2i border = frame->BorderSize();
    frame->SetBorderSize({border.x + 16, border.y + 16});
    eDialog* client = frame->ClientDialog();
    client->SetInputFlag(InputHitTest, false);
    Show(false);
    {
        int was = 0;
        // The editor must be created while the menu skin is selected. The skin selected before is
        // kept in was, and RestoreSkin has to follow on the same path.
        GUI::SelectSkin(was, "main_menu_skin");
        GUI::eDDAEditorSettings& settings = *GUI::NewDDAEditorSettings();
        // Rows of the menu skin; a committed value goes to the server at
        // once, so the big map follows while the window stays open.
        settings.optionsA = 14;
        settings.rowHeight = 32;
        settings.nameWidth = 200;
        settings.optionsB |= GUI::eDDAEditorSettings::BApplyAtOnce;
        settings.optionsC |= GUI::eDDAEditorSettings::CSkinned | GUI::eDDAEditorSettings::COwned;
        settings.labelPrefix = "actionbar/map_control/";
        m_editor = new GUI::eDDAEditor(&settings);
        m_editor->SetParent(client);
        m_editor->OnCreate();
        m_editor->SetPosition(0, 0);
        m_editor->SetSize(400, 110);
        // The editor works on m_server itself, so Reload and the editor share the same fields.
        m_editor->SetServer(&m_server);
        m_editor->MapNotify(this, GUI::eDDAEditor::kNotifyChanged, CommandApply);
        GUI::RestoreSkin(was);
    }
    // Sizes go from the inside out: the client around the editor, then the window around the
    // frame, and only then is it centred.
    const Point2i inner = client->GetNaturalSize();
    client->SetSize(inner.x, inner.y);
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    SetPosition(kCentre, kCentre);
    for (int32_t id : {kEventToggle, kEventSettings, kEventSceneReady, kEventSceneGoing, kEventShutter})
        Subscribe(id);
}

void eMapControlDialog::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandApply:
        if (m_editor) {
            // Refreshing after the apply shows the value as limited by the server: an entered size
            // of 0.9 reads 0.7.
            m_editor->ApplyChanges();
            m_editor->Refresh(true);
        }
        return;
    case CommandClose: Show(false); return;
    default: eDialog::OnCommand(event); return;
    }
}

void eMapControlDialog::OnEvent(eEventMessage& message)
{
    // Events handled here return without reaching the base class, unlike in the map's holder,
    // which calls its base first.
    switch (message.id) {
    case kEventShutter:
        if (IsEnabled())
            SetVisible(message.a == 0);
        return;
    case kEventToggle: Show(!IsShown()); return;
    case kEventSettings:
        // The fields must be reloaded before the refresh, or the editor would show the old values
        // again.
        m_server.Reload();
        if (m_editor)
            m_editor->Refresh(true);
        return;
    case kEventSceneReady:
    case kEventSceneGoing: Show(false); return;
    default: eDialog::OnEvent(message); return;
    }
}

void eMapControlDialog::OnVisibleChanged()
{
    eDialog::OnVisibleChanged();
    // Opening this window also opens the map. The event is a toggle, so it is sent only while the
    // map is off; otherwise it would close it. The class name is needed because plain kEventToggle
    // here means the event that OnEvent handles.
    if (IsVisible() && !BigMap().active)
        eEventMessage(eMapDialog::kEventToggle).Send();
    SendEvent(kEventShown, IsVisible() ? 1 : 0);
}

void RegisterMapDialogs()
{
    GUI::RegisterDialog(g_mapRecord);
    GUI::RegisterDialog(g_controlRecord);
}

void ReleaseMapDialogs()
{
    // The same static records that were registered are handed back, in reverse order.
    GUI::UnregisterDialog(g_controlRecord);
    GUI::UnregisterDialog(g_mapRecord);
}

} // namespace GameControl
