/*
 * Keeps the scene's registered lights in reusable slots, picks those that shine at each rebuild
 * and answers how brightly a light reaches a point. The registry's active list and ActiveLights()
 * run in step, index for index, one holding scene lights and the other their light records, so a
 * change to one needs the same change to the other. The entity preview borrows both by swapping
 * them with its own lists.
 */
#include "render/eSceneLights.h"

#include "animation/eView.h"
#include "core/eCRC32.h"
#include "core/eVector.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eRenderEnvironment.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Render {

namespace {

struct eRegistry
{
    // Indexed by a light's registryIndex; a free slot is null and its index waits in freeIndices.
    std::vector<eSceneLight*> slots;
    std::vector<int32_t> freeIndices;
    std::vector<const eSceneLight*> active;
};

// What the entity preview set aside while it draws with its own lights.
struct ePreview
{
    Gfx::eLight sun{};
    std::vector<const eSceneLight*> active;
    std::vector<const Gfx::eLight*> lights;
    std::vector<std::unique_ptr<eSceneLight>> owned;
};

ePreview& Preview()
{
    static ePreview preview;
    return preview;
}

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
    // Without this early return a second unregistering would push index -1 onto the free list.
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
    registry.freeIndices.push_back(registryIndex);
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
    // Resetting each index makes a later SetRegistered(false), also the one in the destructor,
    // return at once instead of writing into the emptied slots.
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
    // Lights equal in both priority and key keep their slot order. Priorities 2, 1, 1 with keys
    // 900, 100, 25 come out with the keys as 900, 25, 100.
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
    // Null also comes back for an index in range whose light was unregistered after the rebuild.
    return index >= 0 && size_t(index) < active.size() ? active[size_t(index)] : nullptr;
}

float LightIntensityAt(const Gfx::eLight& light, const Vector3& point)
{
    const Vector3 position{light.Position.x, light.Position.y, light.Position.z};
    const Vector3 offset = point - position;
    const float d = offset.Length();
    if (d > light.Range)
        return 0.0f;
    // With factors 1, 0 and 0.01, a distance of 10 gives 1 / (1 + 0 + 1) = 0.5.
    const float a = 1.0f / (light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d);
    if (!(a > 0.0f) || light.Type != Gfx::LIGHT_SPOT)
        return a;
    Vector3 direction{light.Direction.x, light.Direction.y, light.Direction.z};
    Vector3::Normalize(direction, 1.0f);
    // The cosine of the angle off the spot's axis; at the light's own position it is taken as 1,
    // which avoids dividing by zero.
    const float c = d > 0.0f ? Vector3::Dot(direction, offset) / d : 1.0f;
    const float outer = std::cos(light.Phi / 2.0f);
    const float inner = std::cos(light.Theta / 2.0f);
    if (c <= outer)
        return 0.0f;
    if (c >= inner)
        return a;
    // Here outer < c < inner, so the divisor is above zero. Outer 0.5, inner 1, c 0.75 and Falloff
    // 2 give 0.5 squared, a quarter of a.
    return a * std::pow((c - outer) / (inner - outer), light.Falloff);
}

bool IsPointLit(const Vector3& point, float threshold)
{
    const eRegistry& registry = Registry();
    if (RegisteredLightCount() == 0 || !Views::IsNight())
        return false;
    for (const eSceneLight* light : registry.slots) {
        if (!light)
            continue;
        const Vector3 position{light->light.Position.x, light->light.Position.y, light->light.Position.z};
        const Vector3 offset = point - position;
        if (Vector3::Dot(offset, offset) < light->rangeSq && LightIntensityAt(light->light, point) > threshold)
            return true;
    }
    return false;
}

void AddLightsToSyncer(eSyncer& syncer)
{
    const int32_t count = RegisteredLightCount();
    syncer.Add(&count, sizeof count);
    // Free slots add zeros too, so the checksum depends on the slot layout and not just on the
    // lights. Three slots with one free add 4 + 3 * 12 = 40 bytes.
    for (const eSceneLight* light : Registry().slots) {
        const float position[3] = {light ? light->light.Position.x : 0.0f, light ? light->light.Position.y : 0.0f,
                                   light ? light->light.Position.z : 0.0f};
        syncer.Add(position, sizeof position);
    }
}

void UsePreviewLights(bool restore)
{
    ePreview& preview = Preview();
    eRegistry& registry = Registry();
    if (!restore) {
        preview.sun = GetFakeLight();
    } else {
        // Both lists point into the owned lights, so they are emptied before those are deleted.
        // The swaps below then hand the preview empty lists for its next start.
        registry.active.clear();
        ActiveLights().clear();
        preview.owned.clear();
    }
    SwapSunRecord(preview.sun);
    std::swap(registry.active, preview.active);
    std::swap(ActiveLights(), preview.lights);
}

void AddPreviewLight(const Gfx::eLight& description)
{
    ePreview& preview = Preview();
    auto light = std::make_unique<eSceneLight>();
    light->light = description;
    light->rangeSq = description.Range * description.Range;
    // Belongs between UsePreviewLights(false) and UsePreviewLights(true). The light never enters
    // the slots, so a rebuild would drop it from the active list.
    Registry().active.push_back(light.get());
    ActiveLights().push_back(&light->light);
    preview.owned.push_back(std::move(light));
}

} // namespace Render
