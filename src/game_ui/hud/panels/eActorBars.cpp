/*
 * Shows the active unit on the HUD through a soldier or vehicle bar, and adds ammunition counters
 * and icons floating over squads. A selection event picks the unit, showing the bar triggers
 * Refresh, and Refresh hands the unit to the panel and weapon selectors; during the synchronised
 * quant this is put off to a later paint. Clicks come back as numbered commands, which the bars
 * turn into inventory or control commands instead of changing the unit directly. The bars share
 * the equipment popup's wish and position and the pointer to the bar refreshed last. The dialog
 * names become known through RegisterActorBars, and ReleaseActorBars also resets the popup state.
 */
#include "game_ui/hud/panels/eActorBars.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eDDAFunction.h"
#include "data/eText.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/hud/panels/eBreedLooks.h"
#include "game_ui/hud/panels/ePanelActor.h"
#include "game_ui/hud/panels/eUnitPanels.h"
#include "game_ui/hud/panels/eWeaponSelectors.h"
#include "geometry/eMatrix.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/ePaintContext.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "render/eCamera.h"
#include "render/sprites/eSprite.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>

namespace GameControl {

namespace {

constexpr int32_t kEventActiveChanged = 1001;
constexpr int32_t kEventActiveChanged2 = 1002;
constexpr int32_t kEventActiveChanged3 = 1003;
constexpr int32_t kEventActorChanged = 1004;
constexpr int32_t kEventActiveChanged6 = 1006;
constexpr int32_t kEventSceneInit = 1008;
constexpr int32_t kEventSceneDestroyed = 1010;
constexpr int32_t kEventExchangeBegins = 1021;
constexpr int32_t kEventExchangeEnds = 1022;
constexpr int32_t kEventSelectionChanged = 1026;
constexpr int32_t kEventHudRefresh = 1080;
constexpr uint16_t kInputRelease = 0x2;
constexpr Point2i kLargeDefault{54, 52};
constexpr Point2i kSmallDefault{10, 10};

// Set by Refresh and cleared when that bar is destroyed. Hiding a bar does not clear it, so the
// bar it names need not be visible.
eActorBar* g_current = nullptr;
// Whether the player wants the equipment popup open. It is kept apart from the popup itself, so it
// survives a switch to a unit that cannot show one.
bool g_wish = false;
bool g_wishBeforeExchange = false;
Point2i g_large = kLargeDefault;
Point2i g_small = kSmallDefault;
eActorBar::eEquipmentFactory g_factory = nullptr;
// Passes from the primary weapon view to the secondary one within UpdateSelectors, which empties
// it first.
eTags g_primaryTags;

bool HasTag(const eActor& actor, const char* tag) { return ePanelActor::HasUnitTag(actor, tag); }

// False for a null unit and for a unit without an inventory manager, so callers need no checks of
// their own before asking.
bool HasBox(const eActor* unit)
{
    const Inventory::eManager* inventory = unit ? Inventory::eManager::OfEntity(unit) : nullptr;
    return inventory && inventory->GetBox();
}

// The caller owns the returned sprite and has to Release it, as the destructors of the star view
// and the squad mark do.
eSprite* LoadSprite(const std::string& path, uint32_t flags)
{
    auto* sprite = new eSprite();
    sprite->Load(path, GUI::eFXViewer::kPictureKind, flags);
    return sprite;
}

template <class T> eDialog* Make() { return new T(); }

} // namespace

// ---- the bar base

eActorBar* eActorBar::Current() { return g_current; }
eActor* eActorBar::Unit() const { return m_unit.Get(); }
bool eActorBar::PopupWish() { return g_wish; }
Point2i eActorBar::PopupPosition(bool large) { return large ? g_large : g_small; }
void eActorBar::SetEquipmentFactory(eEquipmentFactory factory) { g_factory = factory; }

// The equipment factory is left as it is; it has its own setter.
void eActorBar::ResetPopupState()
{
    g_wish = false;
    g_wishBeforeExchange = false;
    g_large = kLargeDefault;
    g_small = kSmallDefault;
}

// Without this, Current and the exchange events would work with a pointer to a destroyed bar.
eActorBar::~eActorBar()
{
    if (g_current == this)
        g_current = nullptr;
}

void eActorBar::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    // Bars start hidden; the selection event decides which of them appears.
    Show(false);
    for (int32_t id : {kEventSelectionChanged, kEventActorChanged, kEventSceneInit, kEventSceneDestroyed,
                       kEventExchangeBegins, kEventExchangeEnds})
        Subscribe(id);
}

// Closes the old popup first and then builds a new one, so passing null is the way to close. The
// position is saved to both variables even if the popup was not moved: one opened at {54, 52}
// makes {54, 52} the small-desktop place as well. Without a factory, or if the factory returns
// null, no popup remains.
void eActorBar::ShowEquipment(eActor* unit)
{
    if (m_popup) {
        // The player's last place for the popup holds on any desktop.
        g_large = g_small = m_popup->Position();
        m_popup->Destroy();
        m_popup = nullptr;
    }
    if (!unit || !g_factory)
        return;
    // The grandparent is preferred as owner, so the popup is not confined to the bar's direct
    // parent; with no grandparent the parent is used.
    eDialog* owner = Parent() && Parent()->Parent() ? Parent()->Parent() : Parent();
    m_popup = g_factory(*unit, owner);
    if (!m_popup)
        return;
    // A notification from the popup with this code comes back as the same command the HUD button
    // sends, so closing it from inside also flips the wish.
    m_popup->MapNotify(this, CommandEquipment, CommandEquipment);
    eDialog* root = Root();
    // Exactly 768 counts as large; without a root dialog the small position is used.
    const bool large = root && root->Height() >= 768;
    m_popup->SetPosition(large ? g_large : g_small);
    m_popup->Show(true);
}

bool eActorBar::IsEquipmentShown() const { return m_popup && m_popup->IsShown(); }

void eActorBar::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    switch (message.id) {
    case kEventSelectionChanged: {
        const eGameControl* control = eGameControl::Instance();
        eActor* unit = control ? eActor::Cast(control->GetActiveEntity()) : nullptr;
        // A unit of the wrong kind is treated as no unit. When a vehicle becomes active, the
        // soldier bar thus hides itself without knowing about the vehicle bar.
        if (unit && !Accepts(unit))
            unit = nullptr;
        m_unit = unit;
        // Hidden first, so a bar that stays visible refreshes through its
        // enable handler again.
        Show(false);
        Show(unit != nullptr);
        // For a foreign unit or one without a box the popup closes but the wish stays, so it opens
        // again when an own unit with a box is selected.
        if (g_wish && unit && eActor::IsPlayerSide(unit) && HasBox(unit))
            ShowEquipment(unit);
        else
            ShowEquipment(nullptr);
        break;
    }
    case kEventActorChanged:
        if (IsShown())
            Refresh();
        break;
    case kEventSceneInit:
    case kEventSceneDestroyed:
        // Clearing the wish keeps the first selection in the next scene from opening the popup
        // unasked.
        g_wish = false;
        g_large = kLargeDefault;
        g_small = kSmallDefault;
        m_unit = nullptr;
        Show(false);
        ShowEquipment(nullptr);
        KillTimer(kTimer);
        break;
    // The wish is stored separately because the popup closes here without the player having asked
    // for it. Only the bar refreshed last reacts, so another bar cannot overwrite the stored
    // value.
    case kEventExchangeBegins:
        if (g_current == this) {
            g_wishBeforeExchange = g_wish;
            ShowEquipment(nullptr);
        }
        break;
    case kEventExchangeEnds:
        if (g_current == this && g_wishBeforeExchange)
            ShowEquipment(Unit());
        break;
    default:
        break;
    }
}

// Showing the bar is what fills it. The first timer interval is 1, and the soldier bar's OnTimer
// then re-arms it with kSelectorTimerMs.
void eActorBar::OnEnabledChanged()
{
    eDialog::OnEnabledChanged();
    if (IsShown()) {
        Refresh();
        SetTimer(kTimer, 1);
    } else {
        KillTimer(kTimer);
    }
}

// The bar becomes current even if the refresh is put off. False tells a derived bar to leave its
// panel and selectors alone; OnPaint tries again later.
bool eActorBar::Refresh()
{
    g_current = this;
    // No unit state is read while the synchronised quant runs.
    m_deferred = eQuantControl::Instance().IsSyncMode();
    return !m_deferred;
}

void eActorBar::OnPaint(GUI::ePaintContext& context)
{
    // Calls the derived Refresh before painting, on each paint until the quant has left sync mode,
    // so the frame shows what was just read.
    if (m_deferred && IsShown())
        Refresh();
    eDialog::OnPaint(context);
}

void eActorBar::OnCommand(const GUI::eCommandEvent& event)
{
    eActor* unit = Unit();
    if (event.command == CommandEquipment) {
        // The wish flips just for an own unit with a box, so a refused click cannot leave a wish
        // that opens the popup later. The refresh event goes out after the popup has changed.
        if (unit && eActor::IsPlayerSide(unit) && HasBox(unit)) {
            g_wish = !g_wish;
            ShowEquipment(g_wish ? unit : nullptr);
            eEventMessage(kEventHudRefresh).Send();
        }
        return;
    }
    // Moving the camera needs no ownership, so it works for a foreign unit as well.
    if (event.command == CommandLookAt) {
        if (unit)
            if (eSceneView* view = eSceneView::Current())
                view->LookAt(unit->GetPosition());
        return;
    }
    eDialog::OnCommand(event);
}

// ---- experience stars

eExpLevelView* eExpLevelView::Create(eDialog* parent, int hidden)
{
    // OnCreate runs before the view has a parent, so setup placed there must not depend on
    // Parent().
    auto* view = new eExpLevelView();
    view->OnCreate();
    view->SetParent(parent);
    view->SetPosition(0, 0);
    view->SetInputFlag(InputHitTest, false);
    view->m_hidden = hidden;
    const uint32_t flags = 0x91 | GUI::eFXViewer::kPixelExactFlag;
    view->m_full = LoadSprite("/interface/scene/human/exp_level", flags);
    view->m_empty = LoadSprite("/interface/scene/human/exp_level_empty", flags);
    return view;
}

eExpLevelView::~eExpLevelView()
{
    if (m_full)
        m_full->Release();
    if (m_empty)
        m_empty->Release();
}

void eExpLevelView::Set(uint8_t alpha, eActor* soldier, eStuff* stuff)
{
    // The counts are zeroed before the early return, so a missing soldier or weapon, or a unit
    // that is not human, leaves no stars from the previous one. The alpha is applied in those
    // cases too.
    m_filled = m_total = 0;
    for (eSprite* sprite : {m_full, m_empty}) {
        sprite->RebuildVertices();
        sprite->SetAlpha(alpha);
    }
    if (!soldier || !stuff || !(soldier->GetKind() & eEntity::KindHuman))
        return;
    int filled = 0, total = 0;
    if (GetExperience(*soldier, *stuff, filled, total)) {
        // The view has room for four stars. Experience of 5 out of 6 becomes 4 out of 4: the total
        // is cut first, then the filled count is held to it.
        m_total = std::min(total, 4);
        m_filled = std::min(filled, m_total);
    }
}

// Sized for four overlapping stars whatever the real total. For a star of 30 by 20, d is 10, the
// width is 120 - 15 = 105 and the height 20 + 25 = 45.
Point2i eExpLevelView::ViewSize(int w, int h)
{
    const int d = w / 3;
    return {int(4.0 * w - 1.5 * d), int(h + 2.5 * d)};
}

// Places the stars from right to left, neighbours overlapping by d. With w = 30 and four stars, x
// is 75, 55, 35 and 15 at y = 25, and the last star ends at 105, the width from ViewSize. Fewer
// stars stay at the right: two stand at 55 and 75. The first `filled` stars from the left are the
// full ones, and a negative total gives an empty list.
std::vector<eExpLevelView::eStar> eExpLevelView::Layout(int w, int h, int filled, int total)
{
    (void)h;
    const int d = w / 3;
    std::vector<eStar> stars(size_t(std::max(total, 0)));
    int x = int(3.0 * w - 1.5 * d);
    const int y = int(2.5 * d);
    for (int k = total; k >= 1; --k) {
        stars[size_t(k - 1)] = {x, y, k <= filled};
        x = x - (w - d);
    }
    return stars;
}

void eExpLevelView::OnPaint(GUI::ePaintContext& context)
{
    if (m_hidden || !m_full || !m_empty)
        return;
    const eIntRect frame = m_full->GetFrameRect();
    const int w = frame.Width(), h = frame.Height();
    const Point2i size = ViewSize(w, h);
    // The size depends on the loaded picture, so it is settled here, and set just when it differs.
    if (size != Size())
        SetSize(size.x, size.y);
    for (const eStar& star : Layout(w, h, m_filled, m_total))
        context.DrawPictureAt(star.filled ? *m_full : *m_empty, {star.x, star.y});
}

// ---- soldier bar

eTags& eActorHumanBar::PrimaryWeaponTags() { return g_primaryTags; }

bool eActorHumanBar::Accepts(eActor* unit) { return unit && (unit->GetKind() & eEntity::KindHuman); }

void eActorHumanBar::OnCreate()
{
    eActorBar::OnCreate();
    SetInputFlag(InputHitTest, false);
    // The cast gives null if the factory returns nothing or a dialog of another class, so uses of
    // m_panel test it first.
    m_panel = dynamic_cast<ePanelHuman*>(GUI::CreateDialog("panel_human", this));
    if (m_panel) {
        m_panel->SetSizeMode(ePanelActor::ModeLarge);
        m_panel->SetPosition(9, 36);
        m_panel->MapMouseEvents(this, CommandLookAt, kInputRelease << 16);
    }
    m_primary = new eHumanWeaponView(0);
    m_primary->OnCreate();
    m_primary->SetParent(this);
    m_primary->SetPosition(256, 131);
    m_primary->SetItemSize(115, 43);
    // Commands 5 to 8 come from the primary view and 9 to 11 from the secondary. OnCommand picks
    // the selector with a comparison against 8, so new codes must respect that split.
    m_primary->MapNotify(this, 3, 5);
    m_primary->MapNotify(this, eInventoryItemSelector::NotifyRightPress, 6);
    m_primary->MapNotify(this, eInventoryItemSelector::NotifyLeftPress, 7);
    m_primary->MapNotify(this, eInventoryItemSelector::NotifyDoublePress, 8);
    m_secondary = new eHumanWeaponView(1);
    m_secondary->OnCreate();
    m_secondary->SetParent(this);
    m_secondary->SetPosition(376, 131);
    m_secondary->SetItemSize(71, 43);
    m_secondary->MapNotify(this, 3, 9);
    m_secondary->MapNotify(this, eInventoryItemSelector::NotifyRightPress, 10);
    m_secondary->MapNotify(this, eInventoryItemSelector::NotifyDoublePress, 11);
    SetSize(-1, -1);
    for (int32_t id : {kEventActiveChanged2, kEventActiveChanged3, kEventActiveChanged, kEventActiveChanged6})
        Subscribe(id);
}

void eActorHumanBar::OnTimer(int id)
{
    eActorBar::OnTimer(id);
    if (id != kTimer)
        return;
    // Re-armed before the checks below, so a tick that falls into sync mode does not end the later
    // ones.
    SetTimer(kTimer, kSelectorTimerMs);
    // A health change that came within the panel's quarter second after a
    // rebuild would otherwise wait for the next one.
    if (m_panel && IsShown() && !eQuantControl::Instance().IsSyncMode())
        m_panel->RefreshIfDue();
}

// A unit that is not human is passed on as null, which empties the panel and selectors instead of
// leaving the last soldier in them.
bool eActorHumanBar::Refresh()
{
    if (!eActorBar::Refresh())
        return false;
    eActor* unit = Unit();
    eActor* soldier = unit && (unit->GetKind() & eEntity::KindHuman) ? unit : nullptr;
    if (m_panel)
        m_panel->SetActor(soldier);
    UpdateSelectors();
    return true;
}

// The tags are emptied first, so that without a primary weapon the secondary view does not read
// those of the soldier shown before.
void eActorHumanBar::UpdateSelectors()
{
    g_primaryTags = eTags();
    eActor* unit = Unit();
    eActor* soldier = unit && (unit->GetKind() & eEntity::KindHuman) ? unit : nullptr;
    // The secondary reads what the primary wrote.
    if (m_primary)
        m_primary->SetUnit(soldier);
    if (m_secondary)
        m_secondary->SetUnit(soldier);
}

void eActorHumanBar::OnEvent(eEventMessage& message)
{
    eActorBar::OnEvent(message);
    // The base handler above may just have hidden the bar, so visibility is tested after it. A
    // hidden bar keeps no weapon rows.
    if (!IsShown()) {
        if (m_primary)
            m_primary->Clear();
        if (m_secondary)
            m_secondary->Clear();
        return;
    }
    switch (message.id) {
    case kEventActiveChanged:
    case kEventActiveChanged2:
    case kEventActiveChanged3:
    case kEventActiveChanged6:
        // In sync mode the flag makes the next paint run a full Refresh, which updates the
        // selectors too.
        if (!eQuantControl::Instance().IsSyncMode())
            UpdateSelectors();
        else
            m_deferred = true;
        break;
    default:
        break;
    }
}

// A missing inventory counts as busy. OnCommand relies on this: once the answer is false, it uses
// the manager without a null test. A reserved hand holder blocks further commands until it is free
// again.
bool eActorHumanBar::IsBusy() const
{
    const Inventory::eManager* inventory = Unit() ? Inventory::eManager::OfEntity(Unit()) : nullptr;
    if (!inventory)
        return true;
    for (const char* hand : {"hand_left", "hand_right"})
        if (const Inventory::eHolder* holder = inventory->FindHolder(eTag(hand)))
            if (holder->IsReserved())
                return true;
    return false;
}

void eActorHumanBar::WriteInventory(uint8_t code, const Inventory::eLocation& source)
{
    Interface::eInventory command(code);
    command.SetSource(source);
    Interface::WriteCommand(command);
}

void eActorHumanBar::OnCommand(const GUI::eCommandEvent& event)
{
    eActor* unit = Unit();
    // Codes outside 5 to 11, such as the equipment toggle, go to the base class, and so does
    // everything when the soldier is missing, inactive or dead.
    const bool soldierCommand = event.command >= 5 && event.command <= 11;
    if (!soldierCommand || !unit || !unit->IsActive() || unit->IsDead()) {
        eActorBar::OnCommand(event);
        return;
    }
    if (IsBusy())
        return;
    Inventory::eManager* inventory = Inventory::eManager::OfEntity(unit);
    Inventory::eBox* box = inventory->GetBox();
    // Returns the first match in box order, passing over used items and empty stacks. With `all`
    // set, the item must carry all the wanted tags; otherwise one is enough. Without a box the
    // result is null.
    auto firstWith = [&](const eTags& wanted, bool all) -> Inventory::eItem* {
        if (!box)
            return nullptr;
        for (Inventory::eItem* item : box->Items())
            if (item && item->GetStuff() && item->GetAmount() > 0 && !item->IsUsed() &&
                (all ? item->GetStuff()->allTags.ContainsAll(wanted) : item->GetStuff()->allTags.ContainsAny(wanted)))
                return item;
        return nullptr;
    };
    eHumanWeaponView* selector = event.command <= 8 ? m_primary : m_secondary;
    switch (event.command) {
    case 5:
    case 9: {
        const int32_t row = selector ? selector->GetSelected() : -1;
        eListboxItem* chosen = row >= 0 ? selector->GetItem(row) : nullptr;
        if (!chosen)
            return;
        // The row's name is a list of tags separated by spaces. An item matches when it has all of
        // them, so a row stands for a kind of weapon and the first such item in the box is used.
        eTags wanted;
        wanted.Parse(chosen->Name(), ' ');
        if (Inventory::eItem* item = firstWith(wanted, true))
            WriteInventory(Interface::eInventory::Use, Inventory::eLocation::AtItem(item));
        return;
    }
    // Right press puts away what the pressed view shows; an empty holder sends no command.
    case 6:
    case 10:
        if (Inventory::eHolder* holder = selector ? selector->ShownHolder() : nullptr)
            if (holder->GetItem())
                WriteInventory(Interface::eInventory::Unmount, Inventory::eLocation::AtHolder(holder));
        return;
    case 7: {
        const Inventory::eHolder* left = inventory->FindHolder(eTag("hand_left"));
        Inventory::eHolder* right = inventory->FindHolder(eTag("hand_right"));
        if (left && left->GetItem() && right)
            WriteInventory(Interface::eInventory::Unmount, Inventory::eLocation::AtHolder(right));
        return;
    }
    // Double press on the primary view takes the first item tagged weapon, without regard to the
    // selected row.
    case 8: {
        eTags weapon;
        weapon.Add("weapon");
        if (Inventory::eItem* item = firstWith(weapon, true))
            WriteInventory(Interface::eInventory::Use, Inventory::eLocation::AtItem(item));
        return;
    }
    // The same shortcut for the secondary view, looking for throwables.
    case 11: {
        eTags throwable;
        throwable.Add("throwable");
        if (Inventory::eItem* item = firstWith(throwable, true))
            WriteInventory(Interface::eInventory::Use, Inventory::eLocation::AtItem(item));
        return;
    }
    default:
        eActorBar::OnCommand(event);
    }
}

// ---- vehicle bar

bool eActorVehicleBar::Accepts(eActor* unit) { return unit && HasTag(*unit, "vehicle"); }

void eActorVehicleBar::OnCreate()
{
    eActorBar::OnCreate();
    SetHint("");
    m_panel = dynamic_cast<ePanelVehicle*>(GUI::CreateDialog("panel_vehicle", this));
    if (m_panel) {
        m_panel->SetSizeMode(ePanelActor::ModeLarge);
        m_panel->SetPosition(9, 36);
        m_panel->MapMouseEvents(this, CommandLookAt, kInputRelease << 16);
    }
    m_guns = new eVehicleWeaponView(0);
    m_guns->OnCreate();
    m_guns->SetParent(this);
    m_guns->SetPosition(256, 131);
    m_guns->SetItemSize(115, 43);
    // Commands 5 to 7 belong to the guns and 8 and 9 to the machine guns. The soldier bar uses the
    // same numbers with other meanings, which works because each view reports to its own bar.
    // Closing the guns' list and right-pressing it share command 6.
    m_guns->MapNotify(this, eInventoryItemSelector::NotifyRowChosen, 5);
    m_guns->MapNotify(this, eInventoryItemSelector::NotifyDoublePress, 7);
    m_guns->MapNotify(this, eInventoryItemSelector::NotifyRightPress, 6);
    m_guns->MapNotify(this, eCombobox::kNotifyClosed, 6);
    m_machineGuns = new eVehicleWeaponView(1);
    m_machineGuns->OnCreate();
    m_machineGuns->SetParent(this);
    m_machineGuns->SetPosition(376, 131);
    m_machineGuns->SetItemSize(71, 43);
    m_machineGuns->MapNotify(this, eCombobox::kNotifySelected, 8);
    m_machineGuns->MapNotify(this, eInventoryItemSelector::NotifyDoublePress, 9);
    m_machineGuns->MapNotify(this, eInventoryItemSelector::NotifyRightPress, 9);
    SetSize(-1, -1);
    for (int32_t id : {kEventActiveChanged, kEventActiveChanged2, kEventActiveChanged3})
        Subscribe(id);
}

void eActorVehicleBar::RefillSelectors()
{
    eActor* unit = Unit();
    for (eVehicleWeaponView* selector : {m_guns, m_machineGuns}) {
        selector->Fill(unit);
        selector->Show(true);
    }
}

void eActorVehicleBar::OnEvent(eEventMessage& message)
{
    eActorBar::OnEvent(message);
    // Read after the base handler, which may have shown or hidden the bar for this very event.
    const bool shown = IsShown();
    if (shown && !eQuantControl::Instance().IsSyncMode()) {
        if (message.id == kEventActiveChanged || message.id == kEventActiveChanged2)
            RefillSelectors();
        else if (message.id == kEventActiveChanged3)
            Refresh();
    }
    // Acts on the change from shown to hidden, not on each event that reaches a hidden bar.
    // m_wasShown must therefore be updated after this test.
    if (m_wasShown && !shown)
        for (eVehicleWeaponView* selector : {m_guns, m_machineGuns}) {
            selector->Clear();
            selector->Show(false);
        }
    m_wasShown = shown;
}

bool eActorVehicleBar::Refresh()
{
    if (!eActorBar::Refresh())
        return false;
    eActor* unit = Unit();
    if (m_panel)
        m_panel->SetActor(unit);
    // No unit or no weapon places is a finished refresh with both selectors hidden, hence true:
    // nothing is left for OnPaint to repeat.
    if (!unit || unit->GetWeaponry().GetPlaces().empty()) {
        for (eVehicleWeaponView* selector : {m_guns, m_machineGuns}) {
            selector->Clear();
            selector->Show(false);
        }
        return true;
    }
    // For a foreign vehicle the selectors are filled but stay hidden, so its weapons cannot be
    // operated from here.
    const bool own = eActor::IsPlayerSide(unit);
    for (eVehicleWeaponView* selector : {m_guns, m_machineGuns}) {
        selector->Fill(unit);
        selector->Show(own);
    }
    return true;
}

// Makes the place shown in the selector the unit's weapon place, sending a command just when it is
// not selected already. The result tells which place is shown, not whether a command was sent, and
// null means that the selector shows none. Callers needing the type cast it back to ePlace.
void* eActorVehicleBar::UseSelectorPlace(eVehicleWeaponView* selector)
{
    eActor* unit = Unit();
    Actor::Weapon::ePlace* place = selector ? selector->GetShownPlace() : nullptr;
    if (!unit || !place)
        return place;
    Actor::Weapon::eWeaponry& weaponry = unit->GetWeaponry();
    if (place != weaponry.GetSelectedPlace()) {
        Interface::eControl command(Interface::eControl::WeaponPlace, unit);
        command.SetIndex(int16_t(weaponry.IndexOfPlace(place)));
        Interface::IssueControl(command);
    }
    return place;
}

void eActorVehicleBar::OnCommand(const GUI::eCommandEvent& event)
{
    eActor* unit = Unit();
    if (event.command < 5 || event.command > 9 || !unit) {
        eActorBar::OnCommand(event);
        return;
    }
    // The flag adds the HasModifiers bit to the command's mask. That bit is the sole difference
    // between the commands for fg and ap rows, which both carry the value 3.
    auto ammo = [&](uint8_t value, bool flag) {
        Interface::eControl command(Interface::eControl::WeaponAmmo, unit);
        command.SetValue(value);
        if (flag)
            command.mask |= Interface::eControl::HasModifiers;
        Interface::IssueControl(command);
    };
    switch (event.command) {
    case 5: {
        const int32_t row = m_guns->GetSelected();
        eListboxItem* chosen = row >= 0 ? m_guns->GetItem(row) : nullptr;
        if (!chosen)
            return;
        eTags tags;
        tags.Parse(chosen->Name(), ' ');
        // The place is selected before the ammunition command goes out, so the two are issued in
        // that order. The selection stands even if one of the returns below ends the case.
        auto* place = static_cast<Actor::Weapon::ePlace*>(UseSelectorPlace(m_guns));
        Actor::eWeapon* weapon = place ? place->GetWeapon() : nullptr;
        const eStuff* gunStuff = weapon && weapon->GetItem() ? weapon->GetItem()->GetStuff() : nullptr;
        if (!gunStuff || gunStuff->filling.IsEmpty())
            return;
        const eStuff* loaded = weapon->GetItem()->GetFillingStuff();
        // Nothing is sent when a ready weapon already holds the chosen kind. With an ap row and an
        // ap round loaded the case ends here, but if the weapon is not ready the command still
        // goes out.
        for (const char* kind : {"fg", "ap"})
            if (tags.Contains(eTag(kind)) && weapon->IsReady() && loaded && loaded->allTags.Contains(eTag(kind)))
                return;
        // A row with both tags counts as fg, because that is tested first. A row with neither
        // sends the value 2.
        if (tags.Contains(eTag("fg")))
            ammo(3, true);
        else if (tags.Contains(eTag("ap")))
            ammo(3, false);
        else
            ammo(2, false);
        return;
    }
    case 6:
        UseSelectorPlace(m_guns);
        return;
    // Double press selects the gun's place and then sends ammunition value 2, but not when the
    // selector shows no place.
    case 7:
        if (UseSelectorPlace(m_guns))
            ammo(2, false);
        return;
    case 8: {
        const int32_t row = m_machineGuns->GetSelected();
        eListboxItem* chosen = row >= 0 ? m_machineGuns->GetItem(row) : nullptr;
        // Here the row's name is one tag that identifies the weapon place, unlike the tag list in
        // the guns' rows.
        Actor::Weapon::ePlace* place = chosen ? unit->GetWeaponry().FindWeaponPlace(eTag(chosen->Name())) : nullptr;
        if (!place)
            return;
        Interface::eControl command(Interface::eControl::WeaponPlace, unit);
        command.SetIndex(int16_t(unit->GetWeaponry().IndexOfPlace(place)));
        Interface::IssueControl(command);
        return;
    }
    case 9:
        UseSelectorPlace(m_machineGuns);
        return;
    default:
        return;
    }
}

// ---- ammunition counters

eAmmoCounter* eAmmoCounter::Create(eDialog* parent, const char* tag, const Point2i& position)
{
    auto* counter = new eAmmoCounter();
    counter->OnCreate();
    counter->SetParent(parent);
    // Joins the ammo tag added by OnCreate, and Count demands both.
    counter->m_tags.Add(tag);
    // The tag also names the icon: a tag x gives ammo/icon_x, which is normalised before the
    // folder is put in front.
    std::string picture = Core::format("ammo/icon_%1%").Arg(tag).str();
    IO::NormalizePath(picture);
    ePictureDialog* icon = GUI::NewPictureDialog(counter, "/interface/scene/controlbar/" + picture, {0, 0});
    icon->SetSize(-1, -1);
    counter->SetName(tag);
    counter->SetPosition(position);
    return counter;
}

void eAmmoCounter::OnCreate()
{
    eDialog::OnCreate();
    // The text starts at 28, half of the 56 wide counter, which leaves the left half to the icon.
    m_text = GUI::NewStaticText(this, "", {28, 3});
    m_text->SetSize(28, 15);
    m_tags.Add("ammo");
    SetSize(56, 21);
}

// Makes Update callable by name through DDA; it runs here once IsCallDone confirms the call.
void eAmmoCounter::Describe()
{
    eDialog::Describe();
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

// Adds rounds loaded in weapons to loose rounds in the box, counting stuff that carries all of
// m_tags. A soldier with 5 matching rounds in one hand's weapon and 30 in the box gives 35.
// Ammunition inside a weapon that lies in the box is not counted, as just the item's own stuff is
// compared there.
int eAmmoCounter::Count(eActor* unit) const
{
    if (!unit)
        return 0;
    const Inventory::eManager* inventory = Inventory::eManager::OfEntity(unit);
    int total = 0;
    auto counts = [&](const eStuff* stuff) { return stuff && stuff->allTags.ContainsAll(m_tags); };
    if (HasTag(*unit, "human")) {
        // A soldier who is inactive, dead or carried by another unit counts as 0, box included.
        if (!unit->IsActive() || unit->IsDead() || unit->IsInactive() || unit->GetPlaceLink().GetCarrier())
            return 0;
        if (inventory)
            for (const char* hand : {"hand_left", "hand_right"})
                if (const Inventory::eHolder* holder = inventory->FindHolder(eTag(hand)))
                    if (const Inventory::eItem* item = holder->GetItem())
                        if (counts(item->GetFillingStuff()))
                            total += item->GetFillingAmount();
    } else if (const Actor::Weapon::ePlace* place = unit->GetWeaponry().GetSelectedPlace()) {
        // For other units just the selected weapon place counts as loaded; rounds in the remaining
        // guns are left out.
        const Actor::eWeapon* weapon = place->GetWeapon();
        const Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
        if (item && counts(item->GetFillingStuff()))
            total += item->GetFillingAmount();
    }
    if (const Inventory::eBox* box = inventory ? inventory->GetBox() : nullptr)
        for (const Inventory::eItem* item : box->Items())
            if (item && counts(item->GetStuff()))
                total += item->GetAmount();
    return total;
}

void eAmmoCounter::Update()
{
    const eGameControl* control = eGameControl::Instance();
    eActor* active = control ? eActor::Cast(control->GetActiveEntity()) : nullptr;
    int total = 0;
    const Actor::eBrain* brain = active ? active->GetBrain() : nullptr;
    // For a squad leader the members are added up, so loads of 10, 0 and 25 show as 35. For
    // another unit its own count is shown, and without an active unit the count is 0.
    if (brain && brain->IsSquadLeader()) {
        for (const Actor::eSquad::eMember& member : brain->squad->members)
            total += Count(member.actor);
    } else {
        total = Count(active);
    }
    m_text->SetText(Core::format(Lang::GetText("actionbar/count_white")).Arg(int32_t(total)).str());
    m_text->SetName(total != 0 ? "counter" : "");
}

// ---- squad marks

eGC_SquadMark::~eGC_SquadMark()
{
    if (m_sprite)
        m_sprite->Release();
}

void eGC_SquadMark::OnCreate()
{
    eDialog::OnCreate();
    SetHint("");
    SetInputFlag(InputHitTest, false);
    // 145 is 0x91, the value the star sprites start from, here without kPixelExactFlag.
    m_sprite = LoadSprite("/interface/scene/squad/squad_icon", 145);
    const eIntRect frame = m_sprite->GetFrameRect();
    // For a frame of 32 by 40 the pivot is {16, 40}.
    m_sprite->SetPivot({frame.Width() / 2, frame.Height()});
    // The icons stand anywhere over the battlefield: the widget spans its
    // parent so its painting is not clipped away.
    if (eDialog* parent = Parent())
        SetSize(parent->Width(), parent->Height());
    else
        SetSize(1, 1);
}

// The pointer is cleared after the release, so the destructor does not release the sprite a second
// time and OnPaint draws nothing from then on.
void eGC_SquadMark::Detach()
{
    if (m_sprite) {
        m_sprite->Release();
        m_sprite = nullptr;
    }
    eDialog::Detach();
}

void eGC_SquadMark::OnPaint(GUI::ePaintContext& context)
{
    if (!m_sprite)
        return;
    // Follows a parent that was resized, or one that was not yet there in OnCreate.
    if (eDialog* parent = Parent())
        if (parent->Size() != Size())
            SetSize(parent->Width(), parent->Height());
    // Falls back to the perspective camera while no current camera is set.
    const eCamera* camera = Render::CurrentCamera ? Render::CurrentCamera : &Render::PerspectiveCamera;
    for (size_t i = 0; i < Actor::eSquad::Count(); ++i) {
        const Actor::eSquad* squad = Actor::eSquad::GetByIndex(int(i));
        // The first member decides for the whole squad whether its icon is drawn.
        if (!squad || squad->members.empty() || !ePanelActor::IsControllableUnit(squad->members.front().actor))
            continue;
        Vector3 sum{0.0f, 0.0f, 0.0f};
        int counted = 0;
        // Averages the members that are not inactive: two at x = 0 and x = 10 put the icon at x =
        // 5. If none is left the squad is skipped, which also keeps the division below from having
        // a zero divisor.
        for (const Actor::eSquad::eMember& member : squad->members)
            if (member.actor && !member.actor->IsInactive()) {
                sum = sum + member.actor->GetPosition();
                ++counted;
            }
        if (!counted)
            continue;
        Vector3 top = sum * (1.0f / float(counted));
        top.z += kHeight;
        const Vector3 screen = Matrix44::TransformCoord(top, camera->GetViewProjection());
        // Outside 0 to 1 the point lies before the near plane or beyond the far one, and drawing
        // it would put an icon at a misleading place. The sides are not tested here.
        if (screen.z < 0.0f || screen.z > 1.0f)
            continue;
        // The projected x and y are not pixels yet. The inverse of the parallel camera turns them
        // into desktop pixels, and ToLocal then into widget coordinates.
        const Vector3 pixel = Matrix44::TransformCoord(Vector3(screen.x, screen.y, 0.0f),
                                                       Render::ParallelCamera.GetInverseViewProjection());
        // The sprite's pivot is its bottom middle: drawn at the point itself.
        context.DrawPictureAt(*m_sprite, ToLocal({int(pixel.x), int(pixel.y)}));
    }
}

namespace {

// Registration and release walk this same table by reference, so a dialog added here is covered by
// both. The records are static and outlive the registration.
GUI::eDialogRecord g_bars[] = {
    {"gc_human_bar", &Make<eActorHumanBar>},
    {"gc_vehicle_bar", &Make<eActorVehicleBar>},
    {"gc_squad_mark", &Make<eGC_SquadMark>},
};

} // namespace

void RegisterActorBars()
{
    for (GUI::eDialogRecord& record : g_bars)
        GUI::RegisterDialog(record);
}

void ReleaseActorBars()
{
    for (GUI::eDialogRecord& record : g_bars)
        GUI::UnregisterDialog(record);
    // Bars created after a new registration start with the popup closed and at its default places.
    eActorBar::ResetPopupState();
}

} // namespace GameControl
