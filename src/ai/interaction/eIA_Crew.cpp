/*
 * Carries out the scripted changes to a unit's components, crew places, occupants and worn items.
 * Load methods take an action's words in a fixed order, and the execute methods later find their
 * target through the event info, returning early when a link of that search is absent. Component
 * changes all pass through Apply, while taking an item off and spawning a soldier both end in
 * RunChildrenOn, which points the child actions at the new entity. Counted references are held
 * across steps that raise events or remove occupants, because the objects are still used
 * afterwards.
 */
#include "ai/interaction/eIA_Crew.h"

#include "ai/orders/eAnimationOrders.h"
#include "ai/humans/eHuman.h"
#include "ai/orders/eOrderEmit.h"
#include "animation/eBone.h"
#include "core/eReferenced.h"
#include "data/eSDLReader.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/physics/eBoarder.h"
#include "entity/eEntitySpawn.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"

namespace Interaction {

namespace {

constexpr const char* kSource = "eIA_Actor";

// The entity state bit of a unit whose component changes are reported.
constexpr uint32_t kDamageReportSwitch = 0x200000;

// Null and entities that are not actors give false, so callers may pass an empty place's occupant.
// An actor without a vitality extender cannot be dead and counts as live.
bool IsLiveActor(const eGameEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindActor))
        return false;
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(entity);
    return !vitality || !vitality->IsDead();
}

// The child actions of a complex action on a copy of the info naming the entity.
void RunChildrenOn(eComplexAction& children, const eInfo& info, eGameEntity& entity)
{
    // Working on a copy leaves the caller's info naming its own entity, while the other fields go
    // along to the children.
    eInfo on = info;
    on.entity = &entity;
    // The qualified name turns virtual dispatch off. A plain Execute call would land in the
    // derived action that is already running and repeat it without end.
    children.eComplexAction::Execute(on);
}

const eTag& ThrowOffFromVehicle()
{
    // Built on the first call, so the tag does not depend on the order in which static objects are
    // constructed.
    static const eTag name("throw_off_from_vehicle");
    return name;
}

} // namespace

// ---- components

void eAction_Component::LoadState(eSDLReader& reader)
{
    const std::string& word = reader.ReadIdentifier(true);
    if (word == "break")
        m_state = StateBreak;
    else if (word == "destroy")
        m_state = StateDestroy;
    else if (word == "repair")
        m_state = StateRepair;
    else
        reader.RaiseError(kSource, __LINE__, "Invalid component state");
}

// Example: "break" on a destroyed component stops at the second test, "destroy" on a broken one is
// set without a report, and "destroy" on a whole one is reported and then set.
void eAction_Component::Apply(Actor::eComponent& component, eInfo& info) const
{
    eActor* actor = component.owner;
    if (!actor)
        return;
    // The events below may let go of the unit that holds the component.
    eRefPtr<eGameEntity> held(actor);
    // The report has to precede SetState, since the test reads the old state. A repair is not
    // reported, nor is a unit whose switch bit is off.
    if (component.state == Actor::eComponentGeneric::StateWork && m_state != StateRepair &&
        actor->eEntity::HasFlag(kDamageReportSwitch))
        Actor::eComponentGeneric::ReportChange(eTags(), component, true);
    // Only a break is filtered by the old state; repair and destroy go on to SetState whatever it
    // was.
    if (m_state == StateBreak && component.state != Actor::eComponentGeneric::StateWork)
        return;
    Actor::eComponentGeneric::SetState(component, uint8_t(m_state), &info);
}

void eAction_CurrentComponent::Execute(eInfo& info)
{
    // The flag bits say which fields of the info count, so the pointer is read only under its bit.
    // A flagged but null component still falls back to the hit volume, whose description names the
    // component to find on the actor.
    Actor::eComponent* component = (info.flags & eInfo::BitComponent) ? info.component : nullptr;
    if (!component && (info.flags & eInfo::BitVolume) && info.volume && info.volume->GetDescription())
        if (eActor* actor = eActor::Cast(info.entity))
            component = actor->FindComponent(info.volume->GetDescription()->component);
    if (component)
        Apply(*component, info);
}

void eAction_Components::Load(eSDLReader& reader)
{
    // The filter is optional and is told from the state word by its token type: a string is split
    // at spaces into tags, an identifier goes straight to LoadState.
    if (reader.Peek(SDL::kString))
        m_filter.Parse(reader.ReadString(), ' ');
    LoadState(reader);
}

void eAction_Components::Execute(eInfo& info)
{
    eActor* actor = eActor::Cast(info.entity);
    if (!actor)
        return;
    // Apply holds the actor only while it runs, but the loop reads the component list again after
    // it returns, so the loop needs a reference of its own.
    eRefPtr<eGameEntity> held(actor);
    // By number: a component's events run descriptions that may touch the list.
    for (size_t i = 0; i < actor->Components().size(); ++i) {
        Actor::eComponent* component = actor->Components()[i];
        if (component && component->description && component->description->names.ContainsAll(m_filter))
            Apply(*component, info);
    }
}

// ---- crew places

void eCrewEnable::Load(eSDLReader& reader)
{
    // The order in the text is the kind word, the name, then the optional switch.
    const std::string& kind = reader.ReadIdentifier(true);
    if (kind == "place")
        m_byPlace = true;
    else if (kind == "group")
        m_byPlace = false;
    else
        reader.RaiseError(kSource, __LINE__, "unexpected token");
    m_name = eTag(reader.ReadString());
    m_enable = reader.ReadOptionalBool();
}

void eCrewEnable::ExecuteFor(eInfo&, eActor& actor)
{
    // The loop does not stop at the first match, because several places may share a group. Only
    // the disabled bit changes: other flags and a seated occupant are left alone.
    for (Entity::ePlacer::ePlace& place : actor.GetPlacer().Places())
        if ((m_byPlace ? place.name : place.group) == m_name) {
            if (m_enable)
                place.flags &= ~uint32_t(Entity::ePlacer::StateDisabled);
            else
                place.flags |= Entity::ePlacer::StateDisabled;
        }
}

void eKillCrew::Load(eSDLReader& reader)
{
    // Without a string the tag stays empty, which ExecuteFor takes as every place.
    if (reader.Peek(SDL::kString))
        m_place = eTag(reader.ReadString());
}

void eKillCrew::ExecuteFor(eInfo&, eActor& vehicle)
{
    eRefPtr<eGameEntity> held(&vehicle);
    Entity::ePlacer& placer = vehicle.GetPlacer();
    for (size_t i = 0; i < placer.GetPlaces().size(); ++i) {
        // This reference is good only until the place is released or its occupant destroyed, so
        // nothing reads it after the occupant has been taken from it.
        const Entity::ePlacer::ePlace& place = placer.GetPlaces()[i];
        if (!m_place.IsEmpty() && m_place != place.name)
            continue;
        eGameEntity* found = place.occupant;
        if (!IsLiveActor(found))
            continue;
        // Held before the place lets go of him, since he is still moved and sent an event
        // afterwards.
        eRefPtr<eGameEntity> occupant(found);
        if (vehicle.IsBrainMode1()) {
            // He leaves the place first and is then put at the vehicle's position, so the event
            // finds him already outside and there.
            placer.ReleasePlace(int(i));
            occupant->Placement().T = vehicle.GetPosition();
            occupant->UpdatePlacement(1, 0);
            // A fresh info names the occupant alone; the bullet, direction or data of the
            // triggering event do not reach his handler.
            eInfo thrown(occupant.Get());
            thrown.RaiseMappedEvent(ThrowOffFromVehicle());
        } else {
            // The casualty is reported with the vehicle as its cause before the occupant is
            // destroyed, while he can still be described.
            Scene::Stats::eCause cause;
            cause.FromEntity(&vehicle);
            Scene::Stats::eEvent event =
                Scene::Stats::eEvent::FromCause(Scene::Stats::EventCasualty, occupant.Get(), cause);
            Scene::Stats::Notify(event);
            placer.DestroyOccupant(int(i));
        }
    }
}

void eAction_CrewEmit::ExecuteFor(eInfo&, eActor& vehicle)
{
    Order::EmitSeatedCrew(vehicle);
}

void eAction_GetOff::ExecuteFor(eInfo&, eHuman& human)
{
    // A link of another kind, such as one that is not to a place, is left as it is.
    if (!human.IsLinked() || human.GetPlaceLink().GetKind() != Entity::ePlaceLink::KindPlace)
        return;
    eGameEntity* carrier = human.GetCarrier();
    // The index is looked up from the carrier's side; -1 stands for no carrier as well, so one
    // test covers both.
    const int place = carrier ? carrier->GetPlacer().FindPlaceOfOccupant(human) : -1;
    if (place < 0)
        return;
    // Both are held because leaving breaks the link between them.
    eRefPtr<eGameEntity> heldCarrier(carrier), heldHuman(&human);
    Entity::eBoarder::eExit out;
    carrier->GetBoarder().Disembark(out, place, nullptr, Vector3(0.0f, 0.0f, 0.0f));
}

void eAction_AnimatePlace::Load(eSDLReader& reader)
{
    m_place = eTag(reader.ReadString());
    m_animation = eTag(reader.ReadString());
}

void eAction_AnimatePlace::Execute(eInfo& info)
{
    if (!info.entity)
        return;
    const Entity::ePlacer::ePlace* place = info.entity->GetPlacer().FindPlace(m_place);
    eGameEntity* occupant = place ? place->occupant.Get() : nullptr;
    // The kind test is what makes the cast to an actor below valid.
    if (!occupant || !(occupant->GetKind() & eEntity::KindHuman))
        return;
    eActor::OrderMode mode;
    mode.flags = 9;
    mode.SetRandomDelay();
    static_cast<eActor*>(occupant)->AddOrder(Order::ePlayAnimation::Create(m_animation.Str(), 1.0f, 1), mode);
}

// ---- items and new soldiers

void eAction_TakeOff::Load(eSDLReader& reader)
{
    m_holder = eTag(reader.ReadString());
    eComplexAction::Load(reader);
}

void eAction_TakeOff::Execute(eInfo& info)
{
    eGameEntity* entity = info.entity;
    if (!entity)
        return;
    eRefPtr<eGameEntity> held(entity);
    // A missing holder and a holder of another type both come out of the cast as null, so the item
    // test handles either.
    auto* armour = dynamic_cast<Inventory::eHolderArmor*>(Inventory::GetHolder(entity, m_holder));
    Inventory::eItem* item = armour ? armour->GetItem() : nullptr;
    if (!item)
        return;
    eRefPtr<eGameEntity> taken(item->ExtractEntity(entity));
    if (!taken)
        return;
    // Without a bone name, a skeleton or a matching bone, the entity keeps the placement it was
    // extracted with, and the child actions still run.
    if (!armour->bone.IsEmpty() && entity->GetSkeleton())
        if (eBone* bone = entity->GetSkeleton()->FindBone(armour->bone)) {
            taken->Placement() = bone->GetWorldMatrix();
            taken->UpdatePlacement(3, 0);
        }
    RunChildrenOn(*this, info, *taken);
}

void eAction_SpawnHuman::Load(eSDLReader& reader)
{
    m_breed = eTag(reader.ReadString());
    eComplexAction::Load(reader);
}

void eAction_SpawnHuman::Execute(eInfo& info)
{
    eGameEntity* entity = info.entity;
    if (!entity)
        return;
    eRefPtr<eGameEntity> held(entity);
    eEntitySpawn spawn;
    // The X axis of the placement serves as the facing direction.
    spawn.SetHumanModel(m_breed).SetPosition(entity->GetPosition()).SetDirection(entity->GetPlacement().X);
    eEntity* made = spawn.SpawnGameEntity();
    if (!made)
        return;
    // The spawn request gave a human his breed, kit and all.
    eRefPtr<eGameEntity> human(static_cast<eGameEntity*>(made));
    RunChildrenOn(*this, info, *human);
}

} // namespace Interaction
