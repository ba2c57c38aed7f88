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
// Back to day and the first wind (scene release and tests).
void ResetLight();

} // namespace Environment
} // namespace Scene
