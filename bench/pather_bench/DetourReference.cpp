/*
 * Lays the map out as flat triangles, has the navmesh built from them once in the constructor,
 * then answers rays against it. Map x and y become x and z here, since Recast's y axis points up.
 * The constructor passes on no build result, so Ready() must be true before Raycast(), which uses
 * the query unchecked.
 */
#include "DetourReference.h"

#include "RecastMesh.h"

#include <Recast.h>

#include <cmath>

struct eDetourReference::eImpl
{
    eRecastMesh navmesh;
    dtPolyRef path[256];
};

eDetourReference::eDetourReference(float size, const std::vector<Box2>& walls, float radius)
    : m_impl(std::make_unique<eImpl>())
{
    // The ground as quads of 20 units; those under a wall are no ground.
    const float quad = 20.0f;
    // Rounded up, so the ground can reach past the map: a size of 90 gives 5 quads and an extent
    // of 100.
    const int n = int(std::ceil(size / quad));
    eRecastSoup soup;
    std::vector<float>& verts = soup.verts;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            verts.push_back(float(i) * quad);
            verts.push_back(0.0f);
            verts.push_back(float(j) * quad);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Growing the wall by half a quad turns this centre test into an overlap test: with a
            // wall starting at x = 100, the quad centred at 110 is dropped, while the one at 90
            // only touches it and stays.
            const Vector2 c((float(i) + 0.5f) * quad, (float(j) + 0.5f) * quad);
            bool wall = false;
            for (const Box2& w : walls)
                wall = wall || (c.x > w.min.x - quad * 0.5f && c.x < w.max.x + quad * 0.5f &&
                                c.y > w.min.y - quad * 0.5f && c.y < w.max.y + quad * 0.5f);
            const int a = i + (n + 1) * j, b = a + 1, d = a + (n + 1), e = d + 1;
            for (int t : {a, d, b, b, d, e})
                soup.tris.push_back(t);
            soup.areas.push_back(wall ? RC_NULL_AREA : RC_WALKABLE_AREA);
            soup.areas.push_back(wall ? RC_NULL_AREA : RC_WALKABLE_AREA);
        }
    const eRecastSettings settings{.cellSize = 5.0f,
                                   .cellHeight = 1.0f,
                                   .walkableHeight = 36,
                                   .walkableClimb = 4,
                                   .maxEdgeLen = 240,
                                   .detailSampleDist = 30.0f,
                                   .extent = float(n) * quad,
                                   .top = 5.0f,
                                   .queryNodes = 2048};
    m_impl->navmesh.Build(soup, settings, radius);
}

eDetourReference::~eDetourReference() = default;

bool eDetourReference::Ready() const
{
    return m_impl->navmesh.query != nullptr;
}

float eDetourReference::Raycast(const Vector2& from, const Vector2& to)
{
    const float start[3] = {from.x, 0.0f, from.y}, end[3] = {to.x, 0.0f, to.y};
    const float extents[3] = {10.0f, 10.0f, 10.0f};
    dtNavMeshQuery* query = m_impl->navmesh.query;
    const dtQueryFilter* filter = &m_impl->navmesh.filter;
    dtPolyRef ref = 0;
    float nearest[3];
    query->findNearestPoly(start, extents, filter, &ref, nearest);
    // With no polygon near the start the ray counts as blocked at once.
    if (!ref)
        return 0.0f;
    float t = 0.0f, normal[3];
    int count = 0;
    query->raycast(ref, nearest, end, filter, &t, normal, m_impl->path, &count, 256);
    // Detour sets t to FLT_MAX when the ray reaches its end unhindered, hence the cap.
    return t > 1.0f ? 1.0f : t;
}
