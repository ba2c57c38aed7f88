// What the render task asks of the renderer for one frame.
//
// The shared scene and dialog sprite meshes (null until the renderer starts
// and installs them) give back their video data before the frame's pipeline
// is drawn; cached text surfaces no longer in use are released after present.
// No pipeline or text surface exists yet, so those steps have nothing to do.
// Main thread.
#pragma once

class eMultiMesh;

namespace Render {

eMultiMesh* GetSceneSpriteMesh();
eMultiMesh* GetDialogSpriteMesh();
void SetSpriteMeshes(eMultiMesh* scene, eMultiMesh* dialog);

// The sprite meshes release their video data, then the pipeline is drawn into the screen.
void DrawFramePipeline();
void ReleaseStaleTextSurfaces();

} // namespace Render
