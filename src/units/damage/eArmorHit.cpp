/*
 * Works out what one projectile or blast hit does to an entity's armour, and who may damage whom.
 * Resolve branches on the energy's unit; both branches compare the energy with figures built on
 * GetThickness and write flags, damage amount and energy taken into the caller's record. AddWound
 * then turns that record into a lasting wound, which GetRemaining sees on a later hit, so Resolve
 * has to run first. The permission is asked once, when the context is built, through the Scene
 * functions at the end.
 */
#include "units/damage/eArmorHit.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eMaterials.h"
#include "entity/eVolume.h"
#include "geometry/trace/eTraceShapes.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

Core::eConsoleVarFloat g_bulletOvermatchMin("g_bulletOvermatchMin", 0.2f, "lower clamp of the overmatch ratio");
Core::eConsoleVarFloat g_bulletOvermatchMax("g_bulletOvermatchMax", 1.0f, "upper clamp of the overmatch ratio");
Core::eConsoleVarFloat g_minAccStrength("g_minAccStrength", 0.5f,
                                        "least damage an accumulating projectile hit counts, share of the thickness");

const eMaterial& MaterialOf(const eVolume* volume)
{
    // A volume without a description or material gets the default material, so callers always have
    // one to read.
    if (volume && volume->GetDescription())
        if (const eMaterial* material = volume->GetDescription()->material.Get())
            return *material;
    return *eMaterials::GetDefault();
}

// Being noreturn, it lets the switches below leave their variables unset in the default case.
[[noreturn]] void UnknownDamageType()
{
    Core::RaiseFatalError("earmor", __LINE__, "unknown damage type");
}

eActor* AsActor(eGameEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(entity) : nullptr;
}

} // namespace

// The hit is copied, but the entity, its armour and the record are only referred to and must
// outlive the context. m_setting is looked up through m_armor, so m_armor has to stay declared
// before it.
eArmorHit::eArmorHit(eGameEntity& entity, eGameEntity* attacker, const eVolumeHit& hit, eArmorDamage* damage)
    : m_entity(entity), m_armor(entity.GetArmor()), m_hit(hit), m_setting(&m_armor.FindSetting(hit.volume)),
      m_damage(damage), m_mayDamage(Scene::CanDamageEntity(attacker, &entity))
{
}

int32_t eArmorHit::EnergyUnit() const
{
    // Without a record the hit counts as a projectile, so durability and threshold can still be
    // asked for.
    return m_damage ? m_damage->energy.unit : Damage::eEnergy::UnitProjective;
}

void eArmorHit::Resolve()
{
    if (!m_damage)
        return;
    if (m_damage->energy.unit == Damage::eEnergy::UnitBlast)
        ResolveBlast();
    else
        ResolvePierce();
}

float eArmorHit::GetThickness(bool nominal) const
{
    const eVolume* volume = m_hit.volume;
    const eVolumeGeneric* description = volume ? volume->GetDescription() : nullptr;
    // A side outside 0 to 5, such as the -1 of a blast ray that missed the volume it was aimed at,
    // is read as side 0.
    const int side = m_hit.side < 0 || m_hit.side > 5 ? 0 : m_hit.side;
    const float own = description ? description->thickness[side] : 0.0f;
    if (!(m_setting->flags & eArmorSetting::FlagRayCast)) {
        // Maps the six sides to setting entries 0 to 3: sides 2 and 3 share entry 1, sides 1 and 5
        // share entry 3. An entry of 0 means no override.
        static constexpr int kOverride[6] = {0, 3, 1, 1, 2, 3};
        const float override = m_setting->thickness[kOverride[side]];
        return m_armor.factor * (override != 0.0f ? override : own);
    }
    float length = own;
    const TraceVolume::eConvex* shape = volume ? volume->GetShape() : nullptr;
    if (shape && !nominal) {
        TraceVolume::TraceResult result;
        // Answer 1 is used for its exit alone, so the path runs from the hit position; answer 2
        // gives both ends. After any other answer the description's thickness stays.
        const int answer = const_cast<eVolume*>(volume)->TestSegment(m_hit.position, m_hit.direction, result);
        if (answer == 1)
            length = result.exit;
        else if (answer == 2)
            length = result.exit - result.entry;
        else
            Core::LogWarning("earmor", __LINE__, "unknown volume thickness");
    } else if (shape) {
        // The nominal size does not depend on the ray. For shapes other than a box it is the edge
        // of a cube of equal volume: 27 gives 3.
        if (shape->GetKind() == TraceVolume::KindBox) {
            const Vector3& half = static_cast<const TraceVolume::eBox*>(shape)->GetHalfSizes();
            length = std::min({half.x, half.y, half.z});
        } else {
            length = std::cbrt(shape->GetVolume());
        }
    }
    // At 0.05 metres a unit, a length of 2 gives 100 millimetres before the steel and armour
    // factors.
    return length * 0.05f * 1000.0f * MaterialOf(volume).steelEquivalent * m_armor.factor;
}

float eArmorHit::ApplyOvermatch(float thickness) const
{
    if (!m_damage || m_damage->energy.unit == Damage::eEnergy::UnitBlast)
        return thickness;
    float q;
    if (m_damage->calibre == 0.0f) {
        // No calibre: the ratio is unbounded (0/0 for no thickness either),
        // so the upper clamp stands rather than NaN.
        q = g_bulletOvermatchMax.value;
    } else {
        const float r = (m_damage->overmatchDamping / m_damage->calibre) * thickness;
        q = r < g_bulletOvermatchMin.value ? g_bulletOvermatchMin.value
                                            : (r > g_bulletOvermatchMax.value ? g_bulletOvermatchMax.value : r);
    }
    // With damping 1, calibre 100 and thickness 50 the ratio is 0.5, and obliquity 2 gives 50 * (1
    // + 1 * 0.5) = 75. A larger calibre lowers the ratio, so the obliquity counts for less.
    return thickness * (1.0f + (m_damage->obliquity - 1.0f) * q);
}

float eArmorHit::GetDurability() const
{
    const float t = GetThickness(true);
    const eMaterial& material = MaterialOf(m_hit.volume);
    float value, koef, factor;
    switch (EnergyUnit()) {
    case Damage::eEnergy::UnitProjective:
        value = m_setting->pierceDurabilityValue;
        koef = m_setting->pierceDurabilityKoef;
        factor = material.pierceDurability;
        break;
    case Damage::eEnergy::UnitBlast:
        value = m_setting->blastDurabilityValue;
        koef = m_setting->blastDurabilityKoef;
        factor = material.blastDurability;
        break;
    default:
        UnknownDamageType();
    }
    // Zero means "not set" at each step: the fixed value wins over the setting's factor, that over
    // the material's, and with none of them the thickness itself is the durability.
    if (value != 0.0f)
        return value;
    if (koef != 0.0f)
        return t * koef;
    if (factor != 0.0f)
        return t * factor;
    return t;
}

float eArmorHit::GetThreshold() const
{
    const float t = ApplyOvermatch(GetThickness(true));
    float value, koef;
    switch (EnergyUnit()) {
    case Damage::eEnergy::UnitProjective:
        value = m_setting->pierceThresholdValue;
        koef = m_setting->pierceThresholdKoef;
        break;
    case Damage::eEnergy::UnitBlast:
        value = m_setting->blastThresholdValue;
        koef = m_setting->blastThresholdKoef;
        break;
    default:
        UnknownDamageType();
    }
    if (value != 0.0f)
        return value;
    if (koef != 0.0f)
        return t * std::max(koef, 0.00001f);
    const float divisor = m_damage ? m_damage->thresholdDivisor : 0.0f;
    // Thickness 30 gives a threshold of 20 here, as a divisor of 1.5 would below.
    if (divisor == 0.0f)
        return t * 0.6666667f;
    return t / std::max(divisor, 0.00001f);
}

float eArmorHit::GetDamageAmount(float energy) const
{
    if (m_setting->flags & eArmorSetting::FlagNoDamage)
        return 0.0f;
    if (EnergyUnit() == Damage::eEnergy::UnitBlast) {
        const float obliquity = m_damage ? m_damage->obliquity : 1.0f;
        return energy / std::max(GetDurability() * obliquity, 0.001f);
    }
    const float durability = ApplyOvermatch(GetDurability());
    const float threshold = GetThreshold();
    const float t1 = ApplyOvermatch(GetThickness(true));
    // Stretches the span from threshold to thickness over 0 to thickness. With thickness and
    // durability 30 and threshold 20, energy 28 gives 30 * 8 / 10 = 24, a damage of 0.8. Energy 22
    // gives 6, which the default minimum share raises to 15, a damage of 0.5.
    const float a = t1 * (energy - threshold) / std::max(t1 - threshold, 0.001f);
    const float amount = std::max(a, t1 * g_minAccStrength.value);
    // A durability of 0 (no thickness at all) takes the whole armour.
    return durability != 0.0f ? amount / durability : 1.0f;
}

void eArmorHit::ResolvePierce()
{
    const float t = ApplyOvermatch(GetThickness(false));
    const float e = m_damage->energy.Get(Damage::eEnergy::UnitRaw);
    // An entity this attacker may not damage takes the whole energy, and no flag is set.
    if (!m_mayDamage) {
        m_damage->energy = Damage::eEnergy(Damage::eEnergy::UnitRaw, e);
        return;
    }
    if (e >= t)
        m_damage->flags |= eArmorDamage::FlagEffect | eArmorDamage::FlagPierced;
    const float absorbed = std::min(t, e);
    // A minimum calibre of 0 admits every projectile. Pierced armour may still fail this test; it
    // keeps the effect flag, but no damage amount is written.
    if ((m_setting->pierceMinCalibre == 0.0f || m_setting->pierceMinCalibre <= m_damage->calibre) &&
        GetThreshold() <= e && !(m_setting->flags & eArmorSetting::FlagNoDamage)) {
        m_damage->flags |= eArmorDamage::FlagEffect;
        const float remaining = GetRemaining();
        m_damage->damageAmount = GetDamageAmount(absorbed);
        if (m_damage->damageAmount + 0.00001f >= remaining)
            m_damage->flags |= eArmorDamage::FlagBroken;
    }
    // Has to come last: GetThreshold and GetDamageAmount read the unit that this replaces.
    m_damage->energy = Damage::eEnergy(Damage::eEnergy::UnitRaw, absorbed);
}

void eArmorHit::ResolveBlast()
{
    const float e = m_damage->energy.Get(Damage::eEnergy::UnitRaw);
    if (!m_mayDamage) {
        m_damage->energy = Damage::eEnergy(Damage::eEnergy::UnitRaw, e);
        return;
    }
    if (e < GetThreshold() || (m_setting->flags & eArmorSetting::FlagNoDamage))
        return;
    m_damage->flags |= eArmorDamage::FlagEffect;
    const float amount = GetDamageAmount(e);
    const float remaining = GetRemaining();
    m_damage->damageAmount = amount;
    if (amount < remaining) {
        m_damage->energy = Damage::eEnergy(Damage::eEnergy::UnitRaw, e);
        return;
    }
    m_damage->flags |= eArmorDamage::FlagBroken;
    // Breaking takes only the energy it needs: 100 that would do 0.8 to armour with 0.2 left keeps
    // 25, and the rest can travel on.
    const float kept = amount > 0.00001f ? e * std::clamp(remaining / amount, 0.0f, 1.0f) : e;
    m_damage->energy = Damage::eEnergy(Damage::eEnergy::UnitRaw, kept);
}

float eArmorHit::GetRemaining() const
{
    // AddWound passes the same flag, so marks are looked up the way they were added.
    const eWoundMark* mark =
        m_armor.wounds.FindMark(m_hit, (m_setting->flags & eArmorSetting::FlagWholeWound) != 0);
    return mark ? 1.0f - mark->damage : 1.0f;
}

void eArmorHit::AddWound()
{
    if (!m_damage || !(m_damage->flags & eArmorDamage::FlagEffect) || m_damage->damageAmount <= 0.0f ||
        m_armor.IsSharedEmpty())
        return;
    m_armor.wounds.AddWound(m_hit, m_damage->damageAmount, m_damage->calibre,
                            (m_setting->flags & eArmorSetting::FlagWholeWound) != 0);
}

void RaiseBreakArmor(Interaction::eInfo& info, const Damage::eEnergy& energy)
{
    info.SetData(energy.Get(Damage::eEnergy::UnitRaw));
    if (energy.unit == Damage::eEnergy::UnitProjective)
        info.SetName(eTag("pierce"));
    else if (energy.unit == Damage::eEnergy::UnitBlast)
        info.SetName(eTag("blast"));
    bool again = false;
    // The state is read here, so a caller that marks the component broken has to do so after this
    // call, or the first break is reported as a repeated one.
    if (info.volume)
        if (auto* component = static_cast<Actor::eComponent*>(info.volume->GetComponent()))
            again = component->state != Actor::eComponentGeneric::StateWork;
    info.RaiseFixedEvent(again ? Interaction::FixedBreakArmorAgain : Interaction::FixedBreakArmor);
}

void RegisterArmorHitModule()
{
    g_bulletOvermatchMin.Register();
    g_bulletOvermatchMax.Register();
    g_minAccStrength.Register();
}

} // namespace Entity

namespace Scene {

namespace {
bool g_freeDamage = false;
}

void SetFreeDamage(bool on)
{
    g_freeDamage = on;
}

bool CanPlayerDamage(int player, const eGameEntity* entity)
{
    if (!entity)
        return true;
    // Tested before the free-damage switch, so either of these bits shields an entity even when
    // that is on.
    if (entity->GetGameFlags() & 0x18000u)
        return false;
    if (g_freeDamage || player > 17)
        return true;
    if (entity->GetKind() & eEntity::KindActor)
        return GetPlayerRelation(player, static_cast<const eActor*>(entity)->GetPlayer()) != RelationAlly;
    return true;
}

bool CanDamageEntity(const eGameEntity* attacker, const eGameEntity* entity)
{
    const eActor* actor = Entity::AsActor(const_cast<eGameEntity*>(attacker));
    // An attacker that is null or no actor counts as player 255, which is above 17 and so may
    // damage whatever is not shielded.
    return CanPlayerDamage(actor ? actor->GetPlayer() : 255, entity);
}

} // namespace Scene
