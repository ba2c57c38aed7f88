// What texture uploads and the video options ask of the texture manager:
// how many top mip levels a texture of a name drops for the current quality
// preset, and the quality presets themselves by name.
//
// The manager's preset reader installs the level answer and the admitted
// preset names in its order; until it does, nothing is dropped (the
// manager's own answer without a current preset) and there are no presets,
// so selecting one does nothing. Main thread.
#pragma once

#include <string>
#include <vector>

namespace BitmapManager {

int GetQualityLevel(const std::string& name);

using QualityLevelSource = int (*)(const std::string& name);
// Null: every level is 0 again.
void SetQualityLevelSource(QualityLevelSource source);

// The admitted presets, best last; the current one is cleared.
void SetQualityPresetNames(std::vector<std::string> names);
int GetQualityPresetCount();
const std::string& GetQualityPresetName(int index);
// The first preset of that exact name becomes current; another name is a
// warning and the last (best) preset. Nothing happens without presets.
void SelectQualityPreset(const std::string& name);
// The current preset's name, empty for none.
const std::string& GetCurrentQualityPreset();

} // namespace BitmapManager
