// Terrain effects: how the ground reacts to a bullet, a hit and a
// detonation, read from "/set/interaction_terrain/effects.set" (signature
// "effects"); each terrain_fx type of the terrain types names one.
//
// LoadTerrainEffects reads the effects, then the terrain types that refer
// to them; ClearTerrainEffects drops both. A terrain type naming an effect
// the file lacks fails at the first spawn on it ("Unknown terrain effect :
// %1%"), not at load. Main thread only.
#pragma once

#include "core/eTag.h"
#include "entity/interaction/eInteraction.h"

#include <string>
#include <vector>

namespace Interaction {

inline constexpr const char* kEffectsFile = "/set/interaction_terrain/effects.set";

enum eTerrainEffectKind : int { EffectBullet = 0, EffectHit = 1, EffectDetonate = 2 };

struct eTerrainEffect
{
    eTag name;
    eComplexAction lists[3];
};

void LoadTerrainEffects(const std::string& path = kEffectsFile);
void ClearTerrainEffects();
const std::vector<std::unique_ptr<eTerrainEffect>>& TerrainEffects();
const eTerrainEffect* FindTerrainEffect(const eTag& name);
void SpawnTerrainEffect(int kind, eInfo& info);

} // namespace Interaction
