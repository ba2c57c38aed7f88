// The situations a battle draws a material in (layers, request bits, vertex
// inputs, lights, vertex types, shadows), and one material's variants in
// each: what the shader validation test checks and what shader_bench starts.
// The shadow services are set for each situation and reset afterwards.
#pragma once

#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/ePrimitive.h"

#include <algorithm>

namespace RenderTest {

struct eMaterialSituation
{
    int32_t layer;
    uint32_t request;
    uint32_t fvf; // 0: declaration kind 3
    uint16_t lights;
    int vertexType;
    int shadowQuality;
    bool hardwareShadows;
};

// Ground, entities lit by the sun and lamps, receiving shadows, in the fog
// of war, sprites, decals, wind and the interface.
inline constexpr eMaterialSituation kMaterialSituations[] = {
    {1, 0x00, 0x152, 0, 0, 0, false},  {1, 0x06, 0x152, 3, 0, 0, false},  {3, 0x40, 0x252, 6, 0, 0, false},
    {4, 0x21, 0, 2, 0, 2, false},      {12, 0x53, 0x152, 0, 4, 0, false}, {1, 0x20, 0x152, 9, 1, 5, true},
    {14, 0x30, 0x142, 1, 5, 4, false}, {7, 0x62, 0x152, 4, 2, 3, false},  {20, 0x06, 0x152, 2, 3, 0, false},
};

// Every pass's vertex and pixel variant of the material in the situation,
// handed to use(pass, vertex, pixel); the material's vertex type comes back.
template <class Use> void ForEachVariant(Render::eMaterial& material, const eMaterialSituation& s, Use use)
{
    using namespace Render;
    static int quality = 0;
    static bool hardware = false;
    quality = s.shadowQuality;
    hardware = s.hardwareShadows;
    MaterialServices().shadowQuality = [] { return quality; };
    MaterialServices().hardwareShadowMaps = [] { return hardware; };
    const int ownType = material.GetVertexType();
    material.SetVertexType(s.vertexType);
    ePrimitive primitive;
    primitive.layer = s.layer;
    if (s.fvf)
        primitive.SetVertexFormat(s.fvf);
    else
        primitive.SetVertexKind(3);
    uint16_t lights[10] = {s.lights, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    if (s.lights) {
        primitive.flags |= ePrimitive::Lit;
        primitive.lights = lights;
    }
    primitive.stateKey = material.StateKey(s.request);
    material.PreparePrimitive(primitive);
    const int per = s.vertexType == eMaterial::VertexSkin ? 2 : 4;
    const bool shadowed = primitive.stateKey & eMaterial::KeyShadowReceiving;
    for (int pass = 0; pass < primitive.passCount; ++pass) {
        const int group = shadowed ? pass - 1 : pass;
        const int passLights = 1 + std::clamp(int(s.lights) - group * per, 0, per);
        use(pass, pass == 0 ? primitive.vertexShader : material.VertexShaderFor(pass, primitive, passLights),
            material.PixelShaderFor(pass, primitive));
    }
    material.SetVertexType(ownType);
    MaterialServices().shadowQuality = nullptr;
    MaterialServices().hardwareShadowMaps = nullptr;
}

} // namespace RenderTest
