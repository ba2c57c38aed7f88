#include "ai/humans/eUnitBrain.h"

#include "ai/brains/eVehicleBrain.h"
#include "ai/orders/eMovementOrders.h"
#include "core/eQuantControl.h"
#include "units/eOrderComplex.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>

namespace Actor {

namespace {
eBrainRegistration g_human;
} // namespace

void eUnitBrain::CopySettings(const eBrain& source)
{
    eBrain::CopySettings(source);
    if (const auto* other = dynamic_cast<const eUnitBrain*>(&source))
        m_morale = other->m_morale;
}

void eUnitBrain::AddMorale(float amount)
{
    // No number, no change: morale stays a value of 0..100.
    if (std::isnan(amount))
        return;
    m_morale = std::clamp(m_morale + amount, 0.0f, 100.0f);
    if (amount < 0.0f)
        m_lossUntil = GetGameTime() + kMoraleLossTime;
}

void eUnitBrain::OnWounded()
{
    const eVitalityExtender* vitality = eVitalityExtender::OfEntity(owner);
    if (!vitality)
        return;
    // Health below 0 (a dead body taking more hits) is no morale at all.
    const float percent = std::max(0.0f, 100.0f * vitality->GetHealth() / vitality->GetMaxHealth());
    if (m_morale > percent)
        m_morale = percent;
}

void eUnitBrain::GoTo(const Vector2& point)
{
    eBrain::GoTo(point);
    if (!owner)
        return;
    // The move takes the place of what the unit was doing; from inside a
    // running order (whose stack cuts itself down only when it ends) it
    // goes in front of it instead.
    if (GetOrders().IsExecuting()) {
        QueueOrder(Order::eMoveTask::Create(point), {2, 0});
        return;
    }
    GetOrders().Truncate(0);
    QueueOrder(Order::eMoveTask::Create(point), {1, 0});
}

void RegisterBrainKinds()
{
    RegisterBrain(g_human, "human", []() -> eBrain* { return new eUnitBrain(); });
    RegisterVehicleBrain();
    // The brains' able names follow the actors' own in the shared table.
    for (const char* name : {"emit_on_attack", "emit_passangers_on_enemy", "emit_crew_on_injure", "emit_on_mandie",
                             "burning", "sinking"})
        eActor::RegisterAbleFlag(eTag(name));
}

void ReleaseBrainKinds()
{
    ResetBrainRegistry();
}

} // namespace Actor
