/*
 * Places children in a row or column, shifts groups of dialogs and works out snapping. For a snap,
 * a temporary eSnapper gathers the screen rectangles of the targets, and Correction compares the
 * proposed edges with them to find the smallest shift on each axis. SnapMove and SnapResize build
 * a new snapper per call, so they work with the targets as they are at that moment.
 */
#include "gui/eDialogLayout.h"

#include "gui/eDesktop.h"
#include "gui/eDialog.h"

#include <cstdlib>

namespace GUI {

namespace {
// Edges closer than this snap; the correction starts here and means "none".
constexpr int kSnapDistance = 10;

// Keeps the sign and compares only the size. A tie keeps the earlier value, so a candidate of
// exactly 10 never replaces the starting value.
void TakeSmaller(int& current, int candidate)
{
    if (std::abs(candidate) < std::abs(current))
        current = candidate;
}
} // namespace

void ArrangeChildren(eDialog* parent, int direction, const Point2i& start, eDialog* first, eDialog* stop)
{
    bool reached = first == nullptr;
    eDialog* previous = nullptr;
    // Moving a child reorders nothing, so the list can be walked as it stands.
    const std::vector<eDialog*> children = parent->Children();
    for (eDialog* child : children) {
        // Tested before the search for the first child, so a stop child that comes earlier in the
        // list means nothing is placed.
        if (child == stop)
            break;
        if (!reached) {
            if (child != first)
                continue;
            reached = true;
        }
        // The start supplies the coordinate across the direction; the switch then replaces the
        // other one. Going right from (10, 20), a first child 50 wide puts the second at (60, 20).
        if (child->Position() != start)
            child->SetPosition(start);
        if (previous) {
            switch (direction) {
            case ArrangeLeft: child->SetPosition(previous->X() - child->Width(), child->Y()); break;
            case ArrangeRight: child->SetPosition(previous->X() + previous->Width(), child->Y()); break;
            case ArrangeUp: child->SetPosition(child->X(), previous->Y() - child->Height()); break;
            case ArrangeDown: child->SetPosition(child->X(), previous->Y() + previous->Height()); break;
            default: break;
            }
        }
        previous = child;
    }
}

void OffsetDialogs(const std::vector<eDialog*>& dialogs, const Point2i& offset)
{
    if (offset.x == 0 && offset.y == 0)
        return;
    for (eDialog* d : dialogs)
        d->SetPosition(d->X() + offset.x, d->Y() + offset.y);
}

eSnapper::eSnapper(eDialog* moving)
{
    if (eDialog* parent = moving->Parent())
        m_parentOrigin = parent->ToScreen(Point2i());
    if (eDialog* desktop = GetDesktop())
        Collect(desktop, moving);
}

void eSnapper::Collect(eDialog* dialog, eDialog* moving)
{
    // Returning here leaves out the children too, so a dialog cannot snap to itself or its own
    // contents.
    if (dialog == moving)
        return;
    // A dialog that fails this test is not recorded, but its children are still searched.
    if (dialog->HasInputFlag(eDialog::InputSnapTarget) && dialog->IsVisibleInTree()) {
        const Point2i origin = dialog->ToScreen(Point2i());
        m_targets.push_back(eIntRect{origin.x, origin.y, origin.x + dialog->Width(), origin.y + dialog->Height()});
    }
    for (eDialog* child : dialog->Children())
        Collect(child, moving);
}

Point2i eSnapper::Correction(const eIntRect& proposed, bool resize) const
{
    const int left = m_parentOrigin.x + proposed.left;
    const int top = m_parentOrigin.y + proposed.top;
    const int right = left + (proposed.right - proposed.left);
    const int bottom = top + (proposed.bottom - proposed.top);
    int dx = kSnapDistance, dy = kSnapDistance;
    for (const eIntRect& t : m_targets) {
        // A target must be near on both axes; otherwise edges would line up with a window far off
        // along the other axis.
        if (right < t.left - kSnapDistance || t.right + kSnapDistance < left || bottom < t.top - kSnapDistance ||
            t.bottom + kSnapDistance < top)
            continue;
        if (!resize) {
            TakeSmaller(dx, t.left - left);
            TakeSmaller(dx, t.right - left);
        }
        TakeSmaller(dx, t.left - right);
        TakeSmaller(dx, t.right - right);
        if (!resize) {
            TakeSmaller(dy, t.top - top);
            TakeSmaller(dy, t.bottom - top);
        }
        TakeSmaller(dy, t.top - bottom);
        TakeSmaller(dy, t.bottom - bottom);
    }
    // An untouched 10 becomes no shift. With proposed edges at x 195 and 395 and a target from 400
    // to 600, the candidates are 205, 405, 5 and 205, so dx is 5.
    return Point2i(dx == kSnapDistance ? 0 : dx, dy == kSnapDistance ? 0 : dy);
}

Point2i SnapMove(eDialog* moving, const eIntRect& proposed)
{
    const Point2i d = eSnapper(moving).Correction(proposed, false);
    return Point2i(proposed.left + d.x, proposed.top + d.y);
}

Point2i SnapResize(eDialog* moving, const eIntRect& proposed)
{
    const Point2i d = eSnapper(moving).Correction(proposed, true);
    return Point2i(proposed.right - proposed.left + d.x, proposed.bottom - proposed.top + d.y);
}

} // namespace GUI
