/*
 * Works out what a hit does to an actor's health and which mapped events follow. The shared
 * ExecuteFor asks the derived class for the hit's power, may turn the hit into a miss, asks for
 * the damage, stores the new health and then raises effects picked by outcome from the loaded
 * list. Bullets and blasts differ in how they compute power and damage, and they pass findings on
 * in the hitFlags byte, so the power must be asked for first. Crushing bypasses all this and
 * raises one of two events. Random draws come from the current stream, and their order and number
 * depend on the path taken.
 */
#include "ai/interaction/eIA_HealthDamage.h"

#include "ai/humans/eHuman.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eSDLReader.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "units/actor/eActor.h"
#include "units/damage/eArmorHit.h"
#include "units/weapons/eBullet.h"
#include "units/damage/eDamageEffects.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeaponDamageCurve.h"

#include <cmath>

namespace Interaction {

namespace {

Core::eConsoleVarInt dbg_health("dbg_health", 0, "logs every health change of the health-damage actions");

// The kFactor numbers select the factor that ApplyDifficultyFactor or ApplyCoverFactor applies.
constexpr int kFactorHealth = 1;
constexpr int kFactorTranslateDamage = 2;
constexpr int kFactorUnnamed = 4;
constexpr int kFactorAiDamage = 14;
constexpr int kFactorCoverDamage = 15;
constexpr int kFactorCoverHitChance = 16;
constexpr int kFactorCrawlDamage = 17;
constexpr int kFactorCrawlHitChance = 18;
constexpr int kMovementCrawl = 1;
constexpr float kCloseRange = 5.0f * 20.0f;
// Wound limits are shares of maximum health lost in one hit: with a maximum of 100, a loss of 15
// is light and one of 25 is heavy.
constexpr float kLightWound = 0.00001f;
constexpr float kHeavyWound = 0.2f;
constexpr float kDestroyRatio = 6.0f;
constexpr float kDeadOverkill = -12.0f;

float Fraction24(uint32_t r)
{
    // Divides by 2 to the 24th, so a draw below that lands in 0 up to but not including 1; 8388608
    // gives 0.5.
    return float(r) / 16777216.0f;
}

// The human's avoidance parameters, all 0 for another actor.
Human::eParams_Avoidance AvoidanceOf(const eGameEntity* entity)
{
    Human::eParams_Avoidance params;
    if (entity && (entity->GetKind() & eEntity::KindHuman)) {
        const eHuman& human = static_cast<const eHuman&>(*entity);
        human.GetAbilities().Query(Human::eAbilities::KindAvoidance, human, params);
    }
    return params;
}

bool BothInBrainMode0(const eGameEntity* first, const eActor& second)
{
    const eActor* actor = eActor::Cast(first);
    return actor && actor->IsBrainMode0() && second.IsBrainMode0();
}

} // namespace

// ---- the common algorithm

void eHealthDamage::Load(eSDLReader& reader)
{
    // Blocks may repeat, and a second "effects" block adds to the list instead of replacing it.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "effects") {
            while (reader.Peek(SDL::kString))
                m_effects.emplace_back(reader.ReadString());
        } else if (word == "table") {
            // The count is checked as the table is read, so "effects" must stand before "table";
            // effects that follow it come too late to prevent the error.
            m_throwTable.ReadPoints(reader);
            if (m_effects.size() < 5)
                reader.RaiseError("eIA_Actor", __LINE__, "Throw effects not loaded");
        } else if (word == "explosive_treshold") {
            m_explosiveThreshold = reader.ReadFloat();
        } else {
            reader.RaiseError("eIA_Actor", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eHealthDamage::Raise(eInfo& info, int position) const
{
    // The loader asks for five keys only with a throw table: a shorter list
    // leaves the outcomes beyond it silent.
    if (position >= 0 && size_t(position) < m_effects.size())
        info.RaiseMappedEvent(m_effects[size_t(position)]);
}

void eHealthDamage::ExecuteFor(eInfo& info, eActor& actor)
{
    Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&actor);
    if (!vitality)
        return;
    // The effects raised below may destroy the actor and release it.
    eHoldIfCounted<eActor> hold(actor);
    float damage = 0.0f;
    float multiplier = 1.0f;
    uint8_t hitFlags = 0;
    // Power comes first because it fills hitFlags: the difficulty factor below looks at HitClose,
    // and the cover roll at HitSure.
    const float power = GetPower(info, hitFlags);

    Scene::Stats::eCause cause;
    cause.FromEntity(&actor);
    eGameEntity* causeEntity = cause.party.GetUnit();
    // BothInBrainMode0 is true only when the cause casts to an actor, which is what makes the
    // static_cast valid.
    if (!(hitFlags & HitClose) && causeEntity && BothInBrainMode0(causeEntity, actor))
        static_cast<eActor*>(causeEntity)->ApplyDifficultyFactor(kFactorAiDamage, multiplier);

    // The hit chance of a victim in cover or crawling.
    if (!(hitFlags & HitSure) && info.Has(eInfo::BitBullet) && info.bullet) {
        const Vector3& start = Actor::BulletOf(info.bullet)->start;
        const float distance = (start - actor.GetPosition()).Length();
        // -1 means neither cover nor crawling applies; then no random number is drawn and the
        // multiplier stays.
        int damageFactor = -1;
        int chanceFactor = -1;
        // The place's own test, whatever his look: a soldier hidden behind
        // the wall is never hit at all (the bullet passes him), so the
        // factors serve the one who looks or fires over it.
        if (actor.GetCover().place.IsProtectedFrom(start)) {
            // Cover is tested first, so a soldier who crawls behind cover gets the cover factors
            // alone.
            damageFactor = kFactorCoverDamage;
            chanceFactor = kFactorCoverHitChance;
        } else if (actor.GetChassis().movementType == kMovementCrawl) {
            damageFactor = kFactorCrawlDamage;
            chanceFactor = kFactorCrawlHitChance;
        }
        if (damageFactor >= 0) {
            multiplier = actor.ApplyCoverFactor(damageFactor, distance, multiplier);
            const float chance = actor.ApplyCoverFactor(chanceFactor, distance, 1.0f);
            const float u = Fraction24(XRnd::Current().Step());
            // With a chance of 0.25 the hit is lost when u is below 0.75, so a quarter of the
            // draws hit; with a chance of 1 the test cannot succeed and the bullet hits.
            if (1.0f - chance > u)
                return; // a miss: no damage, no notice, no effect
            if (XRnd::IsSyncedCurrent())
                XRndTagRing::Record("rnd:intr.hd.do.b");
        }
    }

    // When the player may not damage this actor the damage stays 0, but the hit is still announced
    // and the throw and survival effects can still follow.
    if (Scene::CanPlayerDamage(cause.party.player, &actor))
        damage = GetDamage(info, hitFlags) * multiplier;
    // Placed after the miss test, so a miss is not noticed, and before SetHealth, so the actor
    // still has his old health here.
    actor.OnHit(info);

    // The value is not clamped at 0, since the test for a destroyed body needs to know how far
    // below it went.
    const float health = vitality->GetHealth() - damage;
    vitality->SetHealth(health);
    if (dbg_health.value != 0)
        Core::eLogStream(1) << (Core::format("HEALTH %1% : -%2% [%3%]\n") % eEntity::GetDebugName(&actor) % damage %
                                health)
                                   .str();
    // Strictly below 0: damage of 30 on a health of 30 leaves 0 and does not count as killed.
    const bool killed = health < 0.0f;
    const float ratio = damage / vitality->GetMaxHealth();
    // A weak hit loses the right to destroy a live actor outright, however large its share of
    // health.
    if (power < m_explosiveThreshold)
        hitFlags &= uint8_t(~HitMayDestroy);

    // The throw force of the table, along the hit's direction.
    if (!m_throwTable.IsEmpty() && actor.GetChassis().movementType != kMovementCrawl &&
        (power > m_throwTable[0].x || (hitFlags & HitThrows))) {
        const float force = m_throwTable.GetLinear(power);
        // An info without direction throws upward, as the throwing actions do.
        Vector3 direction;
        Vector3::NormalizeFrom(direction, info.Has(eInfo::BitDirection) ? info.direction : Vector3(0.0f, 0.0f, 1.0f),
                               force);
        // Handlers of the events below read the throw from the info. A blast takes its power from
        // the same data field, so this overwrite must stay after GetPower and GetDamage.
        info.SetDirection(direction);
        info.SetData(force);
        hitFlags |= HitThrows;
    }
    if ((hitFlags & HitThrows) && (actor.GetKind() & eEntity::KindHuman)) {
        const Human::eParams_Avoidance avoidance = AvoidanceOf(&actor);
        const float u = Fraction24(XRnd::Current().Step());
        // An avoidance of 0.3 cancels the throw for draws below 0.3, and 0 never does. The damage
        // stands either way.
        if (u < avoidance.explosive) {
            if (XRnd::IsSyncedCurrent())
                XRndTagRing::Record("rnd:intr.hd.do.throf");
            hitFlags &= uint8_t(~HitThrows);
        }
    }

    const float maximum = vitality->GetMaxHealth();
    // With a maximum of 100, a dead actor is destroyed once health falls below -1200, while a live
    // one needs HitMayDestroy and a single hit of more than 600. Whoever meets neither goes on to
    // the ordinary effects.
    if (vitality->IsDead()) {
        if (health < kDeadOverkill * maximum) {
            Raise(info, OutcomeDestroyed);
            return;
        }
    } else if ((hitFlags & HitMayDestroy) && ratio > kDestroyRatio) {
        Raise(info, OutcomeDestroyed);
        return;
    }
    // The wound effect comes in addition to the outcome after it: a loss of 25 from a full 100
    // raises the heavy wound and then survival.
    if (ratio > kHeavyWound)
        Raise(info, OutcomeHeavyWound);
    else if (ratio > kLightWound)
        Raise(info, OutcomeLightWound);
    // Uses the result taken before any effect was raised, so a handler that changes the health
    // does not change the outcome.
    if (killed) {
        Raise(info, (hitFlags & HitThrows) ? OutcomeKilledThrown : OutcomeKilled);
        return;
    }
    Raise(info, OutcomeSurvived);
    if (hitFlags & HitThrows)
        Raise(info, OutcomeSurvivedThrown);
}

// ---- bullets

float eHealthDamagePierce::GetPierceFactor(const eInfo& info, uint8_t* hitFlags)
{
    // Runs twice for a hit: GetPower passes the flags to be filled, GetDamage passes null and
    // wants the number only. Each run makes its own avoidance draw, so the two factors can differ.
    const Actor::eBullet* bullet = info.Has(eInfo::BitBullet) ? Actor::BulletOf(info.bullet) : nullptr;
    if (!bullet || !bullet->params)
        return 0.0f;
    const eStuffWeaponBullet::eStuffWeaponBulletParams& params = *bullet->params;
    // A weapon without an aiming range (or a flight of no number) reads the
    // curve at its start: 0 / 0 would reach the lookup as no number. An
    // endless flight is past the curve's end, which the lookup holds.
    float x = params.aimRange > 0.0f ? bullet->flown / params.aimRange : 0.0f;
    if (std::isnan(x))
        x = 0.0f;
    // A close hit is spared the AI damage factor, both in ExecuteFor and in GetDamage.
    if (hitFlags && bullet->flown < kCloseRange)
        *hitFlags |= HitClose;
    const eWeaponDamageCurve& curve = params.curve ? *params.curve : eWeaponDamageCurves::Default();
    const float f = curve.points.GetLinear(x);
    if (hitFlags)
        *hitFlags |= HitMayDestroy;
    const Stuff::eSpecial_Weapon* special = bullet->special;
    // An ordinary hit returns the curve's value; a special one ignores the curve and uses the
    // weapon's own factor below.
    if (!bullet->IsSpecialDamage()) {
        if (hitFlags && special && special->throwOffAlways)
            *hitFlags |= HitThrows;
        return f;
    }
    // A weapon without a "Special" block hits in sniper view with the
    // block's own default factor (1, no spread), not with none.
    const float v = special ? special->damage.Draw() : 1.0f;
    if (hitFlags) {
        *hitFlags |= HitSure;
        // For a special hit the throw flag follows the weapon's setting both ways, and a hit that
        // throws gives up the right to destroy.
        const bool throwOff = special && special->throwOff;
        *hitFlags = throwOff ? (*hitFlags | HitThrows) : (*hitFlags & uint8_t(~HitThrows));
        if (throwOff)
            *hitFlags &= uint8_t(~HitMayDestroy);
    }
    if (info.entity && (info.entity->GetKind() & eEntity::KindHuman)) {
        const Human::eParams_Avoidance avoidance = AvoidanceOf(info.entity);
        const float u = Fraction24(XRnd::Current().Step());
        if (u < avoidance.aimedShot) {
            if (XRnd::IsSyncedCurrent())
                XRndTagRing::Record("rnd:intr.hdp.gdk.sh");
            // The divisor is four times that of Fraction24, so a draw below 2 to the 24th gives w
            // from 0 to just under 0.25. An avoided aimed shot thus keeps between 0.3 and 0.55 of
            // its factor; a draw of 8388608 keeps 0.425.
            const float w = float(XRnd::Current().Step()) / 67108864.0f;
            if (hitFlags)
                *hitFlags &= uint8_t(~HitThrows);
            return v * (0.3f + w);
        }
    }
    return v;
}

float eHealthDamagePierce::GetPower(eInfo& info, uint8_t& hitFlags)
{
    const Actor::eBullet* bullet = info.Has(eInfo::BitBullet) ? Actor::BulletOf(info.bullet) : nullptr;
    // Without a bullet or its parameters the power is 0 and the flags stay untouched.
    if (!bullet || !bullet->params)
        return 0.0f;
    return bullet->damageScale * GetPierceFactor(info, &hitFlags) * bullet->params->projectileDamage;
}

float eHealthDamagePierce::GetDamage(eInfo& info, uint8_t& hitFlags)
{
    const Actor::eBullet* bullet = info.Has(eInfo::BitBullet) ? Actor::BulletOf(info.bullet) : nullptr;
    if (!bullet || !bullet->params)
        return 0.0f;
    const float base = bullet->params->healthDamage * bullet->damageScale;
    // Returns before the pierce factor is asked for, so a weapon without health damage makes no
    // draw here.
    if (base <= 0.00001f)
        return 0.0f;
    const float f = GetPierceFactor(info, nullptr);
    eActor* victim = eActor::Cast(info.entity);
    float armour = 0.0f;
    // Armour counts only when the info names the volume that was hit; the victim's difficulty
    // factor then scales what it absorbs.
    if (victim && info.Has(eInfo::BitVolume)) {
        armour = Inventory::GetArmorPierceAbsorb(victim, info.volumeName);
        if (armour > 0.0f)
            victim->ApplyDifficultyFactor(kFactorHealth, armour);
    }
    // Armour comes off before the factor is applied: base 40, armour 15 and factor 0.5 give 12.5.
    // Armour above the base gives 0, so a hit cannot heal.
    float value = base - armour > 0.0f ? base - armour : 0.0f;
    value *= f;
    if (eActor* shooter = eActor::Cast(bullet->GetShooter())) {
        shooter->ApplyDifficultyFactor(kFactorUnnamed, value);
        // HitClose was set by the earlier GetPower call; the null passed above leaves the flags as
        // that call left them.
        if (!(hitFlags & HitClose) && victim && BothInBrainMode0(shooter, *victim))
            shooter->ApplyDifficultyFactor(kFactorAiDamage, value);
    }
    return value;
}

// ---- blasts

float eHealthDamageBlast::GetPower(eInfo& info, uint8_t& hitFlags)
{
    // Without this flag a blast cannot destroy a live actor outright, whatever share of health it
    // takes.
    hitFlags &= uint8_t(~HitMayDestroy);
    return info.data;
}

float eHealthDamageBlast::GetDamage(eInfo& info, uint8_t& hitFlags)
{
    const float power = GetPower(info, hitFlags);
    eActor* victim = eActor::Cast(info.entity);
    if (victim)
        info.Set(eInfo::BitData, true);
    // In this mode the damage is a share of a fixed 125, not of the victim's maximum health: a
    // fraction of 0.4 gives 50 before the difficulty factor. Otherwise the power is converted from
    // blast to health units.
    if (victim && victim->IsBrainMode1()) {
        float damage = Damage::GetBlastHealthFraction(power) * 125.0f;
        victim->ApplyDifficultyFactor(kFactorTranslateDamage, damage);
        return damage;
    }
    return Damage::eEnergy(Damage::eEnergy::UnitBlast, power).Get(Damage::eEnergy::UnitHealth);
}

// ---- counts and crushes

void eHealthDamageCount::Load(eSDLReader& reader)
{
    // The count stands before the shared blocks, which the base class then reads.
    m_count = reader.ReadFloat();
    eHealthDamage::Load(reader);
}

void eHealthDamageCrush::Load(eSDLReader& reader)
{
    // Two event names, first for a live actor and then for a dead one; the shared blocks are not
    // read here.
    m_alive = eTag(reader.ReadString());
    m_dead = eTag(reader.ReadString());
}

void eHealthDamageCrush::ExecuteFor(eInfo& info, eActor& actor)
{
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&actor);
    // An actor without vitality gets the live event. Health is not changed here, so any harm is up
    // to the event's handler.
    info.RaiseMappedEvent(vitality && vitality->IsDead() ? m_dead : m_alive);
}

void RegisterHealthDamage()
{
    dbg_health.Register();
}

} // namespace Interaction
