/*
 * Defines constant text tables indexed by option value; a null closes the fog list.
 */
#include "scene/eSceneOptionNames.h"

namespace Scene {

const char* const kDifficultyNames[DifficultyCount] = {"easy", "normal", "hard", "heroic"};
const char* const kFogTypeNames[3] = {"fog_off", "fog_realistic", nullptr};

} // namespace Scene
