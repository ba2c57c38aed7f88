#include "NetworkReference.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cmath>
#include <cstring>

struct eRecastNetwork::eImpl
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    dtPolyRef path[4096];
    float straight[3 * 512];

    void Free()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
    }
    ~eImpl() { Free(); }
};

eRecastNetwork::eRecastNetwork() : m_impl(std::make_unique<eImpl>()) {}
eRecastNetwork::~eRecastNetwork() = default;

bool eRecastNetwork::Build(float size, const std::vector<Box2>& obstacles, float radius)
{
    m_impl->Free();
    std::vector<float> verts = {0, 0, 0, size, 0, 0, size, 0, size, 0, 0, size};
    std::vector<int> tris = {0, 2, 1, 0, 3, 2};
    std::vector<unsigned char> areas = {RC_WALKABLE_AREA, RC_WALKABLE_AREA};
    for (const Box2& b : obstacles) {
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
                tris.push_back(base + f[k]);
            areas.push_back(RC_NULL_AREA);
        }
    }
    rcContext context(false);
    rcConfig cfg{};
    cfg.cs = 20.0f;
    cfg.ch = 2.0f;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = 18;
    cfg.walkableClimb = 2;
    cfg.walkableRadius = int(std::ceil(radius / cfg.cs));
    cfg.maxEdgeLen = 12;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = 120.0f;
    cfg.detailSampleMaxError = 1.0f;
    const float bmin[3] = {0.0f, -5.0f, 0.0f}, bmax[3] = {size, 60.0f, size};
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
            ok = !dtStatusFailed(m_impl->query->init(m_impl->mesh, 65535));
        }
    }
    rcFreePolyMeshDetail(detail);
    rcFreePolyMesh(poly);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(solid);
    if (!ok)
        m_impl->Free();
    return ok;
}

bool eRecastNetwork::FindPath(const Vector2& from, const Vector2& to, float& length)
{
    length = 0.0f;
    if (!m_impl->query)
        return false;
    const float start[3] = {from.x, 0.0f, from.y}, end[3] = {to.x, 0.0f, to.y};
    const float extents[3] = {40.0f, 60.0f, 40.0f};
    dtPolyRef a = 0, b = 0;
    float na[3], nb[3];
    m_impl->query->findNearestPoly(start, extents, &m_impl->filter, &a, na);
    m_impl->query->findNearestPoly(end, extents, &m_impl->filter, &b, nb);
    if (!a || !b)
        return false;
    int count = 0;
    m_impl->query->findPath(a, b, na, nb, &m_impl->filter, m_impl->path, &count, 4096);
    if (count == 0)
        return false;
    int points = 0;
    m_impl->query->findStraightPath(na, nb, m_impl->path, count, m_impl->straight, nullptr, nullptr, &points, 512);
    for (int i = 1; i < points; ++i) {
        const float dx = m_impl->straight[3 * i] - m_impl->straight[3 * i - 3];
        const float dz = m_impl->straight[3 * i + 2] - m_impl->straight[3 * i - 1];
        length += std::sqrt(dx * dx + dz * dz);
    }
    return points > 0;
}
