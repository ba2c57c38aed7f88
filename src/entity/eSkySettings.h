// What the sky parameters give the renderer: the environment texture that
// reflecting materials share (empty: the renderer's default one). Set when
// an environment preset's sky is applied; empty until then. Main thread.
#pragma once

#include <string>

namespace Scene {
namespace Sky {

const std::string& GetEnvironmentTexture();
void SetEnvironmentTexture(const std::string& name);
// Back to none (scene release and tests).
void ResetSettings();

} // namespace Sky
} // namespace Scene
