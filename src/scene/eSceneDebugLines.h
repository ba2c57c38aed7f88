// The scene's debug line mesh: the default target of every debug wireframe
// (bounding boxes, trace volumes, paths, zones) while a scene exists.
//
// Made when the scene is created and dropped when it is destroyed; in
// between, the wireframe operations without a mesh of their own draw into it.
// Main thread.
#pragma once

class eLineMesh;

namespace Scene {

// Layer 18 ("debug"), the largest line capacity.
void CreateDebugLines();
void DestroyDebugLines();
// Null while no scene exists.
eLineMesh* GetDebugLines();

} // namespace Scene
