// Bloom: the bright parts of the main view glow.
//
// While the render options have bloom on, the main view's frame is drawn
// here instead of the plain sequence: the scene layers, then a reduced copy
// of the frame blurred (and, for the glow, thresholded first) and blended
// back over it, and only then the dialog layer, so the interface never
// glows. The work area (two surfaces of the screen size over r_bloomScale)
// and the two bloom shaders of "postprocess/bloom" are device objects: made
// with the others (or at the first bloomed frame) and released before every
// reset. A work area, surface or shader that could not be made gives the
// plain frame (the blur alone is skipped when only its shaders are missing)
// with one warning. Drawing thread only.
#pragma once

namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Gfx {
class ePixelShader;
class eVertexShader;
} // namespace Gfx

namespace Render {

class ePipeline;
class ePostProcess;

extern Core::eConsoleVarOf<float> r_bloomScale;
extern Core::eConsoleVarOf<float> r_bloomGlow;
extern Core::eConsoleVarOf<int> r_bloomSaveMini;
// Registered when the first bloomed frame is drawn; nothing reads it.
Core::eConsoleVarOf<int>& BloomSecondBlurVariable();

// The work area's screen divisor: r_bloomScale truncated, at least 1.
int BloomDivisor();
// Nothing unless the render options have bloom on.
void CreateBloom();
void ReleaseBloom();
// The main pipeline's frame with bloom (the render task calls it while bloom is on).
void DrawFrameWithBloom(ePipeline& pipeline);

ePostProcess* BloomWorkArea();
Gfx::eVertexShader* BloomVertexShader();
Gfx::ePixelShader* BloomPixelShader();

// The console variables, and the bloom's and post-process's device steps
// with the render options.
void RegisterBloom();
// Every bloom object released and the warnings armed again (exit, tests).
void ResetBloom();

} // namespace Render
