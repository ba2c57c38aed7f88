// The particle view: an emitter hung on a bone (type 2). It draws nothing
// itself.
//
// The view owns a generator (of particles or of entities), a mover and a
// visualizer read from its block. Shown, it starts its generator for itself
// and joins the particle views' quant list; each quant it steps the
// generator while it is shown, lets it go when it is done, and, as a fire
// view, when its bone stands under water. A view without a generator is
// exhausted: it leaves the list and is never stepped again. Its particle
// count takes part in the synchronised state. A copy gets a generator of
// its own and shares mover and visualizer. Main thread (the quant).
#pragma once

#include "animation/eView.h"
#include "core/eQuantable.h"

#include <cstdint>

namespace ParticleSystem {
class eGenerator;
class eMover;
class eVisualizer;
} // namespace ParticleSystem

class eParticleView : public eView, public eQuantable<eParticleView>
{
public:
    enum eKeyword : int32_t { KW_Generator = 58, KW_EntityGenerator, KW_Mover, KW_Visualizer, KW_Offset };
    // View flags of this kind.
    static constexpr uint32_t FlagRunning = FlagHasBox;
    static constexpr uint32_t FlagExhausted = FlagKindState;

    eParticleView() = default;
    ~eParticleView() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eParticleView(); }
    // The generator copied by the resource rule, mover and visualizer shared.
    eResource* CopyFrom(const eResource& source, int flags) override;
    // The generator's particle count, 4 bytes, when there is a generator.
    void WriteSyncState(eSyncer& syncer) override;
    void BindToSkeleton(eBone* root) override;
    int GetType() const override { return TypeParticle; }
    void SetShown(int request) override;
    void Quant() override;

    ParticleSystem::eGenerator* GetGenerator() const { return m_generator; }
    ParticleSystem::eMover* GetMover() const { return m_mover; }
    ParticleSystem::eVisualizer* GetVisualizer() const { return m_visualizer; }

    // The particle system's quant: every registered view once, in slot order.
    static void RunQuantPass();

    static eSDLKeywordList Keywords();

private:
    // The generator starts a run for this view; a running view joins the list.
    void StartGenerator();
    void ReleaseGenerator();

    ParticleSystem::eGenerator* m_generator = nullptr;
    ParticleSystem::eMover* m_mover = nullptr;
    ParticleSystem::eVisualizer* m_visualizer = nullptr;
};

namespace Visuals {

void RegisterParticleViewKeywords();
void ReleaseParticleViewKeywords();

} // namespace Visuals
