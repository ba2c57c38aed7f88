// The widget that draws one inventory grid box cell by cell and takes the
// player's drags and clicks on it. It only reads the box: every change it
// asks for is an inventory command that runs at the next quant, and it
// draws the box anew every frame. The box is the explicit one when set,
// else the owner's; the view is shown exactly while it has one, one cell
// the HUD's inventory cell size. A drag started here is cancelled the
// moment its item goes, empties or is reserved. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eFXDialog.h"
#include "units/inventory/eInventoryItem.h"

#include <cstdint>
#include <vector>

class eGameEntity;

namespace GUI::DragNDrop {
class eStuffInfo;
}
namespace Inventory {
class eBox;
}

namespace GameControl {

class eInventoryBoxView : public ePictureDialog
{
public:
    // Cell pictures, by animation id.
    enum eCellPicture : int { CellCancel = 0, CellAccept = 1, CellBusy = 2, CellBusyHolder = 3, CellDefault = 4 };
    static constexpr int kNotifyItemClick = 3;
    static constexpr const char* kCellFolder = "/interface/scene/equipment/cell/";
    // A reserved item's cells blink: drawn empty the second half of each period.
    static constexpr int64_t kBlinkMs = 200;

    eInventoryBoxView();
    ~eInventoryBoxView() override;
    const char* GetClassName() const override { return "GameControl::eInventoryBoxView"; }

    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnDragNotify(int stage) override;
    // The press point is the screen's, as the GUI hands it.
    void OnDragStart(int32_t button, const Point2i& pressScreen) override;
    void OnMouseMove() override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void GetHintText(std::string& text) override;

    // --- Added after those of the bases, in this order.
    // A pending relayout done; true when the game is not paused.
    virtual bool Refresh();
    virtual GUI::eFXViewer::eAnimation* GetCellPicture(int id);
    // The payload over the view: acceptance, amount, drop cell, highlight.
    virtual void HoverTest(GUI::DragNDrop::eStuffInfo& payload);

    void SetOwner(eGameEntity* owner);
    void SetBox(Inventory::eBox* box);
    Inventory::eBox* GetBox() const;
    eGameEntity* GetOwner() const;

    void SetIssueCommands(bool on) { m_issueCommands = on ? 1 : 0; }
    bool IssuesCommands() const { return m_issueCommands != 0; }
    // The cell under the pointer, in cells (the pointer's local position
    // divided by the cell size).
    Inventory::eCell CellUnderMouse() const;
    Inventory::eCell CellAt(const Point2i& local) const;
    const std::vector<Inventory::eCell>& HighlightCells() const { return m_highlight; }
    Inventory::eCell DropCell() const { return m_dropCell; }
    bool Rearranges() const { return m_rearrange != 0; }
    bool WasPaused() const { return m_paused != 0; }
    // Which picture the cell gets in this frame (tests read it back).
    int CellPictureFor(Inventory::eCell cell) const;
    // The amount drawn for the item this frame (0 draws no picture).
    int32_t ShownAmount(const Inventory::eItem& item) const;

private:
    void ApplyBoxSize();
    // The active drag when it is an item payload (any source).
    static GUI::DragNDrop::eStuffInfo* ActiveStuffDrag();
    GUI::DragNDrop::eStuffInfo* OwnDrag() const;
    void CancelLostDrag();

    uint8_t m_issueCommands = 1;
    SoftLink<eGameEntity> m_owner;
    Inventory::eItem* m_hovered = nullptr;
    std::vector<Inventory::eCell> m_highlight;
    Inventory::eCell m_dropCell;
    uint8_t m_rearrange = 0;
    int m_cellsHigh = 0;
    int m_cellsWide = 0;
    uint8_t m_paused = 0;
    Inventory::eBox* m_box = nullptr;
    bool m_relayout = false;
};

// Made under the parent at the position, showing the box.
eInventoryBoxView* NewInventoryBoxView(eDialog* parent, Inventory::eBox* box, const Point2i& position);

} // namespace GameControl
