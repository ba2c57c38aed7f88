/*
 * Turns fog of war shapes into meshes on demand and hands back the same mesh for as long as its
 * cache entry holds one. Both getters pack their shape behind an untyped pointer and go through
 * Lookup, which builds on a miss and then drapes where asked. Filled sectors and areas pass
 * through an eVisorGeometry into MakeVisorMesh, while outlined sectors go through the shared
 * RibbonBuilder instead. Callers borrow the returned pointer, since the reference stays with the
 * entry.
 */
#include "visuals/eVisorMeshes.h"

#include "render/eFogOfWar.h"
#include "render/eMaterial.h"
#include "visuals/eMultiMesh.h"
#include "visuals/eRibbonBuilder.h"
#include "visuals/eShapeMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Render {
namespace Fog {

ePolyMesh* MakeVisorMesh(const eVisorGeometry& geometry)
{
    auto* mesh = new ePolyMesh(false);
    mesh->Create(kVisorFormat, int32_t(geometry.vertices.size()), int32_t(geometry.indices.size()));
    // Empty lists are neither locked nor copied; the mesh still gets its sub-mesh, with a triangle
    // count of 0.
    if (!geometry.vertices.empty())
        if (void* to = mesh->LockVertices(eVideoMesh::LockWrite, 0, 0)) {
            std::memcpy(to, geometry.vertices.data(), geometry.vertices.size() * sizeof(eVisorVertex));
            mesh->UnlockVertices();
        }
    if (!geometry.indices.empty())
        if (uint16_t* to = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0)) {
            std::memcpy(to, geometry.indices.data(), geometry.indices.size() * 2);
            mesh->UnlockIndices();
        }
    eMultiMesh::eSubMesh& subMesh = mesh->AddSubMesh();
    subMesh.info->format = kVisorFormat;
    subMesh.info->firstTriangle = 0;
    subMesh.info->triangleCount = int32_t(geometry.indices.size() / 3);
    subMesh.info->firstVertex = 0;
    // The span has 16 bits: without the clamp, 65536 vertices would wrap to 0.
    subMesh.info->vertexSpan = uint16_t(std::min<size_t>(geometry.vertices.size(), 0xFFFF));
    eMaterial* material = eMaterial::Create("vertex_color");
    // Overlapping visors keep the brightest.
    material->SetBlendMode(eMaterial::BlendMax);
    eMultiMesh::SetSubMeshMaterial(subMesh, material);
    // Gives up the reference taken at creation, so it comes after the sub-mesh has been given the
    // material.
    material->Release();
    return mesh;
}

namespace {
void ReleaseMesh(ePolyMesh* mesh)
{
    mesh->Release();
}

bool DrawsOnTheGround(bool outline)
{
    return outline;
}

ePolyMesh* BuildSectorMesh(float nearRange, float angle, float exponent, bool outline, float farRange)
{
    // Only the filled fan uses farRange; an outline follows nearRange alone.
    if (!outline) {
        eVisorGeometry geometry;
        BuildFan(nearRange, angle, exponent, farRange, geometry);
        return MakeVisorMesh(geometry);
    }
    eShapeArea shape;
    // A full circle is a circle whatever its edge exponent.
    if (angle >= kFullCircle) {
        shape.MakeCircle(nearRange, nearRange);
    } else if (std::fabs(exponent) > 0.00001f && std::fabs(exponent - 1.0f) > 0.00001f) {
        shape.MakeSpreadSector({0.0f, 0.0f}, {nearRange, 0.0f}, angle / 2.0f, exponent);
    } else {
        // An exponent within 0.00001 of 0 or 1 ends here. The sector is made along a unit
        // direction and scaled afterwards, so with nearRange 200 a point (0.5, 0) becomes (100,
        // 0).
        shape.MakeSector({0.0f, 0.0f}, {1.0f, 0.0f}, angle / 2.0f);
        for (eShapeArea::ePoint& point : shape.points) {
            point.x *= nearRange;
            point.y *= nearRange;
        }
    }
    RibbonBuilder::SetSprite(GetVisorBorderSprite());
    RibbonBuilder::AddStrip(shape.points, true);
    return RibbonBuilder::BuildMesh();
}

// The shape is read only when the entry has no mesh, so the key must change whenever the shape
// does; otherwise the old mesh comes back.
ePolyMesh* Lookup(uint64_t key, uint16_t version, const Matrix34& placement, bool drape,
                  ePolyMesh* (*build)(const void*), const void* shape)
{
    eVisorEntry& entry = VisorEntry(key);
    if (!entry.mesh) {
        entry.mesh = build(shape);
        // Marks the mesh as not yet draped: a caller with version 7 drapes it in this same call,
        // and later calls with 7 leave it alone.
        entry.version = 0xFFFF;
        entry.release = &ReleaseMesh;
    }
    if (drape && version != entry.version) {
        entry.version = version;
        if (FogServices().drapeMesh)
            FogServices().drapeMesh(*entry.mesh, placement, 0.5f * kMetre);
    }
    return entry.mesh;
}

struct eSectorShape
{
    float nearRange, angle, exponent, farRange;
    bool outline;
};
} // namespace

ePolyMesh* GetSectorMesh(uint64_t key, uint16_t version, const Matrix34& placement, float nearRange, float angle,
                         float exponent, bool outline, float farRange)
{
    const eSectorShape shape{nearRange, angle, exponent, farRange, outline};
    // The shape may live on the stack because Lookup runs the builder before returning. Filled
    // sectors are not draped, so version and placement have no effect on them.
    return Lookup(key, version, placement, DrawsOnTheGround(outline),
                  [](const void* s) {
                      const auto& sector = *static_cast<const eSectorShape*>(s);
                      return BuildSectorMesh(sector.nearRange, sector.angle, sector.exponent, sector.outline,
                                             sector.farRange);
                  },
                  &shape);
}

ePolyMesh* GetAreaMesh(uint64_t key, uint16_t version, const Matrix34& placement, const eFogArea& area)
{
    return Lookup(key, version, placement, true,
                  [](const void* a) {
                      eVisorGeometry geometry;
                      BuildArea(*static_cast<const eFogArea*>(a), geometry);
                      return MakeVisorMesh(geometry);
                  },
                  &area);
}

} // namespace Fog
} // namespace Render
