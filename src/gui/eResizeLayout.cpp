/*
 * Computes where rectangles go when their box changes size. Each offered rectangle gets an id, and
 * an accepted stretching one is linked on both axes to its nearest neighbours towards the far
 * edge. The links are unrolled into chains from the near edge to the far edge, rebuilt lazily when
 * a stretching item was added. A layout scales and places the items chain by chain, one axis at a
 * time, shifts the anchored ones, and stores the results by id for Apply and LastRect. The base
 * size has to be set before anything is offered, since acceptance and the far-edge gaps are
 * measured against it.
 */
#include "gui/eResizeLayout.h"

#include "gui/eDialog.h"

#include <algorithm>

namespace GUI {

namespace {

eIntRect RectOf(const eDialog& dialog)
{
    return {dialog.X(), dialog.Y(), dialog.X() + dialog.Width(), dialog.Y() + dialog.Height()};
}

} // namespace

bool eResizeLayout::SetBaseSize(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return false;
    m_baseWidth = m_width = width;
    m_baseHeight = m_height = height;
    return true;
}

bool eResizeLayout::Stretches(const eItem& item, int axis)
{
    // A mode may hold both bits. An item without the bit for this axis keeps its extent there but
    // is still moved along its chain.
    return (item.mode & (axis == 0 ? kModeHorizontal : kModeVertical)) != 0;
}

// Edges compared inclusively: rectangles that merely touch intersect.
bool eResizeLayout::Intersects(const eBox& a, const eBox& b)
{
    return !(a[2] < b[0] || b[2] < a[0] || a[3] < b[1] || b[3] < a[1]);
}

bool eResizeLayout::Accept(const eBox& box, int32_t id) const
{
    if (box[2] < 0 || box[2] > m_baseWidth || box[3] < 0 || box[3] > m_baseHeight)
        return false;
    for (const eItem& item : m_items) {
        if (item.id == id || Intersects(item.base, box))
            return false;
    }
    return true;
}

bool eResizeLayout::AddStretching(eDialog* dialog, int mode)
{
    // The entry takes the id that Offer is about to hand out, so an entry's position, its id and
    // its index in m_lastRects and m_hasItem are the same number. Pushing an entry without calling
    // Offer would break that.
    m_entries.push_back({SoftLink<eDialog>(dialog), m_nextId});
    // A null dialog gets a far corner of -1, which Accept refuses, so the entry exists but has no
    // item.
    const eIntRect rect = dialog ? RectOf(*dialog) : eIntRect{-1, -1, -1, -1};
    return Offer({rect.left, rect.top, rect.right, rect.bottom}, mode, false);
}

bool eResizeLayout::AddAnchored(eDialog* dialog, int mode)
{
    m_entries.push_back({SoftLink<eDialog>(dialog), m_nextId});
    const eIntRect rect = dialog ? RectOf(*dialog) : eIntRect{-1, -1, -1, -1};
    return Offer({rect.left, rect.top, rect.right, rect.bottom}, mode, true);
}

bool eResizeLayout::OfferStretching(const eIntRect& rect, int mode)
{
    m_entries.push_back({SoftLink<eDialog>(), m_nextId});
    return Offer({rect.left, rect.top, rect.right, rect.bottom}, mode, false);
}

bool eResizeLayout::OfferAnchored(const eIntRect& rect, int mode)
{
    m_entries.push_back({SoftLink<eDialog>(), m_nextId});
    return Offer({rect.left, rect.top, rect.right, rect.bottom}, mode, true);
}

// Uses up an id and records the box even when it refuses, which keeps the per-entry vectors in
// step with m_entries. Until the first layout, LastRect therefore gives an accepted entry the
// rectangle it was offered with.
bool eResizeLayout::Offer(const eBox& box, int mode, bool anchored)
{
    const int32_t id = m_nextId++;
    m_lastRects.push_back(box);
    m_hasItem.push_back(false);
    if (!Accept(box, id) || (anchored && mode != 1))
        return false;
    m_hasItem.back() = true;
    eItem item;
    item.id = id;
    item.base = item.current = box;
    item.mode = mode;
    item.anchored = anchored;
    if (anchored) {
        m_items.push_back(item);
        return true;
    }
    // A stretching item may come between two linked ones, so the chains of both axes are stale.
    // Anchored items never enter a chain and leave them valid.
    m_chainsValid[0] = m_chainsValid[1] = false;
    m_items.push_back(item);
    const int32_t index = int32_t(m_items.size() - 1);
    for (int axis = 0; axis < 2; ++axis) {
        FindSuccessors(index, axis);
        const eBox& b = m_items[size_t(index)].base;
        const int across = 1 - axis;
        // Looks back from the new item to the near edge and recomputes the successors of the
        // neighbours found there, as the new item may now be their next one.
        Search(index, axis, {0, b[axis] - 1, b[across], b[across + 2]}, false);
    }
    return true;
}

void eResizeLayout::FindSuccessors(int32_t item, int axis)
{
    m_items[size_t(item)].axis[axis].successors.clear();
    const eBox& b = m_items[size_t(item)].base;
    const int across = 1 - axis;
    const int32_t extent = axis == 0 ? m_baseWidth : m_baseHeight;
    Search(item, axis, {b[axis + 2] + 1, extent, b[across], b[across + 2]}, true);
}

// Works through a stack of regions. In each it takes the item nearest to the start item, by near
// edge going forward and by far edge going backward, then pushes the strips beside it that it does
// not cover. With a region across 0 to 100 and a hit across 20 to 40, the strips 41 to 100 and 0
// to 19 remain. Items hidden behind the hit are thus not linked directly.
void eResizeLayout::Search(int32_t item, int axis, const eRegion& start, bool forward)
{
    const int across = 1 - axis;
    const int32_t extent = axis == 0 ? m_baseWidth : m_baseHeight;
    std::vector<eRegion> stack{start};
    while (!stack.empty()) {
        const eRegion region = stack.back();
        const eBox area = axis == 0 ? eBox{region.alongFrom, region.acrossFrom, region.alongTo, region.acrossTo}
                                    : eBox{region.acrossFrom, region.alongFrom, region.acrossTo, region.alongTo};
        int32_t candidate = -1;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const eItem& other = m_items[i];
            if (other.anchored || int32_t(i) == item || !Intersects(other.base, area))
                continue;
            if (candidate < 0) {
                candidate = int32_t(i);
                continue;
            }
            const eBox& best = m_items[size_t(candidate)].base;
            if (forward ? other.base[axis] < best[axis] : other.base[axis + 2] > best[axis + 2])
                candidate = int32_t(i);
        }
        stack.pop_back();
        if (candidate < 0) {
            eAxisState& state = m_items[size_t(item)].axis[axis];
            // An open strip links the item to the far edge only while it has no successor yet.
            // After a forward search the list is never empty, so Walk can follow every path to an
            // end.
            if (forward && state.successors.empty())
                state.successors.push_back({-1, extent - m_items[size_t(item)].base[axis + 2]});
            continue;
        }
        eItem& found = m_items[size_t(candidate)];
        if (forward) {
            // Marks the found item as reachable from another one, which keeps BuildChains from
            // starting a chain at it.
            found.axis[axis].hasPredecessor = true;
            m_items[size_t(item)].axis[axis].successors.push_back(
                {candidate, found.base[axis] - m_items[size_t(item)].base[axis + 2]});
        } else {
            FindSuccessors(candidate, axis);
        }
        // What of the region the candidate leaves open on the other axis.
        const eBox& c = m_items[size_t(candidate)].base;
        if (c[across] < region.acrossFrom) {
            if (c[across + 2] < region.acrossTo)
                stack.push_back({region.alongFrom, region.alongTo, c[across + 2] + 1, region.acrossTo});
        } else {
            if (c[across + 2] < region.acrossTo)
                stack.push_back({region.alongFrom, region.alongTo, c[across + 2] + 1, region.acrossTo});
            stack.push_back({region.alongFrom, region.alongTo, region.acrossFrom, c[across] - 1});
        }
    }
}

void eResizeLayout::BuildChains(int axis)
{
    m_chains[axis].clear();
    std::vector<eLink> path;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const eItem& item = m_items[i];
        if (item.anchored || item.axis[axis].hasPredecessor)
            continue;
        // The head's gap is its distance from the near edge: an item at x 10 starts its chain with
        // a gap of 10.
        path.assign(1, {int32_t(i), item.base[axis]});
        Walk(axis, int32_t(i), path);
    }
    m_chainsValid[axis] = true;
}

// Goes depth first and copies the path each time it reaches the far edge. An item with several
// successors therefore appears in several chains, which is why LayoutAxis needs its stretched and
// placed flags.
void eResizeLayout::Walk(int axis, int32_t item, std::vector<eLink>& path)
{
    for (const eLink& next : m_items[size_t(item)].axis[axis].successors) {
        path.push_back(next);
        if (next.item < 0)
            m_chains[axis].push_back(path);
        else
            Walk(axis, next.item, path);
        path.pop_back();
    }
}

// The chain with the largest stretchable extent sets the scale, so that chain takes up the whole
// size change and others take up less. Example: base width 200, items at 10 to 110 and 130 to 180,
// both stretching, new width 350. The scale is 150 / 150 = 1, the widths become 200 and 100, and
// the gaps 10 and 20 put the items at 10 to 210 and 230 to 330, leaving the far gap at 20.
void eResizeLayout::LayoutAxis(int axis, int32_t size)
{
    if (!m_chainsValid[axis])
        BuildChains(axis);
    int64_t widest = 0;
    for (const std::vector<eLink>& chain : m_chains[axis]) {
        int64_t sum = 0;
        for (const eLink& link : chain) {
            if (link.item >= 0 && Stretches(m_items[size_t(link.item)], axis)) {
                const eBox& b = m_items[size_t(link.item)].base;
                sum += b[axis + 2] - b[axis];
            }
        }
        widest = std::max(widest, sum);
    }
    const int32_t base = axis == 0 ? m_baseWidth : m_baseHeight;
    // With nothing to stretch the scale is 0, which avoids the division; items then keep their
    // sizes. Shrinking gives a negative scale.
    const float scale = widest == 0 ? 0.0f : float(size - base) / float(widest);
    m_scale[axis] = scale;
    for (const std::vector<eLink>& chain : m_chains[axis]) {
        for (const eLink& link : chain) {
            if (link.item < 0)
                continue;
            eItem& item = m_items[size_t(link.item)];
            // An item shared by several chains is stretched once; a second pass would scale the
            // already scaled extent.
            if (!Stretches(item, axis) || item.axis[axis].stretched)
                continue;
            eBox& r = item.current;
            r[axis + 2] = int32_t(float(r[axis + 2]) + float(r[axis + 2] - r[axis]) * scale);
            item.axis[axis].stretched = true;
        }
        int32_t running = 0;
        for (const eLink& link : chain) {
            if (link.item < 0)
                break;
            eItem& item = m_items[size_t(link.item)];
            eBox& r = item.current;
            // The chain that reaches a shared item first fixes its position. Later chains leave it
            // there and go on from its far edge.
            if (item.axis[axis].placed) {
                running = r[axis + 2];
                continue;
            }
            item.axis[axis].placed = true;
            const int32_t extent = r[axis + 2] - r[axis];
            r[axis] = running + link.gap;
            r[axis + 2] = r[axis] + extent;
            running = r[axis + 2];
        }
    }
}

void eResizeLayout::Layout(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    LayoutAxis(0, width);
    LayoutAxis(1, height);
    const int32_t dx = width - m_baseWidth, dy = height - m_baseHeight;
    for (eItem& item : m_items) {
        if (item.anchored)
            item.current = {item.base[0] + dx, item.base[1] + dy, item.base[2] + dx, item.base[3] + dy};
        m_lastRects[size_t(item.id)] = item.current;
    }
    // Puts the working rectangles and flags back for the next layout. A flag left set would make
    // that layout skip the item.
    for (eItem& item : m_items) {
        item.current = item.base;
        for (eAxisState& state : item.axis)
            state.stretched = state.placed = false;
    }
}

void eResizeLayout::Apply(int32_t width, int32_t height)
{
    Layout(width, height);
    // Entries without an item keep their dialogs as they are.
    for (const eEntry& entry : m_entries) {
        eDialog* dialog = entry.dialog.Get();
        if (!dialog || !m_hasItem[size_t(entry.id)])
            continue;
        const eBox& r = m_lastRects[size_t(entry.id)];
        if (dialog->X() != r[0] || dialog->Y() != r[1])
            dialog->SetPosition(r[0], r[1]);
        if (dialog->Width() != r[2] - r[0] || dialog->Height() != r[3] - r[1])
            dialog->SetSize(r[2] - r[0], r[3] - r[1]);
    }
}

bool eResizeLayout::LastRect(size_t entry, eIntRect& rect) const
{
    if (entry >= m_hasItem.size() || !m_hasItem[entry])
        return false;
    const eBox& r = m_lastRects[entry];
    rect = {r[0], r[1], r[2], r[3]};
    return true;
}

} // namespace GUI
