// What texture uploads ask of the texture manager: how many top mip levels
// a texture of a name drops for the current quality preset. The manager's
// quality presets install the answer; until they do, nothing is dropped (the
// manager's own answer without a current preset). Main thread.
#pragma once

#include <string>

namespace BitmapManager {

int GetQualityLevel(const std::string& name);

using QualityLevelSource = int (*)(const std::string& name);
// Null: every level is 0 again.
void SetQualityLevelSource(QualityLevelSource source);

} // namespace BitmapManager
