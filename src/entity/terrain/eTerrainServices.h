// What the rest of the engine reaches of terrain: its console variables and
// commands, the water level of
// the scene's territory, and the game data the terrain reads at start-up
// (terrain types, grass patterns; a game tree without their files has
// none). The names the
// terrain code shares with the rest of the engine (its configuration keys
// and its engine event) are declared here once; engine event 1064 is the
// environment's ("an environment preset was applied",
// Scene::Environment::kEventEnvironmentApplied). Main thread.
#pragma once

namespace ActiveTemplate {
class eParser;
}

namespace Terrain {

// Engine event the territory sends when land changed during play: the grass
// stands on the ground again.
inline constexpr int kGrassRebuildEvent = 1065;
// Colour tables of the heightmap debug view.
inline constexpr const char* kPassabilityColorsKey = "editor/pp_colors";
inline constexpr const char* kEffectColorsKey = "editor/fx_colors";

// Console handler "ed_separateGrass": every grass cell of the landscape becomes an entity.
void SeparateGrass(ActiveTemplate::eParser& parser);
// The terrain types and grass patterns of the game data (start-up), and their release.
void LoadTerrainData();
void ReleaseTerrainData();

// The territory's water level (world z of the water surface); none until a
// scene's territory sets it. The water reflection reads it.
void SetWaterLevel(float level);
void ClearTerritory();
bool GetWaterLevel(float& level);
void RegisterTerrainCommands();

} // namespace Terrain
