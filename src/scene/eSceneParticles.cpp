/*
 * Owns one particle manager, created when a block is read or a reference is asked for; updating,
 * drawing, saving and device events use it only if it already exists, so none of them brings one
 * to life. Loading takes two steps: reading the block, then placing its effects.
 */
#include "scene/eSceneParticles.h"

#include "core/eDebugStack.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "render/particles/eParticleManager.h"
#include "scene/eSceneKeywords.h"

#include <memory>

namespace Scene {

namespace {

struct eManagerRelease
{
    // The manager is let go through its own Release, so the default delete of unique_ptr will not
    // do.
    void operator()(ParticleSystem::eParticleManager* manager) const { manager->Release(); }
};
std::unique_ptr<ParticleSystem::eParticleManager, eManagerRelease> g_manager;

} // namespace

ParticleSystem::eParticleManager* GetParticleManager()
{
    return g_manager.get();
}

ParticleSystem::eParticleManager& ParticleManager()
{
    if (!g_manager) {
        Core::eDebugFrame frame("scene:particles.create");
        g_manager.reset(new ParticleSystem::eParticleManager());
    }
    // The reference is good only until ReleaseParticleManager; a call after that makes a new
    // manager.
    return *g_manager;
}

void ReleaseParticleManager()
{
    g_manager.reset();
}

void UpdateParticles()
{
    if (g_manager)
        g_manager->Update();
}

void DrawParticles(Render::ePipeline* pipeline)
{
    if (g_manager)
        g_manager->Draw(pipeline);
}

void WriteParticleBlock(eSDLWriter& writer)
{
    // Without a manager no block is written at all, not even an empty one.
    if (!g_manager)
        return;
    writer.PushKeywords(SceneFileKeywords());
    writer.OpenBlock(kParticleManagerBlock);
    writer.MarkOptional();
    g_manager->SaveEffects(writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void ReadParticleBlock(eSDLReader& reader)
{
    ParticleManager().LoadEffects(reader);
}

void PlaceLoadedParticleEffects()
{
    if (g_manager)
        g_manager->PlaceLoadedEffects();
}

void OnParticleDeviceEvent(int32_t id)
{
    if (!g_manager)
        return;
    if (id == 103)
        g_manager->OnDeviceLost();
    else if (id == 104)
        g_manager->OnDeviceReset();
}

} // namespace Scene
