// The device side of a debug line mesh's primitive: its lines as one line
// list in vertex format 0x42 (position and diffuse colour).
//
// The line mesh keeps its vertices in memory; they are drawn from there
// until the mesh has a video mesh of its own. The caller has set the
// transforms and the material's states. Drawing thread only.
#pragma once

class eLineMesh;
class eRenderDevice;

namespace Render {

// The first lineCount lines of the mesh's vertices (the count its flush
// gave the primitive; at most its capacity).
void DrawLineMesh(eRenderDevice& device, const eLineMesh& mesh, int lineCount);

} // namespace Render
