/*
 * Turns a material's filtered or unfiltered choice into sampler states for one stage, from the
 * shared options and the depth-only switch; a change to either reaches a stage only at its next
 * ApplyTextureFilter call.
 */
#include "render/eTextureFilter.h"

#include "core/eConsoleVar.h"
#include "render/eRenderDevice.h"

namespace Render {

Core::eConsoleVarInt r_shadowMIP("r_shadowMIP", 1, "0: unfiltered textures sample without mip levels");

namespace {
bool g_depthOnly = false;
} // namespace

eTextureFilters& TextureFilters()
{
    static eTextureFilters filters;
    return filters;
}

void ApplyTextureFilter(uint32_t stage, bool filtered)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // Depth-only drawing wins over the request, so even filtered = true ends in the point sampling
    // below.
    if (filtered && !g_depthOnly) {
        const eTextureFilters& filters = TextureFilters();
        device->SetSamplerState(stage, Gfx::SAMP_MAGFILTER, Gfx::TEXF_LINEAR);
        device->SetSamplerState(stage, Gfx::SAMP_MINFILTER, filters.minification);
        device->SetSamplerState(stage, Gfx::SAMP_MIPFILTER, filters.mip);
        device->SetSamplerState(stage, Gfx::SAMP_MAXANISOTROPY, filters.maxAnisotropy);
        return;
    }
    // The maximum anisotropy is left as it was, since point filters do not use it.
    device->SetSamplerState(stage, Gfx::SAMP_MAGFILTER, Gfx::TEXF_POINT);
    device->SetSamplerState(stage, Gfx::SAMP_MINFILTER, Gfx::TEXF_POINT);
    device->SetSamplerState(stage, Gfx::SAMP_MIPFILTER, r_shadowMIP.value != 0 ? Gfx::TEXF_POINT : Gfx::TEXF_NONE);
}

void SetDepthOnlyDrawing(bool on)
{
    g_depthOnly = on;
}

bool IsDepthOnlyDrawing()
{
    return g_depthOnly;
}

} // namespace Render
