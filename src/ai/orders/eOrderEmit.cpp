#include "ai/orders/eOrderEmit.h"

#include "core/eReferenced.h"
#include "entity/physics/eBoarder.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"

namespace Order {

namespace {

eOrderRegistration g_emit;

} // namespace

void EmitSeatedCrew(eGameEntity& carrier, std::vector<SoftLink<eGameEntity>>* leaving)
{
    eRefPtr<eGameEntity> held(&carrier);
    // By number, the list read again each time: a walk's first step may
    // change the places.
    for (size_t i = 0; i < carrier.GetPlacer().GetPlaces().size(); ++i) {
        eGameEntity* occupant = carrier.GetPlacer().GetPlaces()[i].occupant;
        if (!occupant)
            continue;
        const int kind = occupant->GetPlaceLink().GetKind();
        if (kind != Entity::ePlaceLink::KindPlace && kind != Entity::ePlaceLink::KindHidden)
            continue;
        eRefPtr<eGameEntity> soldier(occupant);
        Entity::eBoarder::eExit out;
        if (carrier.GetBoarder().Disembark(out, int(i), nullptr, Vector3(0.0f, 0.0f, 0.0f)) && leaving)
            leaving->emplace_back(soldier.Get());
    }
}

int eEmit::Process(int phase)
{
    if (phase == 2) {
        // The carrier may be gone already: its placer went with it.
        if (eGameEntity* carrier = m_carrier.Get())
            carrier->GetPlacer().SetEmitting(false);
        m_carrier = nullptr;
        return Done;
    }
    eActor* actor = dynamic_cast<eActor*>(GetOwner());
    if (!actor)
        return Done;
    if (phase == 0) {
        m_carrier = actor;
        actor->GetPlacer().SetEmitting(true);
        SetFlag(FlagNeedsFinish, true);
    }
    // A seat whose door is busy tries again once the door is free; a seat
    // without any usable exit keeps its occupant and ends the order.
    const size_t before = m_leaving.size();
    EmitSeatedCrew(*actor, &m_leaving);
    if (m_leaving.size() != before)
        return Running;
    for (const SoftLink<eGameEntity>& soldier : m_leaving)
        if (soldier && actor->GetBoarder().IsWalking(*soldier))
            return Running;
    return Done;
}

void RegisterEmitOrder()
{
    eOrder::Register(g_emit, "emit", []() -> eOrder* { return new eEmit(); });
}

} // namespace Order
