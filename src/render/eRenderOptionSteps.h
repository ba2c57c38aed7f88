// Between the render options' settings and their device steps.
#pragma once

namespace Render {

// The reflection target released and made again (the water reflection mode changed).
void RecreateReflectionTarget();
// The option settings back to their start values (tests).
void ResetOptionSettings();
void ResetGammaRamps();

} // namespace Render
