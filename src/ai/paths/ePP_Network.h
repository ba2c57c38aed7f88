// The cell-and-portal network of a pather type with the Network flag.
//
// The world rectangle is cut into square cells (g_pnetGridSize a side). The
// outlines of the obstacles that matter to the type (entity obstacle areas,
// and terrain blocks whose cost differs from free ground), grown by the
// type's radius, are cut into pieces per cell; each cell is split by a 2D
// BSP tree of its pieces. The leaves are the nodes (convex regions), the
// shared pieces of boundary between them the portals. Records refer to each
// other by index; freed ones stay in place and are reused last-freed-first.
// Map changes are applied to the obstacle lists at once and rebuilt lazily
// (Rebuild) before the next search. One network per type lives in a global
// table from scene loading to unloading. Main thread only.
#pragma once

#include "ai/paths/ePP_Outline.h"
#include "geometry/eBox.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eBoundingArea;
class eBoundingObject;
class eGameEntity;

namespace Pather {

struct eAgent;

class eNetwork
{
public:
    struct Node
    {
        std::vector<int32_t> portals;
        float g = 0.0f;
        int32_t parent = -1;
        // Bits 0-19 heap position, 20 open, 21 closed, 22-31 generation.
        uint32_t search = 0;
        // Bits 0-29 the BSP node holding this node (all ones: released),
        // 30 inside an impassable obstacle of a network unit, 31 inside
        // terrain strict agents may not enter.
        uint32_t state = 0;
        int16_t cellX = 0, cellY = 0;
        Vector2 centre;
        float cost = 1.0f;

        bool IsReleased() const { return (state & kStateFree) != 0; }
    };

    struct Portal
    {
        int32_t node0 = -1, node1 = -1;
        float cost = 0.0f;
        Vector2 start, direction;

        int32_t Other(int32_t node) const { return node0 == node ? node1 : node0; }
    };

    struct Obstacle
    {
        eGameEntity* entity = nullptr;
        const eBoundingArea* area = nullptr;
        // Set for terrain obstacles (flag bit 0): the area is theirs.
        std::unique_ptr<eBoundingObject> owned;
        float cost = 0.0f;
        // Bit 0 owns its area, 1 damage, 2 a network unit, 3 disabled, 4
        // terrain strict agents may not enter, 5 terrain.
        uint8_t flags = 0;
        eOutline outline;
        Box2 bounds;
        uint16_t minX = 0, minY = 0, maxX = 0, maxY = 0;

        bool InUse() const { return !outline.empty(); }
    };

    struct BspNode
    {
        float nx = 0.0f, ny = 0.0f, offset = 0.0f;
        // Bit 31: an inner child (its BSP index in bits 0-30); else a leaf
        // holding its network node in bits 0-30.
        uint32_t negative = 0, positive = 0;
        int32_t parent = 0;

        float Distance(const Vector2& p) const { return nx * p.x + ny * p.y + offset; }
    };

    struct Cell
    {
        std::vector<int32_t> obstacles;
        std::vector<eSegment> edges;
        std::vector<BspNode> bsp;
        std::vector<int32_t> nodes;
    };

    struct CellRect
    {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };

    // A piece of a line in a leaf: the piece, its range along the line, the node.
    struct LeafPiece
    {
        eSegment piece;
        float from = 0.0f, to = 0.0f;
        int32_t node = 0;
    };

    static constexpr uint32_t kInner = 0x80000000u;
    static constexpr uint32_t kStateBsp = 0x3FFFFFFFu;
    static constexpr uint32_t kStateFree = 0x20000000u;
    static constexpr uint32_t kStateNetworkUnit = 0x40000000u;
    static constexpr uint32_t kStateStrict = 0x80000000u;
    static constexpr uint8_t kOwnsArea = 1, kDamage = 2, kNetworkUnit = 4, kDisabled = 8, kNotAllowed = 16,
                             kTerrain = 32;

    // Empty; Build fills it (the world rectangle is the scene's).
    eNetwork() = default;
    explicit eNetwork(uint8_t type);
    ~eNetwork();
    eNetwork(const eNetwork&) = delete;
    eNetwork& operator=(const eNetwork&) = delete;

    // An obstacle entered by its area alone (no entity registration holds
    // it, as with fires): a build over the same obstacles as a network that
    // took them one by one.
    struct Seed
    {
        const eBoundingArea* area;
        eGameEntity* entity;
        uint8_t kind;
    };
    void Build(uint8_t type, const std::vector<Seed>* seeds = nullptr);
    void Clear();

    int32_t FindNode(const Vector2& point) const;
    const Node* NodeAt(const Vector2& point) const;
    bool IsPointBlocked(const eAgent& agent, const Vector2& point) const;

    void WorldToCell(const Vector2& p, int& x, int& y) const;
    void ClampCell(int& x, int& y) const;
    bool IsCellValid(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    Vector2 CellCorner(int x, int y) const;

    // ---- map changes
    int32_t AddObstacleAndMark(const eBoundingArea& area, eGameEntity* entity, uint8_t kind);
    void RemoveObstacle(int32_t index);
    void SetObstacleDisabled(int32_t index, bool disabled);
    void MarkTerrainChanged(const Box2& rect);
    void Rebuild();

    // ---- diagnostics
    bool Dump() const;
    bool DumpCostMap(const std::string& path) const;
    bool DumpText(const std::string& path) const;

    // ---- the records (search, tests, dumps)
    bool built = false;
    uint8_t type = 0;
    float radius = 0.0f;
    float margin = 0.0f;
    Box2 world;
    int32_t generation = 0;
    std::vector<Node> nodes;
    std::vector<int32_t> freeNodes;
    int32_t lastNode = -1;
    std::vector<Portal> portals;
    std::vector<int32_t> freePortals;
    int32_t lastPortal = -1;
    std::vector<Obstacle> obstacles;
    std::vector<int32_t> freeObstacles;
    int32_t lastObstacle = -1;
    std::vector<Cell> cells;
    std::vector<CellRect> dirty;
    std::vector<Box2> terrainChanges;

    const Cell& CellOf(int x, int y) const { return cells[size_t(x) + size_t(y) * size_t(m_width)]; }
    Cell& CellOf(int x, int y) { return cells[size_t(x) + size_t(y) * size_t(m_width)]; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    float GridSize() const { return m_grid; }

    // Parts of the build that the updates reuse.
    int32_t AddObstacle(const eBoundingArea& area, eGameEntity* entity, float cost, uint8_t allowed, bool terrain);
    int32_t AddEntityObstacle(const eBoundingArea& area, eGameEntity* entity, uint8_t kind);
    void BuildCell(int x, int y);
    void LinkCellInside(int x, int y);
    void LinkCells(int x, int y, int dx, int dy);
    void UpdateCellNodes(int x, int y);
    void UpdateCellPortalCosts(int x, int y);
    void UpdatePortalCost(int32_t portal);

private:
    struct TerrainResult
    {
        float cost = 0.0f;
        bool uniform = false;
        uint8_t allowed = 1;
    };

    int32_t AllocateNode(int x, int y);
    int32_t AllocatePortal();
    int32_t AllocateObstacle();
    void ReleaseObstacle(int32_t index);
    void AddObstacleEdge(int32_t index, const eSegment& edge);
    // Of two obstacles whose edges lie along each other, the one whose edge
    // stays: an order of their places and entities, not of their slots,
    // which a loaded game hands out otherwise.
    bool ObstacleFirst(int32_t a, int32_t b) const;
    void ClipToCell(eSegment& s, int x, int y) const;
    void AddEntityObstacles();
    void AddTerrainObstacles();
    TerrainResult EvaluateTerrainBlock(int x0, int y0, int x1, int y1);
    void AddTerrainBlock(int x0, int y0, int x1, int y1, float cost, uint8_t allowed);
    void LinkSplit(int x, int y, int n);
    void LinkAlongLine(const eSegment& line, std::vector<LeafPiece>& a, std::vector<LeafPiece>& b);
    void CreatePortal(int32_t first, int32_t second, const eSegment& segment);
    void UnlinkNeighbour(int x, int y, int dx, int dy);
    void RebuildRect(const CellRect& r);
    void RebuildTerrain();
    Box2 HeightmapBlockWorld(const CellRect& block) const;
    void HeightmapCell(const Vector2& p, int& x, int& y) const;
    void CheckLimits() const;
    void WriteBuildStats(double ms) const;

    int m_width = 0, m_height = 0;
    float m_grid = 200.0f;
    bool m_markNew = false;
};

// The BSP tree of one cell.
namespace Bsp {
using Tree = std::vector<eNetwork::BspNode>;
void SetLine(eNetwork::BspNode& node, const eSegment& piece, int32_t parent);
int Classify(const eNetwork::BspNode& line, const eSegment& piece);
void Split(const eNetwork::BspNode& line, const eSegment& piece, eSegment& negative, eSegment& positive);
void KeepSide(const eNetwork::BspNode& node, eSegment& segment, bool positive);
int32_t Locate(const Tree& tree, int32_t start, const Vector2& point);
void CollectLeaves(const Tree& tree, int32_t k, const eSegment& segment, std::vector<eNetwork::LeafPiece>& out);
void Insert(Tree& tree, const eSegment& piece);
int SplitterScore(const std::vector<eSegment>& pieces, size_t first, size_t candidate, size_t end);
void Build(Tree& tree, std::vector<eSegment>& pieces, size_t first, size_t end);
void ClipToAncestors(const Tree& tree, int32_t n, eSegment& segment);
} // namespace Bsp

// ---- the table of networks, one entry per pather type
void CreateNetworks();
void DestroyNetworks();
eNetwork* GetNetwork(uint8_t type);
// Puts a network built by its owner (a tool over its own obstacles) into
// the table in place of the type's entry.
void SetNetwork(uint8_t type, std::unique_ptr<eNetwork> network);
size_t NetworkTableSize();

// The operations on all networks; indexes are per network (the path-id
// table of ePatherObstacles keeps them).
void MarkTerrainChangedInNetworks(const Box2& rect);

// The console command's handler body: dumps the network of that pather
// type; false when a file could not be written.
bool DumpNetwork(int type, bool& dumped);

void RegisterNetworkVariables();

} // namespace Pather
