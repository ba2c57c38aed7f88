// What the entity extenders (below the actors) ask of actors and their
// weapons: an actor's id-release flag and whether its current weapon place
// is aimed. Installed once before the main loop; the release takes them out.
#pragma once

namespace Actor {

void InstallExtenderHooks();
void ReleaseExtenderHooks();

} // namespace Actor
