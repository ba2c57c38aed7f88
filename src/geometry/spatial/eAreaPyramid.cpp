/*
 * Keeps areas in the leaf cells of a quadtree over the map plane, chosen by centre, while every
 * node sums up the boxes and type bits below it. Each change edits a leaf's entries and then
 * rebuilds the summaries from that leaf to the root, and queries descend only where the summaries
 * allow a hit. Gather copies the leaves near a box into an eNearAreas, which can then answer
 * smaller queries without the walk.
 */
#include "geometry/spatial/eAreaPyramid.h"

#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"

#include <algorithm>

namespace SpatialPyramid {

namespace {

Box3 ZeroBoxAt(const Vector2& c) { return Box3({c.x, c.y, 0.0f}, {c.x, c.y, 0.0f}); }

void Unite(Box3& box, const Box3& other)
{
    box.min = {std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z)};
    box.max = {std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z)};
}

bool Overlaps(const Box3& a, const Box3& b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

} // namespace

// Packs type bits and enabled state into one word, so a query can reject an entry without reading
// the area. The word is a copy and has to be refreshed when either changes.
uint32_t eAreaPyramid::EntryWord(const eSpatialArea* area)
{
    return (area->m_typeMask & 0x7FFFFFFFu) | (area->IsEnabled() ? Area::eEntry::kEnabledBit : 0u);
}

void eAreaPyramid::Init(int levels, const Vector3& minimum, const Vector3& maximum)
{
    Allocate(levels, minimum, maximum);
    for (int k = 0; k < levels; ++k)
        for (int y = 0; y < (1 << k); ++y)
            for (int x = 0; x < (1 << k); ++x) {
                Area::eNode& node = GetNode(k, {x, y});
                node.count = 0;
                node.bits = 0;
                node.box = ZeroBoxAt(CellCentre(k, {x, y}));
            }
}

// The ID is not needed here, but Remove, Move and RefreshEntry find the entry by the area's m_id.
void eAreaPyramid::Insert(int32_t, const Vector3& centre, eSpatialArea* area)
{
    const Cell cell = Locate(centre);
    GetLeaf(cell).entries.push_back({EntryWord(area), area});
    RefreshUp(cell);
}

// The centre must lead to the cell the entry was filed under; in another cell the ID is not found
// and nothing changes.
void eAreaPyramid::Remove(int32_t id, const Vector3& centre)
{
    const Cell cell = Locate(centre);
    std::vector<Area::eEntry>& entries = GetLeaf(cell).entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Area::eEntry& e) { return e.area->m_id == id; });
    if (it == entries.end())
        return;
    entries.erase(it);
    RefreshUp(cell);
}

void eAreaPyramid::Move(int32_t id, const Vector3& oldCentre, const Vector3& newCentre)
{
    const Cell from = Locate(oldCentre);
    std::vector<Area::eEntry>& entries = GetLeaf(from).entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Area::eEntry& e) { return e.area->m_id == id; });
    if (it == entries.end())
        return;
    it->word = EntryWord(it->area);
    const Cell to = Locate(newCentre);
    if (from.x == to.x && from.y == to.y) {
        // Even within the same cell the area's box has moved, so the summaries are rebuilt.
        RefreshUp(from);
        return;
    }
    // Copied first, because erase invalidates the iterator.
    const Area::eEntry entry = *it;
    entries.erase(it);
    GetLeaf(to).entries.push_back(entry);
    RefreshUp(from);
    // The first refresh ran while the target leaf's summary was still old; this one also corrects
    // the ancestors both cells share.
    RefreshUp(to);
}

// Updates the word alone and leaves the node summaries as they are. That is enough for enabling or
// disabling, since node bits are gathered from disabled entries too.
void eAreaPyramid::RefreshEntry(int32_t id, const Vector3& centre)
{
    std::vector<Area::eEntry>& entries = GetLeaf(Locate(centre)).entries;
    for (Area::eEntry& e : entries)
        if (e.area->m_id == id) {
            e.word = EntryWord(e.area);
            return;
        }
}

// Recomputes rather than adjusts, because a united box cannot be shrunk when one of its members
// leaves or moves. The entries must already be in their final state.
void eAreaPyramid::RefreshUp(Cell cell)
{
    Area::eNode& leaf = GetNode(m_leafLevel, cell);
    leaf.count = 0;
    leaf.bits = 0;
    leaf.open = 0;
    for (Area::eEntry& e : GetLeaf(cell).entries) {
        Box3 box;
        SpatialShapes::GetBox(e.area->m_object, box);
        // An entry without a finite size adds to open alone, so one endless shape does not stretch
        // the boxes up to the root.
        e.counted = SpatialShapes::IsFiniteSize(box);
        if (!e.counted) {
            ++leaf.open;
            continue;
        }
        if (leaf.count == 0)
            leaf.box = box;
        else
            Unite(leaf.box, box);
        leaf.bits |= e.area->m_typeMask;
        ++leaf.count;
    }
    if (leaf.count == 0)
        leaf.box = ZeroBoxAt(CellCentre(m_leafLevel, cell));

    // Each ancestor is rebuilt from its four children, of which only the one on this path has
    // changed. Child counts 2, 0, 1 and 0 give the parent 3.
    for (int level = m_leafLevel - 1; level >= 0; --level) {
        cell = Parent(cell);
        Area::eNode& node = GetNode(level, cell);
        node.count = 0;
        node.bits = 0;
        node.open = 0;
        for (int i = 0; i < 4; ++i) {
            const Area::eNode& child = GetNode(level + 1, Child(cell, i));
            node.open += child.open;
            // An empty child's box is a placeholder at its cell centre and must not be united. A
            // node left with count 0 keeps its old box, which is harmless because the walks test
            // the count first.
            if (child.count <= 0)
                continue;
            if (node.count == 0)
                node.box = child.box;
            else
                Unite(node.box, child.box);
            node.count += child.count;
            node.bits |= child.bits;
        }
    }
}

// Appends to out without clearing it. The arguments sit in members while Visit recurses, so a
// second query on the same pyramid must not begin before this one ends.
void eAreaPyramid::Query(std::vector<eSpatialArea*>& out, const eBoundingObject* object, uint32_t filter,
                         const eSegmentReach* reach)
{
    if (!IsInitialised())
        return;
    m_output = &out;
    m_queryObject = object;
    m_queryFilter = filter;
    m_queryReach = reach;
    SpatialShapes::GetBox(object, m_queryBox);
    Visit(0, {0, 0});
    m_output = nullptr;
    m_queryObject = nullptr;
    m_queryFilter = 0;
    m_queryReach = nullptr;
    m_queryBox = Box3();
}

bool eAreaPyramid::MayHold(const Area::eNode& node) const
{
    // Type bits are united over all counted entries, so a match here means only that something
    // below may fit: filter 4 against bits 3 rules out the whole subtree.
    if (node.count == 0 || (node.bits & m_queryFilter) == 0 || !Overlaps(node.box, m_queryBox))
        return false;
    // The boxes below lie inside the node's, so none comes nearer the
    // segment; entries without a finite box are not inside it.
    const eSegmentReach* r = m_queryReach;
    return !r || node.open > 0 || SegmentMeetsGrownBox(r->start, r->span, r->inverse, node.box, r->margin);
}

void eAreaPyramid::Visit(int level, Cell cell)
{
    const Area::eNode& node = GetNode(level, cell);
    // This decides the root; a child has already passed the same test in its parent's loop.
    if (!MayHold(node))
        return;
    if (level < m_leafLevel) {
        // The children's own test first: most are empty or off the box.
        for (int i = 0; i < 4; ++i) {
            const Cell child = Child(cell, i);
            if (MayHold(GetNode(level + 1, child)))
                Visit(level + 1, child);
        }
        return;
    }
    // When the query object contains the leaf's whole box, counted entries are accepted without
    // the exact shape test.
    const bool whole = SpatialShapes::ContainsBox(m_queryObject, node.box);
    for (const Area::eEntry& e : GetLeaf(cell).entries) {
        // The node's bits cover disabled entries and other types as well, so each entry is checked
        // on its own.
        if ((e.word & m_queryFilter & 0x7FFFFFFFu) == 0 || !(e.word & Area::eEntry::kEnabledBit))
            continue;
        // An uncounted entry is not inside the leaf's box, so containing that box says nothing of it.
        if ((whole && e.counted) || SpatialShapes::Intersect(m_queryObject, e.area->m_object))
            m_output->push_back(e.area);
    }
}

} // namespace SpatialPyramid

namespace SpatialPyramid {

// The same walk as Visit with the gathered box: a leaf that a smaller box
// reaches has every node above it overlapping that box, so also this one.
void eAreaPyramid::GatherBelow(eNearAreas& out, int level, Cell cell) const
{
    const Area::eNode& node = GetNode(level, cell);
    if (node.count == 0 || (node.bits & out.m_filter) == 0 || !Overlaps(node.box, out.m_box))
        return;
    if (level < m_leafLevel) {
        for (int i = 0; i < 4; ++i)
            GatherBelow(out, level + 1, Child(cell, i));
        return;
    }
    eNearAreas::eLeafCopy leaf;
    leaf.box = node.box;
    leaf.bits = node.bits;
    // The leaf's entries occupy first up to, but not including, end in the shared entry list.
    leaf.first = uint32_t(out.m_entries.size());
    // Disabled entries are left out here, which is why the copy's Query has no enabled test. An
    // area enabled, disabled or moved to another leaf later shows up only after another Gather.
    for (const Area::eEntry& e : GetLeaf(cell).entries)
        if ((e.word & out.m_filter & 0x7FFFFFFFu) != 0 && (e.word & Area::eEntry::kEnabledBit))
            out.m_entries.push_back({e.word, e.counted, e.area});
    leaf.end = uint32_t(out.m_entries.size());
    if (leaf.end > leaf.first)
        out.m_leaves.push_back(leaf);
}

void eAreaPyramid::Gather(eNearAreas& out, const Box3& box, uint32_t filter) const
{
    out.Clear();
    out.m_box = box;
    out.m_filter = filter;
    // Set even for an uninitialised pyramid: the copy then answers with no areas, just as the
    // pyramid's own Query does.
    out.m_gathered = true;
    if (IsInitialised())
        GatherBelow(out, 0, {0, 0});
}

void eNearAreas::Clear()
{
    m_leaves.clear();
    m_entries.clear();
    m_box = Box3();
    m_filter = 0;
    m_gathered = false;
}

// Visit's tests on the copies: the leaf's count, bits and box, then each
// entry's word and the whole-leaf or exact test.
bool eNearAreas::Query(std::vector<eSpatialArea*>& out, const eBoundingObject* object, uint32_t filter) const
{
    // The filter may ask only for types that were gathered: after gathering with 7, filter 5 is
    // answered, while 9 has bit 8 left over and is refused.
    if (!m_gathered || (filter & ~m_filter) != 0)
        return false;
    Box3 box;
    SpatialShapes::GetBox(object, box);
    // The object's box must lie inside the gathered one, or areas beyond it would be missed.
    // Written as a negated "inside", the test also refuses a box with NaN coordinates.
    if (!(box.min.x >= m_box.min.x && box.min.y >= m_box.min.y && box.min.z >= m_box.min.z &&
          box.max.x <= m_box.max.x && box.max.y <= m_box.max.y && box.max.z <= m_box.max.z))
        return false;
    for (const eLeafCopy& leaf : m_leaves) {
        if ((leaf.bits & filter) == 0 || !Overlaps(leaf.box, box))
            continue;
        const bool whole = SpatialShapes::ContainsBox(object, leaf.box);
        for (uint32_t i = leaf.first; i < leaf.end; ++i) {
            const eEntryCopy& e = m_entries[i];
            if ((e.word & filter & 0x7FFFFFFFu) == 0)
                continue;
            if ((whole && e.counted) || SpatialShapes::Intersect(object, e.area->m_object))
                out.push_back(e.area);
        }
    }
    return true;
}

} // namespace SpatialPyramid
