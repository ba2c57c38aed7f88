/*
 * Finds paths by a best-first search over square cells laid round the start, with eight-way steps
 * that cost terrain plus the obstacles under the agent's capsule. Run lays the grid from the
 * goal's region, pops cells by cost so far plus straight distance to the target, and shows each to
 * the goal's Visit, which stops the search by returning true. BuildPath then follows the direction
 * bits in the nodes back to the start. Nodes also hold their heap position, which the open list
 * keeps current while attached. That list is one shared static, so a search must finish before
 * another begins.
 */
#include "ai/paths/eGridSearch.h"

#include "ai/paths/eSpatialGrid.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneClippers.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Pather {

Core::eConsoleVarInt dbg_pathOptimize("dbg_pathOptimize", 1, "path optimisation after the grid search");
// The value is the number of Smooth passes BuildPath runs: 3 smooths three times, 0 not at all.
Core::eConsoleVarInt dbg_pathSmooth("dbg_pathSmooth", 0, "path smoothing after the grid search");
Core::eConsoleVarInt dbg_pathStat("dbg_pathStat", 0, "path search statistics");
Core::eConsoleVarInt g_pathHeuristic("g_pathHeuristic", 0, "heuristic of the grid path search");

void RegisterGridSearchVariables()
{
    dbg_pathOptimize.Register();
    dbg_pathSmooth.Register();
    dbg_pathStat.Register();
    g_pathHeuristic.Register();
}

namespace {

constexpr float kHalf = 16.0f;
constexpr float kInverse = 1.0f / 32.0f;
constexpr float kGridCell = 64.0f;
// The index is the direction code kept in a node: Run stores it and Predecessor subtracts the same
// entry, so both tables must share one order.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

// ---- open list

ePriorityQueue& OpenList()
{
    static ePriorityQueue queue;
    return queue;
}

ePriorityQueue::ePriorityQueue(size_t capacity)
{
    m_items.resize(capacity);
}

// Heap moves go through here so that the node's word keeps its current index, which lets ChangeKey
// find an entry without searching. The other bits of the word are left alone.
void ePriorityQueue::Place(size_t i, const eItem& item)
{
    m_items[i] = item;
    if (m_words) {
        uint32_t& word = m_words[item.node * m_stride];
        word = (word & ~kPositionMask) | (uint32_t(i) & kPositionMask);
    }
}

// The item is held aside while larger parents move down, and is written once where it stops. An
// equal parent stays above it.
void ePriorityQueue::SiftUp(size_t i)
{
    const eItem item = m_items[i];
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!(m_items[parent].key > item.key))
            break;
        Place(i, m_items[parent]);
        i = parent;
    }
    Place(i, item);
}

void ePriorityQueue::SiftDown(size_t i)
{
    const eItem item = m_items[i];
    for (;;) {
        const size_t left = 2 * i + 1;
        if (left >= m_size)
            break;
        size_t child = left;
        if (left + 1 < m_size && m_items[left + 1].key < m_items[left].key)
            child = left + 1;
        if (!(m_items[child].key < item.key))
            break;
        Place(i, m_items[child]);
        i = child;
    }
    Place(i, item);
}

void ePriorityQueue::Push(float key, uint32_t node)
{
    // Doubling alone would leave a queue of capacity 0 at 0, hence the floor of 1.
    if (m_size == m_items.size())
        Grow(std::max<size_t>(1, m_items.size() * 2));
    Place(m_size, {key, node});
    ++m_size;
    SiftUp(m_size - 1);
}

ePriorityQueue::eItem ePriorityQueue::Pop()
{
    // The queue must not be empty. The last item takes the root's place and sinks, and the popped
    // node's position is replaced by a marker so that no old index stays behind.
    const eItem top = m_items[0];
    --m_size;
    if (m_size > 0) {
        Place(0, m_items[m_size]);
        SiftDown(0);
    }
    if (m_words) {
        uint32_t& word = m_words[top.node * m_stride];
        word = (word & ~kPositionMask) | kTakenOut;
    }
    return top;
}

void ePriorityQueue::ChangeKey(uint32_t node, float key)
{
    // With no words attached there is no way to find the node, so the index is set past the end
    // and the check below raises the error.
    const size_t i = m_words ? (m_words[node * m_stride] & kPositionMask) : m_size;
    if (i >= m_size)
        Core::RaiseFatalError("ePriorityQueue", __LINE__, "Attempting to update past end of heap!");
    const float old = m_items[i].key;
    m_items[i].key = key;
    if (key > old)
        SiftDown(i);
    else
        SiftUp(i);
}

void ePriorityQueue::Grow(size_t capacity)
{
    if (capacity < m_size)
        Core::RaiseFatalError("ePriorityQueue", __LINE__, "bad memory allocation for PQ");
    m_items.resize(capacity);
}

// ---- goals

namespace Goal {

eGeneric::eGeneric(const eAgent& agent, const Vector2& start, const Vector2& target, bool surround)
    : m_agent(agent), m_start(start), m_target(target), m_surround(surround)
{
    SetRegion(start, target);
}

void eGeneric::SetRegion(const Vector2& p, const Vector2& q)
{
    // Room for detours grows with the distance: for points (0,0) and (200,0) grow is 200, so the
    // box runs from -200 to 400 in x and from -200 to 200 in y.
    const float grow = Vector2::Distance(p, q) * 0.5f + 100.0f;
    m_region.min = Vector2(std::min(p.x, q.x) - grow, std::min(p.y, q.y) - grow);
    m_region.max = Vector2(std::max(p.x, q.x) + grow, std::max(p.y, q.y) + grow);
}

// Points run from the end back to the start, and z carries the cost from the start to that point
// rather than a height.
void eGeneric::BuildPath(ePath& path, int index, const Vector2& end)
{
    const eGridSearch& search = *m_search;
    path.points.clear();
    path.cost = search.Node(index).g;
    path.agent = m_agent;
    path.done = true;
    const Vector2 centre = search.CellCentre(index);
    // The exact end is added when it lies within about 45 units of the last cell's centre and the
    // straight line to it is passable. Otherwise the path ends at that centre.
    if ((centre - end).LengthSq() < 2048.0f) {
        eLineProbe probe(m_agent, centre, end);
        if (probe.Cost() < kImpassable)
            path.AddPoint(Vector3(end.x, end.y, search.Node(index).g));
    }
    // Every cell but the start costs more than nothing, so the walk ends there.
    for (int i = index; search.Node(i).g != 0.0f; i = search.Predecessor(i)) {
        const Vector2 c = search.CellCentre(i);
        path.AddPoint(Vector3(c.x, c.y, search.Node(i).g));
    }
    path.AddPoint(Vector3(m_start.x, m_start.y, 0.0f));
    // When the last cell is the start cell and the end was not added, the start stands alone;
    // doubling it keeps a front and a back point for the code below.
    if (path.points.size() < 2)
        path.AddPoint(Vector3(m_start.x, m_start.y, 0.0f));
    if (g_pathHeuristic.value != 0) {
        const Vector3& first = path.points.front();
        const Vector3& last = path.points.back();
        const float d = Vector2::Distance(first.XY(), last.XY());
        Core::eLogStream(1) << "path distance = " << Number(d) << " cost = " << Number(first.z)
                            << " heuristic = " << Number(first.z / d);
    }
    for (int i = 0; i < dbg_pathSmooth.value; ++i)
        path.Smooth();
    if (dbg_pathOptimize.value != 0)
        path.Optimize();
}

eSinglePoint::eSinglePoint(ePath& path, const eAgent& agent, const Vector2& start, const Vector2& target)
    : eSinglePoint(path, agent, start, target, true)
{
}

eSinglePoint::eSinglePoint(ePath& path, const eAgent& agent, const Vector2& start, const Vector2& target,
                           bool surround)
    : eGeneric(agent, start, target, surround), m_path(path)
{
    m_path.Clear();
}

void eSinglePoint::Begin(eGridSearch& search)
{
    eGeneric::Begin(search);
    m_startCell = search.CellIndex(m_start);
    m_goalCell = search.CellIndex(m_target);
    // BuildPath sets this to true, so after the search it tells whether a path was written.
    // eNearestPoint::End depends on it.
    m_path.done = false;
}

bool eSinglePoint::Visit(const Vector2& centre, float g, int index)
{
    (void)centre;
    // Run skips single steps this dear, but their sum can still get here. The search then stops
    // with no path built.
    if (g >= kImpassable)
        return true;
    if (index != m_goalCell)
        return false;
    BuildPath(m_path, index, m_target);
    return true;
}

eNearestPoint::eNearestPoint(ePath& path, const eAgent& agent, const Vector2& start, const Vector2& target)
    : eSinglePoint(path, agent, start, target)
{
}

bool eNearestPoint::Visit(const Vector2& centre, float g, int index)
{
    const float distance = Vector2::Distance(centre, m_target);
    if (distance < m_bestDistance) {
        m_bestDistance = distance;
        m_bestCell = index;
        m_bestPoint = centre;
    }
    return eSinglePoint::Visit(centre, g, index);
}

void eNearestPoint::End()
{
    if (m_bestCell < 0 || m_path.done)
        return;
    if (m_direct) {
        BuildPath(m_path, m_bestCell, m_bestPoint);
        return;
    }
    const float a = Vector2::Distance(m_start, m_bestPoint);
    const float b = Vector2::Distance(m_bestPoint, m_target);
    const float d = Vector2::Distance(m_start, m_target);
    const float r = m_agent.profile->radius;
    // a is start to best cell, b best cell to target, d start to target. If walking gains less
    // than 4 radii and the target is within 10 radii of the best cell, the path stays at the
    // start: with r 10, d 100 and b 70, 100 < 110 and 70 < 100. Otherwise the unit goes to the
    // best cell if that is nearer the target than the start (d 200, b 50, a 150), and with b 120
    // and a 90 no path is built.
    if (d < b + 4.0f * r && b < 10.0f * r)
        BuildPath(m_path, m_startCell, m_start);
    else if (b < a)
        BuildPath(m_path, m_bestCell, m_bestPoint);
}

namespace {
Vector2 CircleCentre(const eBoundingArea& area)
{
    eBoundingCircle2 circle;
    area.GetCircle(circle);
    return circle.center;
}
} // namespace

eSingleArea::eSingleArea(ePath& path, const eAgent& agent, const Vector2& start, const eBoundingArea& area)
    : eSinglePoint(path, agent, start, CircleCentre(area)), m_area(area)
{
}

bool eSingleArea::Visit(const Vector2& centre, float g, int index)
{
    if (g >= kImpassable)
        return true;
    // An area smaller than a cell may hold no cell centre; the cell of its circle's centre still
    // counts as arrival then.
    if (index == m_goalCell || m_area.ContainsPoint2(centre)) {
        BuildPath(m_path, index, centre);
        return true;
    }
    return false;
}

eTouchArea::eTouchArea(ePath& path, const eAgent& agent, const Vector2& start, const eBoundingArea& area)
    : eSingleArea(path, agent, start, area)
{
}

bool eTouchArea::Visit(const Vector2& centre, float g, int index)
{
    if (g >= kImpassable)
        return true;
    if (index != m_goalCell) {
        const eBoundingCircle2 circle(centre, m_agent.profile->radius);
        if (!eBoundingArea::Intersect(m_area.GetType(), m_area, circle.GetType(), circle))
            return false;
    }
    // This cell already touches the area, so the path ends one step earlier, at a cell that was
    // visited before and did not touch. The start cell was not entered by a step and stands for
    // itself.
    const int cell = index == m_startCell ? index : m_search->Predecessor(index);
    BuildPath(m_path, cell, m_search->CellCentre(cell));
    return true;
}

// Start and target are both the agent's position, so the search spreads outwards from it. Surround
// is off because the start lies in the target's own row and column, and the marks in Run would
// soon fill and end the search.
eAvoidArea::eAvoidArea(ePath& path, const eAgent& agent, const eBoundingArea& area, float margin)
    : eSinglePoint(path, agent, agent.entity ? agent.entity->GetPosition().XY() : Vector2(),
                   agent.entity ? agent.entity->GetPosition().XY() : Vector2(), false),
      m_area(area)
{
    m_region.min -= Vector2(margin, margin);
    m_region.max += Vector2(margin, margin);
}

bool eAvoidArea::Visit(const Vector2& centre, float g, int index)
{
    if (g >= kImpassable)
        return true;
    if (m_area.ContainsPoint2(centre))
        return false;
    BuildPath(m_path, index, centre);
    return true;
}

} // namespace Goal

// ---- search

eGridSearch::eGridSearch()
{
    m_agent.SetType(0);
}

eGridSearch::~eGridSearch() = default;

// Points off the grid are held to its border: with 10 columns, 12.3 gives column 9. A target
// outside the region therefore still has a goal cell.
int eGridSearch::CellIndex(const Vector2& point) const
{
    const auto cell = [](float f, int n) {
        if (!(f > 0.0f))
            return 0;
        return f >= float(n - 1) ? n - 1 : int(f);
    };
    const int c = cell((point.x - m_region.min.x) * kInverse, m_columns);
    const int r = cell((point.y - m_region.min.y) * kInverse, m_rows);
    return c + m_columns * r;
}

Vector2 eGridSearch::CellCentre(int index) const
{
    const int c = index % m_columns, r = index / m_columns;
    return m_firstCentre + Vector2(kCell * float(c), kCell * float(r));
}

// Valid for cells entered by a step. The start has no predecessor, so callers stop before asking
// for it.
int eGridSearch::Predecessor(int index) const
{
    const int dir = int((m_nodes[size_t(index)].word & kDirMask) >> kDirShift);
    const int c = index % m_columns - kDx[dir], r = index / m_columns - kDy[dir];
    return c + m_columns * r;
}

bool eGridSearch::Setup(Goal::eGeneric& goal)
{
    m_territory = Terrain::GetTerritory();
    m_agent = goal.m_agent;
    Vector2 lo = goal.m_region.min, hi = goal.m_region.max;
    m_agent.ClampToPatherBounds(lo);
    m_agent.ClampToPatherBounds(hi);
    // Agents that ignore the pather boxes still search inside the world.
    // (A world of no size sets no limit, as for the agents' boxes.)
    const eBoundingBox2& world = Scene::Clippers().Common().world;
    if (world.max.x > world.min.x && world.max.y > world.min.y) {
        lo.x = std::clamp(lo.x, world.min.x, world.max.x);
        lo.y = std::clamp(lo.y, world.min.y, world.max.y);
        hi.x = std::clamp(hi.x, world.min.x, world.max.x);
        hi.y = std::clamp(hi.y, world.min.y, world.max.y);
    }
    const Vector2 s = goal.m_start;
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(goal.m_target.x) ||
        !std::isfinite(goal.m_target.y))
        return false;
    // A start this far outside the region lies off the grid; its column
    // would not fit a cell index.
    if (!(std::fabs(s.x - lo.x) < 1e9f) || !(std::fabs(s.y - lo.y) < 1e9f))
        return false;
    const int c = int((s.x - lo.x) / kCell), r = int((s.y - lo.y) / kCell);
    // Shifts the grid so that the start sits exactly on a cell centre. With 32-unit cells, a start
    // at 100 and a low edge at 0, c is 3 and the edge moves to 100 - 16 - 96 = -12; column 3 is
    // then centred on 100.
    lo.x = s.x - kHalf - kCell * float(c);
    lo.y = s.y - kHalf - kCell * float(r);
    m_region.min = lo;
    m_region.max = hi;
    m_firstCentre = lo + Vector2(kHalf, kHalf);
    const float w = (hi.x - lo.x) / kCell, h = (hi.y - lo.y) / kCell;
    m_columns = w > 0.0f ? int(w) : 0;
    m_rows = h > 0.0f ? int(h) : 0;
    const int sc = int((s.x - lo.x) / kCell), sr = int((s.y - lo.y) / kCell);
    // Part cells at the far edge are cut off, unless the start is in one. With the edge at -12 and
    // the far side at 110, 122 / 32 gives 3 columns, but a start at 100 falls in column 3, so a
    // fourth is added.
    if (sc == m_columns)
        ++m_columns;
    if (sr == m_rows)
        ++m_rows;
    m_nodes.assign(size_t(m_columns) * size_t(m_rows), eNode());
    m_target = goal.m_target;
    m_expanded = 0;
    return m_columns > 0 && m_rows > 0;
}

float eGridSearch::StepCost(const Vector2& from, const Vector2& to, float length)
{
    const float factor = TerrainFactor(m_agent, m_territory.Get(), to);
    if (factor >= kImpassable)
        return kImpassable;
    const float terrain = factor * length;
    // Run gave m_stepQuery the address of this member, so the new shape must be written into the
    // same object before the query.
    m_capsule = eBoundingCapsule2(from, to, m_agent.profile->radius);
    static std::vector<eSpatialArea*> found;
    found.clear();
    if (m_grid)
        m_grid->Query(m_stepQuery, found);
    if (found.empty())
        return terrain;
    const float obstacles = ObstacleListCost(m_agent, found);
    return obstacles >= kImpassable ? kImpassable : terrain + obstacles;
}

void eGridSearch::Run(Goal::eGeneric& goal)
{
    const bool ready = Setup(goal);
    goal.Begin(*this);
    for (int i = 0; i < 8; ++i) {
        eNeighbour& n = m_neighbours[i];
        n.dx = kDx[i];
        n.dy = kDy[i];
        n.step = Vector2(kCell * float(n.dx), kCell * float(n.dy));
        n.length = n.step.Length();
        n.direction = n.step * (1.0f / n.length);
    }
    const Vector2 s = goal.m_start;
    const float fc = (s.x - m_region.min.x) * kInverse, fr = (s.y - m_region.min.y) * kInverse;
    if (!ready || !(fc >= 0.0f) || !(fr >= 0.0f) || !(fc < float(m_columns)) || !(fr < float(m_rows))) {
        goal.End();
        return;
    }
    const int sc = int(fc), sr = int(fr);
    // The region's obstacles are fetched from the storage once and sorted into this grid, so that
    // the many step queries read the grid instead. It is dropped when the search ends.
    m_grid = std::make_unique<eSpatialGrid>(kGridCell, m_region.min, m_region.max);
    if (eSpatialStorage* storage = ObstacleStorage()) {
        std::vector<eSpatialArea*> areas;
        const eBoundingBox2 box(m_region.min, m_region.max);
        eSpatialArea query(storage, const_cast<eBoundingBox2*>(&box), 128, 64);
        storage->QueryIntersecting(areas, &query);
        for (eSpatialArea* area : areas)
            m_grid->Insert(area);
    }
    m_capsule = eBoundingCapsule2(s, s, m_agent.profile->radius);
    m_stepQuery.Init(ObstacleStorage(), &m_capsule, 128, 64);
    // Truncated without clamping to the grid, only held to what an int
    // holds: a target far off the grid is never a cell of it.
    const auto truncate = [](float f) { return int(std::clamp(f, -1e9f, 1e9f)); };
    const int goalColumn = truncate((m_target.x - m_region.min.x) * kInverse);
    const int goalRow = truncate((m_target.y - m_region.min.y) * kInverse);

    ePriorityQueue& open = OpenList();
    // A search that stopped early leaves entries behind. From Attach on, m_nodes must not be
    // resized, because the queue writes through a pointer into it.
    open.Clear();
    static_assert(sizeof(eNode) == 8, "a node is two words");
    // The heap keeps the position fields of the node words current.
    open.Attach(&m_nodes.data()->word, sizeof(eNode) / sizeof(uint32_t));
    struct eAttachGuard
    {
        ~eAttachGuard() { OpenList().Attach(nullptr, 1); }
    } guard;

    const int startIndex = sc + m_columns * sr;
    m_nodes[size_t(startIndex)].word |= kOpen;
    open.Push(Vector2::Distance(s, m_target), uint32_t(startIndex));
    unsigned marks = 0;
    while (!open.Empty()) {
        const ePriorityQueue::eItem item = open.Pop();
        const int index = int(item.node);
        eNode& node = m_nodes[size_t(index)];
        node.word = (node.word | kClosed) & ~kOpen;
        ++m_expanded;
        const int col = index % m_columns, row = index / m_columns;
        const Vector2 centre = CellCentre(index);
        const float g = node.g;
        if (goal.Visit(centre, g, index))
            break;
        // Gives up once cells straight above, below, left and right of the target have all been
        // expanded without reaching it, a sign that it is closed in. For a target at (10,10),
        // cells (10,14), (10,3), (17,10) and (2,10) give 1, 2, 4 and 8, together 15.
        if (goal.m_surround) {
            if (col == goalColumn)
                marks |= row > goalRow ? 1u : 2u;
            if (row == goalRow)
                marks |= col > goalColumn ? 4u : 8u;
            if (marks == 15u)
                break;
        }
        for (int i = 0; i < 8; ++i) {
            const eNeighbour& n = m_neighbours[i];
            const int nc = col + n.dx, nr = row + n.dy;
            if (nc < 0 || nr < 0 || nc >= m_columns || nr >= m_rows)
                continue;
            const Vector2 next = centre + n.step;
            const float step = StepCost(centre, next, n.length);
            if (step >= kImpassable)
                continue;
            const float g2 = g + step;
            const int ni = nc + m_columns * nr;
            eNode& other = m_nodes[size_t(ni)];
            const bool seen = (other.word & (kOpen | kClosed)) != 0;
            if (seen && !(g2 < other.g))
                continue;
            other.g = g2;
            other.word = (other.word & ~kDirMask) | (uint32_t(i) << kDirShift);
            const float key = g2 + Vector2::Distance(next, m_target);
            // A cell already in the heap gets its key changed, as its word has room for one
            // position.
            if (other.word & kOpen) {
                open.ChangeKey(uint32_t(ni), key);
            } else {
                // A closed cell reached more cheaply is opened again. This matters where the
                // terrain factor is below 1, since the straight distance in the key can then
                // exceed the real cost and close a cell too early.
                other.word = (other.word & ~kClosed) | kOpen;
                open.Push(key, uint32_t(ni));
            }
        }
    }
    goal.End();
    if (dbg_pathStat.value != 0) {
        // Reopened cells are counted at each pop, so the coverage can pass 100 percent.
        const size_t cells = m_nodes.size();
        Core::eLogStream(1) << "nodes:        " << std::to_string(cells) << "\n";
        Core::eLogStream(1) << "map coverage: " << std::to_string(m_expanded * 100 / std::max<size_t>(1, cells))
                            << "%\n";
    }
    m_grid.reset();
}

} // namespace Pather
