// What the materials read of their neighbours, each installed by its owner;
// a null entry answers "none" (no morph, the default sky texture, no fog-of-war
// map, no shadows). The light preset's colour saturation is a plain value
// its owner sets; the material switches are the render options'.
// Drawing thread only.
#pragma once

#include <string>

namespace Render {

class ePrimitive;
class eMaterialTexture;

struct eMaterialServices
{
    // The morph amount (0 to 255) of the game entity now submitting its primitives.
    int (*morphAmount)() = nullptr;
    // The sky parameters' environment texture; empty for the default one.
    std::string (*skyEnvironmentTexture)() = nullptr;
    // The fog-of-war layer: its map on stage 2 (with bind) and its constants;
    // and taking the map off stage 2 again.
    void (*applyFogMap)(bool bind) = nullptr;
    void (*removeFogMap)(bool bound) = nullptr;
    // The shadow system: the video option "video/shadow" it keeps, whether it
    // draws into hardware shadow maps or depth textures, and binding its map
    // (stage 3 with the texture matrix) for pass 0 of a receiving primitive.
    int (*shadowQuality)() = nullptr;
    bool (*hardwareShadowMaps)() = nullptr;
    bool (*depthTextures)() = nullptr;
    void (*bindShadowMap)(const ePrimitive& primitive) = nullptr;
    void (*unbindShadowMap)() = nullptr;
};
eMaterialServices& MaterialServices();

// The saturation of the scene's light preset (1 without one).
void SetColourSaturation(float saturation);
float GetColourSaturation();

// The environment map the envmap and water kinds share: the sky's texture
// ("/texture/common/environment/default" when it names none or one that does
// not exist), loaded on first use while a device exists; null without one.
eMaterialTexture* SharedEnvironmentMap();
void ReleaseSharedEnvironmentMap();

// The morph amount now published (0 without an entity submitting).
int CurrentMorphAmount();

} // namespace Render
