// Console commands of the renderer and the image module.
//
// "r_mipbias" sets the MIP level bias; "r_reset" asks the screen for a device reset;
// "r_memoryDiscard" asks the device to evict its managed resources;
// "r_layer" shows, hides or logs a named render layer (the hidden-layer list
// of eLayer.h); "r_storeRenderTarget" and "r_storeTextRenderSurfaces" save
// surfaces ("r_storeRenderTarget" writes the render-target atlas to
// "rendertargetmanager.bmp"). Until the render options exist, the state the
// commands set is kept here for them.
// Main thread.
#pragma once

namespace ActiveTemplate {
class eParser;
}

namespace Render {

float GetMipBias();
int EvictRequests();

void RegisterRenderCommands();

} // namespace Render
