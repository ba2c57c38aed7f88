/*
 * Lists the registered kinds of stuff under a filter and lets the player put new items into the
 * active unit's box, drag them into the scene or throw items away. A button or the typed line sets
 * the filter, ListedKinds builds the sorted list, and a double click or a drag makes a fresh item
 * from the selected row. Adding and throwing away are both written as Exchange commands, the
 * latter with the shared collector item as target. RegisterItemBrowser must run first, since it
 * makes that collector.
 */
#include "game_ui/hud/eItemBrowser.h"

#include "core/eConsoleVar.h"
#include "core/eTags.h"
#include "data/eText.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/hud/eEntityTexts.h"
#include "game_ui/hud/eInventoryBoxView.h"
#include "game_ui/hud/eInventoryWindows.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eDragNDrop.h"
#include "gui/eInputLine.h"
#include "gui/eStaticText.h"
#include "gui/eStuffInfo.h"
#include "io/eResourceName.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace GameControl {

// Read each time a list is built, so a changed value shows at the next SetFilter.
Core::eConsoleVarOf<int> ui_stuffUidAsName("ui_stuffUidAsName", 0, "");

namespace {

constexpr int32_t kEventSceneReset = 1013;
constexpr int32_t kLeftButton = 0x100;
constexpr int kStageHover = 1, kStageDrop = 5;
constexpr const char* kButtonFolder = "/interface/scene/exchangebar/";

// Lives from RegisterItemBrowser to ReleaseItemBrowser; outside that span WriteThrowAway does
// nothing.
std::unique_ptr<eGarbageCollector> g_collector;

GUI::DragNDrop::eStuffInfo* ActiveStuffDrag()
{
    GUI::DragNDrop::eGenericInfo* drag = GUI::DragNDrop::GetActive();
    if (!drag || drag->kind != GUI::DragNDrop::eStuffInfo::Kind())
        return nullptr;
    return static_cast<GUI::DragNDrop::eStuffInfo*>(drag);
}

// A new free item of the kind, its filling loaded when the kind says so.
Inventory::eItem* NewItem(eStuff* kind, int32_t amount)
{
    // The new item is handed out as a plain pointer and is not freed here; both callers wrap it in
    // a location at once. A filling name that FindStuff does not know leaves the item without
    // filling.
    auto* item = new Inventory::eItem(eStuffObject(kind, amount));
    if (kind->preloaded && !kind->filling.IsEmpty())
        if (eStuff* filling = Stuff::FindStuff(kind->filling))
            item->SetFilling(filling, kind->fillingAmount);
    return item;
}

// Any one of the three conditions hides a kind, whatever the filter, so typing "pattern" does not
// bring such kinds back.
bool Skipped(eStuff& kind)
{
    return kind.allTags.Contains(eTag("pattern")) || kind.allTags.Contains(eTag("build_in")) || kind.inventory.noView;
}

void WriteThrowAway(const Inventory::eLocation& source)
{
    if (!g_collector)
        return;
    Interface::eInventory command(Interface::eInventory::Exchange);
    command.SetSource(source);
    command.SetTarget(Inventory::eLocation::AtItem(g_collector.get()));
    Interface::WriteCommand(command);
}

// The kind bit is what makes the cast valid; an active entity of another kind counts as no unit.
eGameEntity* ActingUnit()
{
    eGameControl* control = eGameControl::Instance();
    eEntity* entity = control ? control->GetActiveEntity() : nullptr;
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

} // namespace

// ---- the garbage collector

eGarbageCollector::eGarbageCollector() : Inventory::eItem(eStuffObject())
{
    // Held by itself, so the inventory never takes it for an orphan to delete.
    SetReserved(RequestFor(this), true);
}

eGarbageCollector::~eGarbageCollector()
{
    // Gives back the reservation that the constructor took, using the same request.
    SetReserved(RequestFor(this), false);
}

eGarbageCollector* GarbageCollector() { return g_collector.get(); }

// ---- the kind list

std::vector<eStuff*> ListedKinds(const eTag& filter)
{
    std::vector<eStuff*> kinds;
    // The mask is matched against all tags joined by spaces, so parts of words count: "weap"
    // becomes "*weap*" and finds a kind tagged "weapon".
    const std::string mask = "*" + std::string(filter.CStr()) + "*";
    for (eStuff* kind : Stuff::Registered()) {
        if (!kind || Skipped(*kind))
            continue;
        const std::string tags = kind->allTags.Join(' ');
        // The empty filter does not mean everything: weapons and ammunition are left out, as they
        // have buttons of their own.
        if (filter.IsEmpty()) {
            if (kind->allTags.Contains(eTag("weapon")) || kind->allTags.Contains(eTag("ammo")))
                continue;
        } else if (!IO::MatchWildcard(tags, mask)) {
            continue;
        }
        kinds.push_back(kind);
    }
    // Read once, so that every comparison in the sort uses the same key. Kinds with equal keys
    // keep their registration order.
    const bool byTags = ui_stuffUidAsName.value != 0;
    std::stable_sort(kinds.begin(), kinds.end(), [byTags](eStuff* a, eStuff* b) {
        if (byTags)
            return a->allTags.Join(' ') < b->allTags.Join(' ');
        return std::string(a->GetDescription()) < std::string(b->GetDescription());
    });
    return kinds;
}

void eInventoryListbox::SetFilter(const eTag& filter)
{
    m_filter = filter;
    // Taken before Clear and kept as a row number, not as a kind. Row 12 of the old list becomes
    // row 4 if only five rows remain, and -1 becomes row 0; an empty list gets no selection.
    const int32_t remembered = Selected();
    Clear();
    m_kinds = ListedKinds(filter);
    const bool byTags = ui_stuffUidAsName.value != 0;
    // Rows must follow the order of m_kinds, because SelectedKind uses the row number as an index
    // into it.
    for (eStuff* kind : m_kinds) {
        auto* row = new eAcceptItem();
        row->OnCreate();
        const std::string description = kind->GetDescription();
        const std::string tags = kind->allTags.Join(' ');
        row->SetText(byTags ? tags : description);
        row->second = byTags ? description : tags;
        InsertItem(row, -1);
    }
    if (ItemCount() > 0)
        SetSelected(std::min(std::max(remembered, 0), ItemCount() - 1));
}

eStuff* eInventoryListbox::SelectedKind() const
{
    const int32_t index = Selected();
    // Covers both no selection, a negative index, and an index beyond the current kinds.
    return index >= 0 && size_t(index) < m_kinds.size() ? m_kinds[size_t(index)] : nullptr;
}

void eInventoryListbox::OnDragStart(int32_t button, const Point2i& pressPoint)
{
    eStuff* kind = SelectedKind();
    if (button != kLeftButton || !kind) {
        eListbox::OnDragStart(button, pressPoint);
        return;
    }
    // Each drag makes its own item, which belongs to no box; the drop handlers recognise it by
    // IsFreeItem.
    auto* payload = new GUI::DragNDrop::eStuffInfo(this, Inventory::eLocation::AtItem(NewItem(kind, kDragAmount)));
    // Grabs the item by its middle cell with integer division: a 3 by 2 item gives (1, 1), a 1 by
    // 1 item gives (0, 0).
    payload->grabCell = {int8_t(kind->inventory.width / 2), int8_t(kind->inventory.height / 2)};
    payload->button = kLeftButton;
    payload->Start();
}

void eInventoryListbox::OnItemNotify(const GUI::eCommandEvent& event)
{
    eListbox::OnItemNotify(event);
    // Turns a double press on a row into one notification of the whole list, which the window maps
    // to CommandAdd.
    if (event.code == eListboxItem::kNotifyDoublePress)
        Notify(kNotifyDoubleClick);
}

void eInventoryListbox::eAcceptItem::OnDragNotify(int stage)
{
    GUI::DragNDrop::eStuffInfo* payload = ActiveStuffDrag();
    if (!payload) {
        eListboxItem::OnDragNotify(stage);
        return;
    }
    if (stage == kStageHover || stage == 0) {
        // Any row accepts the drag, a free item included, but the drop branch ignores free items
        // because they were never in a box.
        payload->accepted = 1;
    } else if (stage == kStageDrop && payload->accepted && !payload->location.IsFreeItem()) {
        // The amount is set on a copy, so only the dragged part of a stack is thrown away and the
        // payload's location stays unchanged.
        Inventory::eLocation source = payload->location;
        source.SetAmount(payload->GetAmount());
        WriteThrowAway(source);
    }
}

// ---- the panel

void eAllInventory::OnCreate()
{
    eDialog::OnCreate();
    // The list comes first, because the label is placed below its height and the buttons below the
    // label.
    m_list = new eInventoryListbox();
    m_list->OnCreate();
    m_list->SetParent(this);
    m_list->SetInputFlag(InputDraggable, true);
    m_list->SetItemSize(eInventoryListbox::kRowWidth, eInventoryListbox::kRowHeight);
    m_list->SetSize(eInventoryListbox::kRowWidth, eInventoryListbox::kListHeight);
    eStaticText* label = GUI::NewStaticText(this, "Filter:", {0, m_list->Height() + 3});
    const int buttonsY = label->Y() + label->Height() + 3;
    // This order must match the filters in Choose: index 0 is weapon, 1 is ammo and 2 is the rest.
    const char* const pictures[] = {"w", "a", "s"};
    const char* const hints[] = {"inventorybrowser/weapon", "inventorybrowser/ammo", "inventorybrowser/all"};
    for (int i = 0; i < 3; ++i) {
        std::string path = std::string(kButtonFolder) + pictures[i];
        IO::NormalizePath(path);
        m_buttons[i] = GUI::NewPictureStateButton(this, path, 17 * i, buttonsY);
        m_buttons[i]->SetName(pictures[i]);
        m_buttons[i]->SetHint(Lang::GetText(hints[i]));
        m_buttons[i]->MapNotify(this, eButton::kNotifyClick, CommandButton);
    }
    const int groupWidth = m_buttons[2]->X() + m_buttons[2]->Width();
    // The line fills the space left of the list's width. If the third button is 16 wide, it ends
    // at 34 + 16 = 50, so the line starts at 55 and ends level with the list.
    m_line = GUI::NewInputLine(this, m_list->Width() - groupWidth - 5, {groupWidth + 5, buttonsY + 1});
    m_line->MapNotify(this, eInputLine::kNotifyReturn, CommandLine);
    SetSize(-1, -1);
    const Point2i size = GetNaturalSize();
    SetSize(size.x, size.y);
    // Needs the list, the buttons and the line to exist, so it comes last; it fills the list for
    // the first time.
    Choose(2);
}

void eAllInventory::Choose(int index)
{
    for (int i = 0; i < 3; ++i) {
        // The flag keeps a check mark set from code from coming back as a click. An index of -1
        // clears all three buttons and leaves the filter alone.
        m_buttons[i]->SetFlagBits(FlagNoNotify, true);
        m_buttons[i]->SetChecked(i == index);
        m_buttons[i]->SetFlagBits(FlagNoNotify, false);
    }
    static const char* const filters[] = {"weapon", "ammo", ""};
    if (index >= 0 && index < 3)
        SetFilter(eTag(filters[index]));
}

void eAllInventory::SetFilter(const eTag& filter)
{
    m_list->SetFilter(filter);
    const std::string text = filter.CStr();
    // Writes the text only when it differs, so a filter typed into the line is not set over
    // itself.
    if (m_line && m_line->Text() != text)
        m_line->SetText(text);
}

void eAllInventory::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == CommandButton) {
        // The three buttons share one command, so the sender tells them apart.
        for (int i = 0; i < 3; ++i)
            if (event.source == m_buttons[i])
                Choose(i);
        return;
    }
    if (event.command == CommandLine && m_line) {
        const std::string text = m_line->Text();
        // A typed filter belongs to no button: entering "ammo" gives the same list as the ammo
        // button but leaves all three unchecked.
        Choose(-1);
        SetFilter(eTag(text));
        return;
    }
    eDialog::OnCommand(event);
}

// ---- the window

void eInventoryStuffing::OnCreate()
{
    eDialogBox::OnCreate();
    // Without a unit there is no bar, only the panel, and OnDragNotify then refuses drops over the
    // whole window.
    eGameEntity* unit = ActingUnit();
    if (!unit) {
        SetTitle("All stuff");
    } else {
        SetFlagBits(0x80 | 0x100, false);
        SetInputFlag(InputHitTest, false);
        char title[256];
        // A long name is cut to fit the 256 bytes, terminator included, rather than running past
        // the buffer.
        std::snprintf(title, sizeof title, "Stuffing \"%s\"", GetEntityDisplayName(*unit).c_str());
        SetTitle(title);
    }
    SetSize(-1, -1);
    const eIntRect client = GetClientRect();
    int x = client.left;
    const int y = client.top;
    if (unit) {
        m_bar = NewEquipmentBar(this, unit);
        m_bar->SetLocked(true);
        m_bar->SetPosition(x, y);
        m_bar->BoxView()->SetIssueCommands(false);
        m_bar->BoxView()->MapNotify(this, eInventoryBoxView::kNotifyItemClick, CommandThrowAway);
        // Moves the panel to the right of the bar: with the client area at 4 and a bar 120 wide,
        // the panel starts at 134.
        x += m_bar->Width() + 10;
    }
    m_panel = new eAllInventory();
    m_panel->OnCreate();
    m_panel->SetParent(this);
    m_panel->SetPosition(x, y);
    m_panel->List()->MapNotify(this, eInventoryListbox::kNotifyDoubleClick, CommandAdd);
    SetSize(-1, -1);
    const Point2i size = GetNaturalSize();
    SetSize(size.x + client.left, size.y + client.top);
    MapEvent(kEventSceneReset, CommandClose);
}

void eInventoryStuffing::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandAdd: {
        eStuff* kind = m_panel ? m_panel->List()->SelectedKind() : nullptr;
        // Asked anew for each command, so the item goes to the unit that is active at that moment.
        eGameEntity* unit = ActingUnit();
        Inventory::eBox* box = unit ? Inventory::GetBox(unit) : nullptr;
        if (!kind || !box)
            return;
        Interface::eInventory command(Interface::eInventory::Exchange);
        // The item is made only after kind and box are known, so none is left without a
        // destination. The amount is one block and at least 1: a block of 30 gives 30, a block of
        // 0 gives 1.
        command.SetSource(Inventory::eLocation::AtItem(NewItem(kind, std::max(1, kind->inventory.block))));
        command.SetTarget(Inventory::eLocation::AtBox(box));
        Interface::WriteCommand(command);
        return;
    }
    case CommandThrowAway: {
        if (!m_bar)
            return;
        Inventory::eBox* box = m_bar->BoxView()->GetBox();
        const Inventory::eCell cell = m_bar->BoxView()->CellUnderMouse();
        // The click brings no cell, so the mouse position supplies it. The whole item is thrown
        // away here, while a drag onto the list takes only the dragged amount.
        Inventory::eItem* item = box && box->IsInside(cell) ? box->GetItemAt(cell) : nullptr;
        if (item)
            WriteThrowAway(Inventory::eLocation::AtItem(item));
        return;
    }
    case CommandClose:
        Destroy();
        return;
    default:
        eDialogBox::OnCommand(event);
        return;
    }
}

void eInventoryStuffing::OnDragNotify(int stage)
{
    GUI::DragNDrop::eStuffInfo* payload = ActiveStuffDrag();
    if (!payload || (stage != kStageHover && stage != kStageDrop)) {
        eDialogBox::OnDragNotify(stage);
        return;
    }
    const Point2i local = ToLocal(GUI::GetMousePosition());
    bool overDialog = !m_bar; // without a unit the window is its own target
    for (eDialog* child : Children())
        if (child->IsVisible() && child->HitTest({local.x - child->X(), local.y - child->Y()}))
            overDialog = true;
    const bool free = payload->location.IsFreeItem();
    eStuff* kind = payload->location.GetStuff();
    if (stage == kStageHover) {
        // A free item can be dropped into the scene only if its kind names an entity to stand for
        // it. Refusing also restores the default amount, which the accepting branch may have
        // lowered.
        if (overDialog || (free && (!kind || kind->entityName.empty()))) {
            payload->accepted = 0;
            payload->SetAmount(payload->GetDefaultAmount());
            return;
        }
        payload->accepted = 1;
        // A free item is placed singly: a list drag shows 1 over the scene and its default amount
        // again over a dialog.
        payload->SetAmount(free ? 1 : payload->GetDefaultAmount());
        return;
    }
    if (!payload->accepted)
        return;
    if (free) {
        Inventory::eItem* item = payload->location.GetItem();
        // A free item is in no box, so no command is written; its entity is moved straight to the
        // ground under the mouse. Without an item or entity nothing happens.
        if (eGameEntity* entity = item ? item->GetEntity(nullptr) : nullptr) {
            const Vector3 at = eSceneControl::PickGround(GUI::GetMousePosition());
            entity->SetTransform(&at, nullptr);
        }
        return;
    }
    // An item that sits in a box leaves it through a Drop command instead.
    Interface::eInventory command(Interface::eInventory::Drop);
    command.SetSource(payload->location);
    Interface::WriteCommand(command);
}

// ---- registration

namespace {

eDialog* MakeStuffing()
{
    auto* window = new eInventoryStuffing();
    window->SetName("inventory_stuffing");
    return window;
}

GUI::eDialogRecord g_browser[] = {{"inventory_stuffing", &MakeStuffing}};

} // namespace

void RegisterItemBrowser()
{
    ui_stuffUidAsName.Register();
    // A repeated registration keeps the existing collector, so a pointer already handed out stays
    // valid.
    if (!g_collector)
        g_collector = std::make_unique<eGarbageCollector>();
    for (GUI::eDialogRecord& record : g_browser)
        GUI::RegisterDialog(record);
}

void ReleaseItemBrowser()
{
    for (GUI::eDialogRecord& record : g_browser)
        GUI::UnregisterDialog(record);
    // Goes after the dialog records, so no new window can be made by name once the collector is
    // gone.
    g_collector.reset();
}

} // namespace GameControl
