// What the core reaches of terrain and environment, until that module exists.
//
// The console command "ed_separateGrass" works on the selected land entity;
// while no land entity can exist it finds none and does nothing. The grass
// materials load and release with the scene; none exist yet. The names the
// terrain code shares with the rest of the engine (its configuration keys
// and its engine event) are declared here once. Main thread.
#pragma once

namespace ActiveTemplate {
class eParser;
}
namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Render {
class ePipeline;
}

namespace Terrain {

// Engine event the terrain module sends when its height data changed.
inline constexpr int kTerrainChangedEvent = 1064;
// Colour tables of the heightmap debug view.
inline constexpr const char* kPassabilityColorsKey = "editor/pp_colors";
inline constexpr const char* kEffectColorsKey = "editor/fx_colors";

// Console handler: reads no arguments.
void SeparateGrass(ActiveTemplate::eParser& parser);

// The territory's water level (world z of the water surface); none until a
// scene's territory sets it. The water reflection reads it.
void SetWaterLevel(float level);
void ClearTerritory();
bool GetWaterLevel(float& level);
void RegisterTerrainCommands();

// The heightmap overlay of the scene's draw: v_hmapMode 2, 3 and 4 draw it
// by height, by terrain type and by slope class; with v_hmapLand set, the
// land entity's own heightmap instead of the landscape's.
extern Core::eConsoleVarOf<int> v_hmapMode;
extern Core::eConsoleVarOf<int> v_hmapLand;
void DrawHeightmapOverlay(Render::ePipeline* pipeline);

} // namespace Terrain

namespace eSceneGrass {
void LoadData();
void ReleaseData();
// Grass materials currently loaded.
int LoadedMaterials();
} // namespace eSceneGrass
