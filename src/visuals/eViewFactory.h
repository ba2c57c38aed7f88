// The view factory: views made by the keyword that opens their block.
//
// "spriteview", "lightview", "decalview" and "particleview" make a view of
// that kind and load the rest of the block into it; "volumeview" makes the
// view from the mesh file named first in the block (a poly or big poly view
// by the file's tag); "view" reads the view from the file named first in the
// block, whose inner block keyword decides the kind. View files nest at most
// kMaxViewFileDepth deep and a file reached again is a fatal data error naming
// the chain. Any other keyword is the fatal "Unknown view - %1%". Main thread.
#pragma once

class eSDLReader;
class eView;

// The reader stands just after the keyword that opened the view's block;
// answers the new view with one reference, never null.
eView* CreateView(eSDLReader& reader);

namespace Visuals {

inline constexpr int kMaxViewFileDepth = 16;

// Installs the factory and the poly views' queries, decal refits and decal
// targets into the bones' services; the keyword lists of the view kinds and
// of the particle views' parts; v_boxMesh.
void RegisterViewFactory();
void ReleaseViewFactory();

} // namespace Visuals
