// What the render task asks of the renderer for one frame.
//
// Both sprite batches start over before the frame's pipeline is drawn;
// cached text surfaces no longer in use are released after present. No
// pipeline or text surface exists yet, so those steps have nothing more to
// do. Main thread.
#pragma once

namespace Render {

// The sprite batches start over, then the pipeline is drawn into the screen.
void DrawFramePipeline();
void ReleaseStaleTextSurfaces();

} // namespace Render
