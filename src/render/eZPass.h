// The z-pass (r_useZPassLayer): before the background and opaque layers the
// layer (id -4) draws the operations queued on the opaque entity layer once
// with a depth-only material, so the opaque layers, which then test depth
// without writing it, shade only the pixels that are seen. The operations
// stay queued on layer 1 and draw there again with their own materials.
// Drawing thread only.
#pragma once

#include "render/eLayer.h"
#include "render/eMaterial.h"

namespace Render {

// Depth only: no blending, no texture, no constants of its own.
class eZPassMaterial final : public eMaterial
{
public:
    static constexpr uint16_t kTechnique = 10;

    // The blend mode cleared.
    eZPassMaterial();
    ~eZPassMaterial() override = default;

    uint16_t StateKey(uint32_t request) const override;
    // Stage 0's operations off, coordinate set 0, no transform.
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t) override {}
    // Only the primitive's placement: without it the depth lands where the last primitive drawn stood.
    void Apply(int pass, ePrimitive& primitive) override;
    void AfterPass(int, ePrimitive&) override {}
};
// The one instance, for the whole run.
eZPassMaterial& ZPassMaterial();

class e_LAYER_ZPASS final : public eLayer3d
{
public:
    static constexpr int32_t kId = LayerZPass;

    e_LAYER_ZPASS() : eLayer3d(kId) {}

    // Runs even with layer 1 empty.
    bool HasWork() const override { return true; }
    // Layer 1's queue, sorted by material and depth, drawn with the z-pass
    // material; no Finish, so the pass stays open until the layer is cleared.
    void Render() override;
    // No bias; depth test LESS with writes, no colour, alpha or stencil.
    void SetViewProj() override;
    // The 3-D preparation, then fog off.
    void PrepareOp(eOperation& operation) override;
};

} // namespace Render
