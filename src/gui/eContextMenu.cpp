/*
 * Builds a pop-up menu from a program-wide pending list and turns the chosen row into a command
 * for that item's target. ShowContextMenu lets the list box's listeners fill the pending list,
 * then creates the menu, whose OnCreate copies the items and sizes itself to the widest caption.
 * Row events and bound keys come back through OnCommand, which hands an item index to Activate.
 * Rows are added in item order because a selected row's index is used directly as the item index.
 */
#include "gui/eContextMenu.h"

#include "core/eFormat.h"
#include "device/eKeyNames.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eFrontEndServices.h"
#include "gui/eListbox.h"
#include "gui/ePaintContext.h"

#include <algorithm>

namespace GUI {

namespace {

std::vector<eContextMenuItem>& Pending()
{
    static std::vector<eContextMenuItem> items;
    return items;
}

ContextMenuListMaker g_listMaker = nullptr;

constexpr int32_t kEscapeKey = 1;
constexpr int kShadowKind = 4;

} // namespace

void AddContextMenuItem(const std::string& text, eDialog* target, int32_t command, int32_t key)
{
    eContextMenuItem item;
    item.text = text;
    item.key = key;
    item.target = target;
    item.command = command;
    Pending().push_back(item);
}

void AddContextMenuSeparator()
{
    // A default item has empty text, key 0 and command -1, so OnCreate makes it an unselectable
    // row and Activate refuses it.
    Pending().push_back(eContextMenuItem{});
}

const std::vector<eContextMenuItem>& PendingContextMenuItems()
{
    return Pending();
}

void ResetContextMenu()
{
    Pending().clear();
    g_listMaker = nullptr;
}

void SetContextMenuListMaker(ContextMenuListMaker maker)
{
    g_listMaker = maker;
}

eContextMenu* ShowContextMenu(eListbox* list)
{
    // Owners fill the pending list from this notification.
    list->Notify(eListbox::kNotifyContextMenu);
    eDesktop* desktop = GetDesktop();
    if (Pending().empty() || !desktop)
        return nullptr;
    auto* menu = new eContextMenu();
    menu->SetParent(desktop);
    // Must run before the pending list is cleared, since it copies the items, and before
    // placement, since it sets the size the clamping below needs.
    menu->OnCreate();
    const Point2i mouse = GetMousePosition();
    // With a desktop 800 wide, a menu 120 wide and the mouse at 750, x becomes 680. A menu wider
    // than the desktop gives a negative limit, which the outer max turns into 0.
    const int x = std::max(0, std::min(mouse.x, desktop->Width() - menu->Width()));
    const int y = std::max(0, std::min(mouse.y, desktop->Height() - menu->Height()));
    menu->SetPosition(x, y);
    Pending().clear();
    return menu;
}

} // namespace GUI

void eContextMenu::OnCreate()
{
    eDialog::OnCreate();
    m_items = GUI::Pending();

    // The drop shadow is the front end's; without it the menu has none.
    eDialog* shadow = GUI::CreateFrameView(this, GUI::kShadowKind, Point2i(0, 0), std::string());
    if (shadow) {
        shadow->SetInputFlag(InputHitTest, false);
        if (eDialog* inner = static_cast<GUI::eFrameViewBase*>(shadow)->Inner())
            inner->SetInputFlag(InputHitTest, false);
        shadow->SetPosition(1, 1);
    }

    // A maker may return null, and the default list is then used. A list it does return skips the
    // setup below, so the maker has to create, parent and place it itself.
    m_list = GUI::g_listMaker ? GUI::g_listMaker(this) : nullptr;
    if (!m_list) {
        m_list = new eListbox();
        m_list->OnCreate();
        m_list->SetParent(this);
        m_list->SetPosition(0, 0);
        m_list->SetItemHeight(kRowHeight);
        m_list->SetSize(0, 0);
    }
    m_list->SetScrollBarShown(false);
    // The text inset is read from a real row's skin, so an empty row is added for it and removed
    // before the items' rows; without a row the inset stays 0.
    int inset = 0;
    {
        // A listener of the list may take the probe away before we read it.
        if (eListboxItem* probe = m_list->AddItem(std::string(), -1)) {
            inset = probe->GetSkinColor(eListboxItem::KeyTextOffset);
            m_list->RemoveItem(probe->GetIndex());
        }
    }
    const std::string style = m_list->GetSkinText(2);

    // The widest caption, key names included.
    int width = 0;
    std::vector<std::string> keyNames(m_items.size());
    for (size_t n = 0; n < m_items.size(); ++n) {
        const GUI::eContextMenuItem& item = m_items[n];
        std::string text = item.text;
        if (item.key != 0) {
            keyNames[n] = Input::KeyComboToString(item.key, true);
            text += keyNames[n];
        }
        // For a caption of 60, a key name of 30 and an inset of 4 this gives 60 + 30 + 8 + 18 =
        // 116. The key name then starts at 116 - 8 - 30 = 78, which is 18 past the caption.
        const int needed = GUI::MeasureText(text, style).x + 2 * inset + (item.key != 0 ? 18 : 2);
        width = std::max(width, needed);
    }
    const int height = int(m_items.size()) * m_list->ItemHeight();

    // Held weakly: a listener of the list may remove rows while later ones are added.
    std::vector<SoftLink<eDialog>> separators;
    for (size_t n = 0; n < m_items.size(); ++n) {
        const GUI::eContextMenuItem& item = m_items[n];
        eListboxItem* row = nullptr;
        if (!item.text.empty()) {
            std::string caption = item.text;
            // The tags change only the look; Activate is what keeps command -1 from running.
            if (item.command == -1)
                caption = kDisabledTags + caption;
            if (item.key != 0) {
                const int keyX = width - 2 * inset - GUI::MeasureText(keyNames[n], style).x;
                caption += (Core::format("<x(%1%)>%2%") % keyX % keyNames[n]).str();
            }
            row = m_list->AddItem(caption, -1);
        } else if ((row = m_list->InsertItem(nullptr, -1)) != nullptr) {
            row->SetSelectable(false);
            eDialog* line = GUI::NewDialog(row, Point2i(0, 0), Point2i(0, 0));
            line->SetName("separator");
            line->SetFlagBits(FlagFrame, true);
            line->SetInputFlag(InputHitTest, false);
            separators.push_back(line);
        }
        // Separators are mapped too, so that entering one reaches OnCommand and clears the
        // highlight.
        if (row)
            row->MapNotify(this, eListboxItem::kNotifyEnter, kCommandHover);
        // The item index travels in the command number: the item at index 2 is bound to 7, and
        // OnCommand subtracts 5 again.
        if (item.key != 0)
            BindKey(item.key, kCommandFirstItem + int32_t(n));
    }

    m_list->SetItemSize(width, m_list->ItemHeight());
    m_list->SetSize(width, height);
    SetSize(width, height);
    // Each line is one pixel high and centred in its row: for a height of 16 it sits at (16 - 1) /
    // 2 = 7.
    for (const SoftLink<eDialog>& kept : separators) {
        eDialog* line = kept.Get();
        if (!line)
            continue;
        line->SetSize(width, 1);
        line->SetPosition(0, (m_list->ItemHeight() - 1) / 2);
    }
    // The frame around the list.
    eDialog* frame = GUI::NewDialog(this, Point2i(width, height), Point2i(0, 0));
    frame->SetName("frame");
    frame->SetFlagBits(FlagFrame, true);
    frame->SetInputFlag(InputHitTest, false);
    if (shadow)
        if (eDialog* inner = static_cast<GUI::eFrameViewBase*>(shadow)->Inner())
            inner->SetSize(width - 3, height - 3);

    // Both notifications arrive as the same command; OnCommand tells them apart by the event's
    // code.
    m_list->MapNotify(this, eListbox::kNotifyReleased, kCommandRun);
    m_list->MapNotify(this, eListbox::kNotifyActivated, kCommandRun);
    SetModal(true);
    GUI::SetKeyboardFocus(m_list);
    BindKey(GUI::kEscapeKey, kCommandClose);
}

void eContextMenu::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    if (event.command == kCommandHover) {
        // The highlight follows the pointer: over a separator nothing is highlighted.
        if (auto* row = dynamic_cast<eListboxItem*>(event.source))
            m_list->SetSelected(row->IsSelectable() ? row->GetIndex() : -1);
        return;
    }
    if (event.command == kCommandRun) {
        // A release runs the row it happened on; one on a separator (which a
        // press cannot select) leaves the selection elsewhere and runs nothing.
        eListboxItem* row = m_list->GetItem(-1);
        // Only a release is checked against the pointer; an activation runs the selected row
        // wherever the mouse is.
        if (event.code == eListbox::kNotifyReleased &&
            (!row || row->Parent() != m_list || !row->HitTest(row->ToLocal(GUI::GetMousePosition()))))
            return;
        if (m_list->Selected() >= 0)
            Activate(m_list->Selected());
        return;
    }
    if (event.command == kCommandClose) {
        Destroy();
        return;
    }
    // Item numbers count only when they come from a bound key, so a notification with the same
    // number runs nothing.
    if (event.command >= kCommandFirstItem && event.kind == GUI::kCommandKey)
        Activate(event.command - kCommandFirstItem);
}

void eContextMenu::Activate(int n)
{
    // A disabled item, a separator or an index out of range returns before Destroy, so the menu
    // stays open.
    if (n < 0 || n >= int(m_items.size()) || m_items[size_t(n)].command == -1)
        return;
    // The item outlives the menu: it is copied before the menu goes.
    const SoftLink<eDialog> target = m_items[size_t(n)].target;
    const int32_t command = m_items[size_t(n)].command;
    Destroy();
    // The weak link is resolved only after the menu is gone, so a target that died by then is
    // skipped.
    if (eDialog* dialog = target.Get()) {
        GUI::eCommandEvent record;
        record.command = command;
        record.code = command;
        record.kind = GUI::kCommandNotify;
        record.source = dialog;
        GUI::DeliverCommand(dialog, record);
    }
}

// Closes the menu without passing through Activate, so no target receives a command.
void eContextMenu::OnLeftPress()
{
    Destroy();
}

void eContextMenu::OnRightPress()
{
    Destroy();
}
