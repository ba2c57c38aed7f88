// Recast's navmesh build from a triangle soup and the Detour query over it,
// shared by the bench references; what differs between them is the settings.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <vector>

struct eRecastSettings
{
    // Cell size and height in world units.
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    // In cells.
    int walkableHeight = 0;
    int walkableClimb = 0;
    int maxEdgeLen = 0;
    float detailSampleDist = 0.0f;
    // The bounds: [0, extent] across both ground axes, [-5, top] upwards.
    float extent = 0.0f;
    float top = 0.0f;
    int queryNodes = 0;
};

// Triangles as Recast takes them: x, height, y per vertex, one area a triangle.
struct eRecastSoup
{
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;
};

struct eRecastMesh
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;

    eRecastMesh() = default;
    eRecastMesh(const eRecastMesh&) = delete;
    eRecastMesh& operator=(const eRecastMesh&) = delete;
    ~eRecastMesh() { Free(); }

    void Free();
    // Heightfield to navmesh and its query, eroded by the agent radius; what
    // was held before goes first. False, holding nothing, when a step failed.
    bool Build(const eRecastSoup& soup, const eRecastSettings& settings, float radius);
};
