#include "scene/eSceneQuant.h"

#include "animation/eBoneAnimationSystem.h"
#include "core/eDebugStack.h"
#include "core/eEventable.h"
#include "geometry/spatial/eSpatialStorage.h"

#include <memory>

namespace Scene {

namespace {

// Sent once per quant after the game time moved on.
constexpr int32_t kEventQuantAdvanced = 1023;

class eQuantListener final : public eEventable
{
public:
    void OnEvent(eEventMessage& message) override
    {
        if (message.id == kEventQuantAdvanced)
            Quant();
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
    }
}

void ReleaseQuant()
{
    g_listener.reset();
    g_storages[0].reset();
    g_storages[1].reset();
}

} // namespace Scene
