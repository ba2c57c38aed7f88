// The health-damage actions: a bullet hit, a blast, a blow or a fixed
// amount takes health off an actor through its vitality, the hit may throw
// the victim, and the outcome raises the effect keys the action lists.
//
// The effect list is read by position (0 survived, 1 light wound, 2 heavy
// wound, 3 killed, 4 body destroyed, 5 survived and thrown, 6 killed and
// thrown); a list shorter than the position an outcome needs raises nothing
// for it. A throw table maps the hit's power to a throw force and demands
// at least five effect keys ("Throw effects not loaded"); the force goes
// into the event info as its data value and direction, where the throwing
// actions find it. A cover place that shields the victim from the shot, or
// a crawling victim, scales damage and hit chance by the difficulty's cover
// or crawl factors eased by distance; a miss leaves the actor untouched.
// Random draws come from the current generator. Main thread only.
#pragma once

#include "core/eTag.h"
#include "entity/interaction/eTableFunction.h"
#include "ai/interaction/eIA_Actor.h"

#include <cstdint>
#include <vector>

class eActor;
class eHuman;

namespace Interaction {

class eHealthDamage : public eActionFor<eActor>
{
public:
    // Bits of the hit flags one execution shares.
    enum eHitFlag : uint8_t {
        HitThrows = 0x1,
        HitMayDestroy = 0x2,
        HitSure = 0x4,
        HitClose = 0x8,
    };
    // The outcome positions of the effect list.
    enum eOutcome : int {
        OutcomeSurvived = 0,
        OutcomeLightWound,
        OutcomeHeavyWound,
        OutcomeKilled,
        OutcomeDestroyed,
        OutcomeSurvivedThrown,
        OutcomeKilledThrown,
    };

    void Load(eSDLReader& reader) override;
    void ExecuteFor(eInfo& info, eActor& actor) override;
    virtual float GetDamage(eInfo& info, uint8_t& hitFlags) = 0;
    virtual float GetPower(eInfo& info, uint8_t& hitFlags)
    {
        (void)info, (void)hitFlags;
        return 0.0f;
    }

    const std::vector<eTag>& Effects() const { return m_effects; }
    const eTableFunction& ThrowTable() const { return m_throwTable; }
    float ExplosiveThreshold() const { return m_explosiveThreshold; }

protected:
    // The effect at the position, when the list has one.
    void Raise(eInfo& info, int position) const;

    std::vector<eTag> m_effects;
    eTableFunction m_throwTable;
    float m_explosiveThreshold = 0.0f;
};

class eHealthDamagePierce : public eHealthDamage
{
public:
    float GetDamage(eInfo& info, uint8_t& hitFlags) override;
    float GetPower(eInfo& info, uint8_t& hitFlags) override;
    // The share of the bullet's damage that reaches the target; with hit
    // flags, the flags the bullet and its weapon set.
    static float GetPierceFactor(const eInfo& info, uint8_t* hitFlags);
};

class eHealthDamageBlast : public eHealthDamage
{
public:
    float GetDamage(eInfo& info, uint8_t& hitFlags) override;
    float GetPower(eInfo& info, uint8_t& hitFlags) override;
};

class eHealthDamageCount : public eHealthDamage
{
public:
    void Load(eSDLReader& reader) override;
    float GetDamage(eInfo&, uint8_t&) override { return m_count; }

private:
    float m_count = 0.0f;
};

class eHealthDamageBlow : public eHealthDamage
{
public:
    float GetDamage(eInfo& info, uint8_t&) override { return info.data; }
};

class eHealthDamageCrush : public eActionFor<eActor>
{
public:
    void Load(eSDLReader& reader) override;
    void ExecuteFor(eInfo& info, eActor& actor) override;

private:
    eTag m_alive;
    eTag m_dead;
};

// "dbg_health" into the console list.
void RegisterHealthDamage();

} // namespace Interaction
