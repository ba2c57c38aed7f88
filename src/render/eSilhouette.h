// The silhouette and highlight layers and their flat materials.
//
// The silhouette layer draws each of its objects twice: first the parts that
// lie behind nearer geometry, as a flat shape in the object's texture-factor
// colour (the depth test passes where something nearer is already there and
// writes nothing), then the object itself as usual. The highlight layer
// draws its objects as flat shapes in their texture-factor colour with no
// depth test and no fog, on top of the scene. Both flat materials keep only
// the alpha channel of the object's own texture (when its material blends or
// tests alpha at all), so cut-out leaves and fences keep their outline.
// Submitters put primitives into these layers with the texture-factor flag
// and the colour. The flat shape is drawn by the "flat_ps" effect. One
// shared instance of each material, made on first use and kept to the end
// of the run; its texture slot is not owned and is replaced for every
// primitive. Drawing thread only.
#pragma once

#include "render/eLayer.h"
#include "geometry/eMatrix.h"
#include "render/eMaterial.h"

namespace Render {

class eMaterialTexture;

class eSilhouetteMaterial : public eMaterial
{
public:
    static constexpr uint16_t kTechnique = 13;

    eSilhouetteMaterial() = default;
    ~eSilhouetteMaterial() override { ClearTexture(); }

    // Low byte 1 with a texture, else 0; the technique in the high byte.
    uint16_t StateKey(uint32_t request) const override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    void Apply(int pass, ePrimitive& primitive) override;

    // The slot of the primitive's own material whose alpha is kept: that
    // material's slot when its blend mode is not 0 and it has a picture,
    // else none. The material is held while its slot is in use, since the
    // primitive lets it go when it takes the flat material.
    void TakeTextureOf(const ePrimitive& primitive);
    void ClearTexture();
    eMaterialTexture* GetTexture() const { return m_texture; }

protected:
    // The states both materials begin with; the highlight always filters and wraps.
    void BeginFlatPass(bool highlight);
    // The slot's surface on stage 0, loading it first when it has a bitmap but no surface.
    void BindTexture();
    // The primitive's texture factor (white without the flag) as the flat colour.
    static void SetFlatColour(const ePrimitive& primitive);

    eMaterialTexture* m_texture = nullptr;
    eMaterial* m_textureOwner = nullptr;
};

class eHighlightMaterial : public eSilhouetteMaterial
{
public:
    static constexpr uint16_t kTechnique = 14;

    uint16_t StateKey(uint32_t request) const override;
    void BeginPass(uint16_t stateKey) override;
    void Apply(int pass, ePrimitive& primitive) override;
};

// The shared instances.
eSilhouetteMaterial& SilhouetteMaterial();
eHighlightMaterial& HighlightMaterial();
// Lets both go (exit, tests).
void ReleaseSilhouetteMaterials();
// The flat shapes' pixel shaders go with the device; asked for again on demand.
void ReleaseSilhouetteShaders();

class e_LAYER_SILHOUETTE final : public eLayer3d
{
public:
    static constexpr int32_t kId = LayerSilhouette;
    // A silhouette pass's state key before its material refines it.
    static constexpr uint16_t kSilhouetteKey = 0x0D00;

    e_LAYER_SILHOUETTE() : eLayer3d(kId) {}

    // No projection bias; every queued primitive is followed by a copy in a
    // neutral texture factor and itself becomes a silhouette pass.
    void SetViewProj() override;
    // Silhouette passes draw flat where something nearer covers them; the
    // copies draw and write depth as usual. An outline's rim copy draws flat
    // in front of what lies behind it, under a projection shifted two pixels
    // its way across the screen and set back behind its figure; the next
    // primitive has the camera's own projection again.
    void PrepareOp(eOperation& operation) override;
    // The pass ends and the flat material lets the last texture go.
    void Finish() override;

private:
    void ShiftProjection(const ePrimitive* rim);

    bool m_shifted = false;
};

// The camera's view-projection shifted in clip space by (dx, dy) of the
// screen's half-extent and dz of the depth range, at every depth alike
// (each shift scaled by the clip w).
Matrix44 ShiftedInClipSpace(const Matrix44& projection, float dx, float dy, float dz);
// The pixels a rim lies off its figure.
constexpr float kOutlineRimPixels = 2.0f;

class e_LAYER_HIGHLIGHT final : public eLayer3d
{
public:
    static constexpr int32_t kId = LayerHighlight;

    e_LAYER_HIGHLIGHT() : eLayer3d(kId) {}

    // No depth test or writes.
    void SetViewProj() override;
    // Every primitive flat in its colour, unfogged.
    void PrepareOp(eOperation& operation) override;
    void Finish() override;
};

} // namespace Render
