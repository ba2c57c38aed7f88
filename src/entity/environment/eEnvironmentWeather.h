// The weather parameters of an environment preset and the weather object:
// a looping sound while the weather is on, and the rain or snow visualizer
// made from the preset's effect file. Lives from the game-data load to its
// unload; the scene's destruction (event 1013) stops it. Main thread.
//
// The visualizer keeps a fixed pool of 2000 cosmetic particles around what
// the camera sees: a budget that follows the visible ground area, spawning
// where a particle's fall line enters the view, landing on water or ground,
// and quads drawn through the particle system's quad batches. Its random
// draws come from the local generator seeded with the visualizer's own seed;
// whatever generator was current before an update gets its seed and draw
// count back, so the synchronised sequence never moves.
#pragma once

#include "core/eEventable.h"
#include "core/eReferenced.h"
#include "core/eVector.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "render/particles/eParticle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eSprite;

namespace Core {
template <class T> class eConsoleVarOf;
}
namespace ParticleSystem {
class eParticleBatch;
}

namespace Scene {
namespace Environment {

class eWeatherParameters : public eNamedParameters
{
public:
    const char* GetClassName() const override { return "eWeatherParameters"; }
    void Describe() override;
    void Apply() override;

    bool enable = false;
    float density = 0.0f;
    std::string fx;
    std::string sound;
};

struct eWeatherParticle
{
    enum eStage : uint32_t { StageAir = 0, StageGround = 1, StageWater = 2 };
    static constexpr uint32_t BatchMask = 0xFF;
    static constexpr uint32_t FlagAlive = 0x100;
    static constexpr uint32_t StageShift = 9;
    static constexpr uint32_t StageMask = 0xE00;
    static constexpr uint32_t FrameShift = 12;
    static constexpr uint32_t FrameMask = 0xFF000;

    Vector3 position;
    Vector3 velocity; // world units per quant
    int32_t start = 0;
    int32_t lifetime = 0; // ms in the current stage; below 1 unlimited
    uint32_t seed = 0;
    uint32_t flags = 0;

    bool Alive() const { return (flags & FlagAlive) != 0; }
    void SetAlive(bool alive) { flags = alive ? (flags | FlagAlive) : (flags & ~FlagAlive); }
    uint32_t Stage() const { return (flags & StageMask) >> StageShift; }
    void SetStage(uint32_t stage) { flags = (flags & ~StageMask) | (stage << StageShift & StageMask); }
    uint32_t Batch() const { return flags & BatchMask; }
    void SetBatch(uint32_t batch) { flags = (flags & ~BatchMask) | (batch & BatchMask); }
    uint32_t Frame() const { return (flags & FrameMask) >> FrameShift; }
    void SetFrame(uint32_t frame) { flags = (flags & ~FrameMask) | (frame << FrameShift & FrameMask); }
};
static_assert(sizeof(eWeatherParticle) == 40, "a weather particle is 40 bytes");

class eVisualizer : public eEventable
{
public:
    static constexpr int32_t kParticles = 2000;
    static constexpr uint32_t kInitialSeed = 0x12345678u;

    // Reads the effect file of the set's fx name; without one (or with a
    // missing file) the visualizer has no particle records.
    explicit eVisualizer(const eWeatherParameters& parameters);
    ~eVisualizer() override;
    eVisualizer(const eVisualizer&) = delete;
    eVisualizer& operator=(const eVisualizer&) = delete;

    // False, with the warning "Undefined weather fx", for a missing file; bad
    // content is a fatal error naming the file and line.
    bool LoadFx(const std::string& path);
    void ComputeRegion();
    void Update();
    void Draw(Render::ePipeline* pipeline);

    bool CameraMoved() const;
    void Spawn(eWeatherParticle& particle, bool moved);
    void Move(eWeatherParticle& particle, bool moved);
    void AssignSprite(eWeatherParticle& particle);

    bool IsSnow() const { return m_snow != 0; }
    bool HasRecords() const { return !m_particles.empty(); }
    std::vector<eWeatherParticle>& Particles() { return m_particles; }
    int32_t Budget() const { return m_budget; }
    const Box3& Region() const { return m_region; }
    const Vector3& Sway() const { return m_sway; }
    const Vector3* GroundQuad() const { return m_groundQuad; }
    uint32_t RandomSeed() const { return m_randomSeed; }
    eSprite* StageSprite(uint32_t stage) const { return stage < 3 ? m_sprites[stage].Get() : nullptr; }
    size_t BatchCount() const { return m_batches.size(); }
    ParticleSystem::eParticleBatch& BatchAt(size_t i) { return *m_batches[i]; }
    // The camera state the next update compares against.
    void SetSavedCamera(const Matrix44& viewProjection, const Vector3& target);

    // The folder of the effect files, normalised once.
    static const std::string& FxFolder();

private:
    // Airborne rain drops waiting to be built, in a row with one frame.
    struct eTraceGroup
    {
        static constexpr int kSize = 64;
        const eWeatherParticle* members[kSize] = {};
        int count = 0;
    };
    uint32_t FindBatch(eSprite* sprite);
    void BuildTraces(eTraceGroup& group, int32_t now);
    // trace: the drop's orientation along its fall, made beforehand, or null.
    void BuildQuad(const eWeatherParticle& particle, int32_t now, const Matrix34* trace);
    float GroundUnder(const Vector3& point, bool& water) const;

    std::vector<eWeatherParticle> m_particles;
    int32_t m_budget = 0;
    float m_density = 0.0f;
    Vector3 m_sway;
    Box3 m_region;
    Matrix44 m_savedViewProjection = Matrix44::Identity;
    Vector3 m_savedTarget;
    Vector3 m_groundQuad[4];
    eRefPtr<eSprite> m_sprites[3];
    int32_t m_snow = 0;
    std::vector<std::unique_ptr<ParticleSystem::eParticleBatch>> m_batches;
    uint32_t m_randomSeed = kInitialSeed;
    ParticleSystem::Particle m_quad; // the record handed to the quad builder
};

class eWeather : public eEventable
{
public:
    eWeather();
    ~eWeather() override;
    void OnEvent(eEventMessage& message) override;
    // Stops the sound and drops the visualizer; with the set enabled makes
    // the visualizer and starts the looping sound (even without particles).
    void ApplyParameters(const eWeatherParameters& parameters);
    void Stop();
    int SoundHandle() const { return m_sound; }
    eVisualizer* Visualizer() const { return m_visualizer.get(); }

private:
    std::unique_ptr<eVisualizer> m_visualizer;
    int m_sound = -1;
};

void CreateWeather();
void DestroyWeather();
eWeather* GetWeather();
void DrawWeather(Render::ePipeline* pipeline);
// A visualizer exists and its kind is rain.
bool IsRaining();

// The ground the drops land on, from the coarse visibility height grid of
// the sensing module above; without it the territory's own height.
struct eWeatherServices
{
    bool (*groundHeight)(float x, float y, float& height) = nullptr;
};
eWeatherServices& WeatherServices();

extern Core::eConsoleVarOf<int> v_weather;
void RegisterWeatherVariables();

} // namespace Environment
} // namespace Scene
