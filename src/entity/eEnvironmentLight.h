// The light parameters of the current environment, as far as the views read
// them: whether it is night (night-only views, fire among them, show only
// then). Day until an environment preset says otherwise. Main thread.
#pragma once

namespace Scene {
namespace Environment {

bool IsNight();
void SetNight(bool night);
// The wind strength that scales wind meshes' sway; 2 until an environment sets it.
float GetWindStrength();
void SetWindStrength(float strength);
// The light parameters' vision-range factor, which the sector fog multiplies
// both ranges of vision cones by while it is enabled. Applying them stores
// both and empties the cached visor meshes when either changed.
void ApplyVisionRange(bool enabled, float factor);
// The factor while enabled, else 1.
float GetVisionRangeFactor();
// Back to day, the first wind and no vision-range factor (scene release and tests).
void ResetLight();

} // namespace Environment
} // namespace Scene
