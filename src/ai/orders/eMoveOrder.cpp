#include "ai/orders/eMoveOrder.h"

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>

namespace Order {

namespace {
eOrderRegistration g_move;
} // namespace

void eMove::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eMove::Process(int phase)
{
    const eActor* actor = m_actor;
    Actor::eBrain* brain = actor ? actor->GetBrain() : nullptr;
    if (phase == 2 || !brain)
        return Done;
    // A move handed over as an order (a squad's kept task) sets out itself.
    if (phase == 0) {
        brain->destination = destination;
        brain->flags |= Actor::eBrain::FlagMoving;
    }
    return (brain->flags & Actor::eBrain::FlagMoving) ? Running : Done;
}

bool eMove::Query(eOrderQuery& query) const
{
    if (query.kind != eOrderQuery::KindPath || !query.value)
        return eSingleOrder::Query(query);
    ePathAnswer& path = *reinterpret_cast<ePathAnswer*>(query.value);
    path.path = {start, destination};
    path.segment = 0;
    path.position = 0.0f;
    // An order not given yet (a squad's kept task) has its path but no unit
    // on it: it stands at the start.
    const eActor* actor = m_actor;
    if (!actor)
        return true;
    const float dx = destination.x - start.x, dy = destination.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const Vector3& at = actor->GetPosition();
    path.position =
        length > 0.0f ? std::clamp(((at.x - start.x) * dx + (at.y - start.y) * dy) / length, 0.0f, length) : 0.0f;
    return true;
}

void eMove::Load(eSDLReader& reader)
{
    start.x = reader.ReadFloat();
    start.y = reader.ReadFloat();
    destination.x = reader.ReadFloat();
    destination.y = reader.ReadFloat();
}

void eMove::Save(eSDLWriter& writer) const
{
    writer.WriteFloatExact(start.x);
    writer.WriteFloatExact(start.y);
    writer.WriteFloatExact(destination.x);
    writer.WriteFloatExact(destination.y);
}

void RegisterMoveOrder()
{
    eOrder::Register(g_move, "move", []() -> eOrder* { return new eMove(); });
}

} // namespace Order
