// The burning part and the vitality part of game entities.
//
// "burning": how long the entity burns, the flames on it (at most
// g_burnCount, more are ignored), its flag (set by Ignite, after Extinguish
// the opposite of the retry switch; what "burned" tests) and the damage
// cause of the fire (set by "set_heater", else the scene's current cause
// when the fire is lit). The burn ends by itself at its end time; what the
// flames do to the entity over time belongs to the damage module.
// "vitality": the state word
// (bit 0 dead, bit 1 knocked down, bit 2 with bit 1 when downed instead of
// killed), the health and its maximum, the status bar after a hit; killing a spawned unit reports a
// casualty and setting a new health reports the change as a fraction of the
// maximum unless reports are muted, each with the cause of what is happening
// to the unit (eCause::FromEntity). Main thread.
#pragma once

#include "entity/eExtender.h"
#include "entity/eStatsCause.h"

#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>
#include <vector>

namespace Entity {

class eBurning : public eExtender
{
public:
    // Saved with its entity: a fire goes on burning after a saved game is
    // loaded. Ignite adds it to any entity, so it is not fixed.
    eBurning() { m_flags |= FlagSaved; }
    eResource* CreateEmpty() const override { return new eBurning(); }
    bool IsFixed() const override { return false; }
    // {state lit end flag}, {cause ...} and one {flame ...} per flame; an
    // entity saved without them is not burning.
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    eResource* CopyFrom(const eResource& source, int mode) override;

    // The message the entity gets when it catches fire: {34, 3}.
    static constexpr int32_t kMsgBurning = 34;
    static constexpr intptr_t kBurningStarted = 3;

    struct eFlame
    {
        eTag volume; // empty for a flame at a point
        eTag effect;
        Vector3 position;
        Vector3 normal;
        int32_t endTime = 0;
        bool evenLaw = false;
    };

    // The entity's burning part; with create, made and added when missing.
    static eBurning* OfEntity(eGameEntity* entity, bool create);

    // Until the end time, once lit.
    bool IsBurning() const;
    // What "burned" tests.
    uint8_t GetFlag() const { return m_flag; }
    int32_t GetEndTime() const { return m_endTime; }
    // Burns at least the seconds from now, the longer of that and what is left.
    void Ignite(float seconds);
    // Out, every flame gone; with retry the entity may catch fire again.
    void Extinguish(bool retry);
    void AddVolumeFlame(const eTag& volume, const eTag& effect, int32_t milliseconds, bool evenLaw);
    void AddPointFlame(const Vector3& position, const Vector3& normal, const eTag& effect, int32_t milliseconds);
    const std::vector<eFlame>& GetFlames() const { return m_flames; }

    Scene::Stats::eCause cause;

private:
    void AddFlame(eFlame flame, int32_t milliseconds);

    std::vector<eFlame> m_flames;
    int32_t m_endTime = 0;
    bool m_lit = false;
    uint8_t m_flag = 0;
};

// Flames an extender keeps at most (g_burnCount).
int BurnCount();

void RegisterBurningAndVitality();

} // namespace Entity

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

} // namespace Actor
