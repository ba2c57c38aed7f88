/*
 * Holds the preset names, the index of the current one and a replaceable function for level
 * queries; selecting a preset moves the index and does not call that function.
 */
#include "render/eBitmapManager.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <utility>

namespace BitmapManager {

namespace {
QualityLevelSource g_source = nullptr;
std::vector<std::string> g_presets;
int g_current = -1;
const std::string kNone;
} // namespace

int GetQualityLevel(const std::string& name)
{
    return g_source ? g_source(name) : 0;
}

void SetQualityLevelSource(QualityLevelSource source)
{
    g_source = source;
}

void SetQualityPresetNames(std::vector<std::string> names)
{
    g_presets = std::move(names);
    // The old index could name a different preset in the new list or lie past its end.
    g_current = -1;
}

int GetQualityPresetCount()
{
    return int(g_presets.size());
}

const std::string& GetQualityPresetName(int index)
{
    // The result refers into the list itself, so don't keep it across SetQualityPresetNames.
    return index >= 0 && index < GetQualityPresetCount() ? g_presets[size_t(index)] : kNone;
}

void SelectQualityPreset(const std::string& name)
{
    g_current = -1;
    if (g_presets.empty())
        return;
    for (size_t i = 0; i < g_presets.size(); ++i)
        if (g_presets[i] == name) {
            g_current = int(i);
            return;
        }
    Core::LogWarning(__FILE__, __LINE__,
                     Core::format("Texture quality preset '%s' not found. Using top available quality.") % name);
    // With three presets, an unknown name selects index 2.
    g_current = int(g_presets.size()) - 1;
}

const std::string& GetCurrentQualityPreset()
{
    return GetQualityPresetName(g_current);
}

} // namespace BitmapManager
