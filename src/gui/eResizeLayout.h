// The layout of a resizable box's children after the box was resized.
//
// Children are offered as stretching items, which keep the gaps between
// them and to the box's near edges along chains and share the extra space in
// proportion to their stretchable size (per axis: mode bit 2 horizontal,
// bit 1 vertical), or as anchored items (mode 1 only), which keep their
// distance to the box's far corner. An item is refused when its far corner
// lies outside the base size, when its rectangle touches or overlaps an item
// already taken, or when it is anchored with another mode; a refused entry
// keeps its dialog as it is. Every layout starts from the base rectangles,
// so repeated resizing never accumulates rounding. The layout holds its
// dialogs weakly and knows nothing of them but their rectangles. Main thread.
#pragma once

#include "core/eRectPacker.h"
#include "core/eSoftLink.h"
#include "core/tPoint2.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class eDialog;

namespace GUI {

class eResizeLayout
{
public:
    static constexpr int kModeVertical = 1, kModeHorizontal = 2, kModeBoth = 3;

    // False, with nothing changed, for a component below 1.
    bool SetBaseSize(int32_t width, int32_t height);
    // Each gives whether the item was taken; the entry is kept either way.
    bool AddStretching(eDialog* dialog, int mode);
    bool AddAnchored(eDialog* dialog, int mode);
    // Lays out for the size and moves and sizes the entries' dialogs.
    void Apply(int32_t width, int32_t height);

    // Apply without dialogs: entries offered by rectangle (x, y, x + width,
    // y + height), laid out into the rectangles the last layout gave them.
    bool OfferStretching(const eIntRect& rect, int mode);
    bool OfferAnchored(const eIntRect& rect, int mode);
    void Layout(int32_t width, int32_t height);
    // The entry's rectangle from the last layout; false for a refused entry.
    bool LastRect(size_t entry, eIntRect& rect) const;
    size_t EntryCount() const { return m_entries.size(); }
    Point2i BaseSize() const { return {m_baseWidth, m_baseHeight}; }

private:
    // x0, y0, x1, y1; axis 0 is x.
    using eBox = std::array<int32_t, 4>;
    struct eLink
    {
        int32_t item; // -1: the far edge
        int32_t gap;
    };
    struct eAxisState
    {
        std::vector<eLink> successors;
        bool hasPredecessor = false;
        bool stretched = false;
        bool placed = false;
    };
    struct eItem
    {
        int32_t id = 0;
        eBox base{}, current{};
        int mode = 0;
        bool anchored = false;
        eAxisState axis[2];
    };
    struct eRegion
    {
        int32_t alongFrom, alongTo, acrossFrom, acrossTo;
    };
    struct eEntry
    {
        SoftLink<eDialog> dialog;
        int32_t id;
    };

    bool Accept(const eBox& box, int32_t id) const;
    bool Offer(const eBox& box, int mode, bool anchored);
    void FindSuccessors(int32_t item, int axis);
    void Search(int32_t item, int axis, const eRegion& region, bool forward);
    void BuildChains(int axis);
    void Walk(int axis, int32_t item, std::vector<eLink>& path);
    void LayoutAxis(int axis, int32_t size);
    static bool Stretches(const eItem& item, int axis);
    static bool Intersects(const eBox& a, const eBox& b);

    int32_t m_baseWidth = 0, m_baseHeight = 0;
    int32_t m_width = 0, m_height = 0;
    int32_t m_nextId = 0;
    std::vector<eEntry> m_entries;
    std::vector<eItem> m_items;
    std::vector<std::vector<eLink>> m_chains[2];
    bool m_chainsValid[2] = {false, false};
    float m_scale[2] = {0.0f, 0.0f};
    // By entry: the last layout's rectangle, and whether the entry has an item.
    std::vector<eBox> m_lastRects;
    std::vector<bool> m_hasItem;
};

} // namespace GUI
