/*
 * Searches a pather type's network of convex nodes joined by portals, and turns the parent chain
 * it leaves into path points. A goal's Run calls Prepare, finds its nodes, hands itself to Search,
 * and on success calls MakePath, then Finish. Search asks the goal's Visit about each node it
 * takes from the heap, so the goal decides when to stop and which node to remember. Costs,
 * parents, heap positions and visit marks live in the network's own nodes, so one search's results
 * last only until the next search on that network. The heap and the waypoint list are shared by
 * all searches, so searches cannot be nested.
 */
#include "ai/paths/ePP_NetworkSearch.h"

#include "ai/paths/ePP_Network.h"
#include "ai/paths/eGridSearch.h"
#include "ai/paths/ePP_Tasks.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/ePolygon2.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>

namespace Pather {

namespace {

constexpr uint32_t kPositionMask = 0xFFFFF;
// Must stay above any real heap size, so that Update on a node outside the heap lands past the end
// and raises the error.
constexpr uint32_t kNotInHeap = 0xFFFD1;
constexpr uint32_t kOpen = 1u << 20;
constexpr uint32_t kClosed = 1u << 21;

// One heap for every network search; positions live in the nodes.
class eNetworkHeap
{
public:
    struct Entry
    {
        float key;
        int32_t node;
    };

    // Drops whatever an earlier search left behind when it stopped early, but keeps the storage.
    // The positions refer to this network until the next Begin.
    void Begin(eNetwork& network)
    {
        m_network = &network;
        m_count = 0;
        if (m_entries.empty())
            m_entries.resize(512);
    }
    bool Empty() const { return m_count == 0; }
    void Push(int32_t node, float key)
    {
        if (m_count == m_entries.size())
            Grow(m_entries.size() * 2);
        m_entries[m_count] = {key, node};
        SetPosition(m_count);
        ++m_count;
        SiftUp(m_count - 1);
    }
    // Needs a non-empty heap. The top entry is swapped with the last one, which now lies past the
    // shrunken count, and the entry brought to the front sinks to its place.
    int32_t Pop()
    {
        --m_count;
        Swap(0, m_count);
        const int32_t node = m_entries[m_count].node;
        // Has to follow the swap, which has just written a real position into this node.
        Word(node) = (Word(node) & ~kPositionMask) | kNotInHeap;
        SiftDown(0);
        return node;
    }
    void Update(int32_t node, float key)
    {
        const size_t i = Word(node) & kPositionMask;
        if (i >= m_count)
            Core::RaiseFatalError("ePriorityQueue", 54, "Attempting to update past end of heap!");
        const float old = m_entries[i].key;
        m_entries[i].key = key;
        if (key > old)
            SiftDown(i);
        else
            SiftUp(i);
    }

private:
    // Looks the node up anew at each use; the node indexes must stay valid for the whole search.
    uint32_t& Word(int32_t node) { return m_network->nodes[size_t(node)].search; }
    void SetPosition(size_t i)
    {
        uint32_t& w = Word(m_entries[i].node);
        w = (w & ~kPositionMask) | uint32_t(i);
    }
    void Swap(size_t a, size_t b)
    {
        std::swap(m_entries[a], m_entries[b]);
        SetPosition(a);
        SetPosition(b);
    }
    void SiftUp(size_t i)
    {
        while (i > 0 && m_entries[(i - 1) / 2].key > m_entries[i].key) {
            Swap(i, (i - 1) / 2);
            i = (i - 1) / 2;
        }
    }
    void SiftDown(size_t i)
    {
        while (i < m_count) {
            size_t m = i;
            if (2 * i + 1 < m_count && m_entries[m].key > m_entries[2 * i + 1].key)
                m = 2 * i + 1;
            if (2 * i + 2 < m_count && m_entries[m].key > m_entries[2 * i + 2].key)
                m = 2 * i + 2;
            if (m == i)
                return;
            Swap(i, m);
            i = m;
        }
    }
    void Grow(size_t n)
    {
        if (n < m_count)
            Core::RaiseFatalError("ePriorityQueue", 152, "bad memory allocation for PQ");
        m_entries.resize(n);
    }

    std::vector<Entry> m_entries;
    size_t m_count = 0;
    eNetwork* m_network = nullptr;
};

eNetworkHeap& Heap()
{
    static eNetworkHeap heap;
    return heap;
}

// The top ten bits of a search word tell which search last touched the node; on a mismatch its g,
// parent and flags are stale.
uint32_t Generation(uint32_t word)
{
    return word >> 22;
}

// A point on the line start + direction * t. For a portal, t from 0 to 1 spans its whole length;
// the path's two ends have a zero direction, so t does not move them. node is the region crossed
// between this waypoint and the one before it in the list, on the goal side.
struct Waypoint
{
    int32_t node;
    Vector2 start, direction;
    float t;
    float cost;

    Vector2 Position() const { return start + direction * t; }
};

std::vector<Waypoint> g_waypoints;

void SetEntityObstacles(const eAgent& agent, int value)
{
    if (agent.entity)
        agent.entity->UpdatePathObstacles(value);
}

// True when the straight line from waypoint i to j crosses each portal between them within the
// portal's own length. The line then runs through the same convex nodes as the bends it replaces.
bool IsShortcutClear(const std::vector<Waypoint>& w, size_t i, size_t j)
{
    const Vector2 a = w[i].Position(), d = w[j].Position() - a;
    for (size_t m = i + 1; m < j; ++m) {
        float s = 0.0f, t = 0.0f;
        IntersectLines2(a, d, w[m].start, w[m].direction, s, t);
        if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f)
            return false;
    }
    return true;
}

} // namespace

namespace Network {

eNetwork* NetworkFor(const eAgent& agent)
{
    if (!agent.profile || !(agent.profile->flags & ProfileNetwork))
        return nullptr;
    eNetwork* network = GetNetwork(agent.type);
    return network && network->built ? network : nullptr;
}

// Leaves g and parent in the nodes it reaches, for MakePath or Reached to read. A negative s or z
// returns before any Visit, so the goal keeps the values it set beforehand.
void Search(eNetwork& net, int32_t s, int32_t z, Goal::eGeneric& goal)
{
    if (s < 0 || z < 0)
        return;
    // Clamping two extreme points yields the corners of the agent's permitted rectangle; nodes
    // whose centre lies outside it are passed over below.
    Vector2 lo(-1e38f, -1e38f), hi(1e38f, 1e38f);
    goal.agent.ClampToPatherBounds(lo);
    goal.agent.ClampToPatherBounds(hi);
    const bool h = goal.UseHeuristic();
    // A new generation makes all old marks stale without touching the nodes. The number has to fit
    // in ten bits, so at 1000 it restarts at 1 and the words are cleared; otherwise marks from the
    // earlier round would look current. Zero is never a live generation.
    if (++net.generation >= 1000) {
        net.generation = 1;
        for (eNetwork::Node& node : net.nodes)
            node.search = 0;
    }
    const uint32_t generation = uint32_t(net.generation);
    eNetwork::Node& first = net.nodes[size_t(s)];
    first.g = 0.0f;
    first.parent = -1;
    first.search = generation << 22 | kOpen;
    eNetworkHeap& heap = Heap();
    heap.Begin(net);
    heap.Push(s, 0.0f);
    const Vector2 goalCentre = net.nodes[size_t(z)].centre;
    while (!heap.Empty()) {
        const int32_t t = heap.Pop();
        eNetwork::Node& top = net.nodes[size_t(t)];
        // Marked closed before Visit, so the node that ends the search also counts as reached.
        top.search = (top.search & ~kOpen) | kClosed;
        if (goal.Visit(t))
            return;
        for (size_t k = 0; k < net.nodes[size_t(t)].portals.size(); ++k) {
            const int32_t p = net.nodes[size_t(t)].portals[k];
            const eNetwork::Portal& portal = net.portals[size_t(p)];
            const int32_t n = portal.node0 == t ? portal.node1 : portal.node0;
            if (n < 0)
                continue;
            eNetwork::Node& next = net.nodes[size_t(n)];
            // Tested only on entering a node, so an agent that starts inside such terrain can
            // still leave it.
            if (goal.agent.Has(StrictTerrain) && (next.state & eNetwork::kStateStrict))
                continue;
            // First touch in this search. Starting g at kImpassable means a route whose total cost
            // reaches that value is never taken.
            if (Generation(next.search) != generation) {
                next.search = generation << 22 | kNotInHeap;
                next.g = kImpassable;
            }
            const float c = portal.cost + net.nodes[size_t(t)].g;
            // Written as a negated comparison so that a cost that is not a number is rejected too.
            if (!(next.g > c) || next.centre.x < lo.x || next.centre.y < lo.y || next.centre.x > hi.x ||
                next.centre.y > hi.y)
                continue;
            next.g = c;
            // The parent is a portal index, not a node index; MakePath steps back through the
            // portal's other side.
            next.parent = p;
            // With the heuristic, a node reached at cost 30 whose centre lies 40 from the goal
            // node's centre gets key 70; without it, 30.
            const float key = h ? c + Vector2::Distance(next.centre, goalCentre) : c;
            // A closed node that is reached more cheaply is no longer open, so it is pushed again
            // and its neighbours are reconsidered.
            if (next.search & kOpen) {
                heap.Update(n, key);
            } else {
                next.search |= kOpen;
                heap.Push(n, key);
            }
        }
    }
}

// Builds the path from goal to start: the end point if given, the portals of the parent chain,
// then the start. It must run before another search or rebuild changes the parents.
void MakePath(Goal::eGeneric& goal, ePath& path, int32_t e, const Vector2& start, const Vector2* endPoint)
{
    eNetwork& net = *goal.network;
    std::vector<Waypoint>& w = g_waypoints;
    w.clear();
    if (endPoint)
        w.push_back({e, *endPoint, Vector2(0.0f, 0.0f), 0.5f, 0.0f});
    int32_t n = e;
    // A parent chain can be no longer than the node count.
    for (size_t guard = 0; n >= 0 && net.nodes[size_t(n)].parent >= 0 && guard <= net.nodes.size(); ++guard) {
        const eNetwork::Portal& p = net.portals[size_t(net.nodes[size_t(n)].parent)];
        w.push_back({n, p.start, p.direction, 0.5f, 0.0f});
        n = p.Other(n);
    }
    w.push_back({n, start, Vector2(0.0f, 0.0f), 0.5f, 0.0f});
    // Without an end point, a chain with no portals yields the start alone; it is doubled so that
    // the path has two points.
    if (w.size() < 2)
        w.push_back(w.back());
    size_t count = w.size();
    const bool optimise = dbg_pathOptimize.value != 0 && (!goal.task || goal.task->optimize);
    if (optimise) {
        // Slides a portal's waypoint to where the line between its neighbours crosses it, keeping
        // 5% of the portal's length from either end.
        auto smooth = [&](size_t k) {
            const Vector2 a = w[k - 1].Position(), b = w[k + 1].Position();
            float s = 0.0f, t = 0.0f;
            IntersectLines2(w[k].start, w[k].direction, a, b - a, s, t);
            w[k].t = std::clamp(s, 0.05f, 0.95f);
        };
        for (size_t k = 1; k + 1 < count; ++k)
            smooth(k);
        // The second pass runs the other way, so a shift near the start also reaches the waypoints
        // towards the goal.
        for (size_t k = count - 1; k-- > 1;)
            smooth(k);
    }
    w[count - 1].cost = 0.0f;
    // Sums from the start, which is last in the list, so each waypoint holds the cost from the
    // start to itself and w[0] the total. A 10-long stretch through a node of cost 2 adds 20.
    for (size_t k = count - 1; k-- > 0;)
        w[k].cost = Vector2::Distance(w[k].Position(), w[k + 1].Position()) * net.nodes[size_t(w[k + 1].node)].cost +
                    w[k + 1].cost;
    // Done after the costs are summed, so the waypoints that remain keep the cost of the route
    // through the portals. If w[0] sees w[2] and w[3] but not w[4], skip is 2 and w[1] and w[2]
    // are erased.
    if (optimise) {
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            size_t skip = 0;
            for (size_t j = i + 2; j < w.size() && IsShortcutClear(w, i, j); ++j)
                ++skip;
            w.erase(w.begin() + std::ptrdiff_t(i + 1), w.begin() + std::ptrdiff_t(i + 1 + skip));
        }
    }
    path.agent = goal.agent;
    path.cost = w[0].cost;
    path.done = true;
    for (const Waypoint& p : w) {
        const Vector2 at = p.Position();
        path.AddPoint(Vector3(at.x, at.y, p.cost));
    }
}

// Considers the node's centre and the closest point on each of its portals; boundary without a
// portal is not considered.
Vector2 NearestPointInNode(const eNetwork& net, int32_t node, const Vector2& target)
{
    const eNetwork::Node& n = net.nodes[size_t(node)];
    Vector2 best = n.centre;
    float bestSq = (target - best).LengthSq();
    for (const int32_t p : n.portals) {
        const eNetwork::Portal& portal = net.portals[size_t(p)];
        const float sq = portal.direction.LengthSq();
        // A portal of zero length would divide by zero, so its start point is used.
        float t = sq > 0.0f ? Vector2::Dot(target - portal.start, portal.direction) / sq : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const Vector2 q = portal.start + portal.direction * t;
        const float d = (target - q).LengthSq();
        if (d < bestSq) {
            bestSq = d;
            best = q;
        }
    }
    // Pulls the point 1% towards the centre, off the boundary: a point 100 away moves by 1.
    return best + (n.centre - best) * 0.01f;
}

} // namespace Network

namespace Network::Goal {

// False means no search may run. The entity call comes last, so Finish is owed only after a true
// result.
bool eGeneric::Prepare(bool clampTarget, Vector2* target, bool rebuild)
{
    // A target that is no number would be clamped to the map's corner and
    // the unit sent there: it leads nowhere, as in the grid search.
    if (target && (!std::isfinite(target->x) || !std::isfinite(target->y)))
        return false;
    if (clampTarget && target)
        agent.ClampToPatherBounds(*target);
    Vector2 s = start;
    if (agent.ClampToPatherBounds(s))
        return false;
    network = GetNetwork(agent.type);
    if (!network)
        return false;
    // Must precede the FindNode calls in Run, since a rebuild can release nodes and reuse their
    // indexes.
    if (rebuild)
        network->Rebuild();
    SetEntityObstacles(agent, 1);
    return true;
}

void eGeneric::Finish()
{
    SetEntityObstacles(agent, 0);
}

ePointExact::ePointExact(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target)
    : eGeneric(agent, start), target(target), path(path)
{
}

bool ePointExact::Visit(int32_t node)
{
    if (node != targetNode)
        return false;
    found = true;
    return true;
}

void ePointExact::Run()
{
    if (!Prepare(true, &target, true))
        return;
    const int32_t s = network->FindNode(start);
    targetNode = network->FindNode(target);
    found = false;
    Search(*network, s, targetNode, *this);
    if (found)
        MakePath(*this, path, targetNode, start, &target);
    Finish();
}

ePoint::ePoint(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target, int nearestPoint)
    : eGeneric(agent, start), target(target), nearestPoint(nearestPoint), path(path)
{
}

// Remembers the node whose centre is nearest the target, as a fallback if the target's node is
// never reached. The node that exceeds the cost limit is still compared before it ends the search.
bool ePoint::Visit(int32_t node)
{
    if (node == targetNode) {
        bestNode = node;
        return true;
    }
    const eNetwork::Node& n = network->nodes[size_t(node)];
    const float d = (target - n.centre).LengthSq();
    if (d < bestDistance) {
        bestDistance = d;
        bestNode = node;
    }
    return n.g > (task ? task->costLimit : kImpassable);
}

void ePoint::Run()
{
    if (!Prepare(true, &target, true))
        return;
    const int32_t s = network->FindNode(start);
    targetNode = network->FindNode(target);
    bestDistance = 1e38f;
    bestNode = -1;
    Search(*network, s, targetNode, *this);
    if (bestNode >= 0) {
        if (nearestPoint && bestNode != targetNode) {
            const Vector2 p = NearestPointInNode(*network, bestNode, target);
            const float g = Vector2::Distance(p, target);
            const float r = agent.profile->radius;
            // With radius 10 and p 50 from the target, a start less than 90 from the target gets a
            // path that stays where it is. Otherwise p must be nearer to the target than to the
            // start, or no path is made.
            if (Vector2::Distance(start, target) < g + 4.0f * r && g < 10.0f * r)
                MakePath(*this, path, s, start, &start);
            else if (g < Vector2::Distance(start, p))
                MakePath(*this, path, bestNode, start, &p);
        } else {
            const Vector2 end = bestNode == targetNode ? target : network->nodes[size_t(bestNode)].centre;
            MakePath(*this, path, bestNode, start, &end);
        }
    }
    Finish();
}

eEvaluateNetwork::eEvaluateNetwork(const eAgent& agent, const Vector2& start, float radius, int rebuild)
    : eGeneric(agent, start), rebuild(rebuild), radius(radius)
{
}

// The search stops at the first node taken from the heap with a cost above radius.
bool eEvaluateNetwork::Visit(int32_t node)
{
    return network->nodes[size_t(node)].g > radius;
}

void eEvaluateNetwork::Run()
{
    if (!Prepare(false, nullptr, rebuild != 0))
        return;
    startNode = network->FindNode(start);
    Search(*network, startNode, startNode, *this);
    Finish();
}

// Reads the marks of the latest search, so call it before another one runs on this network. Nodes
// that were queued but never taken from the heap do not count.
bool eEvaluateNetwork::Reached(int32_t node, float& g) const
{
    if (!network || node < 0 || size_t(node) >= network->nodes.size())
        return false;
    const eNetwork::Node& n = network->nodes[size_t(node)];
    if (Generation(n.search) != uint32_t(network->generation) || !(n.search & kClosed))
        return false;
    g = n.g;
    return true;
}

eAreaInside::eAreaInside(const eAgent& agent, ePath& path, const Vector2& start, const eBoundingArea& area)
    : eGeneric(agent, start), area(area), path(path)
{
    eBoundingCircle2 circle;
    area.GetCircle(circle);
    target = circle.center;
}

eAreaOutside::eAreaOutside(const eAgent& agent, ePath& path, const Vector2& start, const eBoundingArea& area)
    : eAreaInside(agent, path, start, area)
{
    m_outside = true;
}

// One test serves both goals: the first node visited whose centre is inside the area, or outside
// it when m_outside is set.
bool eAreaInside::Visit(int32_t node)
{
    if (area.ContainsPoint2(network->nodes[size_t(node)].centre) == m_outside)
        return false;
    foundNode = node;
    return true;
}

void eAreaInside::Run()
{
    if (!Prepare(!m_outside, &target, true))
        return;
    const int32_t s = network->FindNode(start);
    // Leaving an area has no target node, so the start node stands in to satisfy Search's check
    // for a valid z.
    const int32_t z = m_outside ? s : network->FindNode(target);
    foundNode = -1;
    Search(*network, s, z, *this);
    if (foundNode >= 0) {
        const Vector2 end = network->nodes[size_t(foundNode)].centre;
        MakePath(*this, path, foundNode, start, &end);
    }
    Finish();
}

} // namespace Network::Goal

} // namespace Pather
