// Console commands of the renderer and the image module.
//
// "r_mipbias" sets or prints the render options' MIP level bias; "r_reset"
// asks the screen for a device reset at the next frame; "r_memoryDiscard"
// has the render device evict its managed resources; "r_layer" shows, hides
// or logs a named render layer (the hidden-layer list of eLayer.h);
// "r_storeRenderTarget" and "r_storeTextRenderSurfaces" save surfaces
// ("r_storeRenderTarget" writes the render-target atlas to
// "rendertargetmanager.bmp").
// Main thread.
#pragma once

namespace ActiveTemplate {
class eParser;
}

namespace Render {

// "r_storeRenderTarget" and "r_layer": the engine's own two, first of the table.
void RegisterEngineRenderCommands();
// "r_storeTextRenderSurfaces", with the image module's registrations.
void RegisterTextSurfaceCommands();
// "r_mipbias", "r_memoryDiscard" and "r_reset".
void RegisterRenderCommands();

} // namespace Render
