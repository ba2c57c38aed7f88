// The sampling filters of a texture stage.
//
// A filtered material samples with the filters the render options choose
// (linear until they set others); an unfiltered one, and every material
// while depth-only drawing runs (shadow maps, water reflection), samples
// the nearest texel, with point mip selection unless r_shadowMIP is 0.
// Drawing thread only.
#pragma once

#include <cstdint>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

struct eTextureFilters
{
    uint32_t minification = 2; // linear
    uint32_t mip = 2;
    uint32_t maxAnisotropy = 1;
};
// What the render options set.
eTextureFilters& TextureFilters();

void ApplyTextureFilter(uint32_t stage, bool filtered);

void SetDepthOnlyDrawing(bool on);
bool IsDepthOnlyDrawing();

extern Core::eConsoleVarOf<int> r_shadowMIP;

} // namespace Render
