// The water views of the visible skeletons, as the water reflection looks
// for them each frame: in each bone tree (a bone's views first, then its
// child bones, depth-first) every poly view on the water layer (11) whose
// mesh has a part drawn by the water material gives one surface, its mesh's
// box under the bone's world matrix; only the first such part of a view
// counts. Main thread.
#pragma once

#include "render/eWaterReflection.h"

#include <vector>

class eBone;

namespace Entity {

void CollectWaterSurfaces(eBone& root, std::vector<Render::eWaterSurface>& out);
// The water reflection's hook for the pyramid's nodes (skeletons).
void InstallWaterSurfaces();

} // namespace Entity
