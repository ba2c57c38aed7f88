// The scene's particle manager and its "ParticleManager" block.
//
// The manager belongs to the loaded scene: it is made on first need, when
// the map's textures load (after the common texture groups, which the
// batches look up) or when a scene file's "ParticleManager" block (keyword
// 334) is read, and goes when the scene's destruction ends. The scene quant
// updates it after its animation step, the scene's render pass draws it,
// and the scene writer saves the placed effects into the block; effects
// read from a block are placed once the whole scene has been read. What
// the particles ask of the scene (edge fade, actors by id, the saved game's
// id remap) are the scene entries of ParticleSystem::Services(), which the
// scene object fills; until it does, the border never fades and no actor
// is found. Main thread.
#pragma once

#include <cstdint>

class eSDLReader;
class eSDLWriter;

namespace ParticleSystem {
class eParticleManager;
}
namespace Render {
class ePipeline;
}

namespace Scene {

constexpr int32_t kParticleManagerBlock = 334;

// Null until first needed.
ParticleSystem::eParticleManager* GetParticleManager();
ParticleSystem::eParticleManager& ParticleManager();
void ReleaseParticleManager();

// The scene quant's step and the render pass's draw; nothing without a manager.
void UpdateParticles();
void DrawParticles(Render::ePipeline* pipeline);

// "{ParticleManager ...}" with the placed effects, when there is a manager.
void WriteParticleBlock(eSDLWriter& writer);
// The records of an opened "ParticleManager" block; the caller reads its end.
void ReadParticleBlock(eSDLReader& reader);
// After the whole scene has been read.
void PlaceLoadedParticleEffects();

// Device events 103 and 104.
void OnParticleDeviceEvent(int32_t id);

} // namespace Scene
