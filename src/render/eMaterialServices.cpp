/*
 * Keeps the shared hook table, the scene's colour saturation and one environment map built on
 * demand. The map is cached, so a change of sky texture shows only after it has been released and
 * asked for again.
 */
#include "render/eMaterialServices.h"

#include "io/eStorage.h"
#include "render/eMaterial.h"
#include "render/eMaterialTexture.h"
#include "render/eRenderDevice.h"

#include <memory>

namespace Render {

namespace {
float g_colourSaturation = 1.0f;
std::unique_ptr<eMaterialTexture> g_environment;

const char kDefaultEnvironment[] = "/texture/common/environment/default";
} // namespace

eMaterialServices& MaterialServices()
{
    static eMaterialServices services;
    return services;
}

void SetColourSaturation(float saturation)
{
    g_colourSaturation = saturation;
}

float GetColourSaturation()
{
    return g_colourSaturation;
}

eMaterialTexture* SharedEnvironmentMap()
{
    if (!RenderDevice())
        return nullptr;
    if (!g_environment) {
        std::string name = MaterialServices().skyEnvironmentTexture ? MaterialServices().skyEnvironmentTexture()
                                                                     : std::string();
        // An empty name and a name that resolves to no file both fall back to the default.
        if (name.empty() || !IO::ResolveFileName(name))
            name = kDefaultEnvironment;
        g_environment = std::make_unique<eMaterialTexture>();
        g_environment->SetByName(name, eMaterial::kUsageClass, eMaterial::kTextureMode);
    }
    return g_environment.get();
}

void ReleaseSharedEnvironmentMap()
{
    if (!g_environment)
        return;
    // The slot's destructor frees only its matrix, so Clear must drop the bitmap and surface
    // references first.
    g_environment->Clear();
    g_environment.reset();
}

int CurrentMorphAmount()
{
    return MaterialServices().morphAmount ? MaterialServices().morphAmount() : 0;
}

} // namespace Render
