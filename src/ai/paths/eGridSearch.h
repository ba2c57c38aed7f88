// The grid path search: A* over 32-unit cells with 8 neighbours on a region
// around the start and the goal, each step costed with the terrain and
// obstacle rules of the straight probe; a goal object decides which cell
// ends the search and writes the path. The region never reaches past the
// world box. The open list is one heap for the whole program, and the step
// queries use static scratch lists: a search is not re-entrant, so no goal
// starts a search from Visit or End. Main thread.
#pragma once

#include "ai/paths/ePP_Probe.h"
#include "geometry/eBoundingAreas.h"

#include <cstdint>
#include <memory>
#include <vector>

class eSpatialGrid;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Pather {

class eGridSearch;

// The binary min-heap of open cells; each node's position field follows its item.
class ePriorityQueue
{
public:
    struct eItem
    {
        float key;
        uint32_t node;
    };
    static constexpr uint32_t kPositionMask = 0x7FFFFFF;
    static constexpr uint32_t kTakenOut = 0x7FFFFD1;

    explicit ePriorityQueue(size_t capacity = 512);

    // The words whose position fields the heap keeps current: node n's
    // word is words[n * stride].
    void Attach(uint32_t* words, size_t stride)
    {
        m_words = words;
        m_stride = stride;
    }
    void Clear() { m_size = 0; }
    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_items.size(); }
    void Push(float key, uint32_t node);
    eItem Pop();
    void ChangeKey(uint32_t node, float key);
    void Grow(size_t capacity);

private:
    void SiftUp(size_t i);
    void SiftDown(size_t i);
    void Place(size_t i, const eItem& item);

    std::vector<eItem> m_items;
    size_t m_size = 0;
    uint32_t* m_words = nullptr;
    size_t m_stride = 1;
};

namespace Goal {

class eGeneric
{
public:
    eGeneric(const eAgent& agent, const Vector2& start, const Vector2& target, bool surround);
    virtual ~eGeneric() = default;
    virtual void Begin(eGridSearch& search) { m_search = &search; }
    virtual void End() {}
    virtual bool Visit(const Vector2& centre, float g, int index) = 0;

    // The path from the start to the cell, ending at the point.
    void BuildPath(ePath& path, int index, const Vector2& end);
    // The region of two points: their box grown by half their distance and 100.
    void SetRegion(const Vector2& p, const Vector2& q);

    eGridSearch* m_search = nullptr;
    eAgent m_agent;
    Vector2 m_start;
    Vector2 m_target;
    Box2 m_region;
    bool m_surround;
};

class eSinglePoint : public eGeneric
{
public:
    eSinglePoint(ePath& path, const eAgent& agent, const Vector2& start, const Vector2& target);
    void Begin(eGridSearch& search) override;
    bool Visit(const Vector2& centre, float g, int index) override;

    ePath& m_path;
    int m_startCell = 0;
    int m_goalCell = 0;

protected:
    eSinglePoint(ePath& path, const eAgent& agent, const Vector2& start, const Vector2& target, bool surround);
};

class eNearestPoint : public eSinglePoint
{
public:
    eNearestPoint(ePath& path, const eAgent& agent, const Vector2& start, const Vector2& target);
    void End() override;
    bool Visit(const Vector2& centre, float g, int index) override;

    float m_bestDistance = 1e38f;
    int m_bestCell = -1;
    Vector2 m_bestPoint;
    bool m_direct = false;
};

class eSingleArea : public eSinglePoint
{
public:
    eSingleArea(ePath& path, const eAgent& agent, const Vector2& start, const eBoundingArea& area);
    bool Visit(const Vector2& centre, float g, int index) override;

    const eBoundingArea& m_area;
};

class eTouchArea : public eSingleArea
{
public:
    eTouchArea(ePath& path, const eAgent& agent, const Vector2& start, const eBoundingArea& area);
    bool Visit(const Vector2& centre, float g, int index) override;
};

class eAvoidArea : public eSinglePoint
{
public:
    eAvoidArea(ePath& path, const eAgent& agent, const eBoundingArea& area, float margin);
    bool Visit(const Vector2& centre, float g, int index) override;

    const eBoundingArea& m_area;
};

} // namespace Goal

class eGridSearch
{
public:
    static constexpr float kCell = 32.0f;

    struct eNode
    {
        float g = 0.0f;
        uint32_t word = 0;
    };
    enum : uint32_t { kOpen = 0x40000000u, kClosed = 0x80000000u, kDirShift = 27, kDirMask = 0x38000000u };

    eGridSearch();
    ~eGridSearch();
    eGridSearch(const eGridSearch&) = delete;
    eGridSearch& operator=(const eGridSearch&) = delete;

    void Run(Goal::eGeneric& goal);

    // Cell index of a point, clamped into the grid.
    int CellIndex(const Vector2& point) const;
    Vector2 CellCentre(int index) const;
    const eNode& Node(int index) const { return m_nodes[size_t(index)]; }
    // The cell a cell was reached from.
    int Predecessor(int index) const;
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    const Box2& Region() const { return m_region; }
    size_t Expanded() const { return m_expanded; }
    // The cost of one step between neighbouring centres (kImpassable when blocked).
    float StepCost(const Vector2& from, const Vector2& to, float length);

private:
    bool Setup(Goal::eGeneric& goal);

    eRefPtr<Terrain::eTerritory> m_territory;
    eAgent m_agent;
    Box2 m_region;
    Vector2 m_firstCentre;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<eNode> m_nodes;
    Vector2 m_target;
    struct eNeighbour
    {
        int dx, dy;
        Vector2 step;
        Vector2 direction;
        float length;
    } m_neighbours[8];
    eBoundingCapsule2 m_capsule;
    eSpatialArea m_stepQuery;
    std::unique_ptr<eSpatialGrid> m_grid;
    size_t m_expanded = 0;
};

extern Core::eConsoleVarOf<int> dbg_pathOptimize;
extern Core::eConsoleVarOf<int> dbg_pathSmooth;
extern Core::eConsoleVarOf<int> dbg_pathStat;
extern Core::eConsoleVarOf<int> g_pathHeuristic;
void RegisterGridSearchVariables();

// The program's open list (tests read its capacity).
ePriorityQueue& OpenList();

} // namespace Pather
