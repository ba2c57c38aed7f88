/*
 * Holds one mine of the plan for a unit, from phase 0 until the order ends. Process reserves the
 * mine and then only watches that it still exists; GiveBack frees it, and the destructor calls
 * that too for an order dropped midway.
 */
#include "ai/orders/eDefuseSequence.h"

#include "units/actor/eActor.h"

#include <string>

namespace Order {

eDefuseSequence* eDefuseSequence::Create(eDefusePlan& plan)
{
    return new eDefuseSequence(plan);
}

eDefuseSequence::eDefuseSequence(eDefusePlan& plan) : m_plan(&plan)
{
    m_plan->AddRef();
}

eDefuseSequence::~eDefuseSequence() noexcept(false)
{
    GiveBack();
    m_plan->Release();
}

void eDefuseSequence::GiveBack()
{
    if (m_mine < 0)
        return;
    // Cleared before the plan is called, so a second GiveBack, as from the destructor after phase
    // 2, finds -1 and returns.
    const int mine = m_mine;
    m_mine = -1;
    m_plan->ReleaseMine(mine);
    m_plan->RefreshMine(mine);
}

int eDefuseSequence::Process(int phase)
{
    if (phase == 2) {
        GiveBack();
        return Done;
    }
    if (phase == 0) {
        eActor* unit = dynamic_cast<eActor*>(GetOwner());
        if (!unit)
            return Failed;
        m_mine = m_plan->FindNearestFree(unit->GetPosition());
        // Every mine cleared or taken by another unit: nothing left here.
        if (m_mine < 0)
            return Done;
        m_plan->ReserveMine(m_mine, unit);
    }
    // A mine gone meanwhile (blown up) frees the unit.
    if (m_mine >= 0 && !m_plan->MineAt(m_mine)) {
        GiveBack();
        return Done;
    }
    return Running;
}

void eDefuseSequence::DescribeDetails(std::string& text) const
{
    text += "mine " + std::to_string(m_mine);
}

} // namespace Order
