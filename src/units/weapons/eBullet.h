// One projectile in flight (a bullet, a shell, a rocket, a ricochet or a
// cumulative jet) and the scene's set of them. A projectile flies an
// analytic arc from its launch point, traces each quant's segment through
// terrain, water and the volumes of entities, hands each volume hit to the
// hit entity's armour and to its bullet-hit event, and ends by stopping,
// detonating, ricocheting into a new projectile, leaving the map or
// running out of range. Events carry it as the info's bullet.
//
// Projectiles live in a pool of blocks of 512 and in the scene's current
// list; one launched during a quant moves from the next quant on. The
// shooter, the last entity tested and the attached entity are soft links,
// so a shooter gone mid-flight or an entity destroyed by its own hit leaves
// nothing dangling. The record does not own its parameters, curve or
// special block: the weapon descriptions outlive every projectile. Main
// thread only (quants for flight, frames for the tracers).
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "entity/eStatsCause.h"
#include "units/weapons/eStuffWeaponBullet.h"

#include <cstdint>
#include <vector>

class eGameEntity;
class eActor;
class eSDLReader;
class eSDLWriter;
class eStuffBullet;
class eSyncer;
namespace Render {
class ePipeline;
}
namespace Entity {
class eVolume;
}
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Actor {

class eBullet
{
public:
    enum eFlag : uint32_t {
        FlagTracer = 0x1,
        FlagDetonate = 0x10,
        FlagLoaded = 0x20,
        FlagInWater = 0x40,
        FlagBallistic = 0x80,
        FlagRangeLimit = 0x100,
        FlagNoDistance = 0x200,
        FlagHitsFriends = 0x400,
        FlagSpecialDamage = 0x800,
        // Loaded with its whole flight: it goes on without a re-launch.
        FlagRestored = 0x10000,
    };
    static constexpr float kGravity = 0.0001962f;
    static constexpr float kNoLimit = 1e38f;

    // A record the hit actions read, outside any list (tests and tools).
    eBullet() : eBullet(nullptr, nullptr) {}
    eBullet(eGameEntity* shooter, const eStuffBullet* description);
    ~eBullet();
    eBullet(const eBullet&) = delete;
    eBullet& operator=(const eBullet&) = delete;

    // A projectile from the pool, appended to the current list.
    static eBullet* Create(eGameEntity* shooter, const eStuffBullet* description);

    // A negative gravity factor takes the weapon's "Gravity".
    void Launch(const Vector3& from, const Vector3& speed, float gravityFactor);
    // A "bullet" that passed its target by g_bulletMissDistance ends.
    void SetMissDistance(float distance);
    void SetMaxDistance(float distance);
    // False when the projectile ends.
    bool Quant();
    Vector3 Velocity() const;

    bool IsSpecialDamage() const { return (flags & FlagSpecialDamage) != 0; }
    eGameEntity* GetShooter() const;
    const eStuffBullet* GetDescription() const { return m_description; }
    const Vector3& GetPosition() const { return m_position; }
    int32_t GetElapsed() const { return m_elapsed; }
    // The entity whose volumes the last segment took (not tested again).
    eGameEntity* GetLastEntity() const;
    float GetTraceLength() const;
    // Its tracer is not drawn: another player's shooter, the projectile in
    // the fog of war.
    bool IsHiddenByFog() const;

    // ---- the scene's hooks
    static void QuantAll();
    static void DrawAll(Render::ePipeline* pipeline);
    static void WriteSyncStateAll(eSyncer& syncer);
    static void SaveAll(eSDLWriter& writer);
    static void LoadAll(eSDLReader& reader);
    static void DestroyAll();
    static const std::vector<eBullet*>& All();
    // Ended projectiles whose tracer still fades.
    static size_t FadingCount();
    // The recorded debug path points (v_bulletPath).
    static const std::vector<Vector3>& PathPoints();

    // ---- what the hit actions read
    // The parameter set in force (aiming range, damage curve, projectile
    // and health damage). Launchers give it through SetParams, which holds
    // it: a weapon's private set may go with its weapon mid-flight.
    const eStuffWeaponBullet::eStuffWeaponBulletParams* params = nullptr;
    void SetParams(const eStuffWeaponBullet::eStuffWeaponBulletParams* set);
    // The share of the damage energy left, 0 to 1.
    float damageScale = 1.0f;
    // World units flown.
    float flown = 0.0f;
    SoftLink<eGameEntity> shooter;
    Vector3 start;
    uint32_t flags = 0;
    // The firing item's "Special" block, or null when it has none.
    const Stuff::eSpecial_Weapon* special = nullptr;

    // ---- the launcher's settings
    Scene::Stats::eParty party;
    const eStuff* ammunition = nullptr;
    const eStuffWeaponBullet* weapon = nullptr;
    Vector3 velocity;
    float traceScale = 1.0f;
    int32_t ricochets = 0;
    uint32_t id = 0;

private:
    int MoveTo(const Vector3& point);
    int HitVolume(Entity::eVolume& volume, float distance, const Vector3& normal, int side, bool entry,
                  const Vector3& direction, std::vector<SoftLink<eGameEntity>>& hit);
public:
    // False for a human of the shooter's own player and for a soldier whose
    // cover protects him from the launch point (unless the shot may hit
    // friends and covered targets).
    bool CanHit(const eActor* actor) const;

private:
    void Detonate();
    void Ricochet();
    void DrawTrace(Render::ePipeline* pipeline, float length) const;
    void RecordPath(const Vector3& point, const Vector3& marker);
    Scene::Stats::eCause Cause() const;
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

    const eStuffBullet* m_description = nullptr;
    // 32 bits: a 16-bit count wraps after 32.7 s and throws the arc back.
    int32_t m_elapsed = 0;
    Vector3 m_position;
    float m_rocketRange = 0.0f;
    float m_gravity = kGravity;
    float m_maxDistance = kNoLimit;
    float m_traceOffset = 0.0f;
    SoftLink<eGameEntity> m_lastEntity;
    SoftLink<eGameEntity> m_attached;
    eTag m_attachedVolume;
    Vector3 m_attachedPoint;
    // Kept from the hit for the ricochet.
    Vector3 m_hitNormal;
    const Entity::eVolume* m_hitVolume = nullptr;
    const void* m_hitMaterial = nullptr;
    eRefPtr<eReferenced> m_paramsHold;
};

// The serial numbers restart with game time.
void ResetBulletIds();

extern Core::eConsoleVarOf<float> g_bulletSlopeMax;
extern Core::eConsoleVarOf<float> g_bulletMissDistance;
extern Core::eConsoleVarOf<bool> v_bulletPath;

// The event's bullet (its info's bullet pointer), or null.
inline const eBullet* BulletOf(const void* bullet)
{
    return static_cast<const eBullet*>(bullet);
}

// The interaction's bullet hooks, the cumulative jets' launcher, the
// console variables and the shooter and aimer factories (part of the actor
// module's registration).
void RegisterBulletModule();
void ReleaseBulletModule();

} // namespace Actor
