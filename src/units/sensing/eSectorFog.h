// What the renderer's fog-of-war layer reads of the sector fog, until the
// sensing module that owns the visors exists: its fog mode (the layer works
// only in mode 1, and only while a scene is loaded), and the reset of the
// sector fog with the visibility heightmap, after which the cached visor
// meshes are built again. Main thread.
#pragma once

#include "core/eVector.h"

class eEntity;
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

// The fog of war hides things from the current player (the fog exists and
// its mode is on for the player).
bool IsFogOfWarOn();
// No enabled visor of kind 1 with an owner sees the centre of the entity's
// box. The sensing module installs its visors' test; until it does no
// visor exists, so nothing is seen.
bool IsPointUnseen(const eEntity& entity);
struct eVisorServices
{
    // Some enabled owned visor of kind 1 has the point in its area and a
    // clear line to it. False
    bool (*seesPoint)(const Vector3& point) = nullptr;
};
eVisorServices& VisorServices();

// Makes sure the timed-mark list of a player 0..17 exists.
void EnsureMarkList(int player);
bool HasMarkList(int player);

// The sector fog and the visibility heightmap were reset.
void OnSectorFogReset();
// The fog-of-war layer asks the fog mode and the scene's state through its services.
void InstallSectorFog();
void RemoveSectorFog();

} // namespace Visibility
