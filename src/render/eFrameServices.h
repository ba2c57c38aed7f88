// What the render task asks of the renderer for one frame, and the
// renderer's start and end.
//
// PrepareFramePipeline makes the main view's pipeline on first use and the
// frame queries once a device exists; the GUI then submits the frame into
// it; DrawFramePipeline starts both sprite batches over and draws the
// pipeline into the back buffer: with bloom while the render options have
// it on, else the plain frame (target, activate, clear, every visible
// layer, then the layers are cleared). Without a device the frame's
// operations are dropped undrawn. Main thread.
#pragma once

namespace Render {

class ePipeline;

void PrepareFramePipeline();
void DrawFramePipeline();
void DrawPlainFrame(ePipeline& pipeline);

// Links the console variables of operations, primitives, layers, pipelines
// and the haze, registers the layer factories, the material kinds and the
// bloom's variables and device steps, makes the render-target manager
// (before the device, whose first event makes the atlas), and lets the haze
// limit the cameras' far plane.
void RegisterPipeline();
// Destroys the main view's pipeline and clears the primitive pool (exit).
void ReleasePipeline();

// What the renderer holds on the device (frame queries, the material kinds'
// shader variants, the shader caches and vertex declarations); made again
// on demand. The render options call it last when they release the device
// objects.
void ReleaseDeviceBoundObjects();

} // namespace Render
