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

class eQuantListener final : public eEventable
{
public:
    void OnEvent(eEventMessage& message) override
    {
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

void Quant()
{
    {
        Core::eDebugFrame frame("scene:quant.anim");
        Bone::eAnimationSystem::RunQuantPass();
    }
    {
        // The views' pass runs inside: emitters follow this quant's poses.
        Core::eDebugFrame frame("scene:quant.particles");
        UpdateParticles();
    }
    if (eSpatialStorage* storage = g_storages[0].get()) {
        Core::eDebugFrame frame("scene:quant.collide");
        storage->UpdateCollisions();
    }
}

eSpatialStorage* GetSpatialStorage(int kind)
{
    return kind == 0 || kind == 1 ? g_storages[kind].get() : nullptr;
}

void RegisterQuant()
{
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
    g_listener.reset();
    g_storages[0].reset();
    g_storages[1].reset();
}

} // namespace Scene
