// The adjacency build over plain arrays: what eMultiMesh::GetAdjacency runs
// on its locked buffers, open to the benchmark and to meshes built in code.
//
// Triangles are numbered by their place in the index buffer; entry 3t + k
// names the triangle across the edge from corner k to corner k + 1 of
// triangle t (0xFFFF: none). An edge is matched by its end positions within
// 0.00001; an edge shared by more than two triangles joins none of them.
// Triangles whose indices lie outside the buffers are left out. Not
// re-entrant in spirit: one caller at a time (it allocates as it goes).
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <vector>

namespace Visuals {

struct eAdjacencyInput
{
    const uint8_t* vertices = nullptr; // the position is the first 12 bytes of a vertex
    int32_t vertexCount = 0;
    int32_t stride = 0;
    const uint16_t* indices = nullptr;
    int32_t indexCount = 0;
};

struct eAdjacencyRange
{
    int32_t first = 0;
    int32_t count = 0;
};

// -1 when a lies below b, 1 above, 0 when every coordinate is within 0.00001
// (x decides first, then y, then z).
int EdgeCompare(const Vector3& a, const Vector3& b);

// The neighbours of the triangles of the ranges; triangleCount is the sum of their counts.
void BuildAdjacency(const eAdjacencyInput& input, const std::vector<eAdjacencyRange>& ranges,
                    std::vector<uint16_t>& neighbours, int32_t& triangleCount);

} // namespace Visuals
