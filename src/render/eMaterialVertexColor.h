// The untextured vertex-colour material (technique 2): every primitive
// takes its colour from its vertices; no texture, sampler or fog-of-war
// stage is set up. Debug lines draw with one shared instance.
// Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Render {

class eMaterialVertexColor : public eMaterial
{
public:
    static constexpr uint16_t kTechnique = 2;

    // Blend mode 0 ("NONE").
    eMaterialVertexColor();

    // The base's key with vertex colour always asked for.
    uint16_t StateKey(uint32_t request) const override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    Gfx::eVertexShader* VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;
};

// The instance the debug line meshes draw with (never deleted).
eMaterialVertexColor& SharedVertexColorMaterial();

} // namespace Render
