#include "ai/orders/eOrderEmit.h"

#include "core/eCRC32.h"
#include "core/eReferenced.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/physics/eBoarder.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <string>

namespace Order {

namespace {

eOrderRegistration g_emit;

} // namespace

int EmitSeatedCrew(eGameEntity& carrier, std::vector<SoftLink<eGameEntity>>* leaving, const eEmitChoice& choice)
{
    eRefPtr<eGameEntity> held(&carrier);
    eRefPtr<eEmitTo> rule(choice.rule);
    int sent = 0;
    // By number, the list read again each time: a walk's first step may
    // change the places.
    for (size_t i = 0; i < carrier.GetPlacer().GetPlaces().size(); ++i) {
        if (choice.limit >= 0 && sent >= choice.limit)
            break;
        eGameEntity* occupant = carrier.GetPlacer().GetPlaces()[i].occupant;
        if (!occupant)
            continue;
        const int kind = occupant->GetPlaceLink().GetKind();
        if (kind != Entity::ePlaceLink::KindPlace && kind != Entity::ePlaceLink::KindHidden)
            continue;
        const bool crew = carrier.GetPlacer().IsPlaceTaken(int(i));
        if ((choice.kind == eEmit::KindCrew && !crew) || (choice.kind == eEmit::KindPassengers && crew))
            continue;
        if (choice.ids) {
            const eActor* unit = eActor::Cast(occupant);
            if (!unit || std::find(choice.ids->begin(), choice.ids->end(), unit->GetActorId()) == choice.ids->end())
                continue;
        }
        eRefPtr<eGameEntity> soldier(occupant);
        Entity::eBoarder::eExit out;
        if (!carrier.GetBoarder().Disembark(out, int(i), choice.rule, Vector3(0.0f, 0.0f, 0.0f)))
            continue;
        ++sent;
        if (leaving)
            leaving->emplace_back(soldier.Get());
    }
    return sent;
}

eEmit* eEmit::Create(int count, int kind, eEmitTo* rule)
{
    auto* order = new eEmit();
    order->count = count;
    order->kind = kind;
    order->rule = eRefPtr<eEmitTo>(rule);
    return order;
}

eEmit* eEmit::Create(const std::vector<uint16_t>& actorIds, eEmitTo* rule)
{
    auto* order = new eEmit();
    order->ids = actorIds;
    order->byList = true;
    order->rule = eRefPtr<eEmitTo>(rule);
    return order;
}

void eEmit::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[4] = {count, kind, m_sent, byList ? int32_t(ids.size()) : -1};
    syncer.Add(words, sizeof words);
    if (!ids.empty())
        syncer.Add(ids.data(), ids.size() * sizeof ids[0]);
}

// count, kind, sent, the id count (-1: not made from a list) and ids, then the rule's class name and
// its own text, or "-". A bare form (older saves) emits everyone.
void eEmit::Load(eSDLReader& reader)
{
    if (!reader.Peek(SDL::kInteger))
        return;
    count = reader.ReadInteger();
    kind = reader.ReadInteger();
    if (kind < KindPassengers || kind > KindAll)
        reader.RaiseError("eOrderEmit", __LINE__, "emit kind " + std::to_string(kind) + " is not 1, 2 or 3");
    m_sent = reader.ReadInteger();
    const int32_t listed = reader.ReadInteger();
    if (listed < -1 || listed > 0xFFFF)
        reader.RaiseError("eOrderEmit", __LINE__, "bad emit id count " + std::to_string(listed));
    ids.clear();
    byList = listed >= 0;
    for (int32_t i = 0; i < listed; ++i)
        ids.push_back(uint16_t(reader.ReadInteger()));
    const std::string name = reader.ReadString();
    rule = eRefPtr<eEmitTo>();
    if (name != "-") {
        rule = eRefPtr<eEmitTo>::Adopt(CreateEmitTo(name));
        // The rule's own fields follow, which nothing else can read past.
        if (!rule)
            reader.RaiseError("eOrderEmit", __LINE__, "unknown emit rule \"" + name + "\"");
        rule->Load(reader);
    }
}

void eEmit::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(count);
    writer.WriteInteger(kind);
    writer.WriteInteger(m_sent);
    writer.WriteInteger(byList ? int32_t(ids.size()) : -1);
    for (uint16_t id : ids)
        writer.WriteInteger(int32_t(id));
    writer.WriteString(rule ? rule->GetClassName() : "-");
    if (rule)
        rule->Save(writer);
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
    eEmitChoice choice;
    choice.kind = kind;
    choice.ids = byList ? &ids : nullptr;
    choice.limit = count < 0 ? -1 : std::max(count - m_sent, 0);
    choice.rule = rule.Get();
    const int sent = choice.limit == 0 ? 0 : EmitSeatedCrew(*actor, &m_leaving, choice);
    m_sent += sent;
    if (sent > 0)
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
