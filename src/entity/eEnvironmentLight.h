// The light parameters of the current environment, as far as the views read
// them: whether it is night (night-only views, fire among them, show only
// then). Day until an environment preset says otherwise. Main thread.
#pragma once

namespace Scene {
namespace Environment {

bool IsNight();
void SetNight(bool night);
// Back to day (scene release and tests).
void ResetLight();

} // namespace Environment
} // namespace Scene
