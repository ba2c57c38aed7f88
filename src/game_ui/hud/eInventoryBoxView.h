// The inventory grid view of a box: one square a cell, each item's
// inventory picture at the cell its stack starts in. It keeps a counted
// reference to the box and only reads it; its natural size is the grid's.
// Main thread.
#pragma once

#include "gui/eDialog.h"

namespace Inventory {
class eBox;
}

namespace GameControl {

class eInventoryBoxView : public eDialog
{
public:
    static constexpr int kCell = 32;

    explicit eInventoryBoxView(Inventory::eBox* box);
    ~eInventoryBoxView() override;
    const char* GetClassName() const override { return "GameControl::eInventoryBoxView"; }
    Point2i GetNaturalSize() override;
    void OnPaint(GUI::ePaintContext& context) override;

    Inventory::eBox* Box() const { return m_box; }

private:
    Inventory::eBox* m_box;
};

// Made under the parent at the position, at its natural size.
eInventoryBoxView* NewInventoryBoxView(eDialog* parent, Inventory::eBox* box, const Point2i& position);

} // namespace GameControl
