// Land patches: entities whose own meshes shape the terrain (craters,
// trenches, embankments, roads, foundations).
//
// Each application rasterises the poly views on "land" bones into the
// territory's heightmap (and may set the types of the
// cells they cover); views on "align" bones are laid 0.5 units over the
// ground the first time the patch applies after it was made or switched
// back on. "land_patch" (eLandPatchCutExtender) also cuts the
// outline of its area named "cut" out of the terrain's big mesh, once;
// "land_patch_height" (eLandPatchHeightExtender) refits the big mesh's
// vertices under it to the new heights each time it runs. A patch follows
// the land base's life (eLandExtender.h); without a terrain entity in the
// scene it writes nothing. Writes outside the heightmap are skipped and
// heights are clamped to 16 bits, never wrapped. Main thread only.
#pragma once

#include "entity/extenders/eLandExtender.h"
#include "geometry/eBox.h"

#include <cstdint>
#include <vector>

class eBone;
class ePolyView;

class eSDLKeyword;

namespace Entity {

// How a triangle list is written into a heightmap's level 0.
struct eLandRaster
{
    // False: a sample only rises.
    bool overwrite = true;
    bool noNormals = false;
    // Low byte terrain_pp, high byte terrain_fx; 0 leaves the types alone.
    uint16_t terrainType = 0;
};

// Every sample inside a triangle (2D) takes the height of the triangle's
// plane there (a vertical triangle: its highest corner). Triangles are index
// triples into the world positions; an index past them is skipped. The
// cells written to are widened into first..last (inclusive; last below
// first while none is). The derived data is not refreshed here.
void RasterizeLand(Terrain::eHeightmap& map, const std::vector<Vector3>& positions,
                   const std::vector<uint16_t>& indices, const eLandRaster& options, Point2i& first, Point2i& last);

class eLandPatchExtender : public eLandExtender
{
public:
    // Whether the entity's patch ("land_patch", else "land_patch_height")
    // has changed the mesh already; false without either.
    static bool IsMeshApplied(const eEntity* entity);

    eLandPatchExtender() = default;
    explicit eLandPatchExtender(ePlain plain) : eLandExtender(plain) {}
    eResource* CreateEmpty() const override { return new eLandPatchExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    // The land base's, the patch options, then the function "Patch".
    void Describe() override;
    void OnEvent(const eEntityEvent& event) override;

    void Refresh() override;
    eLandArea GetArea() const override;
    // The whole patch, whatever the rectangle; true when a "land" view was written.
    bool ApplyToTerrain(const Terrain::eAreaRect* rect) override;
    void Revert() override;

    // What this kind of patch does to the terrain's drawn mesh.
    virtual void ModifyTerrainMesh() {}
    // True when the patch may lower the terrain.
    virtual bool OverwritesHeights() const { return true; }

    bool IsMeshAppliedFlag() const { return m_meshApplied; }
    bool IsAligned() const { return m_aligned; }
    uint16_t GetTerrainType() const { return m_terrainType; }

protected:
    struct eCollected
    {
        ePolyView* view = nullptr;
        bool land = false;
        bool align = false;
    };
    // The skeleton's poly views on "land" or "align" bones, depth first, big views left out.
    std::vector<eCollected> CollectViews() const;
    void Rasterize(ePolyView& view);
    void Drape(ePolyView& view);
    void AlignVolumes();
    void RegisterVisibility();

    bool m_randomRotate = false;
    bool m_alignEnabled = false;
    bool m_alignStacked = false;
    bool m_meshApplied = false;
    bool m_alignVolumes = false;
    bool m_noNormals = false;
    uint16_t m_terrainType = 0;
    bool m_visibilityRegistered = false;
    Box2 m_visibilityBox;
    bool m_aligned = false;
};

class eLandPatchCutExtender : public eLandPatchExtender
{
public:
    // Event bit 1 (description read) besides the land base's.
    eLandPatchCutExtender();
    explicit eLandPatchCutExtender(ePlain plain) : eLandPatchExtender(plain) {}
    eResource* CreateEmpty() const override { return new eLandPatchCutExtender(ePlain{}); }
    // A "crater" with a "cut" area takes its box and radius from the area.
    void OnEvent(const eEntityEvent& event) override;
    // Once: the "cut" outline out of the terrain's big mesh.
    void ModifyTerrainMesh() override;
    // Only with an area named "cut".
    bool OverwritesHeights() const override;
};

class eLandPatchHeightExtender : public eLandPatchExtender
{
public:
    eLandPatchHeightExtender() = default;
    explicit eLandPatchHeightExtender(ePlain plain) : eLandPatchExtender(plain) {}
    eResource* CreateEmpty() const override { return new eLandPatchHeightExtender(ePlain{}); }
    // The big mesh's vertices under the patch take the territory's heights.
    void ModifyTerrainMesh() override;
};

// "land_patch" and "land_patch_height" and the patch keywords.
void RegisterLandPatchExtenders();
const eSDLKeyword* LandPatchKeywords();
void ReleaseLandPatchExtenders();

} // namespace Entity
