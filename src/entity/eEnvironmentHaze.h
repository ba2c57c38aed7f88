// The haze parameters of an environment preset, as far as applying them
// goes: switched on or off, the colour and the start and end distances,
// handed to the renderer's haze. The preset file's "haze" section that
// fills them belongs to the preset reader. Main thread only.
#pragma once

#include <cstdint>

namespace Scene {
namespace Environment {

struct eHazeParameters
{
    bool enable = false;
    uint32_t color = 0xFFB4BED2;
    float start = 2000.0f;
    float end = 4200.0f;

    // The haze's enabled flag, its base distances (each notification only
    // when its distance changes) and colour; then the current camera is
    // updated, except while a scene loads.
    void Apply() const;
};

} // namespace Environment
} // namespace Scene
