// Scene lights: the registry of the lights that may shine (lamps, fires,
// flashes), and the frame's active lights the primitives' light lists index.
//
// A light view embeds one eSceneLight and registers it while it is shown.
// RebuildActiveLights asks every registered light's owner whether it shines
// now (its per-frame update fills the light record, the squared range and
// the order key) and lists those that do, higher priority first, then the
// smaller order key (the squared distance to the camera's target). The list
// is what Render::ActiveLights answers until the next rebuild. Freed slots
// are reused, the most recently freed first. Main thread only.
#pragma once

#include "platform/gfx/eGfxTypes.h"

#include <cstdint>

struct Vector3;
class eSyncer;

namespace Render {

class eSceneLight;

// What owns a scene light and says each frame whether it shines.
class eSceneLightOwner
{
public:
    virtual ~eSceneLightOwner() = default;
    virtual bool UpdateLight() = 0;
};

class eSceneLight
{
public:
    eSceneLight() = default;
    // A registered light leaves the registry.
    ~eSceneLight();
    eSceneLight(const eSceneLight&) = delete;
    eSceneLight& operator=(const eSceneLight&) = delete;

    // Registering takes the most recently freed index or a new one; nothing
    // when the state is already the wanted one.
    void SetRegistered(bool registered);
    bool IsRegistered() const { return registryIndex >= 0; }

    uint8_t groundEffect = 0;
    int32_t priority = 0;
    int32_t registryIndex = -1;
    eSceneLightOwner* owner = nullptr;
    Gfx::eLight light{};
    float rangeSq = 0.0f;
    float orderKey = 0.0f;
};

int RegisteredLightCount();
// The scene ends: every slot emptied (the lights count as unregistered).
void ClearLightRegistry();
// The frame's active lights from the registered ones that shine.
void RebuildActiveLights();
// The scene light behind active light i, or null.
const eSceneLight* GetActiveSceneLight(int index);
// The attenuated intensity of a light at a point (0 out of range or outside a spot's cone).
float LightIntensityAt(const Gfx::eLight& light, const Vector3& point);
// At night, whether some registered light reaches the point (within its
// squared range) brighter than the threshold; never by day or without lights.
bool IsPointLit(const Vector3& point, float threshold);
// The registered count (4 bytes), then every slot's position (or zeros for
// a free one), into the syncer's running checksum.
void AddLightsToSyncer(eSyncer& syncer);
// The entity preview's lighting: false starts it (record 9 becomes the fake
// light, the active list an empty one of the preview's own), true ends it
// (the preview's lights deleted, the scene's sun and active list back).
void UsePreviewLights(bool restore);
// A new scene light of the description, owned by the preview's active list.
void AddPreviewLight(const Gfx::eLight& description);

} // namespace Render
