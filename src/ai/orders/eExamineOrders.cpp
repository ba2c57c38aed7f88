/*
 * Runs two orders on an entity: one opens an examination of it, the other picks it up. Both first
 * run a bind child that brings the unit to the target, then move on by m_step, while Process keeps
 * testing that the target still exists. eExamine waits until its player has no other examination;
 * eCollect submits an inventory operation and polls it. Saves hold the target and the retry state,
 * not the step or the child, so loading sets the step back to its start.
 */
#include "ai/orders/eExamineOrders.h"

#include "ai/orders/eBindOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "core/eCRC32.h"
#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"
#include "units/chassis/eChassis.h"
#include "units/eActorParts.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/weapons/eTarget.h"

#include <cmath>
#include <string>

namespace Order {

namespace {
eOrderRegistration g_examine;
eOrderRegistration g_collect;

constexpr const char* kExamineFailed = "examine failed";

// The kind's tags ("trailer", "human", ...).
bool Tagged(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

// Gone, or being taken down.
bool IsGone(const eGameEntity* entity)
{
    return !entity || entity->eEntity::HasFlag(uint32_t(eEntity::FlagFinalized));
}

// The id as a saved game names an entity: "0x" and four hexadecimal
// digits, 0xffff for none.
void WriteEntityId(eSDLWriter& writer, const eGameEntity* entity)
{
    const uint16_t id = entity ? uint16_t(entity->GetSlotId()) : uint16_t(0xffff);
    writer.Apply(&eSDLWriter::Hex);
    writer.WriteInteger(int32_t(id));
}

eGameEntity* ReadEntityId(eSDLReader& reader)
{
    uint16_t id = uint16_t(reader.ReadUnsigned() & 0xffffu);
    // Tested before the remap: 0xffff means none and must not be taken for an id.
    if (id == 0xffff)
        return nullptr;
    Scene::RemapEntityId(id);
    return Scene::FindEntityById(id);
}

// May the unit's player look into the actor: an operatable actor only when
// it is selectable and the player's own.
bool MayExamine(const eActor& unit, const eGameEntity& target)
{
    const eActor* actor = eActor::Cast(&target);
    // Entities that are no actors, and actors that are not operatable, are open to every player.
    if (!actor || !actor->HasActorFlag(eActor::FlagOperatable))
        return true;
    const int select = eActor::FindAbleFlag(eTag("select"));
    return actor->HasFlag(select) && actor->GetPlayer() == unit.GetPlayer();
}

GameControl::eControl* Control()
{
    return Actor::GetGameControl();
}
} // namespace

bool Touches(const eGameEntity& unit, const eGameEntity& entity)
{
    // The body zone keeps the bodies it overlaps now, as the collision step sees them.
    const auto& contacts = const_cast<eGameEntity&>(unit).GetBodyZone().registration.m_contacts;
    for (const eSpatialArea::Contact& contact : contacts)
        if (contact.partner && contact.partner->m_owner == static_cast<const void*>(&entity))
            return true;
    return false;
}

// ---- eExamine

eExamine::~eExamine() noexcept(false)
{
    if (GetChild())
        DropChild();
}

eExamine* eExamine::Create(eGameEntity* entity)
{
    auto* order = new eExamine();
    order->m_target = entity;
    return order;
}

void eExamine::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

bool eExamine::CarriedByUnit(const eGameEntity& target) const
{
    // Climbs from the target through its carriers, so an item in a box the unit carries counts
    // too.
    for (const eGameEntity* level = &target; level; level = level->GetCarrier())
        if (level == m_actor)
            return true;
    return false;
}

int eExamine::Steps(eGameEntity& target)
{
    // Steps that need no waiting follow each other within one call: for a human and a target that
    // is no creature, the approach leads to the bind and, once that is Done, straight to the
    // opening.
    while (m_step != StepOpen) {
        switch (m_step) {
        case StepApproach: {
            eActor* creature = eActor::Cast(&target);
            if (creature && Tagged(target, "creature") && !target.IsLinked() &&
                !target.eEntity::HasFlag(uint32_t(eEntity::FlagInactive))) {
                // Behind whatever it does now: it turns once its own orders are done.
                eActor::OrderMode mode;
                mode.flags = 1;
                creature->AddOrder(eRotate::Create(eTarget(m_actor->GetPosition()), 0.0f), mode);
                m_step = StepCreatureTurns;
            } else {
                m_step = Tagged(*m_actor, "human") ? StepBindBone : StepOpen;
            }
            break;
        }
        case StepCreatureTurns: {
            const eActor* creature = eActor::Cast(&target);
            const Actor::eBrain* brain = creature ? creature->GetBrain() : nullptr;
            // Waits for the creature's whole queue, timed orders included, not just for the turn;
            // a creature without a brain is not waited for.
            if (brain && (brain->GetOrders().Count() > 0 || brain->TimedCount() > 0))
                return Running;
            m_step = Tagged(*m_actor, "human") ? StepBindBone : StepOpen;
            break;
        }
        case StepBindBone: {
            SetChild(eBindBone::CreateForExamine(&target));
            // With any result but Done, failure included, the step goes back to StepApproach:
            // later calls of Process run the child there and come through the steps again.
            if (RunChild(true) != Done) {
                m_step = StepApproach;
                return Running;
            }
            m_step = StepOpen;
            break;
        }
        default:
            m_step = StepOpen;
            break;
        }
    }
    GameControl::eControl* control = Control();
    if (!control)
        return Failed;
    // The step stays StepOpen while the player has another examination, so later calls come back
    // here without a new approach.
    if (control->HasExamination(m_actor->GetPlayer()))
        return Running;
    // A target already under examination ends the order as Done, not Failed, with only the phrase
    // spoken.
    if (control->IsInExamination(&target)) {
        Actor::SayPhrase(m_actor, kExamineFailed);
        return Done;
    }
    control->BeginExamination(m_actor, &target, !CarriedByUnit(target));
    return Done;
}

int eExamine::Process(int phase)
{
    if (!m_actor)
        return Failed;
    if (phase == 2)
        return Done;
    eGameEntity* target = m_target.Get();
    if (phase == 0) {
        if (!target)
            return Failed;
        // Something the unit carries needs no walk, so no child is set and the order starts at
        // StepOpen.
        if (CarriedByUnit(*target)) {
            m_step = StepOpen;
        } else {
            m_step = StepApproach;
            SetChild(eBindBone::CreateForExamine(target));
        }
    }
    if (IsGone(target))
        return Failed;
    // Tested again on later calls, so a target that changes player or stops being selectable on
    // the way fails the order.
    if (!MayExamine(*m_actor, *target)) {
        Actor::SayPhrase(m_actor, kExamineFailed);
        return Failed;
    }
    const bool hadChild = GetChild() != nullptr;
    const int result = RunChild(false);
    // Dropped before Steps, which may set a child of its own for the bind.
    if (hadChild && result != Running)
        DropChild();
    if (result == Failed)
        return Failed;
    if (result == Running) {
        // During the approach, contact of the two bodies is enough: the walk is cut short and the
        // steps go on as if it had finished.
        if (m_step != StepApproach || !Touches(*m_actor, *target))
            return Running;
        DropChild();
    }
    return Steps(*target);
}

void eExamine::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const eGameEntity* target = m_target.Get();
    // -1 stands for no target; the cast through uint16_t keeps slot ids at 0 to 65535, so none can
    // collide with it.
    const int32_t words[2] = {m_step, target ? int32_t(uint16_t(target->GetSlotId())) : -1};
    syncer.Add(words, sizeof words);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eExamine::Load(eSDLReader& reader)
{
    m_target = ReadEntityId(reader);
    m_step = StepApproach;
    ReadRetryState(reader);
}

void eExamine::Save(eSDLWriter& writer) const
{
    WriteEntityId(writer, m_target.Get());
    WriteRetryState(writer, 0);
}

// ---- eCollect

eCollect::~eCollect() noexcept(false)
{
    if (GetChild())
        DropChild();
}

eCollect* eCollect::Create(eGameEntity* entity)
{
    auto* order = new eCollect();
    order->m_target = entity;
    order->m_step = 0;
    order->m_operation = -1;
    return order;
}

void eCollect::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eCollect::Process(int phase)
{
    if (!m_actor)
        return Failed;
    if (phase == 2)
        return Done;
    // Picked up, the item's world entity goes into the box or the hand (or
    // is destroyed): that is the success, not a taken item.
    if (m_step == 1 && Inventory::IsOperationDone(m_actor, m_operation))
        return Done;
    eGameEntity* target = m_target.Get();
    if (IsGone(target) || target->IsLinked())
        return Failed;
    if (phase == 0) {
        m_step = 0;
        m_operation = -1;
        // Twice the unit's size, or three times in pose 1: a size of 0.5 gives 1.0 or 1.5.
        float reach = 2.0f * m_actor->GetSize();
        if (m_actor->GetChassis().IsPresent() && m_actor->GetChassis().GetCurrentPose() == 1)
            reach *= 1.5f;
        SetChild(eBindTight::Create(target, 0, reach));
    }
    if (m_step == 0) {
        const int result = RunChild(true);
        if (result != Done)
            return result;
        if (Inventory::RightHandHasPending(m_actor))
            return Failed;
        // The collect action is reset only when this unit is the active entity; other units leave
        // the control alone.
        if (GameControl::eControl* control = Control())
            if (control->GetActiveEntity() == m_actor)
                control->ResetAction("collect");
        Inventory::eOperationRequest request("PickupToRight");
        request.from = Inventory::eLocation::AtEntity(target);
        request.actor = m_actor;
        request.parameters = new Inventory::eParams();
        Inventory::eParams::SetValue(request.parameters->Get(eTag("try_arrange_box")), "1");
        // Submit is given m_operation, the handle that later calls pass to IsOperationDone; m_step
        // 1 then keeps the request from being submitted twice.
        request.Submit(m_operation);
        m_step = 1;
        return Running;
    }
    return Running;
}

void eCollect::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const eGameEntity* target = m_target.Get();
    const int32_t words[3] = {m_operation, int32_t(m_step), target ? int32_t(uint16_t(target->GetSlotId())) : -1};
    syncer.Add(words, sizeof words);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eCollect::Load(eSDLReader& reader)
{
    // Read in the order Save writes: the id, then the retry state. An operation under way is not
    // kept, so its handle goes back to -1.
    m_target = ReadEntityId(reader);
    m_step = 0;
    m_operation = -1;
    ReadRetryState(reader);
}

void eCollect::Save(eSDLWriter& writer) const
{
    WriteEntityId(writer, m_target.Get());
    WriteRetryState(writer, 0);
}

void RegisterExamineOrders()
{
    // Blank orders, without a target until Load reads one.
    eOrder::Register(g_examine, "eExamine", []() -> eOrder* { return new eExamine(); });
    eOrder::Register(g_collect, "eCollect", []() -> eOrder* { return new eCollect(); });
}

} // namespace Order
