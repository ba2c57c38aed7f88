#include "ai/orders/eMineOrders.h"

#include "units/actor/eActor.h"

#include <string>

namespace Order {

eMineSequence* eMineSequence::Create(eMineCellPlan& plan)
{
    return new eMineSequence(plan);
}

eMineSequence::eMineSequence(eMineCellPlan& plan) : m_plan(&plan)
{
    m_plan->AddRef();
}

eMineSequence::~eMineSequence() noexcept(false)
{
    GiveBack();
    m_plan->Release();
}

void eMineSequence::GiveBack()
{
    if (m_cell < 0)
        return;
    const int cell = m_cell;
    m_cell = -1;
    m_plan->ReleaseCell(cell);
    m_plan->RefreshCell(cell);
}

int eMineSequence::Process(int phase)
{
    if (phase == 2) {
        GiveBack();
        return Done;
    }
    if (phase == 0) {
        eActor* unit = dynamic_cast<eActor*>(GetOwner());
        if (!unit)
            return Failed;
        m_cell = m_plan->FindNearestFree(unit->GetPosition());
        // Every cell mined or taken by another unit: nothing left to do here.
        if (m_cell < 0)
            return Done;
        m_plan->ReserveCell(m_cell, unit);
    }
    // The cell stays reserved until the laying steps put the mine down.
    return Running;
}

void eMineSequence::DescribeDetails(std::string& text) const
{
    text += "cell " + std::to_string(m_cell);
}

} // namespace Order
