#include "render/eSceneLights.h"

#include "geometry/eVector.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eRenderEnvironment.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Render {

namespace {

struct eRegistry
{
    std::vector<eSceneLight*> slots;
    std::vector<uint16_t> freeIndices;
    std::vector<const eSceneLight*> active;
};

eRegistry& Registry()
{
    static eRegistry registry;
    return registry;
}

} // namespace

eSceneLight::~eSceneLight()
{
    SetRegistered(false);
}

void eSceneLight::SetRegistered(bool registered)
{
    if (registered == IsRegistered())
        return;
    eRegistry& registry = Registry();
    if (registered) {
        if (!registry.freeIndices.empty()) {
            registryIndex = registry.freeIndices.back();
            registry.freeIndices.pop_back();
            registry.slots[size_t(registryIndex)] = this;
        } else {
            registryIndex = int32_t(registry.slots.size());
            registry.slots.push_back(this);
        }
        return;
    }
    registry.freeIndices.push_back(uint16_t(registryIndex));
    registry.slots[size_t(registryIndex)] = nullptr;
    // A light that stops being registered leaves a hole in the frame's list,
    // so the lists already queued keep their indices.
    std::vector<const eSceneLight*>& active = registry.active;
    std::vector<const Gfx::eLight*>& lights = ActiveLights();
    for (size_t i = 0; i < active.size(); ++i)
        if (active[i] == this) {
            active[i] = nullptr;
            if (i < lights.size() && lights[i] == &light)
                lights[i] = nullptr;
        }
    registryIndex = -1;
}

int RegisteredLightCount()
{
    const eRegistry& registry = Registry();
    return int(registry.slots.size() - registry.freeIndices.size());
}

void ClearLightRegistry()
{
    eRegistry& registry = Registry();
    for (eSceneLight* light : registry.slots)
        if (light)
            light->registryIndex = -1;
    registry.slots.clear();
    registry.freeIndices.clear();
    registry.active.clear();
    ActiveLights().clear();
}

void RebuildActiveLights()
{
    eRegistry& registry = Registry();
    registry.active.clear();
    // An update may hide its view and so unregister it: walk a copy of the slots.
    const std::vector<eSceneLight*> slots = registry.slots;
    std::vector<const eSceneLight*> shining;
    for (eSceneLight* light : slots)
        if (light && light->owner && light->owner->UpdateLight() && light->IsRegistered())
            shining.push_back(light);
    std::stable_sort(shining.begin(), shining.end(), [](const eSceneLight* a, const eSceneLight* b) {
        return a->priority != b->priority ? a->priority > b->priority : a->orderKey < b->orderKey;
    });
    registry.active = shining;
    std::vector<const Gfx::eLight*>& lights = ActiveLights();
    lights.clear();
    for (const eSceneLight* light : shining)
        lights.push_back(&light->light);
}

const eSceneLight* GetActiveSceneLight(int index)
{
    const std::vector<const eSceneLight*>& active = Registry().active;
    return index >= 0 && size_t(index) < active.size() ? active[size_t(index)] : nullptr;
}

float LightIntensityAt(const Gfx::eLight& light, const Vector3& point)
{
    const Vector3 position{light.Position.x, light.Position.y, light.Position.z};
    const Vector3 offset = point - position;
    const float d = offset.Length();
    if (d > light.Range)
        return 0.0f;
    const float a = 1.0f / (light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d);
    if (!(a > 0.0f) || light.Type != Gfx::LIGHT_SPOT)
        return a;
    Vector3 direction{light.Direction.x, light.Direction.y, light.Direction.z};
    Vector3::Normalize(direction, 1.0f);
    const float c = d > 0.0f ? Vector3::Dot(direction, offset) / d : 1.0f;
    const float outer = std::cos(light.Phi / 2.0f);
    const float inner = std::cos(light.Theta / 2.0f);
    if (c <= outer)
        return 0.0f;
    if (c >= inner)
        return a;
    return a * std::pow((c - outer) / (inner - outer), light.Falloff);
}

} // namespace Render
