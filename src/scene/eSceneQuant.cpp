/*
 * Steps animation, particles and contacts on each quant event and passes device events to the
 * particles. One flag, set while a scene runs its own quant, silences the whole listener, device
 * events included. RegisterQuant makes the storages and the listener, and ReleaseQuant drops them
 * and clears the flag.
 */
#include "scene/eSceneQuant.h"

#include "animation/eBoneAnimationSystem.h"
#include "core/eDebugStack.h"
#include "core/eEventable.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneParticles.h"

#include <memory>

namespace Scene {

namespace {

// Sent once per quant after the game time moved on.
constexpr int32_t kEventQuantAdvanced = 1023;
// The device is lost and reset.
constexpr int32_t kEventDeviceLost = 103;
constexpr int32_t kEventDeviceReset = 104;

bool g_sceneRunsQuant = false;

class eQuantListener final : public eEventable
{
public:
    void OnEvent(eEventMessage& message) override
    {
        if (g_sceneRunsQuant)
            return;
        if (message.id == kEventQuantAdvanced)
            Quant();
        else if (message.id == kEventDeviceLost || message.id == kEventDeviceReset)
            OnParticleDeviceEvent(message.id);
    }
};

// Made at registration, gone at release: a static listener would outlive the dispatcher.
std::unique_ptr<eQuantListener> g_listener;
std::unique_ptr<eSpatialStorage> g_storages[2];

} // namespace

void QuantAnimations()
{
    Core::eDebugFrame frame("scene:quant.anim");
    Bone::eAnimationSystem::RunQuantPass();
}

void QuantCollisions()
{
    // Before registration and after release there is no storage, and the step does nothing.
    if (eSpatialStorage* storage = g_storages[0].get()) {
        Core::eDebugFrame frame("scene:quant.collide");
        storage->UpdateCollisions();
    }
}

void Quant()
{
    QuantAnimations();
    {
        // The views' pass runs inside: emitters follow this quant's poses.
        Core::eDebugFrame frame("scene:quant.particles");
        UpdateParticles();
    }
    QuantCollisions();
}

void SetSceneRunsQuant(bool on)
{
    g_sceneRunsQuant = on;
}

bool SceneRunsQuant()
{
    return g_sceneRunsQuant;
}

eSpatialStorage* GetSpatialStorage(int kind)
{
    // The kind is checked first because it indexes an array of two.
    return kind == 0 || kind == 1 ? g_storages[kind].get() : nullptr;
}

void RegisterQuant()
{
    // Whatever already exists is kept, so a second call neither replaces a storage nor subscribes
    // twice.
    for (int kind = 0; kind < 2; ++kind)
        if (!g_storages[kind])
            g_storages[kind] = std::make_unique<eSpatialStorage>(kind);
    if (!g_listener) {
        g_listener = std::make_unique<eQuantListener>();
        g_listener->Subscribe(kEventQuantAdvanced);
        g_listener->Subscribe(kEventDeviceLost);
        g_listener->Subscribe(kEventDeviceReset);
    }
}

void ReleaseQuant()
{
    // Cleared so that a later registration starts with the listener active.
    g_sceneRunsQuant = false;
    // The listener goes before the storages, since the quant it runs uses the first of them.
    g_listener.reset();
    g_storages[0].reset();
    g_storages[1].reset();
}

} // namespace Scene
