// The developer's item browser ("inventory_stuffing"): every item kind in a
// filtered list beside the equipment bar of the unit the player acts
// through. A kind dragged from the list becomes a new item (1000 pieces,
// the modifier keys pick the amount) for the unit's box or the ground; an
// item of an inventory dropped on a row goes to the garbage collector, the
// one permanent empty item that takes what leaves play. Every change is an
// inventory command. Main thread.
#pragma once

#include "core/eTag.h"
#include "gui/eDialogBox.h"
#include "gui/eListbox.h"
#include "units/inventory/eInventoryItem.h"

#include <string>
#include <vector>

class eInputLine;
class ePictureStatebutton;
class eStuff;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace GameControl {

class eEquipmentBar;

extern Core::eConsoleVarOf<int> ui_stuffUidAsName;

class eGarbageCollector : public Inventory::eItem
{
public:
    eGarbageCollector();
    ~eGarbageCollector() override;
};
// The program's one collector (made at registration, gone at release).
eGarbageCollector* GarbageCollector();

class eInventoryListbox : public eListbox
{
public:
    static constexpr int32_t kNotifyDoubleClick = 8;
    static constexpr int kRowWidth = 150, kRowHeight = 20, kListHeight = 400;
    static constexpr int32_t kDragAmount = 1000;

    class eAcceptItem : public eListboxItem
    {
    public:
        void OnDragNotify(int stage) override;
        std::string second;
    };

    const char* GetClassName() const override { return "GameControl::eInventoryListbox"; }
    void OnDragStart(int32_t button, const Point2i& pressPoint) override;
    void OnItemNotify(const GUI::eCommandEvent& event) override;

    void SetFilter(const eTag& filter);
    const std::vector<eStuff*>& Kinds() const { return m_kinds; }
    eStuff* SelectedKind() const;

private:
    eTag m_filter;
    std::vector<eStuff*> m_kinds;
};

// The kinds a filter lists, in the list's order (the rebuild's rule).
std::vector<eStuff*> ListedKinds(const eTag& filter);

class eAllInventory : public eDialog
{
public:
    enum eCommand : int32_t { CommandButton = 0, CommandLine = 3 };

    const char* GetClassName() const override { return "GameControl::eAllInventory"; }
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    void SetFilter(const eTag& filter);
    eInventoryListbox* List() const { return m_list; }
    eInputLine* FilterLine() const { return m_line; }
    ePictureStatebutton* FilterButton(int index) const { return index >= 0 && index < 3 ? m_buttons[index] : nullptr; }
    void Choose(int index);

private:
    eInventoryListbox* m_list = nullptr;
    ePictureStatebutton* m_buttons[3] = {};
    eInputLine* m_line = nullptr;
};

class eInventoryStuffing : public eDialogBox
{
public:
    enum eCommand : int32_t { CommandAdd = 9, CommandThrowAway = 10, CommandClose = 11 };

    const char* GetClassName() const override { return "GameControl::eInventoryStuffing"; }
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnDragNotify(int stage) override;

    eEquipmentBar* Bar() const { return m_bar; }
    eAllInventory* Panel() const { return m_panel; }

private:
    eEquipmentBar* m_bar = nullptr;
    eAllInventory* m_panel = nullptr;
};

void RegisterItemBrowser();
void ReleaseItemBrowser();

} // namespace GameControl
