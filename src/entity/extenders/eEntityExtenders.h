// The extender kinds of the entity module: "light", "bone_rotator",
// "detail", "window", "enumerator", "structure", "structure_bone", "shield",
// "slicer", "mine", "map_point", "spawn_point" and "speaker", the automatic rules that give
// vehicles with detail bones a "detail" extender and windowed entities with
// window bones a "window" extender, and the console variable "v_watcher".
// Registered once before the main loop, released at exit.
#pragma once

namespace Entity {

void RegisterEntityExtenders();
void ReleaseEntityExtenders();

} // namespace Entity
