// The fog of war's visor meshes, made of the shapes the fog module computes
// (render/eFogOfWar.h): a fan or area becomes a poly mesh with one sub-mesh
// and the "vertex_color" material blending by maximum, an outline a ribbon
// with the visor border sprite. Each mesh is left in the fog module's cache
// under the caller's 64-bit key, which keeps the reference and releases it
// with the fog's own state; outlined and area meshes are draped again when
// the caller's version differs from the one they were draped for. Drawing
// thread only.
#pragma once

#include <cstdint>

class ePolyMesh;
struct Matrix34;

namespace Render {
namespace Fog {

struct eFogArea;
struct eVisorGeometry;

// A poly mesh of the lists; one reference for the caller.
ePolyMesh* MakeVisorMesh(const eVisorGeometry& geometry);

// The visor mesh of a sector or circle (angle 2 pi) visor; the cache keeps the reference.
ePolyMesh* GetSectorMesh(uint64_t key, uint16_t version, const Matrix34& placement, float nearRange, float angle,
                         float exponent, bool outline, float farRange);
ePolyMesh* GetAreaMesh(uint64_t key, uint16_t version, const Matrix34& placement, const eFogArea& area);

} // namespace Fog
} // namespace Render
