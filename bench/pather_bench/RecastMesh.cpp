/*
 * Turns a triangle soup into a single-tile Detour navmesh with a query bound to it. Build runs
 * Recast's stages in order, each reading what the one before produced, and one ok flag carries the
 * first failure past all later stages to the shared cleanup. The Recast intermediates live only
 * within Build, while mesh and query stay in the struct until Free, which Build also calls at its
 * start and on failure.
 */
#include "RecastMesh.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <cmath>
#include <cstring>

void eRecastMesh::Free()
{
    // The query keeps a pointer to the mesh, so it goes first. Detour's free functions accept
    // null, and the nulling below keeps a later call, such as the destructor's, from freeing
    // twice.
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    query = nullptr;
    mesh = nullptr;
}

bool eRecastMesh::Build(const eRecastSoup& soup, const eRecastSettings& settings, float radius)
{
    Free();
    rcContext context(false);
    rcConfig cfg{};
    cfg.cs = settings.cellSize;
    cfg.ch = settings.cellHeight;
    cfg.walkableSlopeAngle = 45.0f;
    cfg.walkableHeight = settings.walkableHeight;
    cfg.walkableClimb = settings.walkableClimb;
    // Rounded up so that erosion never falls short of the agent's radius: radius 5 with cells of 2
    // gives 3 cells, not 2.
    cfg.walkableRadius = int(std::ceil(radius / cfg.cs));
    cfg.maxEdgeLen = settings.maxEdgeLen;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    // Detour's own limit of vertices per polygon; dtCreateNavMeshData refuses more.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = settings.detailSampleDist;
    cfg.detailSampleMaxError = 1.0f;
    const float bmin[3] = {0.0f, -5.0f, 0.0f}, bmax[3] = {settings.extent, settings.top, settings.extent};
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* poly = rcAllocPolyMesh();
    rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
    bool ok = rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch) &&
              rcRasterizeTriangles(&context, soup.verts.data(), int(soup.verts.size() / 3), soup.tris.data(),
                                   soup.areas.data(), int(soup.tris.size() / 3), *solid, cfg.walkableClimb);
    if (ok) {
        // The filters change span walkability in the heightfield, so they must run before the
        // compact field is built from it.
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
        // The default dtQueryFilter passes only polygons with some flag set; left at 0, no query
        // would find them.
        for (int i = 0; i < poly->npolys; ++i)
            poly->flags[i] = 1;
        dtNavMeshCreateParams params;
        // Zero also stands for no off-mesh connections and tile 0, 0.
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
        // Detour wants world units: 10 cells of height 0.2 become 2.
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
            mesh = dtAllocNavMesh();
            // With DT_TILE_FREE_DATA the mesh owns data once init succeeds; after a failure it is
            // still ours to free.
            if (dtStatusFailed(mesh->init(data, bytes, DT_TILE_FREE_DATA))) {
                dtFree(data);
                ok = false;
            }
        }
        if (ok) {
            query = dtAllocNavMeshQuery();
            ok = !dtStatusFailed(query->init(mesh, settings.queryNodes));
        }
    }
    // Reached on success too: dtCreateNavMeshData copied what it needs into data.
    rcFreePolyMeshDetail(detail);
    rcFreePolyMesh(poly);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(chf);
    rcFreeHeightField(solid);
    if (!ok)
        Free();
    return ok;
}
