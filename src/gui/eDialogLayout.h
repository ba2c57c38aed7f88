// Placing dialogs: rows and columns of children, moving groups, snapping.
//
// Position codes (eDialog::kCentre, eDialog::kFarEdge) are resolved by
// eDialog::OnMove against the parent's size at that moment and never kept
// up to date afterwards. Snapping lines a moved or resized window up with
// every visible dialog that is a snap target (input flag 0x80; the desktop
// is one, so the screen border always is) when an edge comes within 9
// pixels; a resize snaps only the far edges. Main thread.
#pragma once

#include "core/eRectPacker.h"
#include "core/tPoint2.h"

#include <vector>

class eDialog;

namespace GUI {

enum eArrangeDirection : int { ArrangeLeft = 0, ArrangeRight = 1, ArrangeUp = 2, ArrangeDown = 3 };

// The parent's children from the first child (or the first) up to the stop
// child (not placed): the first at the start position, each next one beside
// the one before in the direction.
void ArrangeChildren(eDialog* parent, int direction, const Point2i& start, eDialog* first = nullptr,
                     eDialog* stop = nullptr);
// Every dialog moved by the offset (nothing for (0, 0)).
void OffsetDialogs(const std::vector<eDialog*>& dialogs, const Point2i& offset);

class eSnapper
{
public:
    // The targets, collected from the desktop down, without the moving dialog's subtree.
    explicit eSnapper(eDialog* moving);

    // The correction (dx, dy) of a proposed rectangle in the parent's
    // coordinates (left, top and the far corner).
    Point2i Correction(const eIntRect& proposed, bool resize) const;
    const std::vector<eIntRect>& Targets() const { return m_targets; }

private:
    void Collect(eDialog* dialog, eDialog* moving);

    Point2i m_parentOrigin;
    std::vector<eIntRect> m_targets;
};

// The proposed position plus the correction.
Point2i SnapMove(eDialog* moving, const eIntRect& proposed);
// The proposed size plus the correction.
Point2i SnapResize(eDialog* moving, const eIntRect& proposed);

} // namespace GUI
