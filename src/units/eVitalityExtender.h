// The vitality part of game entities ("vitality"): the state word
// (bit 0 dead, bit 1 knocked down, bit 2 with bit 1 when downed instead of
// killed), the health and its maximum, the status bar after a hit; killing a spawned unit reports a
// casualty and setting a new health reports the change as a fraction of the
// maximum unless reports are muted, each with the cause of what is happening
// to the unit (eCause::FromEntity). Main thread.
#pragma once

#include "entity/eExtender.h"

#include <cstdint>

namespace Actor {

// The vitality: health and its maximum, the state word and the status bar
// shown for a while after every hit (entity event 13), drawn with the
// entity (event 12) at the share of health left until its time is over.
// Health may fall below 0 (death and overkill are read from how far);
// it never rises above the maximum, and the maximum never falls below
// 0.00001. The definition's block sets it with {Health max}.
class eVitalityExtender : public Entity::eExtender
{
public:
    // Bit 1 is the knocked-down (senseless) state; bit 2 comes with it when
    // a personage was downed instead of killed.
    enum eStateBit : uint32_t { StateDead = 0x1, StateIncapacitated = 0x2, StateDowned = 0x4 };
    static constexpr uint32_t StateKnockedDown = StateIncapacitated;
    static constexpr int32_t kBarTime = 1700;
    static constexpr float kMinMaxHealth = 0.00001f;
    static constexpr float kDefaultMaxHealth = 100.0f;

    eVitalityExtender();
    eResource* CreateEmpty() const override { return new eVitalityExtender(); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    int GetCacheSlot() const override { return SlotVitality; }
    void OnEvent(const Entity::eEntityEvent& event) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    // The maximum when it differs from the reference's, the health when it
    // is not the maximum, the state when it is not 0.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;

    static eVitalityExtender* OfEntity(const eGameEntity* entity);

    uint32_t GetState() const { return m_state; }
    bool IsDead() const { return (m_state & StateDead) != 0; }
    bool IsKnockedDown() const { return (m_state & StateKnockedDown) != 0; }
    void SetKnockedDown(bool on) { m_state = on ? (m_state | StateKnockedDown) : (m_state & ~StateKnockedDown); }
    // Dead, with the casualty report for a unit already spawned; a unit the
    // services say is a personage is downed instead (knocked down for good).
    void Kill();
    // A new health (at most the maximum) with its report.
    void SetHealth(float health);
    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    // Also the current health when it stood at the old maximum.
    void SetMaxHealth(float maximum);
    void MuteReports(bool on) { m_muted = on; }

private:
    uint32_t m_state = 0;
    float m_health = kDefaultMaxHealth;
    float m_maxHealth = kDefaultMaxHealth;
    bool m_muted = false;
};

// What the vitality asks of the actors above it.
struct eVitalityServices
{
    // The unit is downed instead of killed (the "personage" ability). False
    bool (*downedInstead)(const eGameEntity& unit) = nullptr;
};
eVitalityServices& VitalityServices();

// The "vitality" kind, its keywords and the entity base's state hook.
void RegisterVitality();

} // namespace Actor
