// The haze parameters of an environment preset: switched on or off, the
// colour and the start and end distances, handed to the renderer's haze.
// Main thread only.
#pragma once

#include "entity/environment/eEnvironmentPresets.h"

#include <cstdint>

namespace Scene {
namespace Environment {

class eHazeParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eHazeParameters"; }
    void Describe() override;
    // The haze's enabled flag, its base distances (each notification only
    // when its distance changes) and colour; then the current camera is
    // updated, except while a scene loads.
    void Apply() override;

    bool enable = false;
    uint32_t color = 0xFFB4BED2;
    float start = 2000.0f;
    float end = 4200.0f;
};

} // namespace Environment
} // namespace Scene
