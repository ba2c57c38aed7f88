// Console commands of the renderer and the image module.
//
// "r_mipbias" sets the MIP level bias; "r_reset" asks the screen for a device reset;
// "r_memoryDiscard" asks the device to evict its managed resources;
// "r_layer" shows, hides or logs a named render layer; "r_storeRenderTarget"
// and "r_storeTextRenderSurfaces" save surfaces. The device, its layers and
// surfaces come with the renderer: until then the state the commands set is
// kept here for it, no layer is known and there is no surface to save.
// Main thread.
#pragma once

#include <string>

namespace ActiveTemplate {
class eParser;
}

namespace Render {

float GetMipBias();
int EvictRequests();

// The layer lookup of "r_layer": returns whether the layer exists, and
// shows or hides it when mode is "show" or "hide". Installed by the pipeline.
using LayerSwitch = bool (*)(const std::string& layer, const std::string& mode);
void SetLayerSwitch(LayerSwitch layerSwitch);

void RegisterRenderCommands();

} // namespace Render
