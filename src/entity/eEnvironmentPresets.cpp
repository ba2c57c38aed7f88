/*
 * Sets up the single preset list, built on the first Presets call, and passes loading to its
 * folder serializer; releasing also clears the serializer's known names.
 */
#include "entity/eEnvironmentPresets.h"

namespace Scene {
namespace Environment {

ePresets::ePresets()
{
    options = 0xb7;
    state = 0x02;
    serializer.folder = "/set/environment/";
    serializer.signature = "environment";
    serializer.Attach(*this);
}

ePresets::~ePresets()
{
    Clear();
}

ePresets& Presets()
{
    static ePresets presets;
    return presets;
}

void LoadGameData()
{
    Presets().serializer.LoadAll();
}

void ReleaseGameData()
{
    Presets().Clear();
    Presets().serializer.knownNames.clear();
}

} // namespace Environment
} // namespace Scene
