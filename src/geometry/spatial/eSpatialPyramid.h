// A complete quadtree over a rectangle of the map: level 0 is one cell, level
// k has 2^k x 2^k cells, and only the leaves (the last level) hold objects.
// Each node keeps an aggregate of what lies below it, so walks from the root
// skip whole quarters. An object lives in the one leaf under its reference
// point; points outside the rectangle land in the border cells.
// Cell (x, y) of level k is at index x + y * 2^k. Main thread only.
#pragma once

#include "core/eVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SpatialPyramid {

struct Cell
{
    int x = 0, y = 0;
};

template <class Node, class Leaf>
class eTemplate
{
public:
    virtual ~eTemplate() = default;

    int GetLevelCount() const { return m_levelCount; }
    int GetLeafLevel() const { return m_leafLevel; }
    bool IsInitialised() const { return m_levelCount > 0; }

    Cell Locate(const Vector3& point) const { return Locate(point.x, point.y); }
    Cell Locate(float px, float py) const
    {
        const int n = 1 << m_leafLevel;
        const float fx = (px - m_origin.x) * float(n) / m_size.x;
        const float fy = (py - m_origin.y) * float(n) / m_size.y;
        return {Clamp(fx, n), Clamp(fy, n)};
    }
    Vector2 CellCentre(int level, Cell c) const
    {
        const float n = float(1 << level);
        return {m_origin.x + (float(c.x) + 0.5f) * m_size.x / n, m_origin.y + (float(c.y) + 0.5f) * m_size.y / n};
    }

    Node& GetNode(int level, Cell c) { return m_nodes[size_t(level)][size_t(c.x + (c.y << level))]; }
    const Node& GetNode(int level, Cell c) const { return m_nodes[size_t(level)][size_t(c.x + (c.y << level))]; }
    Leaf& GetLeaf(Cell c) { return m_leaves[size_t(c.x + (c.y << m_leafLevel))]; }
    const Leaf& GetLeaf(Cell c) const { return m_leaves[size_t(c.x + (c.y << m_leafLevel))]; }

    static Cell Child(Cell c, int i) { return {2 * c.x + (i % 2), 2 * c.y + (i / 2)}; }
    static Cell Parent(Cell c) { return {c.x / 2, c.y / 2}; }

    void Release()
    {
        m_leaves.clear();
        m_leaves.shrink_to_fit();
        m_nodes.clear();
        m_nodes.shrink_to_fit();
        m_levelCount = 0;
        m_leafLevel = 0;
    }

protected:
    void Allocate(int levels, const Vector3& minimum, const Vector3& maximum)
    {
        m_origin = {minimum.x, minimum.y};
        m_size = {maximum.x - minimum.x, maximum.y - minimum.y};
        m_levelCount = levels;
        m_leafLevel = levels - 1;
        m_nodes.assign(size_t(levels), {});
        for (int k = 0; k < levels; ++k)
            m_nodes[size_t(k)].assign(size_t(1) << (2 * k), Node());
        m_leaves.assign(size_t(1) << (2 * m_leafLevel), Leaf());
    }

    Vector2 m_origin;
    Vector2 m_size;
    int m_leafLevel = 0;
    int m_levelCount = 0;
    std::vector<std::vector<Node>> m_nodes;
    std::vector<Leaf> m_leaves;

private:
    // Truncation towards zero, then into 0 .. n - 1; NaN lands in cell 0.
    static int Clamp(float f, int n)
    {
        if (!(f > 0.0f))
            return 0;
        if (f >= float(n))
            return n - 1;
        return int(f);
    }
};

} // namespace SpatialPyramid
