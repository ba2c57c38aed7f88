/*
 * Turns the ground and the obstacles of a world into a graph that a path search can walk, one
 * network for each movement type that uses one. The world is cut into square cells; obstacle
 * outlines, grown by the unit's radius, are clipped to the cells, a BSP tree over the pieces
 * divides each cell, the tree's leaves become nodes, and portals join leaves that share a stretch
 * of a line or border. Each stage reads what the one before it wrote: obstacles, cells, links,
 * node centres and costs, portal costs. Map changes only collect rectangles, and Rebuild then
 * repeats the stages for those. Nodes, portals and obstacles refer to each other by index and
 * their slots are reused, so neither a reference nor an index may be held across a rebuild.
 */
#include "ai/paths/ePP_Network.h"

#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Types.h"
#include "ai/paths/ePatherObstacles.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/ePolygon2.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "io/eIOStreamFile.h"
#include "io/eRepository.h"
#include "render/images/eImage.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <tuple>

namespace Pather {

// Read once at the start of a full build and kept in m_grid; a rebuild of rectangles goes on with
// the old size, so a new value shows only after the networks are built again.
Core::eConsoleVarFloat g_pnetGridSize("g_pnetGridSize", 200.0f, "cell size of the path networks");
// A reservation, not a limit: the vector grows past it when a map needs more, at the price of
// moving its contents.
Core::eConsoleVarInt g_pnetPreallocateNodes("g_pnetPreallocateNodes", 20000, "nodes reserved by a network build");
Core::eConsoleVarInt g_pnetPreallocatePortals("g_pnetPreallocatePortals", 50000,
                                              "portals reserved by a network build");
Core::eConsoleVarBool pro_pnetBuild("pro_pnetBuild", false, "log network builds and rebuilds");

void RegisterNetworkVariables()
{
    g_pnetGridSize.Register();
    g_pnetPreallocateNodes.Register();
    g_pnetPreallocatePortals.Register();
    pro_pnetBuild.Register();
}

namespace {

// Heap positions have 20 bits and BSP indexes 29 (bit 29 marks a free node).
constexpr size_t kMaxNodes = 0xFFFD0;
constexpr size_t kMaxBsp = 0x1FFFFFFF;
// A node stores its cell in two int16_t and an obstacle its rectangle in uint16_t; the signed pair
// sets the limit.
constexpr int kMaxCells = 32767;

// Indexed by movement type and the owner of the networks. A slot is null when the type's profile
// does not move on a network, so users test the pointer as well as the size.
std::vector<std::unique_ptr<eNetwork>> g_networks;

// Scratch lists kept for the whole program (main thread only).
std::vector<eSegment> g_pieces;
// LinkSplit and LinkCells clear and fill these two, one for each side of a line, and LinkAlongLine
// then sorts them in place. Nothing in them is meant to last past one such call.
std::vector<eNetwork::LeafPiece> g_leavesA, g_leavesB;

// Above zero when b points to the left of a, below zero when it points to the right.
float Cross(const Vector2& a, const Vector2& b)
{
    return a.x * b.y - a.y * b.x;
}

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Finds level 0 of the ground's heightmap. The map pointer can be set even when the result is
// null, so callers test the result; when that is not null, the map is set too.
const Terrain::eHeightmap::Level* GroundLevel(const Terrain::eHeightmap*& map)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory || !territory->HasHeightmap())
        return nullptr;
    map = &territory->GetHeightmap();
    const Terrain::eHeightmap::Level& level = map->GetLevel(0);
    return level.cells.empty() || level.cellSize <= 0 ? nullptr : &level;
}

std::string MapName()
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (territory && territory->HasHeightmap() && !territory->GetHeightmap().name.empty())
        return territory->GetHeightmap().name;
    return "the map";
}

// The size is a divisor in WorldToCell, so zero, negative, infinite and NaN settings are replaced
// with the default and a warning.
float GridSetting()
{
    const float g = g_pnetGridSize.value;
    if (std::isfinite(g) && g > 0.0f)
        return g;
    Core::LogWarningString("ePP_Network", __LINE__,
                           "g_pnetGridSize " + Number(g) + " is not a size above 0: the networks use " +
                               Number(g_pnetGridSize.Default()));
    return g_pnetGridSize.Default();
}

// A negative count cast to size_t would ask the vector for an enormous reservation, so the default
// takes its place.
int Reserve(Core::eConsoleVarInt& var)
{
    if (var.value >= 0)
        return var.value;
    Core::LogWarningString("ePP_Network", __LINE__,
                           std::string(var.Name()) + " " + std::to_string(var.value) +
                               " is negative: the networks reserve " + std::to_string(var.Default()));
    return var.Default();
}

// The entity's debug label and the definition file it came from.
std::string ObstacleLabel(const eGameEntity* entity)
{
    std::string label = eEntity::GetDebugName(entity);
    if (entity && !entity->GetDefinitionName().empty())
        label += " (" + entity->GetDefinitionName() + ")";
    return label;
}

// The smallest power of two not below v: 5 gives 8, while 0 and 1 give 1. The cap at 0x40000000
// keeps the shift from running out of the word, which would loop for ever, and keeps the result
// positive as an int.
uint32_t RoundUpPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < 0x40000000u)
        p <<= 1;
    return p;
}

// The bounds are inclusive, so two equal rectangles contain each other.
bool Contains(const eNetwork::CellRect& p, const eNetwork::CellRect& q)
{
    return q.x0 >= p.x0 && q.y0 >= p.y0 && q.x1 <= p.x1 && q.y1 <= p.y1;
}

// Drops the rectangles lying inside another; of equal ones the first stays.
void DropContained(std::vector<eNetwork::CellRect>& rects)
{
    // A dropped rectangle is marked with x0 = -1 and erased after the loops, so the indexes hold
    // meanwhile and a marked one no longer drops others. A rectangle that arrives with a negative
    // x0 is erased as well; for terrain blocks, which are aligned to their own size, that means
    // one lying wholly left of the map.
    for (size_t p = 0; p < rects.size(); ++p) {
        if (rects[p].x0 < 0)
            continue;
        for (size_t q = 0; q < rects.size(); ++q)
            if (q != p && rects[q].x0 >= 0 && Contains(rects[p], rects[q]))
                rects[q].x0 = -1;
    }
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const eNetwork::CellRect& r) { return r.x0 < 0; }),
                rects.end());
}

} // namespace

// ---- BSP

namespace Bsp {

// The normal is the piece's direction turned a quarter to the right: a piece running along (10, 0)
// gives (0, -1), so points to its left are on the negative side. Outlines run counter-clockwise,
// which puts the inside of an obstacle on the negative side of its own edges.
void SetLine(eNetwork::BspNode& node, const eSegment& piece, int32_t parent)
{
    const Vector2 d = piece.direction;
    const float sq = d.x * d.x + d.y * d.y;
    // A piece of almost no length has no usable direction; the fixed normal avoids a division by
    // nearly zero.
    if (sq <= 0.00001f) {
        node.nx = 0.0f;
        node.ny = -1.0f;
    } else {
        const float l = std::sqrt(sq);
        node.nx = d.y / l;
        node.ny = -d.x / l;
    }
    node.offset = -(node.nx * piece.start.x + node.ny * piece.start.y);
    // Without the kInner bit a slot is an open leaf. Attach may hang a line there later, and
    // BuildCell replaces the zeros left over with node indexes.
    node.negative = node.positive = 0;
    node.parent = parent;
}

// Tells where a piece lies: 0 negative side, 1 positive side, 2 crossing from negative to
// positive, 3 crossing from positive to negative, 4 on the line. l is the distance of its start
// and l + m that of its end; with l = -2 and m = 5 the end is at 3, so the result is 2.
int Classify(const eNetwork::BspNode& line, const eSegment& piece)
{
    const float l = line.Distance(piece.start);
    const float m = line.nx * piece.direction.x + line.ny * piece.direction.y;
    if (std::fabs(l) < kNetTolerance && std::fabs(m) < kNetTolerance)
        return 4;
    // The start is on the line, so the way the piece leads away from it decides the side.
    if (std::fabs(l) < kNetTolerance)
        return m > 0.0f ? 1 : 0;
    // An end that touches the line counts as staying on the start's side; without this test, parts
    // already cut at a line would be cut there again into slivers.
    if (std::fabs(l + m) < kNetTolerance || l * (l + m) > 0.0f)
        return l > 0.0f ? 1 : 0;
    return l > 0.0f ? 3 : 2;
}

// Hands out the parts of a piece on the two sides of a line, keeping its obstacle and direction. A
// piece on the line itself ends up in neither part, so callers lose it: its line is already in the
// tree.
void Split(const eNetwork::BspNode& line, const eSegment& piece, eSegment& negative, eSegment& positive)
{
    // Both parts begin with a zero direction, which counts as empty for a side that receives
    // nothing.
    negative = positive = eSegment{piece.start, Vector2(0.0f, 0.0f), piece.obstacle};
    const int c = Classify(line, piece);
    if (c == 0) {
        negative = piece;
    } else if (c == 1) {
        positive = piece;
    } else if (c == 2 || c == 3) {
        const float l = line.Distance(piece.start);
        const float m = line.nx * piece.direction.x + line.ny * piece.direction.y;
        // The distance falls to zero at the fraction -l / m of the piece: with l = -2 and m = 5
        // the cut is at 0.4 of its length. In a crossing l and l + m have opposite signs, so m is
        // not zero.
        const Vector2 x = piece.start - piece.direction * (l / m);
        eSegment& first = c == 2 ? negative : positive;
        eSegment& second = c == 2 ? positive : negative;
        first = eSegment::FromPoints(piece.start, x, piece.obstacle);
        second = eSegment::FromPoints(x, piece.End(), piece.obstacle);
    }
}

// Shortens the segment in place. One that lies on the node's line becomes empty, whichever side is
// asked for.
void KeepSide(const eNetwork::BspNode& node, eSegment& segment, bool positive)
{
    eSegment negativePart, positivePart;
    Split(node, segment, negativePart, positivePart);
    segment = positive ? positivePart : negativePart;
}

// Walks from the inner node start down to a leaf and returns the graph node stored there, not a
// BSP index. A point exactly on a line goes to the negative side. The tree must not be empty and
// its leaves must have been given their nodes.
int32_t Locate(const Tree& tree, int32_t start, const Vector2& point)
{
    uint32_t slot = eNetwork::kInner | uint32_t(start);
    while (slot & eNetwork::kInner) {
        const eNetwork::BspNode& node = tree[slot & ~eNetwork::kInner];
        slot = node.Distance(point) > 0.0f ? node.positive : node.negative;
    }
    return int32_t(slot & ~eNetwork::kInner);
}

// Sends the segment down both sides of each line it crosses, so every piece put out lies in a
// single leaf. The pieces come in the order of the tree, not along the segment, and their from and
// to stay zero until LinkAlongLine computes them.
void CollectLeaves(const Tree& tree, int32_t k, const eSegment& segment, std::vector<eNetwork::LeafPiece>& out)
{
    const eNetwork::BspNode& node = tree[size_t(k)];
    eSegment parts[2];
    Split(node, segment, parts[0], parts[1]);
    const uint32_t slots[2] = {node.negative, node.positive};
    for (int side = 0; side < 2; ++side) {
        if (parts[side].IsEmpty())
            continue;
        if (slots[side] & eNetwork::kInner)
            CollectLeaves(tree, int32_t(slots[side] & ~eNetwork::kInner), parts[side], out);
        else
            out.push_back({parts[side], 0.0f, 0.0f, int32_t(slots[side])});
    }
}

namespace {

void InsertAt(Tree& tree, int32_t i, const eSegment& piece);

void Attach(Tree& tree, int32_t i, bool positive, const eSegment& part)
{
    const uint32_t slot = positive ? tree[size_t(i)].positive : tree[size_t(i)].negative;
    if (slot & eNetwork::kInner) {
        InsertAt(tree, int32_t(slot & ~eNetwork::kInner), part);
        return;
    }
    const uint32_t index = uint32_t(tree.size());
    // Growing the tree can move it, so the slot was copied by value above and the parent is looked
    // up by index again below.
    tree.emplace_back();
    (positive ? tree[size_t(i)].positive : tree[size_t(i)].negative) = eNetwork::kInner | index;
    SetLine(tree[index], part, i);
}

// A piece that crosses the line of node i goes on as two parts, one on each side. One that lies on
// the line ends here without adding anything.
void InsertAt(Tree& tree, int32_t i, const eSegment& piece)
{
    eSegment negative, positive;
    Split(tree[size_t(i)], piece, negative, positive);
    if (!negative.IsEmpty())
        Attach(tree, i, false, negative);
    if (!positive.IsEmpty())
        Attach(tree, i, true, positive);
}

} // namespace

void Insert(Tree& tree, const eSegment& piece)
{
    if (tree.empty()) {
        tree.emplace_back();
        // The root names itself as its parent; ClipToAncestors takes index 0 with parent 0 as the
        // sign to stop.
        SetLine(tree[0], piece, 0);
        return;
    }
    InsertAt(tree, 0, piece);
}

// The lower the better: the difference between the two sides plus two for each piece the line
// would cut. With 3 pieces negative, 1 positive and 1 cut the score is 2 + 2 = 4. Pieces on the
// line cost nothing, as they vanish when the group is split.
int SplitterScore(const std::vector<eSegment>& pieces, size_t first, size_t candidate, size_t end)
{
    eNetwork::BspNode line;
    SetLine(line, pieces[candidate], 0);
    int negative = 0, positive = 0, cut = 0;
    for (size_t i = first; i < end; ++i) {
        if (i == candidate)
            continue;
        switch (Classify(line, pieces[i])) {
        case 0: ++negative; break;
        case 1: ++positive; break;
        case 2:
        case 3: ++cut; break;
        default: break;
        }
    }
    return std::abs(negative - positive) + 2 * cut;
}

// Splits the group of pieces from first to end with one of its own lines, then does the same with
// what lies on either side. The parts are appended behind the existing pieces, so the vector keeps
// growing during a build and a group already written is not overwritten by a deeper call.
void Build(Tree& tree, std::vector<eSegment>& pieces, size_t first, size_t end)
{
    while (first < end) {
        const size_t c = end - first;
        // Groups of thousands of pieces can score 10000 and more everywhere:
        // the first piece of the group then splits it.
        size_t best = first;
        int bestScore = 10000;
        // A small group tries every piece as the splitter. Scoring goes through the whole group
        // for each candidate, so a larger group tries four drawn ones, of which some may be the
        // same.
        if (c < 8) {
            for (size_t i = first; i < end; ++i) {
                const int score = SplitterScore(pieces, first, i, end);
                if (score < bestScore) {
                    bestScore = score;
                    best = i;
                }
            }
        } else {
            for (int k = 0; k < 4; ++k) {
                // Inside BuildCell the current generator is the cell's own; called from anywhere
                // else, this would draw from whatever generator is current.
                const uint32_t value = XRnd::Current().Step();
                const size_t candidate = first + size_t((value >> 8) % uint32_t(c));
                const int score = SplitterScore(pieces, first, candidate, end);
                if (score < bestScore) {
                    bestScore = score;
                    best = candidate;
                    if (XRnd::IsSyncedCurrent())
                        XRndTagRing::Record("rnd:pather.bspt.ib");
                }
            }
        }
        // A copy, since the resize below can move the pieces.
        const eSegment splitter = pieces[best];
        eNetwork::BspNode line;
        SetLine(line, splitter, 0);
        Insert(tree, splitter);
        const size_t n = pieces.size();
        // A piece gives at most one part to each side, so c - 1 places for each are enough. With c
        // = 3 and n = 10 the negative parts start at 10, the positive ones at 12, and the size
        // becomes 14.
        pieces.resize(n + 2 * (c - 1), eSegment{});
        size_t neg = n, pos = n + c - 1;
        for (size_t i = first; i < end; ++i) {
            if (i == best)
                continue;
            eSegment negative, positive;
            Split(line, pieces[i], negative, positive);
            if (!negative.IsEmpty())
                pieces[neg++] = negative;
            if (!positive.IsEmpty())
                pieces[pos++] = positive;
        }
        Build(tree, pieces, n, neg);
        // The positive side is taken by the loop rather than by a second call, so the recursion
        // deepens only along negative sides. Each side has at most c - 1 pieces, so the groups
        // shrink until none is left.
        first = n + c - 1;
        end = pos;
    }
}

// Cuts the segment down to the part of the plane that belongs to node n, by keeping at each
// ancestor the side from which the path to n came. It can come out empty.
void ClipToAncestors(const Tree& tree, int32_t n, eSegment& segment)
{
    int32_t child = n;
    while (!(child == 0 && tree[size_t(child)].parent == 0)) {
        const int32_t a = tree[size_t(child)].parent;
        const eNetwork::BspNode& node = tree[size_t(a)];
        // The parent does not record which child this is, so its positive slot is compared; if
        // that does not match, the child hangs on the negative side.
        const bool positive = (node.positive & eNetwork::kInner) && int32_t(node.positive & ~eNetwork::kInner) == child;
        KeepSide(node, segment, positive);
        child = a;
        if (segment.IsEmpty())
            return;
    }
}

} // namespace Bsp

// ---- records

eNetwork::eNetwork(uint8_t t)
{
    // Build takes the number of cells from the world box, so the box has to be in place first.
    world = Scene::Clippers().Common().world;
    Build(t);
}

eNetwork::~eNetwork()
{
    Clear();
}

void eNetwork::Clear()
{
    built = false;
    // RemoveObstacle's cleaning of the cells is not needed here, as the cells are dropped whole
    // below.
    for (size_t i = 0; i < obstacles.size(); ++i)
        if (obstacles[i].InUse())
            ReleaseObstacle(int32_t(i));
    obstacles.clear();
    freeObstacles.clear();
    nodes.clear();
    freeNodes.clear();
    portals.clear();
    freePortals.clear();
    cells.clear();
    dirty.clear();
    terrainChanges.clear();
    m_width = m_height = 0;
}

// Takes the slot freed last or a new one and resets it. Growing the vector can move the nodes, so
// no reference to a node may be held across this call. The cost starts at 1, that of open ground.
int32_t eNetwork::AllocateNode(int x, int y)
{
    int32_t index;
    if (!freeNodes.empty()) {
        index = freeNodes.back();
        freeNodes.pop_back();
    } else {
        index = int32_t(nodes.size());
        nodes.emplace_back();
    }
    Node& node = nodes[size_t(index)];
    node.portals.clear();
    node.g = 0.0f;
    node.parent = -1;
    node.search = 0;
    node.state = 0;
    node.cellX = int16_t(x);
    node.cellY = int16_t(y);
    node.centre = Vector2(0.0f, 0.0f);
    node.cost = 1.0f;
    lastNode = index;
    return index;
}

// A reused portal still holds its old contents; CreatePortal writes the ends, the cost and the
// segment right after.
int32_t eNetwork::AllocatePortal()
{
    int32_t index;
    if (!freePortals.empty()) {
        index = freePortals.back();
        freePortals.pop_back();
    } else {
        index = int32_t(portals.size());
        portals.emplace_back();
    }
    lastPortal = index;
    return index;
}

int32_t eNetwork::AllocateObstacle()
{
    int32_t index;
    if (!freeObstacles.empty()) {
        index = freeObstacles.back();
        freeObstacles.pop_back();
    } else {
        index = int32_t(obstacles.size());
        obstacles.emplace_back();
    }
    Obstacle& o = obstacles[size_t(index)];
    o.entity = nullptr;
    o.area = nullptr;
    o.owned.reset();
    o.cost = 0.0f;
    // The two highest bits stay as the slot had them, and the rest start at zero because
    // AddObstacle and AddEntityObstacle only add bits.
    o.flags &= 0xC0;
    o.outline.clear();
    o.minX = o.minY = o.maxX = o.maxY = 0;
    return index;
}

// Empties the record but does not put its index on the free list; RemoveObstacle does that itself.
void eNetwork::ReleaseObstacle(int32_t index)
{
    Obstacle& o = obstacles[size_t(index)];
    o.outline.clear();
    o.owned.reset();
    o.area = nullptr;
    o.entity = nullptr;
    o.cost = 0.0f;
    o.flags &= 0xC0;
    o.minX = o.minY = o.maxX = o.maxY = 0;
}

// ---- cells

void eNetwork::WorldToCell(const Vector2& p, int& x, int& y) const
{
    // The fraction is cut off: with cells of 200, a point 450 past the world's minimum is at 2.25
    // and falls into cell 2.
    const float fx = (p.x - world.min.x) / m_grid, fy = (p.y - world.min.y) / m_grid;
    // Far or non-finite points land outside the grid, never in an int overflow.
    x = std::isfinite(fx) && std::fabs(fx) < 1e9f ? int(fx) : -1;
    y = std::isfinite(fy) && std::fabs(fy) < 1e9f ? int(fy) : -1;
}

// An empty grid gives cell 0, as std::clamp may not be called with an upper bound below the lower
// one.
void eNetwork::ClampCell(int& x, int& y) const
{
    x = std::clamp(x, 0, std::max(m_width - 1, 0));
    y = std::clamp(y, 0, std::max(m_height - 1, 0));
}

// The corner with the smaller coordinates; (x + 1, y + 1) gives the opposite one. The cell need
// not be in the grid, and BuildCell uses x - 1 even for the first column.
Vector2 eNetwork::CellCorner(int x, int y) const
{
    return Vector2(world.min.x + float(x) * m_grid, world.min.y + float(y) * m_grid);
}

// The four normals point into the cell, so what remains is the part inside it, or an empty segment
// if the cell is missed.
void eNetwork::ClipToCell(eSegment& s, int x, int y) const
{
    const Vector2 lo = CellCorner(x, y), hi = CellCorner(x + 1, y + 1);
    ClipSegmentToHalfPlane(s, lo, Vector2(1.0f, 0.0f));
    ClipSegmentToHalfPlane(s, lo, Vector2(0.0f, 1.0f));
    ClipSegmentToHalfPlane(s, hi, Vector2(0.0f, -1.0f));
    ClipSegmentToHalfPlane(s, hi, Vector2(-1.0f, 0.0f));
}

// ---- build

void eNetwork::Build(uint8_t t, const std::vector<Seed>* seeds)
{
    const auto started = std::chrono::steady_clock::now();
    built = true;
    type = t;
    radius = GetProfile(t)->radius;
    // Outlines grow by this margin, so a unit can be treated as a point. AddTerrainBlock takes the
    // same margin off beforehand, and the two must stay equal or ground borders shift.
    margin = radius + 0.1f;
    portals.clear();
    freePortals.clear();
    obstacles.clear();
    freeObstacles.clear();
    nodes.clear();
    freeNodes.clear();
    dirty.clear();
    terrainChanges.clear();
    m_grid = GridSetting();
    portals.reserve(size_t(Reserve(g_pnetPreallocatePortals)));
    nodes.reserve(size_t(Reserve(g_pnetPreallocateNodes)));
    cells.clear();
    // The extra 1 makes room for a partial last cell and for points on the far border: a world
    // 1000 wide with cells of 200 gets 6 columns, and x = max falls into cell 5. The check below
    // is written as a negation so that a NaN fails it too.
    const float w = (world.max.x - world.min.x) / m_grid + 1.0f, h = (world.max.y - world.min.y) / m_grid + 1.0f;
    // Cell coordinates are kept in 16 bits.
    if (!(w >= 1.0f && h >= 1.0f && w <= float(kMaxCells) && h <= float(kMaxCells)))
        Core::RaiseFatalErrorFormat("ePP_Network", __LINE__,
                                    Core::format("The path network of %1% cannot hold a world of %2% x %3% cells") %
                                        MapName() % Number(w) % Number(h));
    m_width = int(w);
    m_height = int(h);
    cells.resize(size_t(m_width) * size_t(m_height));
    // Obstacles come before the cells are built, since BuildCell cuts each obstacle's edges by the
    // others in the cell. They also need the cell table and its width and height, which are set
    // just above.
    AddEntityObstacles();
    if (seeds)
        for (const Seed& seed : *seeds)
            AddEntityObstacle(*seed.area, seed.entity, seed.kind);
    AddTerrainObstacles();
    // Linking reads the trees of two cells at once, so the whole grid is built before the first
    // link.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            BuildCell(x, y);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            LinkCellInside(x, y);
            LinkCells(x, y, 1, 0);
            LinkCells(x, y, 0, 1);
            // The links to the left and below were made when those neighbours had their turn, and
            // those to the right and above just now, so the cell has its full set of portals when
            // the centres are averaged.
            UpdateCellNodes(x, y);
        }
    // A portal's cost needs the centre and cost of the nodes at both its ends, which may be in
    // different cells; hence a pass of its own.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            UpdateCellPortalCosts(x, y);
    CheckLimits();
    if (pro_pnetBuild.value)
        WriteBuildStats(Milliseconds(started));
}

// Runs after a build and after a rebuild, because both can lengthen the arrays. BSP indexes count
// within one cell, so the largest cell is what matters.
void eNetwork::CheckLimits() const
{
    size_t bsp = 0;
    for (const Cell& cell : cells)
        bsp = std::max(bsp, cell.bsp.size());
    if (nodes.size() > kMaxNodes || bsp > kMaxBsp)
        Core::RaiseFatalErrorFormat("ePP_Network", __LINE__,
                                    Core::format("The path network of %1% has %2% nodes and %3% BSP nodes in a "
                                                 "cell, past what it can index") %
                                        MapName() % nodes.size() % bsp);
}

void eNetwork::AddEntityObstacles()
{
    eSpatialStorage* storage = ObstacleStorage();
    if (!storage)
        return;
    eBoundingBox2 box(world.min, world.max);
    eSpatialArea query(storage, &box, 128, 64);
    std::vector<eSpatialArea*> found;
    storage->QueryIntersecting(found, &query);
    // The entity keeps an obstacle id per network, and the network goes by its type there.
    const int32_t self = int32_t(type);
    for (eSpatialArea* record : found) {
        // Areas without an entity (fires) enter through their own add.
        if (!record->m_owner || !record->m_object)
            continue;
        eGameEntity* entity = static_cast<eGameEntity*>(record->m_owner);
        // A saved game's entity that had moved and not rested since had its
        // obstacles out of the networks: the load leaves them out as well.
        if (Scene::IsSavedGameLoad() && !entity->SavedPathObstaclesIn())
            continue;
        eBoundingObject* copy = nullptr;
        int32_t* slot = nullptr;
        // The range of types admits areas only, which is what makes the cast to eBoundingArea
        // below valid.
        if (!entity->GetPathObstacle(record->m_object, copy, slot) || !copy || copy->GetType() < BoundingType::Box2 || copy->GetType() > BoundingType::CompoundArea)
            continue;
        // The record's level serves as the obstacle kind. The result is -1 when this kind costs
        // the movement type nothing, and it is bound in that form.
        const int32_t index = AddEntityObstacle(static_cast<const eBoundingArea&>(*copy), entity, record->m_level);
        BindPathId(*slot, self, index);
    }
}

// Puts an entity's area in with the cost its obstacle kind has for this movement type. Returns -1,
// with nothing added, when the kind is no obstacle or its cost is not above zero.
int32_t eNetwork::AddEntityObstacle(const eBoundingArea& area, eGameEntity* entity, uint8_t kind)
{
    lastObstacle = -1;
    if (kind == kNoObstacle)
        return -1;
    const eObstacle* obstacle = GetObstacle(kind);
    // An unknown kind gets cost 0 and returns at the next test, so obstacle is not null further
    // down.
    const float cost = obstacle ? obstacle->CostFor(type) : 0.0f;
    if (!(cost > 0.0f))
        return -1;
    const int32_t index = AddObstacle(area, entity, cost, 1, false);
    if (index < 0)
        return -1;
    Obstacle& o = obstacles[size_t(index)];
    if (obstacle->flags & ObstacleDamage)
        o.flags |= kDamage;
    o.entity = entity;
    // An actor whose own profile moves on a network is marked: as an impassable obstacle it
    // neither cuts the edges of others in BuildCell nor makes a node impassable, so the graph does
    // not close around units that will walk on.
    if (entity && (entity->GetKind() & eEntity::KindActor)) {
        eAgent agent;
        agent.SetEntity(static_cast<eActor*>(entity));
        if (agent.profile && (agent.profile->flags & ProfileNetwork))
            o.flags |= kNetworkUnit;
    }
    return index;
}

// Records the outline, its edges and the obstacle's index in the cells it reaches, and returns the
// index or -1. Trees and nodes are left as they are: the caller builds the cells afterwards or
// marks them dirty.
int32_t eNetwork::AddObstacle(const eBoundingArea& area, eGameEntity* entity, float cost, uint8_t allowed,
                              bool terrain)
{
    lastObstacle = -1;
    eOutline outline;
    AreaToOutline(area, margin, outline);
    if (outline.empty())
        return -1;
    // A corner that is no number would be split into both sides of every
    // BSP line without end: such an area (a lost entity) is left out.
    for (const Vector2& v : outline)
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
            Core::LogWarningString("ePP_Network", __LINE__,
                                   "the obstacle of " + ObstacleLabel(entity) +
                                       " has a corner that is no number: the path network leaves it out");
            return -1;
        }
    const int32_t index = AllocateObstacle();
    eBoundingBox2 box;
    area.GetBox2(box);
    int x0, y0, x1, y1;
    // A first rectangle from the box grown by the radius; AddObstacleEdge widens it where the
    // outline, grown by the slightly larger margin, reaches further.
    WorldToCell(box.min - Vector2(radius, radius), x0, y0);
    WorldToCell(box.max + Vector2(radius, radius), x1, y1);
    ClampCell(x0, y0);
    ClampCell(x1, y1);
    Obstacle& o = obstacles[size_t(index)];
    o.minX = uint16_t(x0);
    o.minY = uint16_t(y0);
    o.maxX = uint16_t(x1);
    o.maxY = uint16_t(y1);
    o.cost = cost;
    o.outline = outline;
    if (terrain)
        o.flags |= kOwnsArea | kTerrain;
    if (allowed == 0)
        o.flags |= kNotAllowed;
    if (terrain) {
        // AddTerrainBlock passes a box from its own stack, so the obstacle keeps a clone of it.
        std::unique_ptr<eBoundingObject> clone = area.Clone();
        o.area = static_cast<const eBoundingArea*>(clone.get());
        o.owned = std::move(clone);
    } else {
        // Only the pointer is kept for an entity's area, so the area must stay alive and in place
        // as long as the obstacle is in use.
        o.area = &area;
    }
    const size_t n = outline.size();
    o.bounds = Box2(outline[0], outline[0]);
    for (size_t k = 0; k < n; ++k) {
        const Vector2 v = outline[k], a = outline[(k + 1) % n], b = outline[(k + 2) % n];
        // Any right turn is fatal, so an outline must be convex as well as counter-clockwise.
        // Corners (0, 0), (1, 0), (1, 1) give 1 and pass; (0, 0), (0, 1), (1, 1) give -1. Three
        // corners in a line give 0 and pass.
        if (Cross(a - v, b - v) < 0.0f)
            Core::RaiseFatalErrorFormat("ePP_Network", 1546,
                                        Core::format("Need vertices in CCW order : %1%") % ObstacleLabel(entity));
        AddObstacleEdge(index, eSegment{v, a - v, index});
        Obstacle& grown = obstacles[size_t(index)];
        if (v.x < grown.bounds.min.x)
            grown.bounds.min.x = v.x;
        else if (v.x > grown.bounds.max.x)
            grown.bounds.max.x = v.x;
        if (v.y < grown.bounds.min.y)
            grown.bounds.min.y = v.y;
        else if (v.y > grown.bounds.max.y)
            grown.bounds.max.y = v.y;
    }
    const Obstacle& done = obstacles[size_t(index)];
    // After the edges, which can still widen the rectangle. Cells wholly inside the outline have
    // no edge but need the index too, since UpdateCellNodes adds up costs from this list.
    for (int y = done.minY; y <= done.maxY; ++y)
        for (int x = done.minX; x <= done.maxX; ++x)
            CellOf(x, y).obstacles.push_back(index);
    // Set only while RebuildTerrain puts in new blocks; other callers mark the rectangle
    // themselves or build the whole grid.
    if (m_markNew)
        dirty.push_back({done.minX, done.minY, done.maxX, done.maxY});
    lastObstacle = index;
    return index;
}

// Goes through the cells in the edge's bounding rectangle and stores in each the part inside it.
// An edge running from cell 1 to cell 3 of a row leaves three pieces; cells it only passes by get
// none.
void eNetwork::AddObstacleEdge(int32_t index, const eSegment& edge)
{
    int ax, ay, bx, by;
    WorldToCell(edge.start, ax, ay);
    WorldToCell(edge.End(), bx, by);
    int x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
    ClampCell(x0, y0);
    ClampCell(x1, y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            eSegment piece = edge;
            ClipToCell(piece, x, y);
            if (piece.IsEmpty())
                continue;
            piece.obstacle = index;
            CellOf(x, y).edges.push_back(piece);
            Obstacle& o = obstacles[size_t(index)];
            // RemoveObstacle searches just this rectangle, so it has to cover each cell that
            // received a piece, or edges would be left behind under an index that is later reused.
            o.minX = std::min<uint16_t>(o.minX, uint16_t(x));
            o.minY = std::min<uint16_t>(o.minY, uint16_t(y));
            o.maxX = std::max<uint16_t>(o.maxX, uint16_t(x));
            o.maxY = std::max<uint16_t>(o.maxY, uint16_t(y));
        }
}

// ---- terrain

void eNetwork::HeightmapCell(const Vector2& p, int& x, int& y) const
{
    const Terrain::eHeightmap* map = nullptr;
    const Terrain::eHeightmap::Level* level = GroundLevel(map);
    if (!level) {
        x = y = 0;
        return;
    }
    const float c = float(level->cellSize);
    // The floor keeps points left of the map at negative cells: with a cell size of 16, a shifted
    // coordinate of -5 gives -1. The result may lie off the map, and the clamp keeps the
    // conversion to int in range.
    const float fx = std::floor((p.x + map->offsetX) / c), fy = std::floor((p.y + map->offsetY) / c);
    x = std::isfinite(fx) ? int(std::clamp(fx, -1e8f, 1e8f)) : 0;
    y = std::isfinite(fy) ? int(std::clamp(fy, -1e8f, 1e8f)) : 0;
}

// The reverse of HeightmapCell for a block of cells; x1 and y1 are the first cells past the block.
Box2 eNetwork::HeightmapBlockWorld(const CellRect& b) const
{
    const Terrain::eHeightmap* map = nullptr;
    const Terrain::eHeightmap::Level* level = GroundLevel(map);
    if (!level)
        return Box2();
    const float c = float(level->cellSize);
    return Box2(Vector2(float(b.x0) * c - map->offsetX, float(b.y0) * c - map->offsetY),
                Vector2(float(b.x1) * c - map->offsetX, float(b.y1) * c - map->offsetY));
}

void eNetwork::AddTerrainObstacles()
{
    const Terrain::eHeightmap* map = nullptr;
    const Terrain::eHeightmap::Level* level = GroundLevel(map);
    if (!level)
        return;
    // A square with a power of two as its side halves evenly down to single cells: a map of 300 x
    // 200 starts from 512 x 512. The quarters off the map return without adding anything.
    const int s = int(RoundUpPow2(uint32_t(std::max(level->width, level->height))));
    EvaluateTerrainBlock(0, 0, s, s);
}

// Works down a quadtree and adds uneven ground as rectangles of equal cost. A uniform block is not
// added here but reported to the caller, which may join it with its neighbours into a larger one;
// whoever makes the outermost call has to deal with a uniform result. Fewer, larger obstacles mean
// fewer edges in the cells.
eNetwork::TerrainResult eNetwork::EvaluateTerrainBlock(int x0, int y0, int x1, int y1)
{
    TerrainResult result;
    const Terrain::eHeightmap* map = nullptr;
    const Terrain::eHeightmap::Level* level = GroundLevel(map);
    if (!level || x0 < 0 || y0 < 0 || x0 >= level->width || y0 >= level->height)
        return result;
    const eProfile& profile = *GetProfile(type);
    if (x1 - x0 == 1 && y1 - y0 == 1) {
        const uint16_t w = level->At(x0, y0).word;
        const int p = w & 15;
        result.allowed = profile.terrainAllowed[p];
        result.uniform = true;
        const float e = profile.terrainCost[p];
        // A negative entry in either table means the type cannot enter such ground.
        if (e < 0.0f) {
            result.cost = kImpassable;
            return result;
        }
        const int heightClass = (w >> 11) & 15;
        // Class 15 has no height cost: the height table holds 15 classes.
        const float f = (p == 4 || p == 5 || heightClass >= 15) ? 0.0f : profile.heightCost[heightClass];
        if (f < 0.0f) {
            result.cost = kImpassable;
            return result;
        }
        result.cost = e + f + 1.0f;
        // Ground with no extra cost that is allowed counts as not uniform, so no obstacle is made
        // of it.
        if (e + f == 0.0f && result.allowed != 0)
            result.uniform = false;
        return result;
    }
    const int h = (x1 - x0) / 2;
    // Quarter 0 is at the lower corner, 1 to its right, 2 above it and 3 diagonally opposite; the
    // pairs below depend on this order.
    const int qx[4] = {x0, x0 + h, x0, x0 + h}, qy[4] = {y0, y0, y0 + h, y0 + h};
    TerrainResult q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = EvaluateTerrainBlock(qx[i], qy[i], qx[i] + h, qy[i] + h);
    bool same = true;
    for (int i = 0; i < 4; ++i)
        if (!q[i].uniform || q[i].cost != q[0].cost || q[i].allowed != q[0].allowed)
            same = false;
    if (same)
        return {q[0].cost, true, q[0].allowed};
    bool emitted[4] = {false, false, false, false};
    // The pairs that share a side, the one nearer the lower corner first, so that a's corner and
    // b's far corner span the joined rectangle. If quarters 0, 1 and 2 are alike, 0 and 1 join and
    // 2 is added alone.
    const int pairs[4][2] = {{0, 1}, {1, 3}, {2, 3}, {0, 2}};
    for (const auto& pair : pairs) {
        const int a = pair[0], b = pair[1];
        if (q[a].uniform && q[b].uniform && !emitted[a] && !emitted[b] && q[a].cost == q[b].cost &&
            q[a].allowed == q[b].allowed) {
            AddTerrainBlock(qx[a], qy[a], qx[b] + h, qy[b] + h, q[a].cost, q[a].allowed);
            emitted[a] = emitted[b] = true;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (q[i].uniform && !emitted[i])
            AddTerrainBlock(qx[i], qy[i], qx[i] + h, qy[i] + h, q[i].cost, q[i].allowed);
    // Not uniform, so the block above neither merges nor adds this one again.
    return {q[0].cost, false, q[0].allowed};
}

// Shrinks the block by the margin because AddObstacle grows it by the same amount: the outline
// ends on the block's border, and ground counts by where a unit's centre stands.
void eNetwork::AddTerrainBlock(int x0, int y0, int x1, int y1, float cost, uint8_t allowed)
{
    const Box2 r = HeightmapBlockWorld({x0, y0, x1, y1});
    const eBoundingBox2 box(r.min + Vector2(margin, margin), r.max - Vector2(margin, margin));
    AddObstacle(box, nullptr, cost, allowed, true);
}

// ---- cells: BSP, nodes, portals

namespace {

// Depends on nothing but the cell and the type, so the order in which cells are built has no
// effect. A change to the mixing changes which splitters are tried in groups of 8 pieces or more,
// and with them the nodes.
uint32_t CellSeed(int x, int y, uint8_t type)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ (uint32_t(type) + 1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

float SquaredDistanceToBox(const Vector2& p, const Box2& b)
{
    const float dx = p.x < b.min.x ? b.min.x - p.x : (p.x > b.max.x ? p.x - b.max.x : 0.0f);
    const float dy = p.y < b.min.y ? b.min.y - p.y : (p.y > b.max.y ? p.y - b.max.y : 0.0f);
    return dx * dx + dy * dy;
}

} // namespace

// Ranks two obstacles by their bounds, entity slot, cost and flags, and uses the indexes only when
// all of those are equal, because indexes depend on the order in which obstacles were added.
bool eNetwork::ObstacleFirst(int32_t a, int32_t b) const
{
    // Edges of no obstacle (the cell's own) go first, as a lower index did.
    if (a < 0 || b < 0)
        return a < b;
    const Obstacle& first = obstacles[size_t(a)];
    const Obstacle& other = obstacles[size_t(b)];
    const auto key = [](const Obstacle& o) {
        // One above the largest 16-bit id, so with equal bounds an obstacle without an entity
        // ranks after those with one.
        const uint32_t id = o.entity ? uint16_t(o.entity->GetSlotId()) : 0x10000u;
        return std::make_tuple(o.bounds.min.x, o.bounds.min.y, o.bounds.max.x, o.bounds.max.y, id, o.cost, o.flags);
    };
    const auto ka = key(first), kb = key(other);
    return ka != kb ? ka < kb : a < b;
}

void eNetwork::BuildCell(int x, int y)
{
    Cell& cell = CellOf(x, y);
    // Works on a copy: the cell keeps its uncut edges, which a later rebuild needs once the
    // obstacle that hid them is gone.
    g_pieces.assign(cell.edges.begin(), cell.edges.end());
    for (const int32_t k : cell.obstacles) {
        const Obstacle& o = obstacles[size_t(k)];
        // Only obstacles that really block remove the edges of others inside them. Where costs
        // merely add up, both sides of an edge still differ and it has to stay.
        if (o.cost < kImpassable || (o.flags & kNetworkUnit))
            continue;
        // Second parts are appended past end and so are not tested against the same obstacle
        // again.
        size_t end = g_pieces.size();
        for (size_t i = 0; i < end;) {
            eSegment& p = g_pieces[i];
            if (p.obstacle == k || p.IsEmpty()) {
                ++i;
                continue;
            }
            // Skips pieces too far off to touch. A piece reaches half its length from its midpoint
            // and the test allows the whole length, so it errs towards clipping: at length 10 and
            // distance 12, 144 >= 100 skips it.
            if (SquaredDistanceToBox(p.Midpoint(), o.bounds) >= p.direction.LengthSq()) {
                ++i;
                continue;
            }
            eSegment second;
            ClipSegmentByOutlineFirst(ObstacleFirst(p.obstacle, k), o.outline, p, second);
            // Asked before the push_back, which can move the pieces and leave p pointing at freed
            // memory.
            const bool gone = p.IsEmpty();
            if (!second.IsEmpty())
                g_pieces.push_back(second);
            if (gone) {
                g_pieces.erase(g_pieces.begin() + std::ptrdiff_t(i));
                --end;
            } else {
                ++i;
            }
        }
    }
    cell.bsp.clear();
    // The tree is a function of the cell, the type and the pieces alone:
    // pieces in the order of their geometry, the splitter candidates from a
    // generator of the cell's own. A build at load, from obstacles entered
    // in another order, then matches the network the game kept, and no
    // build moves the synchronised sequence.
    std::stable_sort(g_pieces.begin(), g_pieces.end(), [](const eSegment& a, const eSegment& b) {
        return std::tie(a.start.x, a.start.y, a.direction.x, a.direction.y) <
               std::tie(b.start.x, b.start.y, b.direction.x, b.direction.y);
    });
    // Asked before the scope below puts the cell's generator in place of the current one.
    const bool simulation = XRnd::IsSyncedCurrent();
    bool drew = false;
    {
        const XRndScope scope(CellSeed(x, y, type));
        const uint32_t before = XRnd::local.Count();
        Bsp::Build(cell.bsp, g_pieces, 0, g_pieces.size());
        drew = XRnd::local.Count() != before;
    }
    // The ring still shows where the simulation built cells that drew.
    if (simulation && drew)
        XRndTagRing::Record("rnd:pather.bspt.ib");
    // Each slot still open becomes a leaf with a node of its own, and the slot then holds the
    // node's index. Three lines have 6 slots, 2 of them leading to the other lines, which leaves 4
    // nodes. The node's state remembers the line it hangs on.
    for (size_t n = 0; n < cell.bsp.size(); ++n)
        for (int side = 0; side < 2; ++side) {
            uint32_t& slot = side == 0 ? cell.bsp[n].negative : cell.bsp[n].positive;
            if (slot & kInner)
                continue;
            const int32_t node = AllocateNode(x, y);
            slot = uint32_t(node);
            nodes[size_t(node)].state = uint32_t(n) & kStateBsp;
            cell.nodes.push_back(node);
        }
    if (cell.bsp.empty()) {
        cell.bsp.emplace_back();
        // A cell without pieces still gets one line, so lookups and links need no special case;
        // both its sides lead to the same node. The line is a whole cell to the left because Split
        // drops a segment lying on a line, and on the cell's own border it would lose the links
        // there.
        Bsp::SetLine(cell.bsp[0], eSegment::FromPoints(CellCorner(x - 1, y), CellCorner(x - 1, y + 1)), 0);
        const int32_t node = AllocateNode(x, y);
        cell.bsp[0].negative = cell.bsp[0].positive = uint32_t(node);
        nodes[size_t(node)].state = 0;
        cell.nodes.push_back(node);
        nodes[size_t(node)].centre = (CellCorner(x, y) + CellCorner(x + 1, y + 1)) * 0.5f;
    }
}

// Every line of the tree can separate leaves, so each is linked in turn. A cell with one node has
// nothing to join.
void eNetwork::LinkCellInside(int x, int y)
{
    if (CellOf(x, y).nodes.size() < 2)
        return;
    for (int n = int(CellOf(x, y).bsp.size()) - 1; n >= 0; --n)
        LinkSplit(x, y, n);
}

// Makes the portals between the leaves on the two sides of line n: the part of the line that node
// n divides is sent down both subtrees, and where pieces from the two sides overlap, their leaves
// touch.
void eNetwork::LinkSplit(int x, int y, int n)
{
    const Cell& cell = CellOf(x, y);
    const BspNode& node = cell.bsp[size_t(n)];
    // The line as a segment of 1.5 cells each side of its point nearest the
    // cell centre, in the direction of the piece it was made from.
    const Vector2 normal(node.nx, node.ny);
    const Vector2 p0 = normal * -node.offset;
    const Vector2 t(-node.ny, node.nx);
    const Vector2 c(world.min.x + (float(x) + 0.5f) * m_grid, world.min.y + (float(y) + 0.5f) * m_grid);
    const float v = Vector2::Dot(t, c - p0);
    // Half of a cell's diagonal is about 0.71 cells, so the segment reaches beyond the cell at
    // both ends and only the clipping below sets its length.
    eSegment segment = eSegment::FromPoints(p0 + t * (v - 1.5f * m_grid), p0 + t * (v + 1.5f * m_grid));
    ClipToCell(segment, x, y);
    if (segment.IsEmpty())
        return;
    // Line n divides only its own part of the cell. Without this cut its portals would run on into
    // leaves of other branches.
    Bsp::ClipToAncestors(cell.bsp, n, segment);
    if (segment.IsEmpty())
        return;
    g_leavesA.clear();
    g_leavesB.clear();
    if (node.negative & kInner)
        Bsp::CollectLeaves(cell.bsp, int32_t(node.negative & ~kInner), segment, g_leavesA);
    else
        g_leavesA.push_back({segment, 0.0f, 0.0f, int32_t(node.negative)});
    if (node.positive & kInner)
        Bsp::CollectLeaves(cell.bsp, int32_t(node.positive & ~kInner), segment, g_leavesB);
    else
        g_leavesB.push_back({segment, 0.0f, 0.0f, int32_t(node.positive)});
    LinkAlongLine(segment, g_leavesA, g_leavesB);
}

// Joins a cell with the neighbour to its right (1, 0) or above it (0, 1) along their common
// border. Links to the left and below are made by calling it for the other cell. Cells outside the
// grid are skipped, so callers need not check.
void eNetwork::LinkCells(int x, int y, int dx, int dy)
{
    if (!IsCellValid(x, y) || !IsCellValid(x + dx, y + dy))
        return;
    const eSegment border = dx == 1 ? eSegment::FromPoints(CellCorner(x + 1, y), CellCorner(x + 1, y + 1))
                                    : eSegment::FromPoints(CellCorner(x, y + 1), CellCorner(x + 1, y + 1));
    g_leavesA.clear();
    g_leavesB.clear();
    const Cell& a = CellOf(x, y);
    const Cell& b = CellOf(x + dx, y + dy);
    if (a.bsp.empty() || b.bsp.empty())
        return;
    Bsp::CollectLeaves(a.bsp, 0, border, g_leavesA);
    Bsp::CollectLeaves(b.bsp, 0, border, g_leavesB);
    LinkAlongLine(border, g_leavesA, g_leavesB);
}

// Turns the pieces of both sides into intervals along the line and walks the two sorted lists
// together. With 0-4 and 4-10 on one side and 0-6 and 6-10 on the other, the portals are 0-4, 4-6
// and 6-10.
void eNetwork::LinkAlongLine(const eSegment& line, std::vector<LeafPiece>& a, std::vector<LeafPiece>& b)
{
    const Vector2 u = UnitOr(line.direction);
    for (std::vector<LeafPiece>* list : {&a, &b}) {
        for (LeafPiece& item : *list) {
            item.from = Vector2::Dot(u, item.piece.start - line.start);
            item.to = item.from + Vector2::Dot(u, item.piece.direction);
        }
        std::stable_sort(list->begin(), list->end(),
                         [](const LeafPiece& l, const LeafPiece& r) { return l.from < r.from; });
    }
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const LeafPiece& p = a[i];
        const LeafPiece& q = b[j];
        // The overlap must exceed the tolerance, so pieces that only meet at an end make no
        // portal.
        if (q.from + kNetTolerance < p.to && p.from + kNetTolerance < q.to) {
            const float from = std::max(p.from, q.from), to = std::min(p.to, q.to);
            CreatePortal(p.node, q.node, eSegment{line.start + u * from, u * (to - from), -1});
        }
        // The interval that ends first cannot meet anything further along, so that list moves on.
        if (q.to > p.to)
            ++i;
        else
            ++j;
    }
}

void eNetwork::CreatePortal(int32_t first, int32_t second, const eSegment& segment)
{
    const int32_t index = AllocatePortal();
    Portal& portal = portals[size_t(index)];
    portal.node0 = first;
    portal.node1 = second;
    // Zero stands for not yet computed; UpdateCellPortalCosts looks for it.
    portal.cost = 0.0f;
    portal.start = segment.start;
    portal.direction = segment.direction;
    nodes[size_t(first)].portals.push_back(index);
    nodes[size_t(second)].portals.push_back(index);
}

// Sets the centre, cost and flags of the cell's nodes. Needs the links on all sides of the cell,
// since the centre is made from the portals.
void eNetwork::UpdateCellNodes(int x, int y)
{
    const Cell& cell = CellOf(x, y);
    for (const int32_t index : cell.nodes) {
        Node& node = nodes[size_t(index)];
        node.centre = Vector2(0.0f, 0.0f);
        // A leaf without portals keeps a zero centre and the cost it had.
        if (node.portals.empty())
            continue;
        // In the order of their geometry: a node whose portals came at other
        // times (a rebuild beside it, a build at load) sums them alike.
        std::sort(node.portals.begin(), node.portals.end(), [&](int32_t a, int32_t b) {
            const Portal& pa = portals[size_t(a)];
            const Portal& pb = portals[size_t(b)];
            const Node& na = nodes[size_t(std::max(pa.Other(index), int32_t(0)))];
            const Node& nb = nodes[size_t(std::max(pb.Other(index), int32_t(0)))];
            return std::tie(pa.start.x, pa.start.y, pa.direction.x, pa.direction.y, na.cellX, na.cellY, na.state) <
                   std::tie(pb.start.x, pb.start.y, pb.direction.x, pb.direction.y, nb.cellX, nb.cellY, nb.state);
        });
        Vector2 sum(0.0f, 0.0f);
        float length = 0.0f;
        // The mean of the portals' midpoints, weighted by length: a portal of length 3 at x = 0
        // and one of length 1 at x = 8 put the centre at x = 2. A leaf is convex, so a mean of
        // points on its border lies within it.
        for (const int32_t p : node.portals) {
            const Portal& portal = portals[size_t(p)];
            const float l = portal.direction.Length();
            sum += (portal.start + portal.direction * 0.5f) * l;
            length += l;
        }
        if (!(length > 0.00001f)) {
            node.centre = sum;
            continue;
        }
        node.centre = sum * (1.0f / length);
        // t is the sum of the costs accepted so far, starting at 1 for open ground, and m the sum
        // being tried. Obstacles of 2 and 3 around the centre make 6.
        float t = 1.0f, m = 1.0f;
        bool high = false, strict = false, stopped = false;
        for (const int32_t k : cell.obstacles) {
            const Obstacle& o = obstacles[size_t(k)];
            if (!IsInsideOutline(o.outline, node.centre))
                continue;
            if (o.flags & kNotAllowed)
                strict = true;
            m = t + o.cost;
            if (o.cost >= kImpassable) {
                // A unit that moves on a network only sets a flag and its cost is not added; a
                // fixed impassable obstacle ends the sum and clears that flag.
                if (o.flags & kNetworkUnit) {
                    high = true;
                    continue;
                }
                high = false;
                stopped = true;
                break;
            }
            t = m;
        }
        // m may still hold the sum tried for a network unit, which was not accepted.
        if (!stopped)
            m = t;
        node.state = (node.state & ~(kStateNetworkUnit | kStateStrict)) | (high ? kStateNetworkUnit : 0u) |
                     (strict ? kStateStrict : 0u);
        node.cost = std::min(m, kImpassable);
    }
}

// A portal is in the lists of both its nodes; testing for zero lets the second one skip it.
void eNetwork::UpdateCellPortalCosts(int x, int y)
{
    for (const int32_t index : CellOf(x, y).nodes)
        for (const int32_t p : nodes[size_t(index)].portals)
            if (portals[size_t(p)].cost == 0.0f)
                UpdatePortalCost(p);
}

// The cost of going from centre to centre through the portal: each part of the way times the cost
// of its node. With 100 at cost 1 and 50 at cost 3 it is 250. If either node is impassable, so is
// the portal.
void eNetwork::UpdatePortalCost(int32_t index)
{
    Portal& portal = portals[size_t(index)];
    const Node& q = nodes[size_t(portal.node0)];
    const Node& p = nodes[size_t(portal.node1)];
    if (!(q.cost < kImpassable && p.cost < kImpassable)) {
        portal.cost = kImpassable;
        return;
    }
    float s = 0.0f, u = 0.0f;
    IntersectLines2(portal.start, portal.direction, q.centre, p.centre - q.centre, s, u);
    // The straight way between the centres can miss the portal, so the crossing is held inside it,
    // at least a twentieth of its length from either end.
    s = std::clamp(s, 0.05f, 0.95f);
    const Vector2 crossing = portal.start + portal.direction * s;
    portal.cost = Vector2::Distance(p.centre, crossing) * p.cost + Vector2::Distance(q.centre, crossing) * q.cost;
}

// ---- point queries

int32_t eNetwork::FindNode(const Vector2& point) const
{
    int x, y;
    WorldToCell(point, x, y);
    if (!IsCellValid(x, y))
        return -1;
    const Cell& cell = CellOf(x, y);
    if (cell.bsp.empty())
        return -1;
    return Bsp::Locate(cell.bsp, 0, point);
}

// The pointer goes into the node array and holds only until the next build or rebuild.
const eNetwork::Node* eNetwork::NodeAt(const Vector2& point) const
{
    const int32_t index = FindNode(point);
    return index < 0 ? nullptr : &nodes[size_t(index)];
}

// Tests the outlines in the cell rather than the node's cost, so the agent's own obstacle can be
// left out. Units moving on a network do block here, unlike in the nodes. A point outside the grid
// is not blocked.
bool eNetwork::IsPointBlocked(const eAgent& agent, const Vector2& point) const
{
    int x, y;
    WorldToCell(point, x, y);
    if (!IsCellValid(x, y))
        return false;
    const eGameEntity* self = agent.entity;
    for (const int32_t k : CellOf(x, y).obstacles) {
        const Obstacle& o = obstacles[size_t(k)];
        // The first test matters for an agent without an entity: null would otherwise match
        // terrain, which has no entity either, and the ground would be ignored.
        if (o.entity && o.entity == self)
            continue;
        if (!IsInsideOutline(o.outline, point))
            continue;
        if (agent.Has(IgnoreDamaging) && (o.flags & kDamage))
            continue;
        if (o.cost >= kImpassable)
            return true;
    }
    return false;
}

// ---- map changes

int32_t eNetwork::AddObstacleAndMark(const eBoundingArea& area, eGameEntity* entity, uint8_t kind)
{
    const int32_t index = AddEntityObstacle(area, entity, kind);
    if (index >= 0) {
        const Obstacle& o = obstacles[size_t(index)];
        // Until Rebuild runs, the cells list the obstacle but keep their old nodes and costs.
        dirty.push_back({o.minX, o.minY, o.maxX, o.maxY});
    }
    return index;
}

void eNetwork::RemoveObstacle(int32_t index)
{
    // A free slot (removed already, or never this network's) is left alone:
    // releasing it again would put it twice on the free list.
    if (index < 0 || size_t(index) >= obstacles.size() || !obstacles[size_t(index)].InUse())
        return;
    const Obstacle& o = obstacles[size_t(index)];
    for (int y = o.minY; y <= o.maxY; ++y)
        for (int x = o.minX; x <= o.maxX; ++x) {
            Cell& cell = CellOf(x, y);
            const auto found = std::find(cell.obstacles.begin(), cell.obstacles.end(), index);
            if (found != cell.obstacles.end())
                cell.obstacles.erase(found);
            cell.edges.erase(std::remove_if(cell.edges.begin(), cell.edges.end(),
                                            [index](const eSegment& s) { return s.obstacle == index; }),
                             cell.edges.end());
        }
    // Before the release, which sets the rectangle to zero.
    dirty.push_back({o.minX, o.minY, o.maxX, o.maxY});
    ReleaseObstacle(index);
    freeObstacles.push_back(index);
}

// Takes an obstacle out of the costs, or puts it back, without touching the trees: only nodes
// whose centre lies in its outline are summed again, at once and without a rebuild.
void eNetwork::SetObstacleDisabled(int32_t index, bool disabled)
{
    if (index < 0 || size_t(index) >= obstacles.size() || !obstacles[size_t(index)].InUse())
        return;
    Obstacle& o = obstacles[size_t(index)];
    if (disabled)
        o.flags |= kDisabled;
    else
        o.flags &= uint8_t(~kDisabled);
    for (int y = o.minY; y <= o.maxY; ++y)
        for (int x = o.minX; x <= o.maxX; ++x) {
            const Cell& cell = CellOf(x, y);
            for (const int32_t n : cell.nodes) {
                Node& node = nodes[size_t(n)];
                if (!IsInsideOutline(o.outline, node.centre))
                    continue;
                // The same sum as in UpdateCellNodes, less the disabled obstacles: with obstacles
                // of 2 and 5 around a centre and the 5 disabled, the cost is 3.
                float cost = 1.0f;
                for (const int32_t k : cell.obstacles) {
                    const Obstacle& other = obstacles[size_t(k)];
                    if ((other.flags & kDisabled) || !IsInsideOutline(other.outline, node.centre))
                        continue;
                    // Units moving on a network block no node, as in the
                    // build; counting them here would leave the nodes under
                    // a unit impassable after its first search.
                    if (other.cost >= kImpassable && (other.flags & kNetworkUnit))
                        continue;
                    cost += other.cost;
                    if (cost >= kImpassable)
                        break;
                }
                node.cost = cost;
                // Portals already have a cost from the build, so they are recomputed without
                // looking for zero.
                for (const int32_t p : node.portals)
                    UpdatePortalCost(p);
            }
        }
}

void eNetwork::MarkTerrainChanged(const Box2& rect)
{
    terrainChanges.push_back(rect);
}

// Brings the graph up to date with the changes noted since the last call; with none, it returns at
// once.
void eNetwork::Rebuild()
{
    if (dirty.empty() && terrainChanges.empty())
        return;
    const auto started = std::chrono::steady_clock::now();
    // The terrain goes first because it removes and adds obstacles, whose rectangles land in the
    // dirty list handled below.
    if (!terrainChanges.empty())
        RebuildTerrain();
    if (dirty.size() >= 2)
        DropContained(dirty);
    long long total = 0;
    // Rebuilding may not add rectangles, but the list is copied so it could.
    const std::vector<CellRect> rects = dirty;
    for (const CellRect& r : rects) {
        total += (long long)(r.y1 - r.y0 + 1) * (r.x1 - r.x0 + 1);
        RebuildRect(r);
    }
    dirty.clear();
    CheckLimits();
    if (pro_pnetBuild.value) {
        Core::eLogStream log(1);
        log << "rebuild " << std::to_string(total) << " cells " << " in " << Number(Milliseconds(started)) << " ms";
    }
}

// Takes out of the nodes of cell (x, y) the portals leading into one neighbour, before that
// neighbour is rebuilt. The portals themselves are freed with the neighbour's nodes. It recognises
// them by the cell stored in the nodes, so it has to run before RebuildRect overwrites that.
void eNetwork::UnlinkNeighbour(int x, int y, int dx, int dy)
{
    if (!IsCellValid(x, y) || !IsCellValid(x + dx, y + dy))
        return;
    const int nx = x + dx, ny = y + dy;
    for (const int32_t n : CellOf(x, y).nodes) {
        std::vector<int32_t>& list = nodes[size_t(n)].portals;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](int32_t p) {
                                      const Portal& portal = portals[size_t(p)];
                                      for (const int32_t end : {portal.node0, portal.node1}) {
                                          if (end < 0)
                                              continue;
                                          const Node& other = nodes[size_t(end)];
                                          if (other.cellX == nx && other.cellY == ny)
                                              return true;
                                      }
                                      return false;
                                  }),
                   list.end());
    }
}

// Replaces the nodes of a rectangle of cells: cut the links from outside, free the old nodes and
// portals, build, link, then compute centres and costs. Node indexes from before are free for
// reuse afterwards.
void eNetwork::RebuildRect(const CellRect& r)
{
    for (int x = r.x0; x <= r.x1; ++x) {
        UnlinkNeighbour(x, r.y0 - 1, 0, 1);
        UnlinkNeighbour(x, r.y1 + 1, 0, -1);
    }
    for (int y = r.y0; y <= r.y1; ++y) {
        UnlinkNeighbour(r.x0 - 1, y, 1, 0);
        UnlinkNeighbour(r.x1 + 1, y, -1, 0);
    }
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            Cell& cell = CellOf(x, y);
            cell.bsp.clear();
            for (const int32_t n : cell.nodes) {
                Node& node = nodes[size_t(n)];
                for (const int32_t p : node.portals) {
                    Portal& portal = portals[size_t(p)];
                    // A portal between two cells of the rectangle is met from both its nodes. The
                    // -1 written the first time keeps it from going on the free list twice.
                    if (portal.node0 < 0)
                        continue;
                    portal.node0 = portal.node1 = -1;
                    freePortals.push_back(p);
                }
                freeNodes.push_back(n);
                node.portals.clear();
                node.search = 0;
                node.state = kStateBsp;
                // No cell has this coordinate, so a freed node is not taken for one of a real
                // cell.
                node.cellX = node.cellY = -2000;
                node.centre = Vector2(0.0f, 0.0f);
            }
            cell.nodes.clear();
        }
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            BuildCell(x, y);
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
            LinkCellInside(x, y);
            LinkCells(x, y, 0, 1);
            LinkCells(x, y, 1, 0);
        }
    // LinkCells only joins to the right and up, so the borders below and to the left of the
    // rectangle are linked from the cells outside it.
    for (int x = r.x0; x <= r.x1; ++x)
        LinkCells(x, r.y0 - 1, 0, 1);
    for (int y = r.y0; y <= r.y1; ++y)
        LinkCells(r.x0 - 1, y, 1, 0);
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            UpdateCellNodes(x, y);
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            UpdateCellPortalCosts(x, y);
    // The cells beside the rectangle have new portals on its border: their
    // centres, costs and portal costs come out as a build makes them, so a
    // network rebuilt at load equals the one that took the changes.
    std::vector<std::pair<int, int>> ring;
    // The four sides without the corners, since a corner cell shares only a point with the
    // rectangle and got no new portal.
    for (int x = r.x0; x <= r.x1; ++x) {
        ring.emplace_back(x, r.y0 - 1);
        ring.emplace_back(x, r.y1 + 1);
    }
    for (int y = r.y0; y <= r.y1; ++y) {
        ring.emplace_back(r.x0 - 1, y);
        ring.emplace_back(r.x1 + 1, y);
    }
    for (const auto& [x, y] : ring)
        if (IsCellValid(x, y))
            UpdateCellNodes(x, y);
    // After the centres of the whole ring, because a portal can join two of its cells. Costs are
    // computed even where one is set, as the centres have moved.
    for (const auto& [x, y] : ring)
        if (IsCellValid(x, y))
            for (const int32_t n : CellOf(x, y).nodes)
                for (const int32_t p : nodes[size_t(n)].portals)
                    UpdatePortalCost(p);
}

// Replaces the terrain obstacles around the changed ground. It finds aligned blocks covering the
// changes, enlarges them until no old obstacle is only half covered, removes what they touch and
// evaluates the blocks again.
void eNetwork::RebuildTerrain()
{
    std::vector<CellRect> blocks;
    for (const Box2& change : terrainChanges) {
        int c0x, c0y, c1x, c1y;
        HeightmapCell(change.min, c0x, c0y);
        HeightmapCell(change.max, c1x, c1y);
        const int b = int(RoundUpPow2(uint32_t(std::max({c1x - c0x, c1y - c0y, 1}))));
        // The mask rounds down to a multiple of b, also below zero, which lines the block up with
        // the quadtree. A change over cells 6 to 9 has b = 4 and starts at 4; that block ends
        // before cell 8, so a second one from 8 to 12 is added.
        const int bx = c0x & -b, by = c0y & -b;
        blocks.push_back({bx, by, bx + b, by + b});
        const bool right = c1x - bx >= b, up = c1y - by >= b;
        if (right)
            blocks.push_back({bx + b, by, bx + 2 * b, by + b});
        if (up)
            blocks.push_back({bx, by + b, bx + b, by + 2 * b});
        if (right && up)
            blocks.push_back({bx + b, by + b, bx + 2 * b, by + 2 * b});
    }
    DropContained(blocks);
    // An old obstacle can be larger than the changed block. It can only be removed whole, so all
    // the ground it stood for has to be evaluated again.
    for (size_t i = 0; i < obstacles.size(); ++i) {
        const Obstacle& o = obstacles[i];
        if (!(o.flags & kTerrain) || !o.InUse())
            continue;
        for (size_t k = 0; k < blocks.size(); ++k) {
            const Box2 w = HeightmapBlockWorld(blocks[k]);
            if (!(w.min.x < o.bounds.max.x && w.max.x > o.bounds.min.x && w.min.y < o.bounds.max.y &&
                  w.max.y > o.bounds.min.y))
                continue;
            if (!(w.min.x <= o.bounds.min.x && w.min.y <= o.bounds.min.y && w.max.x >= o.bounds.max.x &&
                  w.max.y >= o.bounds.max.y)) {
                // The block must cover the whole straddling obstacle: an
                // aligned power-of-two block (as the first build made it).
                int c0x, c0y, c1x, c1y;
                HeightmapCell(o.bounds.min, c0x, c0y);
                HeightmapCell(o.bounds.max, c1x, c1y);
                int j = int(RoundUpPow2(uint32_t(std::max({c1x - c0x, c1y - c0y, 1}))));
                int bx = c0x & -j, by = c0y & -j;
                // Rounding down can leave the far end outside the block, so the size doubles until
                // both ends fit; the limit keeps j within an int.
                while ((bx + j <= c1x || by + j <= c1y) && j < (1 << 28)) {
                    j *= 2;
                    bx = c0x & -j;
                    by = c0y & -j;
                }
                blocks.push_back({bx, by, bx + j, by + j});
            }
            break;
        }
    }
    DropContained(blocks);
    for (size_t i = 0; i < obstacles.size(); ++i) {
        const Obstacle& o = obstacles[i];
        if (!(o.flags & kTerrain) || !o.InUse())
            continue;
        for (const CellRect& block : blocks) {
            const Box2 w = HeightmapBlockWorld(block);
            // Asks for an overlap of at least one unit, so obstacles that merely share a border
            // with the block stay.
            if (w.min.x + 1.0f <= o.bounds.max.x && w.max.x - 1.0f >= o.bounds.min.x &&
                w.min.y + 1.0f <= o.bounds.max.y && w.max.y - 1.0f >= o.bounds.min.y) {
                RemoveObstacle(int32_t(i));
                break;
            }
        }
    }
    // The new terrain obstacles' cells are rebuilt too, or cells that gain
    // impassable ground where none was removed would keep their old nodes.
    m_markNew = true;
    for (const CellRect& block : blocks) {
        const TerrainResult r = EvaluateTerrainBlock(block.x0, block.y0, block.x1, block.y1);
        // A block uniform as a whole was only reported, not added, so it is added here.
        if (r.uniform)
            AddTerrainBlock(block.x0, block.y0, block.x1, block.y1, r.cost, r.allowed);
    }
    m_markNew = false;
    terrainChanges.clear();
}

// ---- diagnostics

void eNetwork::WriteBuildStats(double ms) const
{
    // Counts capacities rather than sizes, so the figures include memory reserved but not in use.
    size_t cellBytes = cells.capacity() * sizeof(Cell), portalBytes = portals.capacity() * sizeof(Portal);
    for (const Cell& cell : cells)
        cellBytes += cell.obstacles.capacity() * sizeof(int32_t) + cell.edges.capacity() * sizeof(eSegment) +
                     cell.bsp.capacity() * sizeof(BspNode) + cell.nodes.capacity() * sizeof(int32_t);
    for (const Node& node : nodes)
        portalBytes += node.portals.capacity() * sizeof(int32_t);
    Core::eLogStream(1) << "build time: " << Number(ms) << " ms";
    Core::eLogStream(1) << "nodes: " << std::to_string(nodes.size()) << " portals: " << std::to_string(portals.size());
    Core::eLogStream(1) << "cells gap " << std::to_string(cellBytes >> 10) << "K";
    Core::eLogStream(1) << "nodes gap " << std::to_string((nodes.capacity() * sizeof(Node)) >> 10) << "K";
    Core::eLogStream(1) << "edges gap " << std::to_string(portalBytes >> 10) << "K";
    Core::eLogStream(1) << "obstacles gap " << std::to_string((obstacles.capacity() * sizeof(Obstacle)) >> 10) << "K";
}

bool eNetwork::Dump() const
{
    // Both files are tried before the results are combined; a failed image does not stop the text.
    const bool map = DumpCostMap("cost-map.tga");
    const bool text = DumpText("network-dump.log");
    return map && text;
}

bool eNetwork::DumpCostMap(const std::string& path) const
{
    const Terrain::eHeightmap* map = nullptr;
    const Terrain::eHeightmap::Level* level = GroundLevel(map);
    const int w = level ? level->width : 0, h = level ? level->height : 0;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    const eProfile& profile = *GetProfile(type);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const uint16_t word = level->At(j, i).word;
            const float b = profile.terrainCost[word & 15];
            const int heightClass = (word >> 11) & 15;
            const float d = heightClass < 15 ? profile.heightCost[heightClass] : 0.0f;
            float c = 0.0f;
            // The brightness is the reciprocal of the ground's cost: impassable ground is 0,
            // ground without cost 255, and a cost of 4 gives 63. Only the tables of the profile
            // enter here, not the obstacles of entities.
            if (!(b < 0.0f || d < 0.0f))
                c = b + d != 0.0f ? 1.0f / (b + d) : 1.0f;
            const float v = c * 255.0f;
            pixels[size_t(i) * size_t(w) + size_t(j)] = uint8_t(int64_t(std::isfinite(v) ? v : 0.0f) & 0xFF);
        }
    if (Bitmap::WriteRawTGA(path, w, h, 1, pixels.data()))
        return true;
    Core::LogWarningString("ePP_Network", __LINE__, "the network dump could not write \"" + path + "\"");
    return false;
}

bool eNetwork::DumpText(const std::string& path) const
{
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_WRITE);
    if (!stream) {
        Core::LogWarningString("ePP_Network", __LINE__, "the network dump could not open \"" + path + "\"");
        return false;
    }
    std::string text;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        text += "node #" + std::to_string(i);
        if (node.IsReleased())
            text += " invalid";
        else
            text += " cost " + Number(node.cost) + " center " + Number(node.centre.x) + " " + Number(node.centre.y);
        text += "\r\n";
    }
    for (size_t i = 0; i < portals.size(); ++i) {
        const Portal& portal = portals[i];
        text += "portal #" + std::to_string(i);
        if (portal.node0 < 0)
            text += " invalid";
        else
            text += " n0 " + std::to_string(portal.node0) + " n1 " + std::to_string(portal.node1) + " cost " +
                    Number(portal.cost);
        text += "\r\n";
    }
    stream->Write(text.data(), text.size());
    bool ok = !stream->HasError();
    // Closed by hand so that an error on closing is noticed. Close stands first in the condition,
    // so it runs even when the write has already failed.
    if (IO::eFileStream* file = dynamic_cast<IO::eFileStream*>(stream.get()))
        ok = file->Close() && ok;
    if (!ok)
        Core::LogWarningString("ePP_Network", __LINE__, "the network dump could not write \"" + path + "\"");
    return ok;
}

// Returns true with dumped false when the type has no network; false means that a file could not
// be written.
bool DumpNetwork(int type, bool& dumped)
{
    dumped = false;
    if (type < 0 || size_t(type) >= g_networks.size() || !g_networks[size_t(type)])
        return true;
    dumped = true;
    return g_networks[size_t(type)]->Dump();
}

// ---- the table

void CreateNetworks()
{
    DestroyNetworks();
    g_networks.resize(GetProfileCount());
    // The bound on kNoType keeps t within the uint8_t it is cast to. A slot stays null until its
    // network is fully built, so GetNetwork does not find one under construction.
    for (unsigned t = 0; t < GetProfileCount() && t < kNoType; ++t)
        if (GetProfile(uint8_t(t))->flags & ProfileNetwork)
            g_networks[t] = std::make_unique<eNetwork>(uint8_t(t));
}

void DestroyNetworks()
{
    g_networks.clear();
    // The ids that entities hold are indexes into the obstacles just destroyed.
    ForgetPathIds();
}

eNetwork* GetNetwork(uint8_t type)
{
    return type < g_networks.size() ? g_networks[type].get() : nullptr;
}

// Takes ownership and destroys the network that was in the slot, so pointers from GetNetwork to it
// end here. The table grows when the type lies past its end.
void SetNetwork(uint8_t type, std::unique_ptr<eNetwork> network)
{
    if (g_networks.size() <= type)
        g_networks.resize(size_t(type) + 1);
    g_networks[type] = std::move(network);
}

size_t NetworkTableSize()
{
    return g_networks.size();
}

// Only notes the rectangle; the ground in a network stays as it was until that network's Rebuild.
void MarkTerrainChangedInNetworks(const Box2& rect)
{
    for (const std::unique_ptr<eNetwork>& network : g_networks)
        if (network)
            network->MarkTerrainChanged(rect);
}

} // namespace Pather
