// The blast wave: the live effect of a blast-wave description.
//
// At its start it gathers every blast-sensitive volume of the entities
// whose areas meet the sphere of the outer radius, and sends a ray from the
// centre toward each target that the ground does not hide. Along a ray the
// volumes it crosses are walked nearest first; each takes the energy left
// at its distance (the falloff minus what the nearer armour stopped) and
// keeps the highest any ray brought it. The front travels at g_damageSpeed;
// in the following quants each target is applied when the front reaches
// it: statistics, the "blast_hit" (once per entity) and "blast" (per
// volume) events, the armour hit with its wound, armour breaks and broken
// components (each component once). Targets and hit entities are soft
// links, so an entity destroyed meanwhile is skipped. The saved state keeps
// the targets, the hit entities, the hit components and the time left, so a
// loaded wave neither hits twice nor ends early. Main thread, inside quants.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "units/damage/eDamageEffects.h"

#include <cstdint>
#include <utility>
#include <vector>

class eGameEntity;
namespace Entity {
class eVolume;
}

namespace Damage {

struct eBlastTarget
{
    Vector3 point;
    Vector3 normal{0.0f, 0.0f, 1.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    int32_t face = -1;
    Entity::eVolume* volume = nullptr;
    uint8_t flag = 0;
    int32_t arrival = 0;
    eTag volumeName;
    SoftLink<eGameEntity> entity;
    Vector3 hitPoint;
    float energy = 0.0f;
    float distanceFactor = 1.0f;
};

class eEffectBlastwave : public eEffect
{
public:
    explicit eEffectBlastwave(const eEffectDescBlastwave& desc) : m_desc(desc) {}
    // The blast wave's own saved-state blocks, tried before the effect's.
    static const eSDLKeyword* Keywords();

    void Start() override;
    bool Update() override;
    const eEffectDesc* GetDesc() const override { return &m_desc; }
    void DebugDraw(TraceVolume::eLineSink& lines) override;
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    float EnergyAt(float distance) const;
    static float DistanceFactor(eGameEntity* entity, const Vector3& centre);

    const std::vector<eBlastTarget>& Targets() const { return m_targets; }
    const std::vector<SoftLink<eGameEntity>>& HitEntities() const { return m_hitEntities; }
    size_t HitComponentCount() const { return m_hitComponents.size(); }
    int32_t GetStartTime() const { return m_startTime; }
    int32_t GetDuration() const { return m_duration; }

private:
    void GatherTargets();
    void SendRay(const eBlastTarget& target);
    void HitTarget(eBlastTarget& target, eGameEntity& entity);
    bool WasHit(const eGameEntity* entity) const;

    eEffectDescBlastwave m_desc;
    std::vector<eBlastTarget> m_targets;
    std::vector<SoftLink<eGameEntity>> m_hitEntities;
    // The actor and the component's name: a component is found by these
    // even when its record was rebuilt.
    std::vector<std::pair<SoftLink<eGameEntity>, eTag>> m_hitComponents;
    int32_t m_startTime = 0;
    int32_t m_duration = 0;
};

// What the wave asks of the scene above it.
struct eBlastServices
{
    // The segment meets the terrain or a water surface (the scene's trace,
    // mode 1). Nothing blocks while none is installed.
    bool (*groundBlocks)(const Vector3& from, const Vector3& to) = nullptr;
};
eBlastServices& BlastServices();

// Whether dbg_blast asks for the blast log (what sets a blast off logs too).
bool IsBlastLogOn();

// The effect creator, the saved-state keywords and dbg_blast; the front's
// speed is the entities' one g_damageSpeed, so the console sets both at once.
void RegisterBlastwaveModule();
void ReleaseBlastwaveModule();

} // namespace Damage
