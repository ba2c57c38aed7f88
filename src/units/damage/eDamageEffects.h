// Area damage: the energy value armour, bullets and blast waves exchange,
// the reader of damage effect descriptions, the live effect base and the
// scene-wide list of active effects, and the cumulative (shaped) charge.
//
// The list holds one reference to each effect; an effect added while the
// list updates waits in the pending list and is first updated in the next
// pass, so an effect that sets off another never disturbs the walk. The
// scene reserves the list when it is made, updates it once per quant
// ("scene:quant.dmg"), clears it when destroyed and reads and writes it as
// the "Damages" block. The live effect class of each description type is
// registered here by the module that brings it (RegisterEffectCreator). The
// cumulative charge fires through the projectile services; until projectiles
// come, nothing flies. Energy factors of 0 give 0, never inf or NaN.
// Main thread only.
#pragma once

#include "core/eVector.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/eStatsCause.h"
#include "io/resource/eResource.h"
#include "units/weapons/eStuffWeapon.h"

#include <cstdint>
#include <vector>

namespace TraceVolume {
class eLineSink;
}
class eSDLKeyword;
class eStuffBullet;
class eStuffWeaponBullet;


namespace Damage {

// An amount of damage energy in a unit.
class eEnergy
{
public:
    enum eUnit : int32_t { UnitNone = -1, UnitProjective = 0, UnitHealth = 1, UnitBlast = 2, UnitRaw = 5 };

    eEnergy() = default;
    eEnergy(int32_t unit, float value) : unit(unit), value(value) {}

    float Get(int32_t wanted) const;
    void Set(int32_t given, float amount);
    float GetBlast() const { return Get(UnitBlast); }

    int32_t unit = UnitNone;
    float value = 0.0f;
};

// Raw energy per unit of the units 0, 1 and 2 (their console variables).
float EnergyFactor(int32_t unit);
// The blast health table at a blast energy.
float GetBlastHealthFraction(float blast);

// Reads the type name and the description's blocks; the caller owns the result.
eEffectDesc* ReadEffectDesc(eSDLReader& reader);

class eEffectDescCumulative : public eEffectDesc
{
public:
    int32_t Kind() const override { return TypeCumulative; }
    void Apply(const Vector3& point, const Vector3& direction, const Scene::Stats::eCause& cause) override;
    eEffectDesc* Clone() const override { return new eEffectDescCumulative(*this); }
    void Load(eSDLReader& reader) override;

    float distance = 0.0f;
    float damage = 0.0f;
};

class eEffect : public eResource
{
public:
    eEffect();
    ~eEffect() override;

    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;

    virtual void Start() {}
    virtual const eEffectDesc* GetDesc() const { return nullptr; }
    // One quant; false when the effect has ended.
    virtual bool Update() { return false; }
    // A loaded effect's entries in the scene (areas, path obstacles), made
    // at the load's end so that the first quant finds them as the game
    // that was saved had them.
    virtual void EnterLoaded() {}
    virtual void DebugDraw(TraceVolume::eLineSink& lines) { (void)lines; }

    // Taken out of the list (its clear): an update still running stops its work.
    bool IsWithdrawn() const { return m_withdrawn; }
    void MarkWithdrawn() { m_withdrawn = true; }

    Scene::Stats::eCause cause;
    Vector3 position;
    uint8_t visual = 0;

private:
    bool m_withdrawn = false;
};

class eEffectList
{
public:
    static constexpr size_t kReserved = 1024;

    ~eEffectList() { Clear(); }

    // Takes over the creator's reference.
    void Add(eEffect* effect);
    void Update();
    // Every effect's EnterLoaded, once the loaded scene's networks stand.
    void EnterLoaded();
    void Clear();
    void Reserve();
    // The effect of that description type nearest the point and closer than
    // 20 world units; the earlier of two at the same distance.
    eEffect* FindNearest(const Vector3& point, int32_t type) const;
    // The body of the scene's "Damages" block: one description block and
    // one "data" block per effect, in list order.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;
    void DebugDraw(TraceVolume::eLineSink& lines) const;

    const std::vector<eEffect*>& Effects() const { return m_effects; }
    const std::vector<eEffect*>& Pending() const { return m_pending; }
    bool IsUpdating() const { return m_updating; }

private:
    std::vector<eEffect*> m_effects;
    std::vector<eEffect*> m_pending;
    bool m_updating = false;
};

eEffectList& GetEffectList();
// The scene's list keeps and runs the effect from now on (takes over the
// creator's reference).
void AddEffect(eEffect* effect);

// The live effect of a description type (blast wave 2, fire 3): a new
// effect with count 1 carrying a copy of the description.
using eEffectCreator = eEffect* (*)(const eEffectDesc& desc);
void RegisterEffectCreator(int32_t type, eEffectCreator creator);
// The effects' saved-state keyword list ("Attack", "Position"); each effect
// kind reads and writes its own blocks with a list of its own, tried first.
const eSDLKeyword* EffectKeywords();

// The last cumulative shot, for the debug view.
struct eCumulativeDebug
{
    Vector3 start;
    Vector3 end;
    bool fired = false;
};
eCumulativeDebug& CumulativeDebug();

// What the cumulative charge hands the projectiles.
struct eCumulativeShot
{
    eGameEntity* shooter = nullptr;
    eStuffBullet* charge = nullptr;
    eStuffWeaponBullet* launcher = nullptr;
    const Scene::Stats::eCause* cause = nullptr;
    // The launcher's default set, shared by every shot.
    eStuffWeapon::eStuffWeaponParams* params = nullptr;
    float maxRange = 0.0f;
    Vector3 start;
    Vector3 velocity;
};
struct eProjectileServices
{
    void (*launch)(const eCumulativeShot& shot) = nullptr;
};
eProjectileServices& ProjectileServices();

// Keyword list, console variables and the description services.
void RegisterDamageModule();
void ReleaseDamageModule();

} // namespace Damage
