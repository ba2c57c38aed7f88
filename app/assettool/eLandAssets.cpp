// The demo's land patches, placed on the demo map:
// - "/entity/demo/shell_crater.def": a shell crater, a "land_patch" whose hidden
//   "land" bone carries a bowl 30 units deep and 100 in radius
//   ("/mesh/demo/shell_crater.ply"), with an octagonal area "cut" of radius 80
//   that the patch cuts out of the map's big mesh; the bowl's inner part, to
//   just past the cut ("/mesh/demo/shell_crater_bowl.ply"), drawn in dirt on
//   a bone of its own, shows through the hole.
// - "/entity/demo/embankment.def": a railway embankment, a
//   "land_patch_height" whose "land" bone carries a ridge 240 long, 20 wide
//   on top and 12 high ("/mesh/demo/embankment.ply"); the map mesh under
//   it is refitted to the raised ground.
// The terrain entity's own "land" extender (the demo heightmap) is written
// with the map (eMapAssets.cpp).
#include "eAssetTool.h"

#include "visuals/eMeshFile.h"

#include <cmath>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

// Position, normal, colour, one texture set: 36 bytes.
constexpr uint32_t kFormat = 0x152;
constexpr uint16_t kStride = 36;
constexpr uint32_t kWhite = 0xFF808080u;

struct eVertex
{
    float x, y, z;
};

// One static sub-mesh in one texture; normals face up (the meshes are seen from above).
std::string LandMesh(const std::vector<eVertex>& vertices, const std::vector<uint16_t>& indices, const char* texture)
{
    std::string bytes;
    float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
    for (const eVertex& v : vertices) {
        const float values[8] = {v.x, v.y, v.z, 0.0f, 0.0f, 1.0f, v.x / 64.0f, v.y / 64.0f};
        bytes.append(reinterpret_cast<const char*>(values), 6 * 4);
        bytes.append(reinterpret_cast<const char*>(&kWhite), 4);
        bytes.append(reinterpret_cast<const char*>(values + 6), 2 * 4);
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::fmin(low[k], p[k]);
            high[k] = std::fmax(high[k], p[k]);
        }
    }
    MeshFile::eWriter file;
    file.Id(MeshFile::kTagPoly);
    file.Bounds(low, high);
    MeshFile::eSubMeshRecord record;
    record.format = kFormat;
    record.triangleCount = uint32_t(indices.size() / 3);
    record.flags = MeshFile::SubMeshNoOption1;
    record.names = {texture};
    file.SubMesh(record);
    file.Vertices(uint32_t(vertices.size()), kStride, 0, bytes.data());
    file.Indices(indices);
    return file.bytes;
}

// A fan: the floor 30 below the ground, rising 0.3 a unit out to sixteen
// rim points (at ground level 100 out).
std::string CraterMesh(float radius)
{
    std::vector<eVertex> vertices{{0.0f, 0.0f, -30.0f}};
    std::vector<uint16_t> indices;
    constexpr int kRim = 16;
    for (int i = 0; i < kRim; ++i) {
        const float a = float(i) * 6.2831853f / float(kRim);
        vertices.push_back({radius * std::cos(a), radius * std::sin(a), 0.3f * radius - 30.0f});
    }
    for (int i = 0; i < kRim; ++i)
        indices.insert(indices.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % kRim)});
    return LandMesh(vertices, indices, "/map/demo/dirt");
}

// A ridge along x: a top 20 wide at 12, slopes down to 30 on either side, 5 below the ground.
std::string EmbankmentMesh()
{
    const float ys[4] = {-30.0f, -10.0f, 10.0f, 30.0f};
    const float zs[4] = {-5.0f, 12.0f, 12.0f, -5.0f};
    std::vector<eVertex> vertices;
    for (float x : {-120.0f, 120.0f})
        for (int k = 0; k < 4; ++k)
            vertices.push_back({x, ys[k], zs[k]});
    std::vector<uint16_t> indices;
    for (uint16_t k = 0; k < 3; ++k)
        indices.insert(indices.end(), {k, uint16_t(4 + k), uint16_t(5 + k), k, uint16_t(5 + k), uint16_t(k + 1)});
    return LandMesh(vertices, indices, "/map/demo/dirt");
}

const char kCrater[] = R"({game_entity
  {Skeleton
    {Bone "shell_crater"
      {Bone "land" {Parameters "land"} {Visibility 0} {VolumeView "/mesh/demo/shell_crater.ply" "land"}}
      {Bone "bowl" {VolumeView "/mesh/demo/shell_crater_bowl.ply" "bowl"}}
    }
  }
  {Props "crater"}
  {Constrain ground}
  {Extender "land_patch"}
  {Area "cut" {Static}
    {Polygon2 {Center 0 0} {Vertex 80 0} {Vertex 56.57 56.57} {Vertex 0 80} {Vertex -56.57 56.57}
      {Vertex -80 0} {Vertex -56.57 -56.57} {Vertex 0 -80} {Vertex 56.57 -56.57}}}
}
)";

const char kEmbankment[] = R"({game_entity
  {Skeleton
    {Bone "embankment"
      {Bone "land" {Parameters "land"} {Visibility 0} {VolumeView "/mesh/demo/embankment.ply" "land"}}
    }
  }
  {Constrain ground}
  {Extender "land_patch_height" {TerrainType "ground" "road"}}
}
)";

} // namespace

bool WriteLandPatches(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/mesh/demo/shell_crater.ply", CraterMesh(100.0f)) &&
           WriteFile(gameFolder, "resource/mesh/demo/shell_crater_bowl.ply", CraterMesh(84.0f)) &&
           WriteFile(gameFolder, "resource/mesh/demo/embankment.ply", EmbankmentMesh()) &&
           WriteFile(gameFolder, "resource/entity/demo/shell_crater.def", kCrater) &&
           WriteFile(gameFolder, "resource/entity/demo/embankment.def", kEmbankment);
}

} // namespace AssetTool
