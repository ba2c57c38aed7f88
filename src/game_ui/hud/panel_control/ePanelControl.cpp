/*
 * Builds the command panels from four sets of item records: the front bar's, kept in the player's
 * settings, and three grid pages read from files. Reset is the common path: it clears the panel,
 * lets Populate create items and their buttons, then calls Refresh, which in the command panels
 * picks the items to show and assigns them cells. Items point at the records of the sets, so
 * LoadItemsOptions has to run before those panels are created, and a drop on the front bar edits
 * records and then rebuilds.
 */
#include "game_ui/hud/panel_control/ePanelControl.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/eEntityFunctions.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/hud/panel_control/eItemButton.h"
#include "game_ui/hud/panel_control/ePanelItems.h"
#include "game_ui/hud/panel_control/ePanelRegistry.h"
#include "gui/eDialogFactory.h"
#include "io/eRepository.h"
#include "profile/ePanelItemsOptions.h"
#include "profile/eProfiles.h"
#include "profile/eSettings.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <algorithm>

namespace GameControl::PanelControl {

namespace {

constexpr const char* kSource = "eGC_PanelControl";
constexpr const char* kSetNames[4] = {"front", "right_main", "right_attack", "right_useitem"};
// MeetsConditions has a branch for each of these terms; a term added here needs one there, or it
// ends in a fatal error.
constexpr const char* kTerms[] = {"vehicle", "tank", "human", "cannon", "tractor",
                                  "single", "multiple", "commander", "disabled"};

// Pointers the panels read, not owners. Entry 0 points into the live settings, entries 1 to 3 into
// g_ownedSets, whose entry 0 stays null.
std::array<eItemsOptions*, 4> g_sets{};
std::array<std::unique_ptr<eItemsOptions>, 4> g_ownedSets;

std::string ProfileSettingsFile()
{
    const User::eProfile* profile = User::GetCurrentProfile();
    return profile ? profile->GetPath(std::string(User::eSettings::kFileName) + ".set") : std::string("settings.set");
}

// A player's slot naming what no longer exists becomes an empty slot.
void CheckProfileList(eItemsOptions& set)
{
    for (size_t i = 0; i < set.Size(); ++i) {
        eItemOptions& record = *set.Item(i);
        const std::string& name = record.name.Str();
        // A name is valid when it is either a known action or a registered panel item.
        const bool known = Interface::Action::FindAction(name.c_str()) || IsRegisteredItem(name);
        // Bad terms are caught here because AddItemsForSet treats them as fatal, and a player's
        // file should not stop the game.
        std::string badTerm;
        for (const eTag& term : record.condition)
            if (!IsConditionTerm(term.Str())) {
                badTerm = term.Str();
                break;
            }
        if (known && badTerm.empty())
            continue;
        // The warning is built before the record is overwritten below, because name may refer to
        // the record's own text.
        if (!known)
            Core::LogWarning(kSource, __LINE__,
                             Core::format("%1%: unknown control panel item \"%2%\" in slot %3%; the slot is left empty") %
                                 ProfileSettingsFile() % name % i);
        else
            Core::LogWarning(kSource, __LINE__,
                             Core::format("%1%: unknown condition term \"%2%\" in slot %3%; the slot is left empty") %
                                 ProfileSettingsFile() % badTerm % i);
        // The record is blanked rather than removed, so the slots after it keep their numbers.
        record.name = kDummyItem;
        record.condition.Clear();
        record.condition.Add("disabled");
        record.position = eItemOptions::NoCell;
    }
}

} // namespace

bool IsConditionTerm(const std::string& term)
{
    return std::any_of(std::begin(kTerms), std::end(kTerms), [&](const char* known) { return term == known; });
}

void LoadItemsOptions()
{
    User::eSettings& settings = User::LiveSettings();
    eItemsOptions& front = settings.panelControlFront;
    // An empty bar is filled with the default layout, so a player without saved slots does not
    // start with a blank one.
    if (front.Size() == 0)
        DDA::Copy(front, settings.panelControlFrontDefault);
    CheckProfileList(front);
    // Shared, not copied: edits made through this pointer change the live settings at once.
    g_sets[0] = &front;
    for (int i = 1; i < 4; ++i) {
        g_ownedSets[size_t(i)] = std::make_unique<eItemsOptions>();
        const std::string path = std::string("/set/panel_control/") + kSetNames[i] + ".set";
        // A game without the page's file has an empty page.
        if (IO::Repository::Exists(path)) {
            eSDLReader reader(path, "panel_control");
            DDA::Load(*g_ownedSets[size_t(i)], reader);
        } else {
            Core::LogWarning(kSource, __LINE__, Core::format("%1% is missing: the page stays empty") % path);
        }
        g_sets[size_t(i)] = g_ownedSets[size_t(i)].get();
    }
}

// Panels keep pointers to these sets and their records, so they must not be refreshed after this
// call.
void ReleaseItemsOptions()
{
    // Saving comes first, while the set is still reachable, and is skipped when nothing was
    // loaded.
    if (g_sets[0])
        SaveFrontBar();
    g_sets.fill(nullptr);
    for (auto& set : g_ownedSets)
        set.reset();
}

// Gives null for an index outside 0 to 3 and before loading, so callers have to check the result.
eItemsOptions* GetItemsOptions(int index)
{
    return index >= 0 && index < 4 ? g_sets[size_t(index)] : nullptr;
}

bool SaveFrontBar()
{
    const User::eProfile* profile = User::GetCurrentProfile();
    return profile && profile->SaveOptions(2);
}

} // namespace GameControl::PanelControl

namespace GameControl {

using PanelControl::eItem;
using PanelControl::eItemOptions;
using PanelControl::eItemsOptions;

namespace {

constexpr int32_t kEventSelectionChanged = SceneEditor::eSelectionActor::kEventUnitSelectionChanged;
constexpr int32_t kEventActionsChanged = SceneEditor::eSelectionActor::kEventActionsChanged;

} // namespace

// ---- ePanelControl

ePanelControl::ePanelControl() = default;

ePanelControl::~ePanelControl()
{
    // The buttons go with the children; items must not outlive them.
    m_items.clear();
}

void ePanelControl::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    Clear();
    Subscribe(kEventSelectionChanged);
    Subscribe(kEventActionsChanged);
    Reset();
}

void ePanelControl::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    if (message.id == kEventSelectionChanged || message.id == kEventActionsChanged)
        Refresh();
}

// Command numbers form consecutive ranges in item order, as AddItem gave them out. With counts 1,
// 3 and 1, command kFirstCommand + 2 reaches the second item as its click 1. This holds only while
// an item's command count stays the same after creation.
void ePanelControl::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    int first = kFirstCommand;
    for (const auto& item : m_items) {
        const int count = item->GetCommandCount();
        if (event.command >= first && event.command < first + count) {
            item->OnClick(event.command - first);
            // Leaves the loop at once, since a click that leads to Reset would have emptied
            // m_items.
            return;
        }
        first += count;
    }
}

void ePanelControl::Detach()
{
    Clear();
    eDialog::Detach();
}

void ePanelControl::Refresh()
{
    for (const auto& item : m_items)
        item->Update();
}

// Creates the item with the next free command numbers and keeps ownership. The returned pointer is
// valid until the next Clear.
eItem* ePanelControl::AddItem(const std::string& name, const Point2i& position)
{
    std::unique_ptr<eItem> item = PanelControl::CreateItem(name);
    if (!item)
        Core::RaiseFatalErrorFormat("eGC_PanelControl", 393, Core::format("Unknown control panel item : \"%1%\"") % name);
    item->Create(this, position, GetItemSize(), m_nextCommand);
    m_nextCommand += item->GetCommandCount();
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

void ePanelControl::Clear()
{
    m_nextCommand = kFirstCommand;
    // Buttons go before the items because they hold plain pointers to them.
    DestroyChildren();
    m_items.clear();
}

void ePanelControl::Reset()
{
    Clear();
    if (eGameControl* control = eGameControl::Instance())
        control->SetForcedAction(nullptr);
    Populate();
    Refresh();
    // The test avoids setting the same size again. It matters for the front bar, whose
    // OnSizeChanged calls Reset and could otherwise loop.
    if (Size() != Point2i{-1, -1})
        SetSize(-1, -1);
}

// ---- eCP_Command

void eCP_Command::AddItemsForSet(eItemsOptions& set)
{
    for (size_t i = 0; i < set.Size(); ++i) {
        eItemOptions* record = set.Item(i);
        for (const eTag& term : record->condition)
            if (!PanelControl::IsConditionTerm(term.Str()))
                Core::RaiseFatalErrorFormat("eGC_PanelControl", 551,
                                            Core::format("Unknown condition term : \"%1%\"") % term.Str());
        // The position is a placeholder; Refresh moves each item it shows to its cell.
        eItem* item = AddItem(record->name.Str(), {0, 0});
        // The item keeps the record's address, which IsInCurrentSet later compares.
        item->SetOptions(record);
        if (item->CanDrag() && AllowsDrag())
            item->Button()->SetInputFlag(InputDraggable, true);
        item->SetTakesDrops(AcceptsDrops());
    }
}

// Compares record addresses, not names, so the same command on two grid pages counts as two
// separate items.
bool eCP_Command::IsInCurrentSet(const eItem& item) const
{
    if (!m_current || !item.Options())
        return false;
    for (size_t i = 0; i < m_current->Size(); ++i)
        if (m_current->Item(i) == item.Options())
            return true;
    return false;
}

// The terms are joined by "and": the first that fails hides the item. A record without terms needs
// just an active item.
bool eCP_Command::MeetsConditions(const eItem& item) const
{
    const eItemOptions* record = item.Options();
    // The term "disabled" does not restrict anything; it lets an inactive item stay visible.
    const bool disabledShown = record && record->condition.Contains(eTag("disabled"));
    if (!item.IsActive() && !disabledShown)
        return false;
    if (!record)
        return true;
    const eGameControl* control = eGameControl::Instance();
    const std::vector<eActor*> selected = control ? control->Selection().GetSelectedActors() : std::vector<eActor*>();
    std::vector<eActor*> units;
    bool expanded = false;
    for (const eTag& term : record->condition) {
        const std::string& name = term.Str();
        // The selection is expanded to squads once, at the first term, and not at all for a record
        // without terms.
        if (!expanded) {
            units = Interface::Action::ExpandToSquad(selected);
            expanded = true;
        }
        // One matching unit in the expanded selection is enough.
        if (name == "vehicle" || name == "tank" || name == "human" || name == "cannon" || name == "tractor") {
            // A unit's kind carries these in its definition; a mission may add them to one unit.
            if (std::none_of(units.begin(), units.end(), [&](eActor* unit) { return Entity::HasKindTag(unit, term); }))
                return false;
        } else if (name == "single") {
            // Counts units after the expansion, so one selected soldier whose squad expands to six
            // is not "single".
            if (units.size() != 1)
                return false;
        } else if (name == "multiple") {
            // Fails for exactly one unit; an empty selection passes.
            if (units.size() == 1)
                return false;
        } else if (name == "commander") {
            // Looks at the selection as the player made it, before the expansion, and needs
            // exactly one unit, which leads a squad.
            if (selected.size() != 1 || !selected[0]->GetBrain() || !selected[0]->GetBrain()->IsSquadLeader())
                return false;
        } else if (name == "disabled") {
        } else {
            Core::RaiseFatalErrorFormat("eGC_PanelControl", 551, Core::format("Unknown condition term : \"%1%\"") % name);
        }
    }
    return true;
}

// Lays the panel out in two passes. Records with a fixed cell are placed first, then those without
// one fill the cells left over in item order, and whatever finds no cell is hidden.
void eCP_Command::Refresh()
{
    // Items are updated first so that the conditions below see their present state.
    ePanelControl::Refresh();
    ResetCells();
    std::vector<eItem*> explicitCell, anyCell;
    for (const auto& item : m_items) {
        // The set test comes first and fails for an item without a record, so the record can be
        // read without a null check further down.
        if (!IsInCurrentSet(*item) || !MeetsConditions(*item)) {
            item->Show(false);
            continue;
        }
        (item->Options()->position != eItemOptions::NoCell ? explicitCell : anyCell).push_back(item.get());
    }
    // The lower priority value gets a contested cell: of two records for one cell with priorities
    // 0 and 5, the one with 5 is hidden. The stable sort leaves ties in item order.
    std::stable_sort(explicitCell.begin(), explicitCell.end(),
                     [](const eItem* a, const eItem* b) { return a->Options()->priority < b->Options()->priority; });
    const auto place = [&](eItem* item, const Point2i& cell) {
        OccupyCell(cell);
        const Point2i pixel = CellToPixel(cell);
        item->SetPosition(pixel.x, pixel.y);
        item->Show(true);
    };
    for (eItem* item : explicitCell) {
        const Point2i cell = item->Options()->position;
        if (IsCellFree(cell))
            place(item, cell);
        else
            item->Show(false);
    }
    for (eItem* item : anyCell) {
        const Point2i cell = FindFreeCell();
        if (cell.x < 0)
            item->Show(false);
        else
            place(item, cell);
    }
    if (Size() != Point2i{-1, -1})
        SetSize(-1, -1);
}

// ---- the front bar

void eCP_CommandFront::OnCreate()
{
    // Set before the base call, because that call already populates and refreshes the panel.
    m_current = PanelControl::GetItemsOptions(0);
    eCP_Command::OnCreate();
    Subscribe(PanelControl::kEventFrontDrop);
}

void eCP_CommandFront::Populate()
{
    m_current = PanelControl::GetItemsOptions(0);
    if (m_current)
        AddItemsForSet(*m_current);
}

// The bar is filled from left to right, so a single index is enough: with 10 cells, cell 3 makes 4
// the next one and cell 9 gives -1, meaning full.
void eCP_CommandFront::OccupyCell(const Point2i& cell)
{
    m_next = cell.x + 1 >= CellCount() ? -1 : cell.x + 1;
}

void eCP_CommandFront::OnSizeChanged()
{
    eDialog::OnSizeChanged();
    eItemsOptions* front = PanelControl::GetItemsOptions(0);
    if (!front)
        return;
    // Pads the set to one record per cell, so that empty cells also have a button to drop on: 6
    // records in 10 cells gain 4. A narrower bar removes none.
    while (int(front->Size()) < CellCount()) {
        auto* record = new eItemOptions();
        record->name = PanelControl::kDummyItem;
        record->condition.Add("disabled");
        front->Append(record);
    }
    // The new records have no items until the panel is rebuilt.
    Reset();
}

void eCP_CommandFront::OnEvent(eEventMessage& message)
{
    eCP_Command::OnEvent(message);
    if (message.id == PanelControl::kEventFrontDrop)
        OnFrontDrop(eEventMessage::ToPointer<eItem>(message.a), eEventMessage::ToPointer<eItem>(message.b));
}

// Moves command names between slots, while conditions and positions stay with their slot. In a bar
// A, B, dragging A onto B gives B, A. Dragging C from the grid onto B gives A, C and leaves the
// grid as it was. Without a target the source slot becomes empty.
void eCP_CommandFront::OnFrontDrop(eItem* source, eItem* target)
{
    const auto owns = [&](const eItem* item) {
        return item && std::any_of(m_items.begin(), m_items.end(), [&](const auto& own) { return own.get() == item; });
    };
    // Every item the event names must still be ours (or a live grid item for the source).
    if (!source || !source->Options())
        return;
    if (target) {
        // Ownership is tested before the target is read, as the pointer comes from an event and
        // its item may be gone.
        if (!owns(target) || !target->Options() || target == source)
            return;
        const eTag formerName = target->Options()->name;
        target->Options()->name = source->Options()->name;
        // Taking drops marks a source on the front bar, which receives the replaced name; a grid
        // source keeps its own.
        if (source->TakesDrops())
            source->Options()->name = formerName;
    } else {
        if (!owns(source))
            return;
        source->Options()->name = PanelControl::kDummyItem;
    }
    // Destroys the items of this bar, so source and target must not be used after it.
    Reset();
    PanelControl::SaveFrontBar();
}

// ---- the main grid

void eCP_CommandRight::OnCreate()
{
    m_current = PanelControl::GetItemsOptions(1);
    eCP_Command::OnCreate();
    Subscribe(PanelControl::kEventGridPage);
}

// Creates the items of all three pages at once. Changing page then needs no rebuild, because
// Refresh hides the items outside m_current.
void eCP_CommandRight::Populate()
{
    for (int i = 1; i <= 3; ++i)
        if (eItemsOptions* set = PanelControl::GetItemsOptions(i))
            AddItemsForSet(*set);
    // A page already chosen survives a Reset.
    if (!m_current)
        m_current = PanelControl::GetItemsOptions(1);
}

bool eCP_CommandRight::IsCellFree(const Point2i& cell) const
{
    // Cells outside the grid are never free: such a record stays hidden.
    if (cell.x < 0 || cell.x > 3 || cell.y < 0 || cell.y > 3)
        return false;
    // Cells are stored column by column: {2, 1} is entry 9. FindFreeCell and OccupyCell have to
    // use the same formula.
    return m_free[size_t(cell.y + 4 * cell.x)] != 0;
}

Point2i eCP_CommandRight::FindFreeCell() const
{
    // Searches row by row from the top left; x = -1 tells Refresh that the grid is full.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (m_free[size_t(y + 4 * x)])
                return {x, y};
    return {-1, -1};
}

void eCP_CommandRight::OccupyCell(const Point2i& cell)
{
    if (cell.x >= 0 && cell.x <= 3 && cell.y >= 0 && cell.y <= 3)
        m_free[size_t(cell.y + 4 * cell.x)] = 0;
}

// Pages 1 and 2 map to sets 2 and 3; any other number gives the main page, set 1.
void eCP_CommandRight::SelectPage(int page)
{
    m_current = PanelControl::GetItemsOptions(page == 1 ? 2 : page == 2 ? 3 : 1);
}

void eCP_CommandRight::OnEvent(eEventMessage& message)
{
    if (message.id == PanelControl::kEventGridPage) {
        // The base handler does not refresh for this event, so it is done here.
        SelectPage(int(message.a));
        Refresh();
    } else if (message.id == kEventSelectionChanged) {
        // A new selection returns to the main page. This has to come before the base call, whose
        // Refresh then lays out the right page.
        SelectPage(0);
    }
    eCP_Command::OnEvent(message);
}

// ---- the fixed panels

void eCP_Fixed::Populate()
{
    // The places are given directly as coordinates, so these items get no record and no cell.
    for (const ePlace& place : m_places)
        AddItem(place.name, {place.x, place.y});
}

namespace {

eDialog* MakeFront() { return new eCP_CommandFront(); }
eDialog* MakeMain() { return new eCP_CommandRight(); }
eDialog* MakeMinimapPanel()
{
    return new eCP_Fixed({{"gc_cp_state_objectives", 5, 2},
                          {"gc_cp_state_message_history", 34, 2},
                          {"gc_cp_state_map", 73, 2},
                          {"gc_cp_state_map_control", 102, 2}});
}
eDialog* MakeUnitPanel()
{
    return new eCP_Fixed({{"gc_cp_state_inventory", 0, 0},
                          {"gc_cp_state_manual_control", 0, 29},
                          {"gc_cp_state_highlight_stuff", 0, 68},
                          {"gc_cp_state_highlight_corpses", 0, 97},
                          {"gc_cp_state_highlight_silhouettes", 0, 126}});
}
eDialog* MakePanel3() { return new eCP_Fixed({{"gc_cp_game_menu", 29, 0}}); }

// Registered by reference and unregistered through the same objects, so the table has to stay in
// place between the two calls.
GUI::eDialogRecord g_records[] = {
    {"gc_cp_front", &MakeFront},     {"gc_cp_main", &MakeMain}, {"gc_cp_minimap", &MakeMinimapPanel},
    {"gc_cp_unit", &MakeUnitPanel}, {"gc_cp_3", &MakePanel3},
};

} // namespace

void RegisterPanelControls()
{
    // Items are registered before the dialogs that create them by name; the release runs in the
    // opposite order.
    PanelControl::RegisterPanelItems();
    for (GUI::eDialogRecord& record : g_records)
        GUI::RegisterDialog(record);
}

void ReleasePanelControls()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::UnregisterDialog(record);
    PanelControl::ReleasePanelItems();
}

} // namespace GameControl
