/*
 * Builds the whole map file in memory and returns it as one byte string. MapMeshFile first lays
 * down the terrain grid's vertices, then sorts the ground triangles into grass and dirt by their
 * distance from RoadY, and then lets AddBuilding append walls and roofs. Vertices share one array
 * in eBuilder while each material keeps its own index list, joined at the end in the order of
 * kMapTextures. The terrain must go in first, because its triangles compute their vertex indices
 * from row and column instead of keeping what Add returns.
 */
#include "eMapMesh.h"

#include "visuals/eMeshFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace AssetTool {

namespace {

constexpr uint32_t kFormat = 0x152;
constexpr uint32_t kStride = 36;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Textures repeat every this many map units.
constexpr float kTextureSpan = 64.0f;
constexpr float kPi = 3.14159265f;

struct eVertex
{
    float position[3];
    float normal[3];
    uint32_t colour;
    float uv[2];
};
// The vertices are handed to the writer as raw memory with this stride, so padding or a new field
// must fail here: 12 + 12 + 4 + 8 = 36 bytes.
static_assert(sizeof(eVertex) == kStride);

// Vertices are only ever appended, so an index returned by Add stays right while later shapes are
// added. Quad and Triangle give each face its own vertices, which keeps the edges between walls
// and roofs hard.
class eBuilder
{
public:
    uint32_t Add(float x, float y, float z, const float normal[3], float u, float v)
    {
        vertices.push_back({{x, y, z}, {normal[0], normal[1], normal[2]}, kWhite, {u, v}});
        return uint32_t(vertices.size() - 1);
    }
    // Corners counter-clockwise seen from the side the normal points to,
    // the front faces' winding.
    void Quad(std::vector<uint32_t>& out, const float corners[4][3], const float uv[4][2])
    {
        float normal[3];
        // Corners 0, 1 and 3 alone set the normal for all four, so the quad has to be flat.
        Normal(corners[0], corners[1], corners[3], normal);
        uint32_t v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = Add(corners[k][0], corners[k][1], corners[k][2], normal, uv[k][0], uv[k][1]);
        out.insert(out.end(), {v[0], v[1], v[2], v[0], v[2], v[3]});
    }
    void Triangle(std::vector<uint32_t>& out, const float corners[3][3], const float uv[3][2])
    {
        float normal[3];
        Normal(corners[0], corners[1], corners[2], normal);
        uint32_t v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = Add(corners[k][0], corners[k][1], corners[k][2], normal, uv[k][0], uv[k][1]);
        out.insert(out.end(), {v[0], v[1], v[2]});
    }

    std::vector<eVertex> vertices;

private:
    // Normalised cross product of the edges a to b and a to c. A triangle without area has no
    // direction and gets straight up (0, 0, 1) instead of a division by zero.
    static void Normal(const float a[3], const float b[3], const float c[3], float out[3])
    {
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        out[0] = u[1] * w[2] - u[2] * w[1];
        out[1] = u[2] * w[0] - u[0] * w[2];
        out[2] = u[0] * w[1] - u[1] * w[0];
        const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        for (int i = 0; i < 3; ++i)
            out[i] = length > 0.0f ? out[i] / length : (i == 2 ? 1.0f : 0.0f);
    }
};


struct eBuildingSpot
{
    // AddBuilding needs x0 < x1 and y0 < y1; height counts from the sunken foot of the walls, not
    // from the ground.
    float x0, y0, x1, y1, height;
};

// A small linear congruential generator: the same buildings on every run.
class eSpots
{
public:
    float Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, so the result reaches 0 but stays below 1.
        return float(m_state >> 8) / float(1u << 24);
    }

private:
    uint32_t m_state = 20261226u;
};

void AddBuilding(eBuilder& builder, std::vector<uint32_t>& walls, std::vector<uint32_t>& roofs,
                 const eBuildingSpot& spot)
{
    const float x0 = spot.x0, y0 = spot.y0, x1 = spot.x1, y1 = spot.y1;
    // The walls reach below the lowest ground under the corners.
    float z0 = MapHeight(x0, y0);
    for (const float* corner : {&x1, &x0})
        for (const float* other : {&y0, &y1})
            z0 = std::min(z0, MapHeight(*corner, *other));
    z0 -= 6.0f;
    const float z1 = z0 + spot.height;
    const float ym = (y0 + y1) * 0.5f;
    const float ridge = z1 + (y1 - y0) * 0.45f;
    const float wide = (x1 - x0) / kTextureSpan, deep = (y1 - y0) / kTextureSpan, tall = spot.height / kTextureSpan;
    const float faces[4][4][3] = {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
                                  {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
                                  {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}},
                                  {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}};
    for (int f = 0; f < 4; ++f) {
        // Faces 0 and 2 run along x, 1 and 3 along y; a wall 128 units wide repeats its texture
        // twice.
        const float span = f % 2 == 0 ? wide : deep;
        const float uv[4][2] = {{0, tall}, {span, tall}, {span, 0}, {0, 0}};
        builder.Quad(walls, faces[f], uv);
    }
    const float gables[2][3][3] = {{{x1, y0, z1}, {x1, y1, z1}, {x1, ym, ridge}},
                                   {{x0, y1, z1}, {x0, y0, z1}, {x0, ym, ridge}}};
    const float gableUv[3][2] = {{0, 1}, {deep, 1}, {deep * 0.5f, 0}};
    for (const auto& gable : gables)
        builder.Triangle(walls, gable, gableUv);
    const float o = 8.0f;
    // Carries the roof's plane on past the wall, so it still meets the wall's top edge. The rise
    // is 0.45 of the depth over half the depth, a slope of 0.9, so the eave hangs 8 * 0.9 = 7.2
    // below z1.
    const float eave = z1 - o * (ridge - z1) / (ym - y0);
    const float slopes[2][4][3] = {{{x0 - o, y0 - o, eave}, {x1 + o, y0 - o, eave}, {x1 + o, ym, ridge}, {x0 - o, ym, ridge}},
                                   {{x1 + o, y1 + o, eave}, {x0 - o, y1 + o, eave}, {x0 - o, ym, ridge}, {x1 + o, ym, ridge}}};
    const float roofUv[4][2] = {{0, 2}, {wide * 2, 2}, {wide * 2, 0}, {0, 0}};
    for (const auto& slope : slopes)
        builder.Quad(roofs, slope, roofUv);
}

} // namespace

float RoadY(float x, float side)
{
    // One and a half waves across the map, staying between 0.3 and 0.7 of the side: at x = side /
    // 6 the sine is 1 and the road lies at 0.7.
    return side * 0.5f + side * 0.2f * std::sin(x * 3.0f * kPi / side);
}

float MapHeight(float x, float y)
{
    return 40.0f * std::sin(x * 0.0011f) * std::cos(y * 0.0013f) + 18.0f * std::sin((x + y) * 0.0031f) +
           6.0f * std::sin(x * 0.011f) * std::sin(y * 0.009f);
}

std::string MapMeshFile(const eMapLayout& layout)
{
    const int n = std::max(layout.quadsPerSide, 1);
    const float size = layout.quadSize;
    const float side = float(n) * size;
    eBuilder builder;
    builder.vertices.reserve(size_t(n + 1) * size_t(n + 1) + size_t(layout.buildings) * 40);

    // The terrain's shared vertices, row by row; normals across the neighbours.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) * size, y = float(j) * size;
            const float e = size * 0.5f;
            // The slope comes from the height function half a quad to each side, not from stored
            // vertices, so border vertices need no special case.
            float normal[3] = {-(MapHeight(x + e, y) - MapHeight(x - e, y)) / (2 * e),
                               -(MapHeight(x, y + e) - MapHeight(x, y - e)) / (2 * e), 1.0f};
            const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + 1.0f);
            for (float& c : normal)
                c /= length;
            builder.Add(x, y, MapHeight(x, y), normal, x / kTextureSpan, y / kTextureSpan);
        }
    std::vector<uint32_t> grass, dirt, walls, roofs;
    grass.reserve(size_t(n) * size_t(n) * 6);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // A row holds n + 1 vertices: with n = 320, the quad at i = 0, j = 1 uses 321, 322,
            // 642 and 643.
            const uint32_t v00 = uint32_t(j * (n + 1) + i), v10 = v00 + 1;
            const uint32_t v01 = v00 + uint32_t(n + 1), v11 = v01 + 1;
            const float cx = (float(i) + 0.5f) * size, cy = (float(j) + 0.5f) * size;
            // The quad's centre decides for both triangles, with the distance taken along y only.
            std::vector<uint32_t>& list = std::fabs(cy - RoadY(cx, side)) < kRoadHalfWidth ? dirt : grass;
            // Counter-clockwise seen from above.
            list.insert(list.end(), {v00, v10, v11, v00, v11, v01});
        }

    eSpots spots;
    // The limit on tries ends the loop on maps with too little room, which then get fewer
    // buildings than asked for, or none.
    for (int b = 0, tries = 0; b < layout.buildings && tries < 1000; ++tries) {
        // Each try draws five numbers in the order w, d, h, x, y, even when the spot is then
        // refused. Reordering or adding a draw moves the buildings.
        const float w = 120.0f + 120.0f * spots.Next(), d = 100.0f + 80.0f * spots.Next();
        const float h = 110.0f + 70.0f * spots.Next();
        const float x = side * (0.1f + 0.8f * spots.Next()), y = side * (0.1f + 0.8f * spots.Next());
        // Measured at the middle of the building: with d = 100 its centre keeps at least 148 from
        // the road's centre line, so the near wall stands 50 beyond the dirt there.
        if (x + w > side || y + d > side || std::fabs(y + d * 0.5f - RoadY(x + w * 0.5f, side)) < d + kRoadHalfWidth)
            continue;
        AddBuilding(builder, walls, roofs, {x, y, x + w, y + d, h});
        ++b;
    }

    MeshFile::eWriter file;
    file.Id(MeshFile::kTagBig);
    // Taken after the buildings are added, since roofs and sunken walls can reach past the
    // terrain's heights.
    float minimum[3] = {1e30f, 1e30f, 1e30f}, maximum[3] = {-1e30f, -1e30f, -1e30f};
    for (const eVertex& v : builder.vertices)
        for (int a = 0; a < 3; ++a) {
            minimum[a] = std::min(minimum[a], v.position[a]);
            maximum[a] = std::max(maximum[a], v.position[a]);
        }
    file.Bounds(minimum, maximum);
    std::vector<uint32_t> indices;
    uint32_t first = 0;
    const std::vector<uint32_t>* lists[4] = {&grass, &dirt, &walls, &roofs};
    // Each record starts where the previous list ended, so indices must be joined in this same
    // order. With n = 320 and six buildings the ground has 204800 triangles, the walls 60 from
    // there, and the roofs start at 204860. An empty list still gets its record, with a count of
    // 0.
    for (int s = 0; s < 4; ++s) {
        MeshFile::eSubMeshRecord record;
        record.format = kFormat;
        record.firstTriangle = first;
        record.triangleCount = uint32_t(lists[s]->size() / 3);
        record.names = {kMapTextures[s]};
        file.SubMesh(record);
        first += record.triangleCount;
        indices.insert(indices.end(), lists[s]->begin(), lists[s]->end());
    }
    const float basis[12] = {0, 0, kTextureSpan, 0, 0, kTextureSpan, 0, 0, 1, 0, 0, 1};
    file.Basis(basis);
    file.BigVertices(uint32_t(builder.vertices.size()), kStride, builder.vertices.data());
    file.WideIndices(indices);
    return file.bytes;
}

} // namespace AssetTool
