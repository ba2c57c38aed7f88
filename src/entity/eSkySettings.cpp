/*
 * Keeps one shared texture name; the getter returns a reference, so later sets and resets show
 * through it.
 */
#include "entity/eSkySettings.h"

namespace Scene {
namespace Sky {

namespace {
std::string g_environmentTexture;
} // namespace

const std::string& GetEnvironmentTexture()
{
    return g_environmentTexture;
}

void SetEnvironmentTexture(const std::string& name)
{
    g_environmentTexture = name;
}

void ResetSettings()
{
    g_environmentTexture.clear();
}

} // namespace Sky
} // namespace Scene
