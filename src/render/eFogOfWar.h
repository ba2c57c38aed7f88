// The fog of war: a square fog map covering the whole map seen from
// straight above, cleared to black every frame, into which the visors (what
// the player's side can see) are drawn as white vertex-coloured meshes and
// then blurred; the materials with the fog-map macro read it through a
// texture matrix and darken what nobody sees.
//
// The sector fog owns the visors; this module turns their shapes into
// triangle lists (fans for vision cones and circles, rings toward the centre
// for polygon areas), keeps the visor meshes made of them in a cache by the
// caller's 64-bit key, owns the fog map, its camera and the layer (id 17).
// The meshes themselves (and the ribbons for the outlines shown on the
// ground) are the views', above the renderer: visuals/eVisorMeshes.h makes
// them and leaves each in the cache with the call that releases it. What it
// reads of the scene (the map rectangle, whether the fog draws, draping
// meshes on the ground) comes through eFogServices.
// Visor meshes have 16-bit indices: one stops growing at 65,536 vertices
// with a warning. Drawing thread only.
#pragma once

#include "render/eLayer.h"

#include "geometry/eMatrix.h"
#include "core/eVector.h"

#include <cstdint>
#include <map>
#include <vector>

class eCamera;
class ePolyMesh;
class eSprite;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

class ePipeline;
class ePostProcess;

namespace Fog {

extern Core::eConsoleVarOf<int> r_fogmapSize;
extern Core::eConsoleVarOf<float> r_fogAmount;
extern Core::eConsoleVarOf<float> r_fogBrightness;
extern Core::eConsoleVarOf<int> r_fogFullRangeOpacity;
extern Core::eConsoleVarOf<bool> dbg_saveFogmap;

// The dump of the fog map, written when dbg_saveFogmap is set.
inline constexpr const char* kFogMapDump = "/fogmap.tga";
inline constexpr uint32_t kVisorFormat = 0x42;
inline constexpr size_t kMaxVisorVertices = 65536;
// The visors' step length: one metre in world units (the engine's fixed
// Units::UnitsPerMetre; the devices that keep that table lie above the renderer).
inline constexpr float kMetre = 20.0f;

struct eFogServices
{
    // A scene exists with the last flag of its state set, and the sector fog's mode is 1.
    bool (*active)() = nullptr;
    // The scene's map rectangle: x0, y0, x1, y1.
    bool (*mapRect)(float rect[4]) = nullptr;
    // Lays the mesh on the terrain under the placement, lifted by the offset.
    void (*drapeMesh)(ePolyMesh& mesh, const Matrix34& placement, float offset) = nullptr;
};
eFogServices& FogServices();

// A visor vertex: position and ARGB colour (format 0x42, 16 bytes).
struct eVisorVertex
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// A polygon area: its centre and its edges (start and end points).
struct eFogArea
{
    Vector2 centre;
    std::vector<std::pair<Vector2, Vector2>> edges;
};

// The triangle lists of the visor shapes (around the origin, the axis along +x).
struct eVisorGeometry
{
    std::vector<eVisorVertex> vertices;
    std::vector<uint16_t> indices;
    // A ring was left out so the indices stay 16-bit.
    bool truncated = false;
};
// A visor angle of at least this is a full circle (2 pi in float), whatever its edge exponent.
constexpr float kFullCircle = 6.2831855f;
// The visible half angle at radius r of a visor of half angle a, reach r1 and edge exponent e.
float VisibleHalfAngle(float r, float halfAngle, float reach, float exponent);
void BuildFan(float nearRange, float angle, float exponent, float farRange, eVisorGeometry& out);
void BuildArea(const eFogArea& area, eVisorGeometry& out);
// Stitches the ring [outer, inner) with the ring [inner, end) into triangles.
void StitchRings(const std::vector<eVisorVertex>& vertices, uint32_t outer, uint32_t inner, uint32_t end,
                 uint32_t offset, std::vector<uint16_t>& indices);
// One cached visor mesh: the reference the cache keeps, the version it was
// draped for and how the views that made it release it.
struct eVisorEntry
{
    ePolyMesh* mesh = nullptr;
    uint16_t version = 0xFFFF;
    void (*release)(ePolyMesh* mesh) = nullptr;
};
// The key's entry, empty when it was not cached.
eVisorEntry& VisorEntry(uint64_t key);
void ClearVisorMeshes();
size_t VisorMeshCount();
// The key of two 32-bit words: ordered by the high word, then the low one.
constexpr uint64_t VisorKey(uint32_t low, uint32_t high)
{
    return uint64_t(high) << 32 | low;
}

// Device resources: the fog map pair, the fog camera's viewport and the
// visor border sprite.
void CreateResources();
void ReleaseResources();
ePostProcess* GetFogMap();
eCamera& GetFogCamera();
eSprite* GetVisorBorderSprite();

// For materials with the fog-map macro: the map on stage 2 with the texture
// matrix (with bind), the amount and brightness constants always.
void ApplyFogMap(bool bind);
void RemoveFogMap(bool bound);
// The world to fog-map texture matrix (rows of its transpose) of the fog camera.
void FogTextureMatrix(float rows[16]);

// A primitive of layer 17 is queued again as a pool copy.
void SubmitPrimitive(ePipeline& context, const ePrimitive& primitive);

class e_LAYER_FOGOFWAR final : public eLayer2d
{
public:
    static constexpr int32_t kId = LayerFogOfWar;

    e_LAYER_FOGOFWAR() : eLayer2d(kId) {}

    bool HasWork() const override;
    // The fog camera over the map rectangle, the fog map as the target, cleared to black.
    void SetViewProj() override;
    // Blurs the map, dumps it on request, and gives the current camera back.
    void Finish() override;

private:
    eCamera* m_savedCamera = nullptr;
};

// Console variables, the device steps and the materials' hooks.
void Register();
void Release();
// Every cached mesh and service gone (tests).
void Reset();

} // namespace Fog
} // namespace Render
