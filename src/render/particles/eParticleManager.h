// The particle manager: every live particle of the running game, the named
// effects of "/set/fxmanager.set" with the groups that limit how many
// placed effects persist and for how long, and the render batches through
// which all particles are drawn.
//
// One manager at a time, owned by the scene (made on first need, released
// with the scene); Current() is it, or null. Particles come from a pool of
// 16384-record blocks, at most 40000 alive: one more frees the newest (or
// its group's oldest). Update, once per quant, runs the particle views,
// moves, ages and retires particles; Draw, once per frame, writes them into
// the batches and queues their primitives. Placed effects are saved in the
// scene's "ParticleManager" block and placed again after a load. Errors in
// fxmanager.set and in the block are fatal naming file and line; an unknown
// name in Add only warns. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "geometry/eMatrix.h"
#include "io/resource/eResource.h"
#include "render/particles/eParticle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class eBoundingObject;
class eSDLReader;
class eSDLWriter;
class eSprite;
class eView;

namespace Render {
class ePipeline;
}

namespace ParticleSystem {

class eParticleBatch;
struct eBatchKey;

// A layer-13 particle of a frame with its depth key (16 bits).
struct eDepthEntry
{
    uint32_t key;
    Particle* particle;
};
// Largest keys first; equal keys keep their order.
void SortBackToFront(std::vector<eDepthEntry>& entries, std::vector<eDepthEntry>& scratch);

struct eEffectVariant
{
    eTag tag;
    eSprite* sprite = nullptr; // counted
};

struct eEffectEntry
{
    std::vector<eEffectVariant> variants; // the default tag's first
    int32_t layer = -1;
    bool ground = false;
    std::string name;

    // The variant of the tag, else the first.
    const eEffectVariant& FindVariant(const eTag& tag) const;
};

struct eEffectGroup
{
    Particle* oldest = nullptr;
    Particle* newest = nullptr;
    int32_t count = 0;
    int32_t pendingReleases = 0;
    int32_t countLimit = 0; // 0: none
    int32_t timeLimit = 0;  // ms, 0: none
};

// What an emitter hands over with each particle.
struct eEmitterParts
{
    eGenerator* generator = nullptr;
    eMover* mover = nullptr;
    eVisualizer* visualizer = nullptr;
};

class eParticleManager : public eResource
{
public:
    static constexpr int32_t kMaxParticles = 40000;
    static constexpr int32_t kBlockSize = 16384;
    static constexpr int32_t kMaxBatches = 255; // index 255 is "none"
    static constexpr const char* kEffectsFile = "/set/fxmanager.set";

    enum eKeyword : int32_t { KW_Group = 834, KW_FX, KW_TimeLimit, KW_CountLimit };
    enum eSaveKeyword : int32_t {
        KW_Particle = 923,
        KW_Owner,
        KW_Position,
        KW_Angle,
        KW_Fogable,
        KW_Invisible,
        KW_Entity,
    };

    // The point batch, then the effects of fxmanager.set; the new current manager.
    eParticleManager();
    // Frees every particle, the batches, entries and groups; empties the views' tables.
    ~eParticleManager() override;
    eParticleManager(const eParticleManager&) = delete;
    eParticleManager& operator=(const eParticleManager&) = delete;

    static eParticleManager* Current();

    void LoadBlock(int phase, eSDLReader& reader) override;

    // One instance of the named effect (owner: an actor or null); the batch index.
    int32_t Add(SoftLinkable* owner, const std::string& name, const Matrix34& placement, bool fog, bool visible);
    // An emitted particle of an emitter's parts.
    void AddParticle(SoftLinkable* actor, const eEmitterParts& parts, int32_t lifetime, const Vector3& position,
                     const Vector3& velocity, float angle, bool fog, bool visible);

    void Update();
    void RunViews();
    void Draw(Render::ePipeline* pipeline);

    // The placed effects, one block each, newest first.
    void SaveEffects(eSDLWriter& writer) const;
    // Reads the blocks of an opened "ParticleManager" block up to its end.
    void LoadEffects(eSDLReader& reader);
    void PlaceLoadedEffects();
    void HideEffectsInArea(const eBoundingObject& area);

    // Device events 103 and 104, per batch; nothing to do.
    void OnDeviceLost() {}
    void OnDeviceReset() {}

    // The index of an equal batch, else a new one; 255 when no more fit.
    int32_t FindOrCreateBatch(const eBatchKey& key);
    // The particle's sprite animation starts now: seed, start time, duration.
    void StartAnimation(Particle& particle, eSprite* sprite);

    int32_t LiveCount() const { return m_live; }
    Particle* Newest() const { return m_head; }
    const std::vector<std::unique_ptr<eParticleBatch>>& Batches() const { return m_batches; }
    const std::vector<std::unique_ptr<eEffectEntry>>& Entries() const { return m_entries; }
    const std::vector<eEffectGroup>& Groups() const { return m_groups; }
    size_t PendingEffects() const { return m_pending.size(); }

private:
    struct eBlock;
    struct eOwnerLink
    {
        SoftLink<SoftLinkable> actor;
        uint16_t id = 0;
    };
    struct ePlacement
    {
        int32_t group = -1;
        int32_t entry = -1;
    };
    struct ePendingEffect
    {
        std::string name;
        uint16_t owner = 0;
        Vector3 position = Vector3::Zero;
        float angle = 0.0f;
        bool fog = false;
        bool visible = true;
    };

    void ReadGroup(eSDLReader& reader);
    void DefineEffect(eSDLReader& reader, const std::string& name, int32_t group);
    Particle& AllocParticle();
    Particle& TakeRecord();
    void FreeParticle(Particle& particle);
    void ReleaseOldest(eEffectGroup& group);
    void ReleaseFromGroup(Particle& particle);
    void SetOwner(Particle& particle, SoftLinkable* owner);
    bool OwnerSeen(Particle& particle);
    void DrawSorted(Render::ePipeline* pipeline, uint32_t smallest, uint32_t largest);
    void ReadPendingEffect(eSDLReader& reader);

    std::vector<std::unique_ptr<eBlock>> m_blocks;
    std::vector<Particle*> m_free;
    Particle* m_head = nullptr;
    int32_t m_live = 0;

    std::vector<std::unique_ptr<eOwnerLink>> m_owners;
    std::vector<std::unique_ptr<eEffectEntry>> m_entries;
    std::vector<eEffectGroup> m_groups;
    std::map<std::string, ePlacement> m_names;
    std::vector<std::unique_ptr<eParticleBatch>> m_batches;
    std::vector<ePendingEffect> m_pending;
    std::vector<eDepthEntry> m_depth;
    std::vector<eDepthEntry> m_sortScratch;
    bool m_warnedBatches = false;
};

// r_lightBlendStripe: the depth stripes of the sorted pass.
int32_t LightBlendStripes();
void RegisterParticleVariables();

} // namespace ParticleSystem
