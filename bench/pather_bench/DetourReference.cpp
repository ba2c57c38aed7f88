#include "DetourReference.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cmath>
#include <cstring>

struct eDetourReference::eImpl
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    dtPolyRef path[256];

    ~eImpl()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

eDetourReference::eDetourReference(float size, const std::vector<Box2>& walls, float radius)
    : m_impl(std::make_unique<eImpl>())
{
    // The ground as quads of 20 units; those under a wall are no ground.
    const float quad = 20.0f;
    const int n = int(std::ceil(size / quad));
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            verts.push_back(float(i) * quad);
            verts.push_back(0.0f);
            verts.push_back(float(j) * quad);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const Vector2 c((float(i) + 0.5f) * quad, (float(j) + 0.5f) * quad);
            bool wall = false;
            for (const Box2& w : walls)
                wall = wall || (c.x > w.min.x - quad * 0.5f && c.x < w.max.x + quad * 0.5f &&
                                c.y > w.min.y - quad * 0.5f && c.y < w.max.y + quad * 0.5f);
            const int a = i + (n + 1) * j, b = a + 1, d = a + (n + 1), e = d + 1;
            for (int t : {a, d, b, b, d, e})
                tris.push_back(t);
            areas.push_back(wall ? RC_NULL_AREA : RC_WALKABLE_AREA);
            areas.push_back(wall ? RC_NULL_AREA : RC_WALKABLE_AREA);
        }

    rcContext context(false);
    rcConfig cfg{};
    cfg.cs = 5.0f;
    cfg.ch = 1.0f;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = 36;
    cfg.walkableClimb = 4;
    cfg.walkableRadius = int(std::ceil(radius / cfg.cs));
    cfg.maxEdgeLen = 240;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 30.0f;
    cfg.detailSampleMaxError = 1.0f;
    const float bmin[3] = {0.0f, -5.0f, 0.0f}, bmax[3] = {float(n) * quad, 5.0f, float(n) * quad};
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* poly = rcAllocPolyMesh();
    rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
    bool ok = rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
              rcRasterizeTriangles(&context, verts.data(), int(verts.size() / 3), tris.data(), areas.data(),
                                   int(tris.size() / 3), *solid, cfg.walkableClimb);
    if (ok) {
        rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *solid);
        rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *solid);
        ok = rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
             rcErodeWalkableArea(&context, cfg.walkableRadius, *chf) && rcBuildDistanceField(&context, *chf) &&
             rcBuildRegions(&context, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
             rcBuildContours(&context, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours) &&
             rcBuildPolyMesh(&context, *contours, cfg.maxVertsPerPoly, *poly) &&
             rcBuildPolyMeshDetail(&context, *poly, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail);
    }
    if (ok) {
        for (int i = 0; i < poly->npolys; ++i)
            poly->flags[i] = 1;
        dtNavMeshCreateParams params;
        std::memset(&params, 0, sizeof params);
        params.verts = poly->verts;
        params.vertCount = poly->nverts;
        params.polys = poly->polys;
        params.polyAreas = poly->areas;
        params.polyFlags = poly->flags;
        params.polyCount = poly->npolys;
        params.nvp = poly->nvp;
        params.detailMeshes = detail->meshes;
        params.detailVerts = detail->verts;
        params.detailVertsCount = detail->nverts;
        params.detailTris = detail->tris;
        params.detailTriCount = detail->ntris;
        params.walkableHeight = float(cfg.walkableHeight) * cfg.ch;
        params.walkableRadius = radius;
        params.walkableClimb = float(cfg.walkableClimb) * cfg.ch;
        rcVcopy(params.bmin, poly->bmin);
        rcVcopy(params.bmax, poly->bmax);
        params.cs = cfg.cs;
        params.ch = cfg.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int bytes = 0;
        ok = dtCreateNavMeshData(&params, &data, &bytes);
        if (ok) {
            m_impl->mesh = dtAllocNavMesh();
            if (dtStatusFailed(m_impl->mesh->init(data, bytes, DT_TILE_FREE_DATA))) {
                dtFree(data);
                ok = false;
            }
        }
        if (ok) {
            m_impl->query = dtAllocNavMeshQuery();
            ok = !dtStatusFailed(m_impl->query->init(m_impl->mesh, 2048));
        }
    }
    rcFreePolyMeshDetail(detail);
    rcFreePolyMesh(poly);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(solid);
    if (!ok) {
        dtFreeNavMeshQuery(m_impl->query);
        dtFreeNavMesh(m_impl->mesh);
        m_impl->query = nullptr;
        m_impl->mesh = nullptr;
    }
}

eDetourReference::~eDetourReference() = default;

bool eDetourReference::Ready() const
{
    return m_impl->query != nullptr;
}

float eDetourReference::Raycast(const Vector2& from, const Vector2& to)
{
    const float start[3] = {from.x, 0.0f, from.y}, end[3] = {to.x, 0.0f, to.y};
    const float extents[3] = {10.0f, 10.0f, 10.0f};
    dtPolyRef ref = 0;
    float nearest[3];
    m_impl->query->findNearestPoly(start, extents, &m_impl->filter, &ref, nearest);
    if (!ref)
        return 0.0f;
    float t = 0.0f, normal[3];
    int count = 0;
    m_impl->query->raycast(ref, nearest, end, &m_impl->filter, &t, normal, m_impl->path, &count, 256);
    return t > 1.0f ? 1.0f : t;
}
