// The emitter parts a particle view owns: its generator (of particles or of
// entities), its mover and its visualizer, each read from a block of the
// view's description.
//
// A generator keeps its description (time to live, blocks, emission area,
// particle start values, colours) and the state of one run, which Start
// draws anew each time its view is shown; Quant emits the quant's particles
// into the current particle manager (none without a scene) and answers
// false once its time to live is over. An entity generator spawns entities
// of its table instead, through the entity module's services. The mover
// moves one particle by a quant (damping, gravity, wind, ground contact);
// the visualizer chooses a particle's sprite as its stage changes. A view's
// copy gets a generator of its own (the resource copy rule) and shares
// mover and visualizer. All draws come from the current generator without
// call-site tags, except the few tagged ones of the entity generator and
// the animation durations. Main thread (the quant).
#pragma once

#include "core/eFloatSpread.h"
#include "core/eVector.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class eView;
class eSprite;
struct Matrix34;

class eSDLKeyword;

namespace ParticleSystem {

struct Particle;
class eMover;
class eVisualizer;

class eGenerator : public eResource
{
public:
    enum eFlag : uint32_t { FlagAxisZ = 0x1, FlagAutoTurn = 0x2, FlagDirection = 0x4, FlagOwnerSpeed = 0x8 };
    enum eLaw : int32_t { LawDisk = 0, LawSphere = 1 };
    enum eKeyword : int32_t {
        KW_TotalParticles = 72,
        KW_TimeToLive,
        KW_ParticlesInBlock,
        KW_EmissionArea,
        KW_Radius,
        KW_Alpha0,
        KW_Alpha1,
        KW_Psi,
        KW_Theta,
        KW_ParticleInit,
        KW_Speed,
        KW_Lifetime,
        KW_AutoTurn,
        KW_AxisZ,
        KW_OwnerSpeed,
        KW_Color,
        KW_DistributionLaw,
    };

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eGenerator(); }
    // The whole description; the run state is Start's.
    eResource* CopyFrom(const eResource& source, int flags) override;

    // Arms a run for the view (its mover and visualizer go with each
    // particle): life, block, total and rate drawn, counters reset.
    virtual void Start(eView& view, eMover* mover = nullptr, eVisualizer* visualizer = nullptr);
    // One quant of the run: the quant's particles; false once its time to live is over.
    virtual bool Quant();
    // Particles of this generator alive now.
    int32_t ParticleCount() const { return m_live; }
    // The manager freed one of this generator's particles.
    void ParticleFreed() { --m_live; }
    // The emitter frame: the view's bone's world position plus the offset,
    // its z axis turned onto the emission direction.
    void EmitterFrame(Matrix34& out) const;

    Vector3 offset = Vector3::Zero;

    // The description (angles in radians, speeds scaled to units per ms).
    eFloatSpread timeToLive{-1.0f, 0.0f};
    eFloatSpread particlesInBlock;
    eFloatSpread radius{1.0f, 0.0f};
    eFloatSpread alpha0, alpha1;
    eFloatSpread emissionSpeed{-0.05f, 0.0f};
    eFloatSpread psi, theta;
    eFloatSpread initialSpeed{0.05f, 0.0f};
    eFloatSpread lifetime;
    eFloatSpread totalParticles;
    int32_t law = LawDisk;
    uint32_t flags = 0;
    std::vector<uint32_t> colours;

    // The run.
    int32_t remainingLife = 0;
    int32_t block = 0;
    int32_t total = 0;
    float rate = 0.0f;
    float accumulator = 0.0f;
    eView* view = nullptr;
    eMover* mover = nullptr;           // the view's, not counted
    eVisualizer* visualizer = nullptr; // the view's, not counted

protected:
    // One particle of the quant in the emitter frame.
    void Emit(const Matrix34& frame, int32_t period);
    // One keyword of the generator's list, its arguments read.
    void ReadKeyword(int32_t id, eSDLReader& reader);
    void ReadSubBlocks(int32_t parent, eSDLReader& reader);

    int32_t m_live = 0;
};

class eEntityGenerator : public eGenerator
{
public:
    enum eKeyword : int32_t { KW_Entity = 29, KW_Fx, KW_Frequency };

    struct eEntry
    {
        std::string fx; // empty: none
        int32_t frequency = 0;
    };

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eEntityGenerator(); }
    // The base description, the table and the total frequency.
    eResource* CopyFrom(const eResource& source, int flags) override;
    // False once as many entities as the total have been spawned.
    bool Quant() override;
    // Entities spawned so far.
    int32_t SpawnedCount() const { return m_live; }

    // By normalised definition name, in byte order.
    std::map<std::string, eEntry> entities;
    int32_t totalFrequency = 0;
    int32_t nextSpawn = 0;

private:
    // One pass: an entry chosen by frequency, spawned on the emission disk and pushed.
    void SpawnOne(const Matrix34& frame);
};

class eMover : public eResource
{
public:
    enum eFlag : uint8_t { FlagCollide = 0x1, FlagObjects = 0x2, FlagOnce = 0x4, FlagReflect = 0x8 };
    enum eKeyword : int32_t {
        KW_Damping = 37,
        KW_Gravity,
        KW_Vector,
        KW_Value,
        KW_Collisions,
        KW_Terrain,
        KW_Objects,
        KW_NoDependOnWind,
        KW_Restitution,
        KW_Reflection,
        KW_Once,
    };

    // What the moves of one quant share: its length and the scene's state,
    // which stands still while the particles move.
    struct eQuant
    {
        int32_t dt = 0; // whole ms
        bool terrain = false;
        Vector3 wind = Vector3::Zero; // world units per ms
        static eQuant Now();
    };

    void LoadBlock(int phase, eSDLReader& reader) override;
    // One quant of the particle's motion.
    void Move(Particle& particle) { Move(particle, eQuant::Now()); }
    void Move(Particle& particle, const eQuant& quant);

    uint8_t flags = 0;
    float restitution = 1.0f;
    float gravity = 0.0f;         // world units per ms squared
    float dampingTime = 1e38f;    // ms
    uint8_t wind = 1;
    int32_t cachedPeriod = -1;
    float cachedFactor = 1.0f;
};

class eVisualizer : public eResource
{
public:
    enum eStage : int32_t { StageInitial = 0x1, StageCollided = 0x2, StageDying = 0x4 };
    enum eStageFlag : uint8_t { KillParticle = 0x1, MatchSprites = 0x2, Ground = 0x4, Trace = 0x8 };
    enum eKeyword : int32_t {
        KW_Sprite = 28,
        KW_Freq,
        KW_Stage,
        KW_Initial,
        KW_Collided,
        KW_Dying,
        KW_Flags,
        KW_KillParticle,
        KW_MatchSprites,
        KW_RandomSprites,
        KW_Ground,
        KW_Trace,
    };

    struct eEntry
    {
        int32_t stages = 0;
        eSprite* sprite = nullptr; // counted
        float weight = 1.0f;
    };

    eVisualizer() = default;
    ~eVisualizer() override;
    eVisualizer(const eVisualizer&) = delete;
    eVisualizer& operator=(const eVisualizer&) = delete;

    void LoadBlock(int phase, eSDLReader& reader) override;
    // The particle's stage changed: the sprite of the new stage, its batch
    // and animation; a stage without entries ends the particle.
    void OnStage(Particle& particle);
    // Draws one number first; the entry of the stage at that weight (or the
    // one to match), else the last entry of the stage, else -1.
    int32_t PickEntry(int32_t stage, int32_t match);

    std::vector<eEntry> entries;
    uint8_t stageFlags[3] = {0, 0, 0}; // Initial, Collided, Dying

private:
    void ReadStage(eSDLReader& reader);
};

// The keyword lists of the four parts and of the manager; the release empties them.
void RegisterParticleKeywords();
const eSDLKeyword* GeneratorKeywords();
const eSDLKeyword* EntityGeneratorKeywords();
const eSDLKeyword* MoverKeywords();
const eSDLKeyword* VisualizerKeywords();
void ReleaseParticleKeywords();
void RegisterManagerKeywords();
const eSDLKeyword* ManagerKeywords();
const eSDLKeyword* SavedParticleKeywords();
void ReleaseManagerKeywords();
// r_particleMinCount.
void RegisterGeneratorVariables();

} // namespace ParticleSystem
