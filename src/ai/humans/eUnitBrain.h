// The soldier's brain until the soldier's own mind comes: the brain base
// (orders, states, settings, route) with the soldier's morale. It holds the soldier's morale (0..100, 100 at start): a change is
// clamped, a loss starts a 10 s timer, and a wound lowers it to the health
// percentage when it stands above. GoTo queues an eMoveTask.
// Registered by the brain type "human".
// Main thread, inside quants.
#pragma once

#include "units/eActorParts.h"

#include <cstdint>

namespace Actor {

class eUnitBrain : public eBrain
{
public:
    static constexpr int32_t kMoraleLossTime = 10000;

    eBrain* CreateNew() const override { return new eUnitBrain(); }
    // The settings, and the morale a copied soldier starts with.
    void CopySettings(const eBrain& source) override;
    void AddMorale(float amount) override;
    void OnWounded() override;
    // Kept and moving, then an eMoveTask to the point.
    void GoTo(const Vector2& point) override;

    eHumanRules* HumanRules() override { return &m_rules; }
    float GetMorale() const { return m_morale; }
    // Game time until which the last loss counts; 0 before any.
    int32_t GetMoraleLossUntil() const { return m_lossUntil; }

private:
    float m_morale = 100.0f;
    int32_t m_lossUntil = 0;
    eHumanRules m_rules;
};

void RegisterBrainKinds();
void ReleaseBrainKinds();

} // namespace Actor
