/*
 * Files view objects in the leaves of a quadtree and keeps two aggregates per node: the world
 * boxes of all objects below, and the second boxes of the shadow-selected ones. Insert, Remove and
 * Move rebuild the leaf at once and then the nodes above it. During ProcessPending the upper nodes
 * are only marked, and are rebuilt together when the outermost pass ends. Query walks down from
 * the root and drops branches whose aggregate misses the box. Nodes may also carry occlusion
 * queries from one shared service, which has to be set before Init to be used.
 */
#include "geometry/spatial/eViewPyramid.h"

#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"

#include <algorithm>
#include <cmath>

namespace SpatialPyramid {

namespace {

// A plain pointer that is not deleted here; whoever sets the service keeps it alive while queries
// exist.
eOcclusionService* g_occlusion = nullptr;

// The placeholder for an empty cell: a box of no size at height 0.
Box3 ZeroBoxAt(const Vector2& c) { return Box3({c.x, c.y, 0.0f}, {c.x, c.y, 0.0f}); }

void Unite(Box3& box, const Box3& other)
{
    box.min = {std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z)};
    box.max = {std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z)};
}

bool IsFileable(const Box3& box)
{
    // The limit itself is refused. A box with infinite corners fails too, since its size is
    // infinite or NaN.
    for (float size : {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z})
        if (!std::isfinite(size) || std::fabs(size) >= eViewPyramid::kMaxBoxSize)
            return false;
    return true;
}

} // namespace

void SetOcclusionService(eOcclusionService* service) { g_occlusion = service; }
eOcclusionService* GetOcclusionService() { return g_occlusion; }

eViewPyramid::~eViewPyramid() { Destroy(); }

void eViewPyramid::Init(int levels, const Vector3& minimum, const Vector3& maximum)
{
    // A second Init without Destroy must not leak the first one's queries.
    for (std::vector<View::eNode>& level : m_nodes)
        for (View::eNode& node : level) {
            ReleaseQuery(node.aggregate[1]);
            ReleaseQuery(node.aggregate[0]);
        }
    Allocate(levels, minimum, maximum);
    m_marks.assign(size_t(levels), {});
    m_marked.assign(size_t(levels), {});
    // One mark for each cell of the level: level 3 has 1 << 6 = 64, that is 8 x 8.
    for (int k = 0; k < levels; ++k)
        m_marks[size_t(k)].assign(size_t(1) << (2 * k), 0);
    // Asked once for the whole tree. Without a service the queries stay null, and
    // OcclusionStopIssuing then reports no node as hidden.
    const bool queries = g_occlusion && g_occlusion->Available();
    for (int k = 0; k < levels; ++k)
        for (int y = 0; y < (1 << k); ++y)
            for (int x = 0; x < (1 << k); ++x) {
                View::eNode& node = GetNode(k, {x, y});
                for (int a = 0; a < 2; ++a) {
                    node.aggregate[a].count = 0;
                    node.aggregate[a].box = ZeroBoxAt(CellCentre(k, {x, y}));
                    // While this is set, OcclusionStopIssuing ignores the query's answer. Every
                    // refresh sets it again, because an answer for the old box says nothing about
                    // the new one.
                    node.aggregate[a].issued = 1;
                    node.aggregate[a].query = queries ? g_occlusion->New(node.aggregate[a], a) : nullptr;
                }
            }
}

void eViewPyramid::ReleaseQuery(View::eAggregate& aggregate)
{
    if (!aggregate.query)
        return;
    if (g_occlusion)
        g_occlusion->Release(aggregate.query);
    // Cleared even when there is no service any more, so a second release does nothing.
    aggregate.query = nullptr;
}

void eViewPyramid::Destroy()
{
    Core::eDebugFrame frame("scene:destroy:occlusion");
    for (std::vector<View::eNode>& level : m_nodes)
        for (View::eNode& node : level) {
            ReleaseQuery(node.aggregate[1]);
            ReleaseQuery(node.aggregate[0]);
        }
    m_pending.clear();
    m_marks.clear();
    m_marked.clear();
    // Comes after the queries are released, since it frees the nodes that hold them. With the
    // level count back at 0, Insert, Remove, Move and Query do nothing until the next Init.
    Release();
}

bool eViewPyramid::Insert(eViewObject* object, const Vector3& position)
{
    // A NaN size would poison every aggregate above the leaf, so it is refused too.
    if (!IsFileable(object->GetWorldBox())) {
        Core::LogWarningString("eViewPyramid", __LINE__,
            Core::format("eViewPyramid::Insert failed: invalid bounding box %1%") % object->GetDebugName());
        return false;
    }
    if (!IsInitialised())
        return false;
    // The position alone picks the leaf, however far the box reaches beyond it. Remove and Move
    // find the object again by position, so they need one that falls in the same cell.
    const Cell cell = Locate(position);
    GetLeaf(cell).objects.push_back(object);
    RefreshUp(cell);
    return true;
}

void eViewPyramid::Remove(eViewObject* object, const Vector3& position)
{
    if (!IsInitialised())
        return;
    const Cell cell = Locate(position);
    std::vector<eViewObject*>& objects = GetLeaf(cell).objects;
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end())
        return;
    objects.erase(it);
    RefreshUp(cell);
}

void eViewPyramid::Move(eViewObject* object, const Vector3& oldPosition, const Vector3& newPosition)
{
    if (!IsInitialised())
        return;
    const Cell from = Locate(oldPosition);
    std::vector<eViewObject*>& objects = GetLeaf(from).objects;
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end())
        return;
    const Cell to = Locate(newPosition);
    if (from.x == to.x && from.y == to.y) {
        // Even within one cell the object's box may have changed, so the aggregates are rebuilt.
        RefreshUp(from);
        return;
    }
    objects.erase(it);
    GetLeaf(to).objects.push_back(object);
    // Outside a pass the first call rebuilds the common ancestors while the target leaf's
    // aggregate is still old; the second call puts them right.
    RefreshUp(from);
    RefreshUp(to);
}

void eViewPyramid::AddPending(eViewObject* object) { m_pending.push_back(object); }

void eViewPyramid::RemovePending(eViewObject* object)
{
    auto it = std::find(m_pending.begin(), m_pending.end(), object);
    if (it != m_pending.end())
        m_pending.erase(it);
}

void eViewPyramid::ProcessPending(bool force)
{
    // The aggregates of the cells the refits touch are brought up to date
    // once, when the outermost pass ends (however it ends).
    struct ePass
    {
        eViewPyramid& pyramid;
        // A depth rather than a flag, so that a pass started from within a Refit leaves the
        // rebuilding to the outer one.
        explicit ePass(eViewPyramid& p) : pyramid(p) { ++pyramid.m_passDepth; }
        ~ePass()
        {
            if (--pyramid.m_passDepth == 0)
                pyramid.RefreshMarked();
        }
    } pass(*this);
    // A refit may add to the list; those wait for the next pass.
    std::vector<eViewObject*> work;
    // The lists are taken into locals, so a nested pass cannot disturb the one being walked;
    // m_work and m_kept only lend their storage.
    work.swap(m_work);
    work.clear();
    work.swap(m_pending);
    std::vector<eViewObject*> kept;
    kept.swap(m_kept);
    kept.clear();
    for (eViewObject* object : work) {
        if (object->Refit(force))
            object->SetViewFlags(uint16_t(object->GetViewFlags() & ~eViewObject::FlagPending));
        else
            kept.push_back(object);
    }
    // Objects that could not be refitted go first, followed by those added during this pass.
    kept.insert(kept.end(), m_pending.begin(), m_pending.end());
    m_pending.swap(kept);
    // The emptied lists keep their room for the next pass.
    kept.clear();
    m_kept.swap(kept);
    work.clear();
    m_work.swap(work);
}

void eViewPyramid::RefreshUp(Cell cell)
{
    // The leaf at once, while what it holds is at hand.
    RefreshLeaf(cell);
    // Until the pass ends the upper aggregates are out of date, and a Query made meanwhile may
    // miss moved objects. A tree of one level has no parent to mark.
    if (m_passDepth > 0) {
        if (m_leafLevel > 0)
            Mark(m_leafLevel - 1, Parent(cell));
        return;
    }
    for (int level = m_leafLevel - 1; level >= 0; --level) {
        cell = Parent(cell);
        RefreshNode(level, cell);
    }
}

void eViewPyramid::Mark(int level, Cell cell)
{
    const size_t index = size_t(cell.x + (cell.y << level));
    uint8_t& mark = m_marks[size_t(level)][index];
    // A cell enters the list once, however many objects below it were refitted.
    if (mark)
        return;
    mark = 1;
    m_marked[size_t(level)].push_back(uint32_t(index));
}

void eViewPyramid::RefreshMarked()
{
    // The tree may have been destroyed during the pass, leaving nothing to rebuild.
    if (!IsInitialised())
        return;
    // Level by level from above the leaves: a node is refreshed after every
    // marked node below it, once.
    for (int level = m_leafLevel - 1; level >= 0; --level) {
        std::vector<uint32_t>& marked = m_marked[size_t(level)];
        std::vector<uint8_t>& marks = m_marks[size_t(level)];
        const uint32_t side = 1u << level;
        for (uint32_t index : marked) {
            marks[index] = 0;
            // Reverses the index made in Mark: on level 2, cell (3, 1) is 3 + (1 << 2) = 7, and 7
            // & 3 = 3, 7 >> 2 = 1.
            const Cell cell{int(index & (side - 1)), int(index >> level)};
            RefreshNode(level, cell);
            // This adds to the list of the level above, not to the one being walked, so the loop
            // stays valid.
            if (level > 0)
                Mark(level - 1, Parent(cell));
        }
        marked.clear();
    }
}

void eViewPyramid::RefreshLeaf(Cell cell)
{
    View::eNode& leaf = GetNode(m_leafLevel, cell);
    for (int a = 0; a < 2; ++a) {
        leaf.aggregate[a].count = 0;
        leaf.aggregate[a].issued = 1;
    }
    for (const eViewObject* object : GetLeaf(cell).objects) {
        for (int a = 0; a < 2; ++a) {
            // The second aggregate takes in shadow-selected objects only. A change of that
            // selection shows up at the next refresh of the leaf.
            if (a == 1 && !object->IsShadowSelected())
                continue;
            const Box3& box = a == 0 ? object->GetWorldBox() : object->GetSecondBox();
            View::eAggregate& g = leaf.aggregate[a];
            // The first box replaces the old one; uniting with it would keep space that no object
            // fills any more.
            if (g.count == 0)
                g.box = box;
            else
                Unite(g.box, box);
            ++g.count;
        }
    }
    for (int a = 0; a < 2; ++a)
        if (leaf.aggregate[a].count == 0)
            leaf.aggregate[a].box = ZeroBoxAt(CellCentre(m_leafLevel, cell));
}

void eViewPyramid::RefreshNode(int level, Cell cell)
{
    View::eNode& node = GetNode(level, cell);
    for (int a = 0; a < 2; ++a) {
        View::eAggregate& g = node.aggregate[a];
        g.count = 0;
        g.issued = 1;
        // Reads the direct children only, so they must be up to date first. Counts of 2, 0, 1 and
        // 0 give 3, and the empty children's boxes are left out. If all four are empty the old box
        // remains, so the count has to be checked before the box is used.
        for (int i = 0; i < 4; ++i) {
            const View::eAggregate& c = GetNode(level + 1, Child(cell, i)).aggregate[a];
            if (c.count <= 0)
                continue;
            if (g.count == 0)
                g.box = c.box;
            else
                Unite(g.box, c.box);
            g.count += c.count;
        }
    }
}

namespace {

bool Meets(const Box3& a, const Box3& b)
{
    // Boxes that merely touch do meet: a maximum of 10 against a minimum of 10 passes.
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

} // namespace

void eViewPyramid::Query(const Box3& box, std::vector<eViewObject*>& out) const
{
    if (IsInitialised())
        QueryCell(0, {0, 0}, box, out);
}

void eViewPyramid::QueryCell(int level, Cell cell, const Box3& box, std::vector<eViewObject*>& out) const
{
    const View::eAggregate& aggregate = GetNode(level, cell).aggregate[0];
    // The aggregate encloses every world box below it, so a miss here rules out the whole branch.
    if (aggregate.count <= 0 || !Meets(aggregate.box, box))
        return;
    if (level == m_leafLevel) {
        // The leaf's box may span gaps between its objects, so each is tested by itself. Hits are
        // appended to out.
        for (eViewObject* object : GetLeaf(cell).objects)
            if (Meets(object->GetWorldBox(), box))
                out.push_back(object);
        return;
    }
    for (int i = 0; i < 4; ++i)
        QueryCell(level + 1, Child(cell, i), box, out);
}

bool OcclusionStopIssuing(const View::eAggregate& aggregate)
{
    static Core::eConsoleVarBool r_occlusionHierarchy("r_occlusionHierarchy", true,
        "skip pyramid nodes whose occlusion query reports them hidden", Core::eConsoleVar::Now);
    // Any doubt means not hidden: with the setting off, a freshly refreshed aggregate, no query or
    // no service, the node is not skipped.
    if (!r_occlusionHierarchy.value || aggregate.issued || !aggregate.query || !g_occlusion)
        return false;
    return g_occlusion->IsHidden(aggregate.query);
}

eViewPyramid& GetViewPyramid()
{
    static eViewPyramid pyramid;
    return pyramid;
}

void ResetViewPyramid()
{
    // Has to run before the service pointer is cleared, or the queries would be dropped without
    // being given back to the service.
    GetViewPyramid().Destroy();
    GetViewPyramid().m_walkOutput = nullptr;
    GetViewPyramid().m_stopIssuing = 0;
    g_occlusion = nullptr;
}

} // namespace SpatialPyramid
