/*
 * Models the map as one ground square plus a closed-sided box per obstacle, builds a navmesh from
 * that, and measures routes over it. Build() has to succeed before FindPath() can find anything. A
 * search snaps both ends to polygons, finds the polygon corridor between them, then pulls it
 * straight and sums its legs. The result buffers belong to the object, so searches on it must not
 * overlap.
 */
#include "NetworkReference.h"

#include "RecastMesh.h"

#include <Recast.h>

#include <cmath>

struct eRecastNetwork::eImpl
{
    eRecastMesh navmesh;
    dtPolyRef path[4096];
    float straight[3 * 512];
};

eRecastNetwork::eRecastNetwork() : m_impl(std::make_unique<eImpl>()) {}
eRecastNetwork::~eRecastNetwork() = default;

bool eRecastNetwork::Build(float size, const std::vector<Box2>& obstacles, float radius)
{
    eRecastSoup soup;
    std::vector<float>& verts = soup.verts = {0, 0, 0, size, 0, 0, size, 0, size, 0, 0, size};
    soup.tris = {0, 2, 1, 0, 3, 2};
    soup.areas = {RC_WALKABLE_AREA, RC_WALKABLE_AREA};
    for (const Box2& b : obstacles) {
        // The box's first vertex: 4 for the first box, after the ground's corners, then 12.
        // Offsets 0 to 3 are the foot, 4 to 7 the roof above them.
        const int base = int(verts.size() / 3);
        for (const float h : {0.0f, 50.0f})
            for (const Vector2& c : {b.min, Vector2(b.max.x, b.min.y), b.max, Vector2(b.min.x, b.max.y)}) {
                verts.push_back(c.x);
                verts.push_back(h);
                verts.push_back(c.y);
            }
        const int faces[10][3] = {{4, 6, 5}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4}, {1, 2, 6},
                                  {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& f : faces) {
            for (int k = 0; k < 3; ++k)
                soup.tris.push_back(base + f[k]);
            // Null area on the roof too, so no walkable surface arises on top of a box.
            soup.areas.push_back(RC_NULL_AREA);
        }
    }
    const eRecastSettings settings{.cellSize = 20.0f,
                                   .cellHeight = 2.0f,
                                   .walkableHeight = 18,
                                   .walkableClimb = 2,
                                   .maxEdgeLen = 12,
                                   .detailSampleDist = 120.0f,
                                   .extent = size,
                                   .top = 60.0f,
                                   .queryNodes = 65535};
    return m_impl->navmesh.Build(soup, settings, radius);
}

bool eRecastNetwork::FindPath(const Vector2& from, const Vector2& to, float& length)
{
    // Cleared first, so a failed search leaves 0 and not an earlier result.
    length = 0.0f;
    dtNavMeshQuery* query = m_impl->navmesh.query;
    const dtQueryFilter* filter = &m_impl->navmesh.filter;
    if (!query)
        return false;
    const float start[3] = {from.x, 0.0f, from.y}, end[3] = {to.x, 0.0f, to.y};
    const float extents[3] = {40.0f, 60.0f, 40.0f};
    dtPolyRef a = 0, b = 0;
    float na[3], nb[3];
    query->findNearestPoly(start, extents, filter, &a, na);
    query->findNearestPoly(end, extents, filter, &b, nb);
    if (!a || !b)
        return false;
    int count = 0;
    query->findPath(a, b, na, nb, filter, m_impl->path, &count, 4096);
    // Detour also returns a partial corridor towards an end it can't reach, so a count above zero
    // doesn't prove arrival.
    if (count == 0)
        return false;
    int points = 0;
    query->findStraightPath(na, nb, m_impl->path, count, m_impl->straight, nullptr, nullptr, &points, 512);
    for (int i = 1; i < points; ++i) {
        // Points are x, y, z triples, so 3 * i - 3 and 3 * i - 1 are the previous point's x and z;
        // height is ignored.
        const float dx = m_impl->straight[3 * i] - m_impl->straight[3 * i - 3];
        const float dz = m_impl->straight[3 * i + 2] - m_impl->straight[3 * i - 1];
        length += std::sqrt(dx * dx + dz * dz);
    }
    return points > 0;
}
