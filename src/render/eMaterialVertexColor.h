// The untextured vertex-colour material ("vertex_color", technique 2):
// every primitive takes its colour from its vertices; no texture, sampler
// or fog-of-war stage is set up. It draws with the base kind's shader
// tables. Debug lines draw with one shared instance. Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Render {

class eMaterialVertexColor : public eMaterial
{
public:
    static constexpr uint16_t kTechnique = 2;

    // Blend mode 0 ("NONE").
    eMaterialVertexColor();

    eResource* CreateEmpty() const override;
    // The base's key with vertex colour always asked for.
    uint16_t StateKey(uint32_t request) const override;
    int TextureCount() const override { return 0; }
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    Gfx::eVertexShader* VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;

    // The vertex and pixel keys of its variants in the base tables.
    uint32_t VertexKey(int pass, const ePrimitive& primitive, int lightCount) const;
    uint32_t PixelKey(int pass, const ePrimitive& primitive) const;
};

// The instance the debug line meshes draw with (never deleted).
eMaterialVertexColor& SharedVertexColorMaterial();

} // namespace Render
