// The battle scene's registration: its console variables, the id
// registrators, the actor, human and land types it reads from scene files,
// and the answers it installs in the service hooks of the modules below it
// (the entity base's scene values and player colours, the map limits' water
// level, the haze and fog-of-war rectangles, the map-area tests of meshes
// and entities, the world skeleton of shadows and reflections, the
// particles' scene entries, the current player's change and the actors'
// re-registration). The release removes every hook it set. Main thread.
#pragma once

namespace Scene {

void RegisterBattleScene();
void ReleaseBattleScene();

} // namespace Scene
