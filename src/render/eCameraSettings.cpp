/*
 * Checks the children of "camera" against four known names and keeps them, in tree order, in one
 * static list that ConfiguredCameras hands out by reference.
 */
#include "render/eCameraSettings.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eRegistry.h"

#include <cstring>

namespace Render {

namespace {
std::vector<std::string>& Configured()
{
    static std::vector<std::string> cameras;
    return cameras;
}

bool IsCameraName(const std::string& name)
{
    for (const char* known : {"preview", "perspective", "parallel", "shadowmap"})
        if (name == known)
            return true;
    return false;
}
} // namespace

void ApplyCameraSettings()
{
    // Cleared before the node is looked for, so a tree without "camera" leaves an empty list, not
    // the last one.
    Configured().clear();
    eRegistryKey cameras("camera");
    if (!cameras.Exists())
        return;
    for (eRegistryKey camera : cameras) {
        const std::string& name = camera.GetNode()->Name();
        if (!IsCameraName(name))
            RAISE_FATAL(Core::format("unknown camera - %s") % name);
        Configured().push_back(name);
    }
}

const std::vector<std::string>& ConfiguredCameras()
{
    return Configured();
}

} // namespace Render
