// What the renderer's fog-of-war layer reads of the sector fog, until the
// sensing module that owns the visors exists: its fog mode (the layer works
// only in mode 1, and only while a scene is loaded), and the reset of the
// sector fog with the visibility heightmap, after which the cached visor
// meshes are built again. Main thread.
#pragma once

class eGameEntity;

namespace Visibility {

struct eSectorFog
{
    // 0 until a mission switches the sector fog on.
    static int fogMode;
};

// Outside fog mode 1 false; in mode 1 true while no enabled sector holds
// the entity (no sector exists yet).
bool IsEntityVisible(const eGameEntity& entity);

// Makes sure the timed-mark list of a player 0..17 exists.
void EnsureMarkList(int player);
bool HasMarkList(int player);

// The sector fog and the visibility heightmap were reset.
void OnSectorFogReset();
// The fog-of-war layer asks the fog mode and the scene's state through its services.
void InstallSectorFog();
void RemoveSectorFog();

} // namespace Visibility
