// The command panels: "gc_cp_front" (the front bar the player edits by
// drag and drop, kept in the profile), "gc_cp_main" (the 4 x 4 grid with the
// pages "right_main", "right_attack" and "right_useitem" of the set files
// "/set/panel_control/*.set") and the fixed panels "gc_cp_minimap",
// "gc_cp_unit" and "gc_cp_3".
//
// The two command panels show, for the current selection, the items of the
// current option set whose conditions pass: first those asking for a cell
// (a contested cell goes to the lowest priority value), then the rest in
// the first free cells; what finds no cell is hidden. The option sets live
// from the controller's creation to its destruction; set 0 is the profile's
// own list, so an edit changes the profile, which is saved at once. A
// player's list naming an item or condition term that no longer exists (a
// removed mod's) is warned about, naming the profile file, and that slot
// becomes "gc_cp_dummy"; in the shipped set files both are fatal. Main thread.
#pragma once

#include "core/tPoint2.h"
#include "gui/eDialog.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GameControl::PanelControl {

class eItem;
class eItemOptions;
class eItemsOptions;

constexpr const char* kDummyItem = "gc_cp_dummy";

// At the controller's creation and destruction.
void LoadItemsOptions();
void ReleaseItemsOptions();
// Index 0 "front" (the profile's), 1 "right_main", 2 "right_attack", 3
// "right_useitem"; null while the controller does not exist.
eItemsOptions* GetItemsOptions(int index);
// A condition term the panels know.
bool IsConditionTerm(const std::string& term);
// Saves the profile's settings section; false when it was not written.
bool SaveFrontBar();

} // namespace GameControl::PanelControl

namespace GameControl {

class ePanelControl : public eDialog
{
public:
    static constexpr int kFirstCommand = 3;

    ePanelControl();
    ~ePanelControl() override;
    const char* GetClassName() const override { return "GameControl::ePanelControl"; }
    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Detach() override;

    virtual void Refresh();
    virtual void Populate() {}
    virtual Point2i GetItemSize() const { return {40, 40}; }

    // Fatal for a name neither an action nor a registered item.
    PanelControl::eItem* AddItem(const std::string& name, const Point2i& position);
    void Clear();
    void Reset();
    const std::vector<std::unique_ptr<PanelControl::eItem>>& Items() const { return m_items; }

protected:
    std::vector<std::unique_ptr<PanelControl::eItem>> m_items;
    int m_nextCommand = kFirstCommand;
};

class eCP_Command : public ePanelControl
{
public:
    const char* GetClassName() const override { return "GameControl::eCP_Command"; }
    void Refresh() override;

    virtual Point2i CellToPixel(const Point2i& cell) const = 0;
    virtual void ResetCells() = 0;
    virtual bool IsCellFree(const Point2i& cell) const = 0;
    virtual Point2i FindFreeCell() const = 0;
    virtual void OccupyCell(const Point2i& cell) = 0;
    virtual bool AllowsDrag() const = 0;
    virtual bool AcceptsDrops() const = 0;

    void AddItemsForSet(PanelControl::eItemsOptions& set);
    // The item's record belongs to the current set.
    bool IsInCurrentSet(const PanelControl::eItem& item) const;
    bool MeetsConditions(const PanelControl::eItem& item) const;
    PanelControl::eItemsOptions* CurrentSet() const { return m_current; }

protected:
    PanelControl::eItemsOptions* m_current = nullptr;
};

class eCP_CommandFront : public eCP_Command
{
public:
    static constexpr int kCell = 39;
    const char* GetClassName() const override { return "GameControl::eCP_CommandFront"; }
    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnSizeChanged() override;
    Point2i GetNaturalSize() override { return Size(); }
    void Populate() override;
    Point2i GetItemSize() const override { return {35, 35}; }
    Point2i CellToPixel(const Point2i& cell) const override { return {cell.x * kCell, 0}; }
    void ResetCells() override { m_next = 0; }
    bool IsCellFree(const Point2i&) const override { return false; }
    Point2i FindFreeCell() const override { return m_next < 0 ? Point2i{-1, -1} : Point2i{m_next, 0}; }
    void OccupyCell(const Point2i& cell) override;
    bool AllowsDrag() const override { return true; }
    bool AcceptsDrops() const override { return true; }
    int CellCount() const { return Width() / kCell; }

    // A drop on the bar: a copy or swap onto the target, an empty slot without one.
    void OnFrontDrop(PanelControl::eItem* source, PanelControl::eItem* target);

private:
    int m_next = 0;
};

class eCP_CommandRight : public eCP_Command
{
public:
    const char* GetClassName() const override { return "GameControl::eCP_CommandRight"; }
    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void Populate() override;
    Point2i CellToPixel(const Point2i& cell) const override { return {cell.x * 44, cell.y * 44}; }
    void ResetCells() override { m_free.fill(1); }
    bool IsCellFree(const Point2i& cell) const override;
    Point2i FindFreeCell() const override;
    void OccupyCell(const Point2i& cell) override;
    bool AllowsDrag() const override { return true; }
    bool AcceptsDrops() const override { return false; }
    // 0 main, 1 attack, 2 use item.
    void SelectPage(int page);

private:
    std::array<uint8_t, 16> m_free{};
};

// The fixed panels: a hard-wired list at hard-wired places.
class eCP_Fixed : public ePanelControl
{
public:
    struct ePlace
    {
        const char* name;
        int x, y;
    };
    explicit eCP_Fixed(std::vector<ePlace> places) : m_places(std::move(places)) {}
    void Populate() override;
    Point2i GetItemSize() const override { return {27, 27}; }

private:
    std::vector<ePlace> m_places;
};

void RegisterPanelControls();
void ReleasePanelControls();

} // namespace GameControl
