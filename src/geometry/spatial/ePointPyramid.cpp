/*
 * Finds points near a position by walking a tree of square cells from the root and dropping cells
 * that are too far away. Insert and Remove change one leaf and then call RefreshUp, which rebuilds
 * the radii from that leaf to the root. Visit relies on those radii being current, so entries must
 * not change without that refresh.
 */
#include "geometry/spatial/ePointPyramid.h"

#include <algorithm>
#include <cmath>

namespace SpatialPyramid {

void ePointPyramid::Init(int levels, const Vector3& minimum, const Vector3& maximum)
{
    Allocate(levels, minimum, maximum);
}

void ePointPyramid::Insert(int32_t id, const Vector2& point)
{
    if (!IsInitialised())
        return;
    const Cell cell = Locate(point.x, point.y);
    GetLeaf(cell).entries.push_back({id, point.x, point.y});
    RefreshUp(cell);
}

// The point selects the leaf, so it must lead to the same cell as at insertion; otherwise the ID
// is not found and the entry stays.
void ePointPyramid::Remove(int32_t id, const Vector2& point)
{
    if (!IsInitialised())
        return;
    const Cell cell = Locate(point.x, point.y);
    std::vector<Point::eEntry>& entries = GetLeaf(cell).entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Point::eEntry& e) { return e.id == id; });
    if (it != entries.end())
        entries.erase(it);
    RefreshUp(cell);
}

void ePointPyramid::RefreshUp(Cell cell)
{
    const Vector2 centre = CellCentre(m_leafLevel, cell);
    float radius = 0.0f;
    for (const Point::eEntry& e : GetLeaf(cell).entries)
        radius = std::max(radius, Vector2::Distance(centre, {e.x, e.y}));
    GetNode(m_leafLevel, cell).radius = radius;
    for (int level = m_leafLevel - 1; level >= 0; --level) {
        cell = Parent(cell);
        const Vector2 c = CellCentre(level, cell);
        float r = 0.0f;
        for (int i = 0; i < 4; ++i) {
            const Cell child = Child(cell, i);
            // The way to a point through the child's centre is never shorter than the direct one,
            // so the sum is a bound: a child centre 5 away with radius 2 gives 7.
            r = std::max(r, Vector2::Distance(c, CellCentre(level + 1, child)) + GetNode(level + 1, child).radius);
        }
        GetNode(level, cell).radius = r;
    }
}

void ePointPyramid::QueryRadius(std::vector<Point::eEntry>& out, const Vector2& point, float radius) const
{
    if (IsInitialised())
        Visit(0, {0, 0}, out, point, radius);
}

void ePointPyramid::Visit(int level, Cell cell, std::vector<Point::eEntry>& out, const Vector2& point, float radius) const
{
    const Vector2 c = CellCentre(level, cell);
    const float dx = point.x - c.x, dy = point.y - c.y;
    const float reach = GetNode(level, cell).radius + radius;
    // With node radius 7, query radius 3 and a centre 10 away, 100 < 100 fails: the points below
    // are at least 3 away, and a match must be strictly closer.
    if (!(dx * dx + dy * dy < reach * reach))
        return;
    if (level < m_leafLevel) {
        for (int i = 0; i < 4; ++i)
            Visit(level + 1, Child(cell, i), out, point, radius);
        return;
    }
    const float r2 = radius * radius;
    for (const Point::eEntry& e : GetLeaf(cell).entries) {
        const float ex = e.x - point.x, ey = e.y - point.y;
        if (ex * ex + ey * ey < r2)
            out.push_back(e);
    }
}

} // namespace SpatialPyramid
