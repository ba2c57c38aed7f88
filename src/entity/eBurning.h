// The burning part and the vitality part of game entities, as far as the
// statistics need them.
//
// "burning": whether the entity burns and the party that set it on fire. "vitality": the state word
// (bit 0 dead, bit 1 incapacitated, bit 2 with bit 1 when downed instead of
// killed), the health and its maximum; killing a spawned unit reports a
// casualty and setting a new health reports the change as a fraction of the
// maximum unless reports are muted, each with the cause of what is happening
// to the unit (eCause::FromEntity). Main thread.
#pragma once

#include "entity/eExtender.h"
#include "entity/eStatsCause.h"

#include <cstdint>

namespace Entity {

class eBurning : public eExtender
{
public:
    eResource* CreateEmpty() const override { return new eBurning(); }
    eResource* CopyFrom(const eResource& source, int mode) override;

    // The entity's burning part; with create, made and added when missing.
    static eBurning* OfEntity(eGameEntity* entity, bool create);

    bool IsBurning() const { return m_burning; }
    void Ignite(const Scene::Stats::eParty& by);
    void Extinguish() { m_burning = false; }

    Scene::Stats::eParty igniter;

private:
    bool m_burning = false;
};

void RegisterBurningAndVitality();

} // namespace Entity

namespace Actor {

class eVitalityExtender : public Entity::eExtender
{
public:
    enum eStateBit : uint32_t { StateDead = 0x1, StateIncapacitated = 0x2, StateDowned = 0x4 };

    eResource* CreateEmpty() const override { return new eVitalityExtender(); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    int GetCacheSlot() const override { return SlotVitality; }

    static eVitalityExtender* OfEntity(const eGameEntity* entity);

    uint32_t GetState() const { return m_state; }
    bool IsDead() const { return (m_state & StateDead) != 0; }
    bool IsKnockedDown() const { return (m_state & StateIncapacitated) != 0; }
    void SetKnockedDown(bool on) { m_state = on ? (m_state | StateIncapacitated) : (m_state & ~uint32_t(StateIncapacitated)); }
    // Dead, with the casualty report for a unit already spawned.
    void Kill();
    // A new health (clamped to 0..maximum) with its report.
    void SetHealth(float health);
    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    void SetMaxHealth(float maximum) { m_maxHealth = maximum > 0.0f ? maximum : 1.0f; }
    void MuteReports(bool on) { m_muted = on; }

private:
    uint32_t m_state = 0;
    float m_health = 100.0f;
    float m_maxHealth = 100.0f;
    bool m_muted = false;
};

} // namespace Actor
