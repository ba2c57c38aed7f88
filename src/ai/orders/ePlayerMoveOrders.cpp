#include "ai/orders/ePlayerMoveOrders.h"

#include "core/eReferenced.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"

namespace Order {

namespace {
eOrderRegistration g_advance;
eOrderRegistration g_leave;

bool SitsInPlace(const eGameEntity& unit)
{
    return unit.IsLinked() && unit.GetPlaceLink().GetKind() == Entity::ePlaceLink::KindPlace;
}
} // namespace

eAdvance* eAdvance::Create(const Vector2& point)
{
    eAdvance* order = new eAdvance();
    order->MakePointTask(point);
    return order;
}

void eLeave::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eLeave::Process(int phase)
{
    if (phase == 2 || !m_actor)
        return Done;
    if (!SitsInPlace(*m_actor))
        return Done;
    if (m_asked)
        return Running; // walking out through the door
    m_asked = true;
    eGameEntity* carrier = m_actor->GetCarrier();
    const int place = carrier ? carrier->GetPlacer().FindPlaceOfOccupant(*m_actor) : -1;
    if (place < 0)
        return Failed;
    // The walk's first step may change the places: both stay alive across it.
    eRefPtr<eGameEntity> heldCarrier(carrier), heldUnit(m_actor);
    Entity::eBoarder::eExit out;
    return carrier->GetBoarder().Disembark(out, place, nullptr, Vector3(0.0f, 0.0f, 0.0f)) ? Running : Failed;
}

void RegisterPlayerMoveOrders()
{
    eOrder::Register(g_advance, "eAdvance", []() -> eOrder* { return new eAdvance(); });
    eOrder::Register(g_leave, "eLeave", []() -> eOrder* { return new eLeave(); });
}

} // namespace Order
