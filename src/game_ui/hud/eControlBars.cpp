/*
 * Builds the bars at the bottom of the scene screen and keeps them placed, filled and registered.
 * The main bar creates its parts by registered name, so RegisterHud has to run before it is made,
 * and a name that yields no dialog is skipped. Two timers poll: the main bar's shows or hides the
 * panel toggles, the ammunition bar's refreshes the counters of the active unit. Panels of other
 * modules are reached through reflection, by the property "empty" and the function "Update".
 * Toggle clicks go through the live settings to the panel and then to the profile.
 */
#include "game_ui/hud/eControlBars.h"

#include "core/eEventMessage.h"
#include "core/eTag.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/hud/eHudHints.h"
#include "game_ui/hud/eInventoryWindows.h"
#include "game_ui/hud/eItemBrowser.h"
#include "game_ui/hud/eReinforcementBar.h"
#include "game_ui/hud/panel_control/ePanelControl.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "game_ui/hud/panels/eGroupPanels.h"
#include "game_ui/hud/panels/ePanelActor.h"
#include "game_ui/hud/panels/eUnitPanels.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "io/eResourceName.h"
#include "profile/eProfiles.h"
#include "profile/eSettings.h"
#include "units/actor/eActor.h"

namespace GameControl {

namespace {

constexpr int32_t kEventDesktopResized = 136;
constexpr int32_t kEventExchangeBegins = 1021;
constexpr int32_t kEventExchangeEnds = 1022;
constexpr int32_t kEventCloseMenu = 1014;
constexpr int32_t kEventActiveUnit = 1001;
constexpr int32_t kEventSelectionChanged = 1026;
const eTag kGameManager("game_manager");

std::string BarPicture(const std::string& name)
{
    std::string path = std::string(kControlBarFolder) + name;
    IO::NormalizePath(path);
    return path;
}

// The tile flag is set before the size is asked for, and the child's name is what OnSizeChanged
// later uses to find it.
ePictureDialog* PictureChild(eDialog* parent, const char* name, const char* picture, bool tiled)
{
    ePictureDialog* child = GUI::NewPictureDialog(parent, BarPicture(picture), {0, 0});
    child->SetName(name);
    if (tiled)
        child->SetViewerFlag(GUI::eFXViewer::ViewerTile, true);
    child->SetSize(-1, -1);
    return child;
}

// Gives null when no dialog could be made for the name; callers that go on to size the result have
// to check it.
eDialog* Child(eDialog* parent, const char* name, int x, int y)
{
    eDialog* child = GUI::CreateDialog(name, parent);
    if (child)
        child->SetPosition(x, y);
    return child;
}

// A later panel's reflected flag; a panel that does not exist is empty.
bool IsEmptyPanel(eDialog* panel)
{
    // A missing panel and a panel without a readable bool "empty" both count as empty, which keeps
    // their toggle hidden.
    if (!panel)
        return true;
    DDA::eValue value;
    if (!DDA::GetProperty(*panel, DDA::ePropertyPath("empty"), value, DDA::TypeOf<bool>()))
        return true;
    bool empty = true;
    DDA::Unpack(empty, value);
    return empty;
}

// Calls "Update" by its reflected name, so the panel's class need not be known here. A null panel
// is skipped and the result of the call is dropped.
void CallUpdate(eDialog* panel)
{
    if (!panel)
        return;
    std::vector<DDA::ePropertyRecord> arguments;
    DDA::CallFunction(*panel, DDA::ePropertyPath("Update"), nullptr, arguments, nullptr);
}

// The picture bars take the mouse only on their pictures' opaque pixels.
void PictureBar(ePictureDialog& bar, const char* picture)
{
    bar.SetViewerFlag(GUI::eFXViewer::ViewerHitMasks, true);
    bar.SetPicture(0, BarPicture(picture), 0);
    bar.SetAnimation(0);
}

} // namespace

// ---- scene-control binding

template <class C> eSceneControlBar<C>::eSceneControlBar()
{
    // The bar covers its parent once laid out, so its own hit test is off; it also starts hidden
    // until someone shows it.
    SetInputFlag(InputHitTest, false);
    SetVisible(false);
}

template <class C> void eSceneControlBar<C>::OnCreate()
{
    // The cast leaves m_control null when "game_manager" is not registered as a C, so users of
    // Control() have to check it.
    m_control = dynamic_cast<C*>(eSceneControl::Get(kGameManager));
    eDialog::OnCreate();
}

template <class C> void eSceneControlBar<C>::OnVisibleChanged()
{
    // Tests visibility through the whole tree: showing the bar under a hidden parent does not yet
    // switch the scene control.
    if (IsVisibleInTree())
        eSceneControl::SetCurrent(kGameManager);
    eDialog::OnVisibleChanged();
}

// The template's members are defined in this source file, so a bar for another control class needs
// its own instantiation line here.
template class eSceneControlBar<eGameControl>;

// ---- main bar

void eGameControlBar::OnCreate()
{
    eSceneControlBar<eGameControl>::OnCreate();
    {
        // The hint view is created under "main_menu_skin"; the previous skin is kept in was and
        // restored at once, so the bars below are made under the skin that was selected before.
        int was = 0;
        GUI::SelectSkin(was, "main_menu_skin");
        GUI::CreateDialog("gc_hint_view", this);
        GUI::RestoreSkin(was);
    }
    for (const char* name : {"gc_ammo_bar", "gc_control1", "gc_unit_bar", "gc_group_bar", "gc_control2", "gc_squad_mark"})
        GUI::CreateDialog(name, this);
    // Both pointers may be null; IsEmptyPanel and CallUpdate accept that, so the toggles then just
    // stay hidden.
    m_squads = GUI::CreateDialog("panel_squads", this);
    m_reinforcements = GUI::CreateDialog("reinforcement_bar", this);
    m_squadsToggle = GUI::NewPictureStateButton(this, BarPicture("off_left"), 0, 0);
    m_reinforcementsToggle = GUI::NewPictureStateButton(this, BarPicture("off_right"), 0, 0);
    const User::eSettings& settings = User::LiveSettings();
    // The saved states are put on the buttons before their clicks are mapped to commands.
    m_squadsToggle->SetChecked(settings.barSquads);
    m_reinforcementsToggle->SetChecked(settings.barReinforcements);
    m_squadsToggle->MapNotify(this, eButton::kNotifyClick, kCommandSquads);
    m_reinforcementsToggle->MapNotify(this, eButton::kNotifyClick, kCommandReinforcements);
    // Hidden until the first timer tick, 500 ms later, finds a panel that is not empty.
    m_squadsToggle->Show(false);
    m_reinforcementsToggle->Show(false);
    // Comes after all children are made, since Layout looks them up by name and moves those it
    // finds.
    Layout();
    Subscribe(kEventDesktopResized);
    Subscribe(kEventExchangeBegins);
    Subscribe(kEventExchangeEnds);
    SetTimer(kToggleTimer, kToggleMs);
}

// Places the second control bar first, because its left edge is the reference for the first
// control bar, the group bar and the ammunition bar. Without it the reference is the full width.
// Runs again on every desktop resize.
void eGameControlBar::Layout()
{
    if (eDialog* parent = Parent())
        SetSize(parent->Width(), parent->Height());
    int control2X = Width();
    if (eDialog* control2 = FindDialog("gc_control2")) {
        control2->SetPosition(kFarEdge, kFarEdge);
        // Read back after the placement, as kFarEdge is not itself the resulting coordinate.
        control2X = control2->X();
    }
    if (eDialog* control1 = FindDialog("gc_control1")) {
        // With control2X at 779 the width is 534; starting at x 250 the bar ends at 784, so it
        // reaches 5 pixels under or over its neighbour and leaves no gap.
        control1->SetSize(control2X - 245, control1->GetNaturalSize().y);
        control1->SetPosition(250, kFarEdge);
    }
    if (eDialog* unit = FindDialog("gc_unit_bar"))
        unit->SetPosition(0, kFarEdge);
    // The right edge lands 10 pixels beyond control2X, an overlap like that of the first control
    // bar.
    if (eDialog* group = FindDialog("gc_group_bar"))
        group->SetPosition(control2X - group->Width() + 10, kFarEdge);
    if (eDialog* ammo = FindDialog("gc_ammo_bar"))
        ammo->SetPosition(control2X - ammo->Width() + 8, Height() - 128);
    if (m_squadsToggle)
        m_squadsToggle->SetPosition(0, Height() - 466);
    if (m_reinforcementsToggle)
        m_reinforcementsToggle->SetPosition(kFarEdge, Height() - 466);
}

void eGameControlBar::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    switch (message.id) {
    case kEventDesktopResized:
        Layout();
        break;
    case kEventExchangeBegins:
        // The menu is told to close before the exchange window opens. The window did not exist
        // when this message was sent out, so the message is handed to it directly.
        eEventMessage(kEventCloseMenu).Send();
        if (eDialog* exchange = GUI::CreateTopDialog("inventory_exchange"))
            exchange->OnEvent(message);
        break;
    case kEventExchangeEnds:
        // Announces the active unit again once the exchange is over, so that listeners can
        // refresh.
        eEventMessage(kEventActiveUnit).Send();
        break;
    default:
        break;
    }
}

// Polls the two panels instead of waiting for a message, so a toggle may lag behind its panel by
// up to kToggleMs. The timer is set anew at the end of each tick; a return before that line would
// stop the polling.
void eGameControlBar::OnTimer(int id)
{
    eDialog::OnTimer(id);
    if (id != kToggleTimer)
        return;
    if (m_squadsToggle)
        m_squadsToggle->Show(!IsEmptyPanel(m_squads));
    if (m_reinforcementsToggle)
        m_reinforcementsToggle->Show(!IsEmptyPanel(m_reinforcements));
    SetTimer(kToggleTimer, kToggleMs);
}

void eGameControlBar::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    User::eSettings& settings = User::LiveSettings();
    if (event.command == kCommandSquads && m_squadsToggle) {
        // The setting is written before the panel's Update runs, so an Update that reads it sees
        // the new state.
        settings.barSquads = m_squadsToggle->IsChecked();
        CallUpdate(m_squads);
    } else if (event.command == kCommandReinforcements && m_reinforcementsToggle) {
        settings.barReinforcements = m_reinforcementsToggle->IsChecked();
        CallUpdate(m_reinforcements);
    } else {
        // Other commands leave here, so the profile is saved only after a toggle click.
        return;
    }
    // Without a current profile the new state lives on in the live settings alone.
    if (const User::eProfile* profile = User::GetCurrentProfile())
        profile->SaveOptions(2);
}

// ---- the picture bars

void eUnitBar::OnCreate()
{
    ePictureDialog::OnCreate();
    PictureBar(*this, "bkg_unit");
    GUI::NewPictureDialog(this, "", {7, 20})->SetName("flag");
    GUI::CreateDialog("gc_human_bar", this);
    GUI::CreateDialog("gc_vehicle_bar", this);
    Child(this, "gc_cp_unit", 219, 21);
    // The minimap's own toggles stand on the minimap bar beside the map.
    SetSize(-1, -1);
}

void eGroupBar::OnCreate()
{
    ePictureDialog::OnCreate();
    PictureBar(*this, "bkg_group");
    // Both panels get the same place and size, so they are meant to be shown in turn; either may
    // be missing.
    for (const char* name : {"panel_squad", "panel_crew"})
        if (eDialog* panel = Child(this, name, 23, 91))
            panel->SetSize(276, 40);
    SetSize(-1, -1);
}

void eControlBar2::OnCreate()
{
    ePictureDialog::OnCreate();
    PictureBar(*this, "bkg_control2");
    Child(this, "gc_cp_main", 18, 42);
    Child(this, "gc_cp_3", 144, 2);
    SetSize(-1, -1);
}

void eControlBar1::OnCreate()
{
    // A plain dialog put together from stretchable pieces, because its width depends on the
    // screen. The tile is made first and the slots last; "gc_cp_front" is a child of the slots,
    // not of the bar.
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    PictureChild(this, "tile", "bkg_control1_tile", true);
    PictureChild(this, "bkg_left", "bkg_control1_left", false);
    PictureChild(this, "bkg_right", "bkg_control1_right", false);
    ePictureDialog* slots = PictureChild(this, "bkg_cp", "bkg_control1", true);
    Child(slots, "gc_cp_front", 2, 3);
    SetSize(-1, -1);
}

// Spreads the pieces over the new width. Each lookup is checked, so a size change that comes
// before the children exist does no harm.
void eControlBar1::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    const int width = Width();
    if (eDialog* tile = FindDialog("tile"))
        tile->SetSize(width, tile->GetNaturalSize().y);
    if (eDialog* left = FindDialog("bkg_left"))
        left->SetPosition(22, 0);
    if (eDialog* right = FindDialog("bkg_right"))
        right->SetPosition(width - 45, 7);
    if (eDialog* slots = FindDialog("bkg_cp")) {
        // Rounds the slot strip down to whole cells of 39 pixels so that no cell is cut. A width
        // of 534 leaves 456, which holds 11 cells or 429 pixels, placed at x (534 - 429) / 2 + 5 =
        // 57. A width of 78 or less gives an empty strip.
        const int slotsWidth = width > 78 ? (width - 78) / kCell * kCell : 0;
        slots->SetSize(slotsWidth, 40);
        slots->SetPosition((width - slotsWidth) / 2 + 5, 7);
        if (eDialog* front = slots->FindDialog("gc_cp_front"))
            front->SetSize(slotsWidth, 40);
    }
}

// ---- the ammunition bar

void eAmmoBar::OnCreate()
{
    ePictureDialog::OnCreate();
    PictureBar(*this, "ammo/bkg");
    // Has to precede the loop below, where the three sets take over the bar's size.
    SetSize(-1, -1);
    static constexpr const char* kNames[3] = {"infantry", "vehicle", "zenite"};
    for (int i = 0; i < 3; ++i) {
        m_sets[i] = GUI::NewDialog(this, Size(), {0, 0});
        m_sets[i]->SetName(kNames[i]);
        m_sets[i]->SetInputFlag(InputHitTest, false);
    }
    struct eCounter
    {
        const char* tag;
        int x, y;
    };
    // In the first two sets "mgun", "ptr" and "hmgun" share one place, so Refresh shows at most
    // one of them. In the third set each counter has its own place, and null tags fill up the row.
    static constexpr eCounter kCounters[3][5] = {
        {{"pistol", 22, 7}, {"mgun", 86, 7}, {"ptr", 86, 7}, {"hmgun", 86, 7}, {"rifle", 152, 7}},
        {{"ap", 22, 7}, {"fg", 86, 7}, {"mgun", 152, 7}, {"ptr", 152, 7}, {"hmgun", 152, 7}},
        {{"zenite", 22, 7}, {"hmgun", 86, 7}, {"mgun", 152, 7}, {nullptr, 0, 0}, {nullptr, 0, 0}},
    };
    for (int i = 0; i < 3; ++i)
        for (const eCounter& counter : kCounters[i])
            if (counter.tag)
                eAmmoCounter::Create(m_sets[i], counter.tag, {counter.x, counter.y});
    Refresh();
    Subscribe(kEventSelectionChanged);
}

void eAmmoBar::OnEvent(eEventMessage& message)
{
    ePictureDialog::OnEvent(message);
    if (message.id == kEventSelectionChanged)
        Refresh();
}

void eAmmoBar::OnTimer(int id)
{
    ePictureDialog::OnTimer(id);
    if (id == kRefreshTimer)
        Refresh();
}

// Chooses the counter set for the active unit and updates it. The timer is set again only while
// there is such a unit; with none, all sets are hidden and polling rests until the next selection
// message.
void eAmmoBar::Refresh()
{
    const eGameControl* control = eGameControl::Instance();
    const eActor* unit = control ? eActor::Cast(control->GetActiveEntity()) : nullptr;
    if (unit)
        SetTimer(kRefreshTimer, kRefreshMs);
    // The class tags come with the unit's kind.
    auto has = [&](const char* tag) { return unit && ePanelActor::HasUnitTag(*unit, tag); };
    const bool infantry = has("human");
    const bool vehicle = has("vehicle");
    // Either tag picks the third set, but only for a vehicle; sets 1 and 2 therefore exclude each
    // other.
    const bool flak = has("zenite") || has("flak");
    m_sets[0]->Show(infantry);
    m_sets[1]->Show(vehicle && !flak);
    m_sets[2]->Show(vehicle && flak);
    for (int i = 0; i < 3; ++i) {
        if (!m_sets[i]->IsVisible())
            continue;
        // The update comes before the choice below, which depends on the counters' children.
        for (eDialog* counter : m_sets[i]->Children())
            CallUpdate(counter);
        if (i < 2) {
            for (const char* name : {"ptr", "hmgun", "mgun"})
                if (eDialog* counter = m_sets[i]->FindDialog(name))
                    counter->Show(false);
            // The first of the three that has a child named "counter" wins. If both "hmgun" and
            // "mgun" have one, "hmgun" is shown and "mgun" stays hidden.
            for (const char* name : {"ptr", "hmgun", "mgun"}) {
                eDialog* counter = m_sets[i]->FindDialog(name);
                if (counter && counter->FindDialog("counter")) {
                    counter->Show(true);
                    break;
                }
            }
        }
        break;
    }
}

// ---- registration

namespace {

// Gives each bar class a plain function that the records below can point to.
template <class T> eDialog* Make() { return new T(); }

// Registered and unregistered by reference, so the same static objects serve both calls.
GUI::eDialogRecord g_bars[] = {
    {"gc_main_bar", &Make<eGameControlBar>}, {"gc_unit_bar", &Make<eUnitBar>},
    {"gc_group_bar", &Make<eGroupBar>},      {"gc_ammo_bar", &Make<eAmmoBar>},
    {"gc_control1", &Make<eControlBar1>},    {"gc_control2", &Make<eControlBar2>},
};

} // namespace

// The names registered here are those that the bars' OnCreate methods ask for, so this precedes
// the first "gc_main_bar".
void RegisterHud()
{
    for (GUI::eDialogRecord& record : g_bars)
        GUI::RegisterDialog(record);
    RegisterHudHints();
    RegisterPanelControls();
    RegisterUnitPanels();
    RegisterGroupPanels();
    RegisterActorBars();
    RegisterInventoryWindows();
    RegisterReinforcementBar();
    RegisterItemBrowser();
}

// Undoes RegisterHud group by group in reverse, the bars themselves last.
void ReleaseHud()
{
    ReleaseItemBrowser();
    ReleaseReinforcementBar();
    ReleaseInventoryWindows();
    ReleaseActorBars();
    ReleaseGroupPanels();
    ReleaseUnitPanels();
    ReleasePanelControls();
    ReleaseHudHints();
    for (GUI::eDialogRecord& record : g_bars)
        GUI::UnregisterDialog(record);
}

} // namespace GameControl
