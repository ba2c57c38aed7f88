// The cameras' settings from the configuration tree.
//
// After the configuration is read each child of "camera" configures the
// camera of its name: "preview", "perspective", "parallel" or "shadowmap".
// Another name is a fatal data error. The cameras themselves come with the
// renderer; until then the settings are kept by name for them. Main thread.
#pragma once

#include <string>
#include <vector>

namespace Render {

void ApplyCameraSettings();
// The camera names the last ApplyCameraSettings configured, in order.
const std::vector<std::string>& ConfiguredCameras();

} // namespace Render
