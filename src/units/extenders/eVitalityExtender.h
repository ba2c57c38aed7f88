// The vitality of an actor ("vitality"): health with its maximum and
// regeneration, energy (0 to 100) spent or regained every 0.3 s of game time
// by the movement mode and the carried load, the movement limit that energy
// allows, and the actor's passage between alive, senseless (knocked out,
// revivable) and dead, with the death sequence that switches its parts off.
//
// Health values are kept raw; GetHealth and GetMaxHealth answer them through
// the actor's difficulty factor 1 and a human's "health" ability, SetHealth
// takes an adjusted value back. The maximum is never reported below
// 0.00001, so a ratio never divides by 0. Health may fall below 0 (later
// hits read how far) and only the periodic step caps it at the maximum.
// Dead is final. A dead or dying actor saved with its game comes back
// through the "Dead" and "Dying" blocks, applied at its first refresh.
//
// Only an actor may own one (fatal otherwise). What it needs of the human
// module above comes through VitalityServices(). Main thread, inside quants
// and loading.
#pragma once

#include "core/eQuantTimer.h"
#include "entity/extenders/eExtender.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;

class eSDLKeyword;

namespace Actor {

class eVitalityExtender : public Entity::eExtender
{
public:
    enum eStateBit : uint32_t {
        StateDead = 0x1,
        StateSenseless = 0x2,
        // Senseless and waiting to die or be revived.
        StateDying = 0x4,
        // Read from the text; applied (and cleared) at the next refresh.
        StateTextDead = 0x8,
        StateTextDying = 0x10,
    };
    // The movement limit an energy level allows: kept while the energy is at
    // least keep, entered once it reaches enter.
    struct eMovementLimit
    {
        int32_t mode = 0;
        float keep = 0.0f;
        float enter = 0.0f;
    };
    // Rows of energy rates, each by the four load thresholds.
    enum eRateRow : int { RowStanding = 0, RowWalk, RowSlow, RowNormal, RowFast, RowCount };

    static constexpr float kPeriodSeconds = 0.3f;
    static constexpr float kMinMaxHealth = 0.00001f;
    static constexpr float kChangeEpsilon = 0.00001f;
    static constexpr int32_t kBarTime = 1700;
    // Entity events it wants, besides the property bits.
    static constexpr uint32_t kEventBits = (1u << 0) | (1u << 1) | (1u << 6) | (1u << 11) | (1u << 13) | (1u << 17);

    // The registry's kind: events 0, 1, 6, 11, 13, 17, saved, described, own section.
    eVitalityExtender();
    explicit eVitalityExtender(ePlain plain) : eExtender(plain) {}
    eResource* CreateEmpty() const override { return new eVitalityExtender(ePlain{}); }
    // Health values, energy and tables; not the state nor the timer.
    eResource* CopyFrom(const eResource& source, int mode) override;
    int GetCacheSlot() const override { return SlotVitality; }
    void OnAttach() override;
    void OnEvent(const Entity::eEntityEvent& event) override;
    void Describe() override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;

    static eVitalityExtender* OfEntity(const eGameEntity* entity);

    // ---- health
    float GetMaxHealth() const;
    float GetHealth() const;
    // The adjusted value back to raw; a statistics report of the change
    // (unless dead) and HealthChanged. A value that is no number changes nothing.
    void SetHealth(float value);
    // The "hmax" and "hcurrent" properties: raw values with no report.
    void SetMaxHealth(float raw);
    void SetRawHealth(float raw);
    float GetRawHealth() const { return m_health; }
    float GetRawMaxHealth() const { return m_maxHealth; }
    float GetBaseMaxHealth() const { return m_baseMaxHealth; }
    float GetRegeneration() const { return m_regeneration; }

    // ---- energy and movement
    float GetEnergy() const { return m_energy; }
    // The "energy" property: clamped to 0..100, then EnergyChanged.
    void SetEnergy(float energy);
    int32_t GetMovementLimit() const { return m_movementLimit; }
    const std::vector<eMovementLimit>& GetMovementLimits() const { return m_limits; }
    const float* GetThresholds() const { return m_thresholds; }
    const float* GetRates(int row) const { return m_rates[row]; }

    // ---- life
    uint32_t GetState() const { return m_state; }
    const eQuantTimer& GetRegenerationTimer() const { return m_timer; }
    bool IsDead() const { return (m_state & StateDead) != 0; }
    bool IsSenseless() const { return (m_state & StateSenseless) != 0; }
    bool IsDying() const { return (m_state & StateDying) != 0; }
    // A personage is knocked out instead (senseless and dying); any other
    // actor dies through the death sequence.
    void Kill();
    // Knocks out (with dying: to die or be revived) or revives.
    void SetSenseless(bool senseless, bool dying);
    // A mission's health and energy texts: "50", "0x32", "+10", "-10"; an
    // empty text leaves its value. A health text that is no number warns
    // and changes nothing.
    void ApplyHealthCommand(const std::string& health, const std::string& energy);

    // The actor's state version moves and the focused unit's panel hears it.
    void HealthChanged();
    void EnergyChanged();

    // The periodic step (every 0.3 s of game time on the quant event).
    void Regenerate();
    // The limit the energy allows; stored and handed to the chassis.
    void ComputeMovementLimit();

private:
    eActor* Unit() const;
    void Die();
    void PostKillStats();
    void OnHit();
    void ReadHealth(eSDLReader& reader);
    void ReadEnergy(eSDLReader& reader);

    float m_energy = 100.0f;
    int32_t m_movementLimit = 1;
    float m_thresholds[4] = {0.0f, 20.0f, 40.0f, 60.0f};
    float m_rates[RowCount][4] = {};
    std::vector<eMovementLimit> m_limits;
    float m_maxHealth = 100.0f;
    float m_health = 100.0f;
    float m_regeneration = 0.5f;
    float m_baseMaxHealth = 100.0f;
    eQuantTimer m_timer;
    uint32_t m_state = 0;
};

// What the vitality asks of the human module above it.
struct eVitalityServices
{
    // The value through the actor's "health" ability. Unchanged
    float (*healthAbility)(const eActor& actor, float value) = nullptr;
    // The value through the actor's "power" ability. Unchanged
    float (*powerAbility)(const eActor& actor, float value) = nullptr;
};
eVitalityServices& VitalityServices();

// The "vitality" kind, its keywords, the ui_showHealthBar variable and the
// entity base's state hook.
void RegisterVitality();
const eSDLKeyword* VitalityKeywords();

} // namespace Actor
