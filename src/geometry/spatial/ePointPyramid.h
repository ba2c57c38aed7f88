// Points with integer IDs for path planning, which owns and initialises the
// instance. Each node keeps a radius: every point below it lies within that
// x-y distance of the node's cell centre, so a radius query skips far nodes.
#pragma once

#include "geometry/spatial/eSpatialPyramid.h"

#include <cstdint>
#include <vector>

namespace SpatialPyramid {

namespace Point {

struct eEntry
{
    int32_t id = 0;
    float x = 0.0f, y = 0.0f;
};

struct eNode
{
    float radius = 0.0f;
};

struct eLeaf
{
    std::vector<eEntry> entries;
};

} // namespace Point

class ePointPyramid : public eTemplate<Point::eNode, Point::eLeaf>
{
public:
    void Init(int levels, const Vector3& minimum, const Vector3& maximum);
    void Insert(int32_t id, const Vector2& point);
    void Remove(int32_t id, const Vector2& point);
    // Entries strictly closer than radius to the point.
    void QueryRadius(std::vector<Point::eEntry>& out, const Vector2& point, float radius) const;

    // The names path planning uses.
    void Build(int levels, const Vector3& lower, const Vector3& upper) { Init(levels, lower, upper); }
    void Clear() { Release(); }
    void Query(const Vector2& point, float radius, std::vector<Point::eEntry>& out) const { QueryRadius(out, point, radius); }

private:
    void RefreshUp(Cell leaf);
    void Visit(int level, Cell cell, std::vector<Point::eEntry>& out, const Vector2& point, float radius) const;
};

} // namespace SpatialPyramid
