// The scene's debug line meshes: scratch line lists of the debug overlays
// while a scene exists. The first (32000 lines, the default layer) is the
// default target of every debug wireframe (bounding boxes, trace volumes,
// paths, zones); the second holds one line on render layer 18, the third
// 10000 lines on render layer 20.
//
// Made when the scene is created and dropped when it is destroyed; in
// between, the wireframe operations without a mesh of their own draw into
// the first. Main thread.
#pragma once

class eLineMesh;

namespace Scene {

enum eDebugLineMesh : int { DebugLinesMain = 0, DebugLinesLayer18 = 1, DebugLinesLayer20 = 2 };

void CreateDebugLines();
void DestroyDebugLines();
// Null while no scene exists.
eLineMesh* GetDebugLines(int which = DebugLinesMain);

} // namespace Scene
