// The names of the scene's player options: the four difficulties and the fog
// of war kinds, in the order the option lists show them. Constant tables.
#pragma once

namespace Scene {

// "easy", "normal", "hard", "heroic"; the first is the default.
constexpr int DifficultyCount = 4;
extern const char* const kDifficultyNames[DifficultyCount];

// The fog of war of a battle, by position in its name table.
enum eFogType : int { FogOff = 0, FogRealistic = 1 };
// "fog_off", "fog_realistic", then null.
extern const char* const kFogTypeNames[3];

} // namespace Scene
