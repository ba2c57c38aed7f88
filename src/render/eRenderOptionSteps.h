// Between the render options' settings and their device steps.
#pragma once

namespace Render {

// The reflection target released and made again (the water reflection mode
// changed) while the device objects exist; an apply makes it in its place.
void RecreateReflectionTarget();
// The option settings back to their start values (tests).
void ResetOptionSettings();
void ResetGammaRamps();

} // namespace Render
