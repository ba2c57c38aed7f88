// The pop-up menu: a small modal dialog on the desktop listing commands,
// each sent to its own target dialog when chosen.
//
// Owners do not build menus: while a list box announces a right click
// (its notification 7) they append items to the one program-wide pending
// list; right after it the list box shows a menu when the list holds items,
// at the mouse and inside the desktop, and empties the list. An item with
// an empty text is a separator; command -1 marks a disabled item (drawn
// grey, it does nothing). Targets are held weakly: an item whose target
// died closes the menu and sends nothing. Choosing an item closes the menu
// first; Escape and a press beside the list close it without choosing.
// Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eDialog.h"

#include <cstdint>
#include <string>
#include <vector>

class eContextMenu;
class eListbox;

namespace GUI {

struct eContextMenuItem
{
    std::string text;
    int32_t key = 0;
    SoftLink<eDialog> target;
    int32_t command = -1;
};

void AddContextMenuItem(const std::string& text, eDialog* target, int32_t command, int32_t key);
void AddContextMenuSeparator();
const std::vector<eContextMenuItem>& PendingContextMenuItems();
// Tests: the pending list emptied and the list maker removed.
void ResetContextMenu();

// Makes a menu's list in place of the default list box.
using ContextMenuListMaker = eListbox* (*)(eDialog* menu);
void SetContextMenuListMaker(ContextMenuListMaker maker);

// The list box's right click: notification 7, then a menu of the pending
// items when there are any; the menu, or null.
eContextMenu* ShowContextMenu(eListbox* list);

} // namespace GUI

class eContextMenu : public eDialog
{
public:
    static constexpr int32_t kCommandRun = 3, kCommandClose = 4, kCommandFirstItem = 5;
    static constexpr int32_t kCommandHover = -2;
    static constexpr int kRowHeight = 16;
    static constexpr const char* kDisabledTags = "<e(disabled)c(77 77 77)>";

    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnLeftPress() override;
    void OnRightPress() override;

    // Runs item n: closes the menu, then the target's command.
    void Activate(int n);
    eListbox* List() const { return m_list; }
    const std::vector<GUI::eContextMenuItem>& Items() const { return m_items; }

private:
    eListbox* m_list = nullptr;
    std::vector<GUI::eContextMenuItem> m_items;
};
