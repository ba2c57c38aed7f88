/*
 * Shows a column of buttons for the mission's reinforcements, with a heading for the score. A
 * timer drives Update, which builds the buttons when the scene starts, refreshes them from their
 * records and then sizes, places and shows the bar. Buttons and records are tied by name alone and
 * looked up afresh each time, so no record pointer is kept between updates. A click either starts
 * the choice of a place on the map or writes the call command at once, then later updates show the
 * outcome.
 */
#include "game_ui/hud/eReinforcementBar.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eText.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/hud/panels/eUnitPanels.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "profile/eSettings.h"
#include "scene/eSceneState.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperReinforcement.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace GameControl {

namespace {

constexpr int32_t kEventSceneDestroyed = 1010;
constexpr int32_t kEventReinforceChosen = 1082;
constexpr int32_t kEventDesktopResized = 136;
constexpr uint32_t kOpaque = 0xFFFFFFFFu;
constexpr uint32_t kHalf = 0x80FFFFFFu;

// Null while the mission helpers are not registered, so callers test the result before using the
// list.
Helper::eReinforcements* Container()
{
    return Helper::MissionHelpersRegistered() ? &Helper::Reinforcements() : nullptr;
}

// Compares addresses, not names, so the record must come from this same list; -1 means it does
// not.
int IndexOf(const Helper::eReinforcements& list, const Helper::eReinforcement* record)
{
    for (size_t i = 0; i < list.Size(); ++i)
        if (list.Item(i) == record)
            return int(i);
    return -1;
}

Helper::eReinforcement* Record(const std::string& name)
{
    Helper::eReinforcements* list = Container();
    return list ? list->Find(eTag(name)) : nullptr;
}

std::string Localised(const char* key) { return Lang::GetText(key); }

eStaticText* ChildText(eDialog& button, const char* name)
{
    return dynamic_cast<eStaticText*>(button.FindDialog(name));
}

void NaturalSize(eDialog& dialog)
{
    const Point2i size = dialog.GetNaturalSize();
    dialog.SetSize(size.x, size.y);
}

} // namespace

// Whole seconds are cut, not rounded: 125.9 gives "2:05". A negative rest gives "0:00", and there
// is no hour field, so 3600 gives "60:00".
std::string eReinforcementBar::TimeText(float remaining)
{
    // A mission's delay is any float: held to what an int holds (NaN is 0).
    const double held = std::clamp(double(remaining), 0.0, double(INT32_MAX));
    // The clamp lets NaN through, as its comparisons are all false; NaN is the one value unequal
    // to itself, so this test catches it before the cast.
    const int s = held == held ? int(held) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

void eReinforcementBar::Describe()
{
    eDialog::Describe();
    const bool empty = m_empty;
    DDA::CustomPropertyBool("empty", empty);
    switch (DDA::Function("Update", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall:
        if (DDA::IsCallDone())
            Update();
        break;
    default:
        break;
    }
}

void eReinforcementBar::OnCreate()
{
    // Starting as not started makes the first Update in a running scene see a change and build the
    // buttons.
    eDialog::OnCreate();
    m_started = false;
    m_empty = true;
    m_head = GUI::NewStaticText(this, std::string(), {0, 0});
    m_head->SetName("head");
    SetTimer(kTimer, kPeriodMs);
    MapEvent(kEventDesktopResized, CommandReposition);
    Subscribe(kEventReinforceChosen);
    Subscribe(kEventSceneDestroyed);
}

ePictureStatebutton* eReinforcementBar::Button(const std::string& name)
{
    for (eDialog* child : Children())
        if (child != m_head && child->Name() == name)
            return dynamic_cast<ePictureStatebutton*>(child);
    return nullptr;
}

void eReinforcementBar::DestroyButtons()
{
    // The children are gathered first because destroying one may change the list being walked. The
    // heading is left out, since m_head is used for the bar's whole life.
    std::vector<eDialog*> buttons;
    for (eDialog* child : Children())
        if (child != m_head)
            buttons.push_back(child);
    for (eDialog* button : buttons)
        button->Destroy();
}

// The button takes the record's name, which is how UpdateButton and Click find the record again.
// The amount and time texts start empty and are filled by UpdateButton, which finds them by their
// names.
void eReinforcementBar::BuildButton(const Helper::eReinforcement& record)
{
    std::string picture = std::string(kIconFolder) + record.image;
    IO::NormalizePath(picture);
    // The path is normalised before the check so that the name tested is the one loaded. A record
    // with no image, or one whose file is absent, gets the stub picture.
    if (record.image.empty() || !IO::FileExists(picture)) {
        picture = std::string(kIconFolder) + "stub";
        IO::NormalizePath(picture);
    }
    ePictureStatebutton* button = GUI::NewPictureStateButton(this, picture, 0, 0);
    button->SetName(record.name.CStr());
    button->MapNotify(this, eButton::kNotifyClick, CommandClick);
    eStaticText* desc = GUI::NewStaticText(button, std::string(), {6, 1});
    desc->SetName("desc");
    // The text starts 6 pixels in and is fitted to the width less 12, which leaves 6 pixels on the
    // right as well.
    SetFittedText(*desc, button->Width() - 12, Localised(record.text.c_str()), "actionbar/count_black");
    NaturalSize(*desc);
    GUI::NewStaticText(button, std::string(), {0, 0})->SetName("amount");
    GUI::NewStaticText(button, std::string(), {0, 0})->SetName("time");
}

// The place is where the next visible button goes. It moves down only when this button is shown,
// so hidden ones leave no gap.
void eReinforcementBar::UpdateButton(ePictureStatebutton& button, Point2i& place)
{
    Helper::eReinforcement* record = Record(button.Name());
    Helper::eReinforcements* list = Container();
    if (!record || !list)
        return;
    // Reset on each update, or a button dimmed earlier would stay dim once its record is available
    // again.
    button.SetColour(kOpaque);
    // A record whose count has reached zero stays visible while it is Working, so its countdown
    // can run out on screen.
    if (record->state == Helper::eReinforcement::Hidden ||
        (record->count == 0 && record->state != Helper::eReinforcement::Working)) {
        button.SetPosition(0, 0);
        button.Show(false);
        return;
    }
    const bool available = record->IsAvailable();
    if (available) {
        button.Show(true);
        const eGameControl* control = eGameControl::Instance();
        const Interface::Action::eGeneric* reinforce = Interface::Action::FindAction("reinforce");
        // The button may stay checked only while the reinforce action is current and this record
        // is the chosen one. Once the action ends or another record is picked, the next update
        // unchecks it.
        const bool waiting = control && reinforce && control->GetCurrentAction() == reinforce &&
                             Interface::Action::ChosenReinforcement() == IndexOf(*list, record);
        if (!waiting && button.IsChecked()) {
            // Quietly: a notification would read as a click.
            button.SetFlagBits(FlagNoNotify, true);
            button.SetChecked(false);
            button.SetFlagBits(FlagNoNotify, false);
        }
    } else {
        button.SetVisible(true);
        button.SetEnabled(false);
        // A Working record is disabled but keeps its full colour; other unavailable ones are
        // dimmed.
        if (record->state != Helper::eReinforcement::Working)
            button.SetColour(kHalf);
    }
    button.SetPosition(place);
    // With a first place of 22 and buttons 40 high, the buttons stand at 22, 64 and 106.
    place.y += button.Height() + 2;

    // Outside Working nothing has elapsed, so the full delay is shown: a delay of 90 reads "1:30",
    // and 30 seconds into Working it reads "1:00".
    const float elapsed = record->state == Helper::eReinforcement::Working ? record->GetElapsed() : 0.0f;
    const std::string time = TimeText(record->delay - elapsed);
    std::string hint = Core::format(Localised("reinforcement_bar/hint"))
                           .Arg(Localised(record->hint.c_str()))
                           .Arg(int32_t(record->score))
                           .Arg(time)
                           .str();
    // A count below zero passes the test for hiding above but adds no count to the hint.
    if (record->count > 0)
        hint += Core::format(Localised("reinforcement_bar/available")).Arg(int32_t(record->count)).str();
    button.SetHint(hint);

    if (eStaticText* amount = ChildText(button, "amount")) {
        if (available && record->score > 0) {
            amount->SetText(Core::format(Localised("actionbar/count_fx")).Arg(int32_t(record->score)).str());
            // The text must have its new size before it is placed, because the lower right corner
            // is reckoned from its width and height.
            NaturalSize(*amount);
            amount->SetPosition(button.Width() - amount->Width() - 6, button.Height() - amount->Height() - 3);
            amount->Show(true);
        } else {
            amount->Show(false);
        }
    }
    if (eStaticText* timeText = ChildText(button, "time")) {
        // A record without delay shows no time. While Working the time stands in the middle of the
        // button; when merely available it stands in the lower left corner.
        const bool shown = record->delay != 0.0f &&
                           (record->state == Helper::eReinforcement::Working || available);
        if (shown) {
            timeText->SetText(Core::format(Localised("actionbar/count_fx")).Arg(time).str());
            NaturalSize(*timeText);
            if (record->state == Helper::eReinforcement::Working)
                timeText->SetPosition((button.Width() - timeText->Width()) / 2,
                                      (button.Height() - timeText->Height()) / 2);
            else
                timeText->SetPosition(6, button.Height() - timeText->Height() - 3);
        }
        timeText->Show(shown);
    }
}

void eReinforcementBar::Update()
{
    Helper::eReinforcements* list = Container();
    const bool started = Scene::IsStarted() && list;
    // Buttons are built only when this state changes, so a record added to the list while the
    // scene runs gets no button until the next rebuild.
    if (started != m_started) {
        DestroyButtons();
        if (started)
            for (size_t i = 0; i < list->Size(); ++i)
                BuildButton(*list->Item(i));
        m_started = started;
    }
    if (!m_started)
        return;
    // Uses the heading's height from the last update, since its text is set further down.
    Point2i place{0, (m_head ? m_head->Height() : 0) + 2};
    const Point2i start = place;
    // The cast leaves out the heading, which is no state button.
    std::vector<ePictureStatebutton*> buttons;
    for (eDialog* child : Children())
        if (auto* button = dynamic_cast<ePictureStatebutton*>(child))
            buttons.push_back(button);
    for (ePictureStatebutton* button : buttons)
        UpdateButton(*button, place);
    // Must come before the heading is centred, as that needs the bar's new width.
    Reposition();
    // Each visible button moves the place down, so an unmoved place means that none was shown. The
    // bar then hides, whatever the user's setting.
    m_empty = place.y == start.y;
    Show(!m_empty && User::LiveSettings().barReinforcements);
    if (IsShown() && m_head && list) {
        m_head->SetText(
            Core::format(Localised("reinforcement_bar/head")).Arg(int32_t(list->scoreCurrent)).Arg(int32_t(list->scoreTotal)).str());
        NaturalSize(*m_head);
        m_head->SetPosition((Width() - m_head->Width()) / 2, 0);
    }
}

// Sizes the bar to its content, then sets it 12 pixels from the right edge and 200 from the
// bottom. The size must be settled first: a bar of 100 by 150 on a desktop of 1920 by 1080 goes to
// (1808, 730).
void eReinforcementBar::Reposition()
{
    SetSize(-1, -1);
    const Point2i size = GetNaturalSize();
    SetSize(size.x, size.y);
    eDialog* desktop = GUI::GetDesktop();
    if (!desktop)
        return;
    const Point2i at{desktop->Width() - Width() - 12, desktop->Height() - Height() - 200};
    if (Position() != at)
        SetPosition(at);
}

void eReinforcementBar::Click(const std::string& name)
{
    Helper::eReinforcements* list = Container();
    Helper::eReinforcement* record = Record(name);
    if (!list || !record)
        return;
    const int index = IndexOf(*list, record);
    // Availability is asked again because the button shows the state of the last update, which may
    // have changed since.
    if (index < 0 || !record->IsAvailable())
        return;
    // A record with a waypoint needs a place chosen first. Its index is stored before the action
    // is forced, and no command is written here.
    if (!record->waypoint.IsEmpty()) {
        Interface::Action::ChooseReinforcement(index);
        if (eGameControl* control = eGameControl::Instance())
            if (Interface::Action::eGeneric* reinforce = Interface::Action::FindAction("reinforce"))
                control->SetForcedAction(reinforce);
        return;
    }
    Interface::eOperation call(Interface::eOperation::CallReinforcement);
    // The command carries the record's position in the list, not its name.
    call.SetNumber(index);
    Interface::WriteCommand(call);
    // Brings the next Update close to the command; OnTimer then returns to the usual period.
    SetTimer(kTimer, 100);
}

void eReinforcementBar::OnTimer(int id)
{
    eDialog::OnTimer(id);
    if (id != kTimer)
        return;
    Update();
    // Armed anew with the full period each time, because a click or an event may have set a
    // shorter one.
    SetTimer(kTimer, kPeriodMs);
}

void eReinforcementBar::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == CommandClick) {
        if (event.source)
            Click(event.source->Name());
        return;
    }
    if (event.command == CommandReposition) {
        Reposition();
        return;
    }
    eDialog::OnCommand(event);
}

void eReinforcementBar::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    if (message.id == kEventSceneDestroyed) {
        DestroyButtons();
        // Without this reset, a new scene that started before the next Update would look like no
        // change, and its buttons would not be built.
        m_started = false;
    } else if (message.id == kEventReinforceChosen && IsShown()) {
        // Leaves the refresh to the timer instead of running Update inside the event; it then
        // checks afresh which button may stay checked.
        SetTimer(kTimer, 1);
    }
}

namespace {

eDialog* MakeBar()
{
    auto* bar = new eReinforcementBar();
    bar->SetName("reinforcement_bar");
    return bar;
}

// The same record objects are passed to registering and unregistering, so they live at file scope
// and not inside a function.
GUI::eDialogRecord g_bar[] = {{"reinforcement_bar", &MakeBar}};

} // namespace

void RegisterReinforcementBar()
{
    for (GUI::eDialogRecord& record : g_bar)
        GUI::RegisterDialog(record);
}

void ReleaseReinforcementBar()
{
    for (GUI::eDialogRecord& record : g_bar)
        GUI::UnregisterDialog(record);
}

} // namespace GameControl
