// The renderer's built-in shader programs of the simple material.
//
// One vertex program per vertex input (with or without vertex colour, zero
// to two texture sets, skinned or not) and one pixel program per combination of texture,
// texture factor, doubled modulation and additive pass. They read the
// material register map: vertex c4 haze, c6 camera position, c7-c8 texture
// matrix columns, c9-c12 view-projection rows, c13-c15 world rows; pixel c2
// texture factor, c10 saturation. The vertex program writes linear range fog
// from c4; the device applies the alpha test and the fog colour. Compiled on
// the render device when first asked for and kept until released with the
// other device objects. Drawing thread only.
#pragma once

#include <cstdint>
#include <string>

namespace Gfx {
class ePixelShader;
class eVertexShader;
} // namespace Gfx

namespace Render {

// Skinned programs place each vertex by the bone matrices of its blend
// indices (slots of three rows from c13, slot 0 first) instead of c13-c15.
constexpr uint32_t SimpleVertexKey(bool vertexColour, int textureSets, bool skinned = false)
{
    return ((vertexColour ? 1u : 0u) | uint32_t(textureSets < 0 ? 0 : textureSets > 2 ? 2 : textureSets) << 1) +
           (skinned ? 6u : 0u);
}
constexpr uint32_t kSimpleVertexKeys = 12;

constexpr uint32_t SimplePixelKey(bool textured, bool textureFactor, bool modulate2x, bool additivePass)
{
    return (textured ? 1u : 0u) | (textureFactor ? 2u : 0u) | (modulate2x ? 4u : 0u) | (additivePass ? 8u : 0u);
}
constexpr uint32_t kSimplePixelKeys = 16;

// The GLSL bodies of the programs of a key.
std::string SimpleVertexSource(uint32_t key);
std::string SimplePixelSource(uint32_t key);

// Null without a device or when the program does not compile (the device reports why).
Gfx::eVertexShader* SimpleVertexProgram(uint32_t key);
Gfx::ePixelShader* SimplePixelProgram(uint32_t key);
void ReleaseSimplePrograms();

} // namespace Render
