// The renderer's side of the debug line meshes and the sprite quad batch:
// the primitives that queue their geometry into a pipeline's layers.
//
// A line mesh's lines go as one primitive of the mesh (its draw is a line
// list) on the mesh's layer with the shared vertex-colour material; a sprite
// primitive gets the range of its quads and the batch mesh.
// Installed into the views' submitter hooks by the pipeline registration.
// Drawing thread only.
#pragma once

namespace Render {

void InstallBatchSubmitters();
void RemoveBatchSubmitters();

} // namespace Render
