/*
 * Keeps the chassis kinds in a linked list and runs the extender that lets one actor hold several
 * chassis. While an actor is built, GetOrCreateChassis makes chassis by kind and brings in a
 * manager at the second kind. Afterwards OnEvent drives the choice: it binds the chassis, then
 * goes by the saved name or through Reevaluate, and both end in SetCurrent. m_current and the
 * actor's own chassis pointer are two copies of one fact, so the code that picks a chassis for an
 * attached actor sets them together.
 */
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisWater.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/terrain/eTerritory.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisRailway.h"
#include "units/chassis/eChassisTrack.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/chassis/eChassisWheel.h"

#include <strings.h>

namespace Actor {

namespace {

eChassisRegistration* g_chassis = nullptr;
enum : int32_t { KW_Chassis = 227, KW_ChassisManager, KW_Current };
eSDLKeyword* g_managerKeywords = nullptr;
eSDLKeyword g_managerNodes[3];
eChassisRegistration g_foot;
Entity::eExtenderRegistration g_managerKind;

// Callers count on neither branch coming back: MakeChassis, for one, returns its pointer after
// this without a second check.
[[noreturn]] void ChassisError(const eSDLReader* reader, const std::string& message)
{
    if (reader)
        reader->RaiseError("eChassisManager", __LINE__, message);
    Core::RaiseFatalError("eChassisManager", __LINE__, message.c_str());
}

// A new chassis of the kind; "Unknown chassis '%1%'" for a kind the registry lacks.
eChassis* MakeChassis(const eTag& type, const eSDLReader* reader)
{
    eChassis* made = CreateChassis(type);
    if (!made)
        ChassisError(reader, (Core::format("Unknown chassis '%1%'") % type.Str()).str());
    return made;
}

// GetChassis hands out a reference even for an actor without a chassis, so absence is told by
// IsPresent and turned into null here. The kind bit has to be tested before the static_cast.
const eChassis* ChassisOf(const eGameEntity& entity)
{
    if (!(entity.GetKind() & eEntity::KindActor))
        return nullptr;
    const eChassis& chassis = static_cast<const eActor&>(entity).GetChassis();
    return chassis.IsPresent() ? &chassis : nullptr;
}

} // namespace

// The record and the name string are linked in, not copied, so both must outlive the registry.
// Registering a record again updates its name and creator but keeps its place.
void RegisterChassis(eChassisRegistration& record, const char* name, eChassis* (*create)())
{
    record.name = name;
    record.create = create;
    // This search has to come before next is cleared: clearing it on a record already in the list
    // would cut off the kinds behind it.
    for (eChassisRegistration* at = g_chassis; at; at = at->next)
        if (at == &record)
            return;
    record.next = nullptr;
    // Walking the address of the link rather than the record lets an empty list and a filled one
    // share the same append.
    eChassisRegistration** tail = &g_chassis;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &record;
}

// Unlinks the records without deleting them, since they belong to whoever registered them.
// Clearing next leaves them ready to be registered again.
void ResetChassisRegistry()
{
    while (g_chassis) {
        eChassisRegistration* next = g_chassis->next;
        g_chassis->next = nullptr;
        g_chassis = next;
    }
}

// Kinds match without regard to case and the first registered match wins. The new chassis takes
// the spelling it was asked for, not the registered one.
eChassis* CreateChassis(const eTag& type)
{
    for (const eChassisRegistration* record = g_chassis; record; record = record->next)
        if (strcasecmp(record->name, type.CStr()) == 0) {
            eChassis* made = record->create();
            made->name = type;
            return made;
        }
    return nullptr;
}

eChassisManager::eChassisManager()
{
    // Refresh, description read, destruction and terrain changes.
    for (int bit : {0, 1, 6, 8})
        ChangeFlags(bit, true);
}

// Null while the manager is unattached or sits on an entity that is not an actor; event 1 turns
// the latter into a fatal error.
eActor* eChassisManager::Owner() const
{
    return m_owner && (m_owner->GetKind() & eEntity::KindActor) ? static_cast<eActor*>(m_owner) : nullptr;
}

eChassis* eChassisManager::Find(const eTag& type) const
{
    for (eChassis* chassis : m_chassis)
        if (chassis->name == type)
            return chassis;
    return nullptr;
}

// Switches a living actor, in contrast to Switch, which only swaps pointers while the actor is
// being built.
void eChassisManager::SetCurrent(eChassis* chassis, bool transfer)
{
    eActor* actor = Owner();
    if (!chassis || chassis == m_current || !actor)
        return;
    eChassis* old = m_current;
    // The state is copied before the old chassis hears that it is deactivated, so that it is read
    // while still intact. Without transfer the old one gets neither call.
    if (transfer && old) {
        chassis->CopyState(*old);
        old->OnDeactivated();
    }
    m_current = chassis;
    actor->SetChassis(chassis);
    // A broken chassis still becomes current, but the actor's placement is left as it was and no
    // messages go out.
    if (chassis->IsBroken())
        return;
    actor->ComputePlacement(actor->Placement(), nullptr, nullptr);
    actor->SendMessage(6, 0, 0);
    actor->SendMessage(eActor::MsgRefreshMarker, 0, 0);
    actor->UpdatePlacement(3, 0);
}

// One pass notes the first chassis that matches the terrain and, while leaving water, the first
// that matches as exit chassis. If nothing matches, SetCurrent gets null and the current chassis
// stays.
void eChassisManager::Reevaluate()
{
    eChassis* exit = nullptr;
    eChassis* terrain = nullptr;
    for (eChassis* chassis : m_chassis) {
        if (exitingWater && !exit && chassis->MatchesSwitch(true))
            exit = chassis;
        if (!terrain && chassis->MatchesSwitch(false))
            terrain = chassis;
    }
    if (exitingWater) {
        const eActor* actor = Owner();
        const Terrain::eTerritory* territory = Terrain::GetTerritory();
        const float ground = actor && territory && territory->HasHeightmap()
                                 ? territory->GetHeight(actor->GetPosition().x, actor->GetPosition().y)
                                 : 0.0f;
        // The exit ends when both searches agree, also when both found nothing, or when the ground
        // drops: with a start height of 100 that is below 98. Until then the exit chassis
        // overrides the terrain's choice.
        if (exit == terrain || ground < exitStartHeight - 2.0f) {
            exitingWater = 0;
            SetQuantEvent(false);
        } else if (exit) {
            terrain = exit;
        }
    }
    SetCurrent(terrain, true);
}

void eChassisManager::BeginExitFromWater()
{
    // With the start height this low the drop test in Reevaluate cannot end the exit on this first
    // call. The real height is taken afterwards.
    exitStartHeight = -1e38f;
    exitingWater = 1;
    SetQuantEvent(true);
    Reevaluate();
    const eActor* actor = Owner();
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    exitStartHeight = actor && territory && territory->HasHeightmap()
                          ? territory->GetHeight(actor->GetPosition().x, actor->GetPosition().y)
                          : 0.0f;
}

// Follows airborneCurrent, which the caller sets first. A unit lacking the wanted kind keeps its
// chassis, as Find then returns null.
void eChassisManager::SwitchAirborne()
{
    SetCurrent(Find(eTag(airborneCurrent ? "airborne" : "wheel")), true);
}

void eChassisManager::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0)
        return;
    eSDLKeywordScope scope(reader, g_managerKeywords);
    if (!reader.Peek(SDL::kKeyword) || reader.ReadKeyword() != KW_Current)
        reader.RaiseError("eChassisManager", __LINE__, "unexpected token");
    // Only the name is kept. Event 0 looks the chassis up, so this block does not depend on the
    // chassis having been made.
    currentName = eTag(reader.ReadString());
}

void eChassisManager::OnEvent(const Entity::eEntityEvent& event)
{
    switch (event.event) {
    case 0:
        // All chassis are bound, not just the chosen one, because SetCurrent does not bind on a
        // later switch.
        for (eChassis* chassis : m_chassis)
            chassis->Bind();
        if (!currentName.IsEmpty()) {
            // No transfer here: the named chassis keeps the state it was loaded with instead of
            // taking over that of the provisional one.
            SetCurrent(Find(currentName), false);
            airborneCurrent = m_current && m_current->name == eTag("airborne");
        } else {
            Reevaluate();
        }
        break;
    case 1:
        if (!Owner())
            Core::RaiseFatalError("eChassisManager", __LINE__, "Use chassis_manager with eActor");
        break;
    case 6:
        for (eChassis* chassis : m_chassis)
            chassis->OnOwnerDestroyed();
        break;
    case 8:
    case 11:
        Reevaluate();
        break;
    default:
        break;
    }
}

void eChassisManager::OnAttach()
{
    eActor* actor = Owner();
    if (!actor)
        return;
    // The owner test keeps a repeated attach from announcing the same owner twice.
    for (eChassis* chassis : m_chassis)
        if (chassis->owner != actor) {
            chassis->owner = actor;
            chassis->OnOwnerAssigned();
        }
    // The last chassis is a starting choice, which event 0 may replace by name or terrain.
    if (!m_chassis.empty()) {
        m_current = m_chassis.back();
        actor->SetChassis(m_current);
    }
}

eChassisManager::~eChassisManager()
{
    for (eChassis* chassis : m_chassis)
        delete chassis;
}

// Clones are appended to whatever the manager holds, so it should start empty. The current chassis
// is mapped to its clone, since the source's pointer belongs to the source; the clones get their
// owner in OnAttach.
eResource* eChassisManager::CopyFrom(const eResource& source, int mode)
{
    Entity::eExtender::CopyFrom(source, mode);
    if (const eChassisManager* from = dynamic_cast<const eChassisManager*>(&source)) {
        currentName = from->currentName;
        for (const eChassis* chassis : from->m_chassis) {
            m_chassis.push_back(chassis->Clone());
            if (chassis == from->m_current)
                m_current = m_chassis.back();
        }
    }
    return this;
}

eChassisManager* eChassisManager::OfEntity(const eGameEntity* entity)
{
    static const eTag name("chassis_manager");
    return entity ? dynamic_cast<eChassisManager*>(entity->FindExtender(name)) : nullptr;
}

// An actor read with "wheel" and then "airborne" gets no manager on the first call. The second
// call creates one, adopts the wheel chassis into it and makes the airborne one current.
eChassis* eChassisManager::GetOrCreateChassis(eActor& actor, const eTag& type, const eSDLReader* reader)
{
    eChassis& current = actor.GetChassis();
    if (current.IsPresent() && current.name == type)
        return &current;
    if (!current.IsPresent()) {
        eChassis* made = MakeChassis(type, reader);
        actor.SetChassis(made);
        return made;
    }
    eChassisManager* manager = OfEntity(&actor);
    if (!manager) {
        manager = dynamic_cast<eChassisManager*>(actor.GetOrCreateExtender(eTag("chassis_manager")));
        if (!manager)
            ChassisError(reader, "Can't create chassis manager");
        // The chassis the actor had becomes the manager's first.
        manager->m_chassis.push_back(&current);
        manager->m_current = &current;
    }
    return manager->Switch(actor, type, reader);
}

// Neither transfers state nor refits the placement. If a kind were held twice, the last one would
// be taken, whereas Find takes the first.
eChassis* eChassisManager::Switch(eActor& actor, const eTag& type, const eSDLReader* reader)
{
    eChassis* found = nullptr;
    for (eChassis* chassis : m_chassis)
        if (chassis->name == type)
            found = chassis;
    if (!found) {
        found = MakeChassis(type, reader);
        m_chassis.push_back(found);
    }
    m_current = found;
    actor.SetChassis(found);
    return found;
}

void eChassisManager::Describe()
{
    if (HasAirborne()) {
        static const DDA::eEnumName kCurrent[] = {{"wheel", 0}, {"airborne", 1}, {nullptr, 0}};
        int value = m_current && m_current->name == eTag("airborne") ? 1 : 0;
        // An accepted property is not enough: the switch is made only if the value differs from
        // airborneCurrent. That field must be set before SwitchAirborne, which reads it.
        if (DDA::PropertyEnumTable("current", value, kCurrent) && (value == 1) != (airborneCurrent != 0)) {
            airborneCurrent = value == 1;
            SwitchAirborne();
        }
    }
    for (eChassis* chassis : m_chassis)
        if (DDA::eSectionScope section{chassis->name.CStr()})
            chassis->DescribeProperties();
}

void eChassisManager::Save(eSDLWriter& writer, const Entity::eExtender* reference)
{
    const eChassisManager* prototype = dynamic_cast<const eChassisManager*>(reference);
    writer.PushKeywords(g_managerKeywords);
    for (size_t i = 0; i < m_chassis.size(); ++i) {
        // Chassis are paired with the prototype's by index, not by kind; those past the end of its
        // list are saved without a reference.
        const eChassis* base =
            prototype && i < prototype->m_chassis.size() ? prototype->m_chassis[i] : nullptr;
        writer.OpenBlock(KW_Chassis);
        writer.WriteString(m_chassis[i]->name.CStr());
        m_chassis[i]->Save(writer, base);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    const eTag prototypeCurrent = prototype ? prototype->currentName : eTag();
    // Only a unit with an airborne chassis stores its choice, since the others pick by terrain
    // again. Without a prototype the name compared is empty.
    if (HasAirborne() && m_current && m_current->name != prototypeCurrent) {
        writer.OpenBlock(KW_ChassisManager);
        writer.OpenBlock(KW_Current);
        writer.WriteString(m_current->name.CStr());
        writer.Apply(eSDLWriter::BlockEnd);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void RegisterChassisModule()
{
    eSDLKeyword::Register(g_managerNodes[0], g_managerKeywords, "Chassis", KW_Chassis);
    eSDLKeyword::Register(g_managerNodes[1], g_managerKeywords, "ChassisManager", KW_ChassisManager);
    eSDLKeyword::Register(g_managerNodes[2], g_managerKeywords, "Current", KW_Current);
    // The order of the registrations below is the order in which CreateChassis searches the kinds.
    RegisterChassisKeywords();
    RegisterFootKeywords();
    RegisterVehicleKeywords();
    RegisterChassis(g_foot, "foot", []() -> eChassis* { return new eChassisFoot(); });
    RegisterWheelChassis();
    RegisterTrackChassis();
    RegisterRailwayChassis();
    RegisterAirborneChassis();
    RegisterWaterChassis();
    Entity::RegisterExtender(g_managerKind, "chassis_manager",
                             []() -> Entity::eExtender* { return new eChassisManager(); });
    // A human walking to or from a place moves at its chassis's pace.
    Entity::eBoarderServices& boarder = Entity::BoarderServices();
    boarder.seated = [](eGameEntity& carrier, int place) {
        if (carrier.GetKind() & eEntity::KindActor)
            static_cast<eActor&>(carrier).GetChassis().OnCrewSeated(place);
    };
    boarder.walkSpeed = [](const eGameEntity& human) {
        const eChassis* chassis = ChassisOf(human);
        const float speed = chassis ? chassis->GetModeSpeed(3, 0) : 0.0f;
        // The fallback also covers a chassis that reports zero, so that a walker does not stand
        // still for ever.
        return speed > 0.0f ? speed : 0.05f;
    };
    boarder.turnRate = [](const eGameEntity& human) {
        const eChassis* chassis = ChassisOf(human);
        const float rate = chassis ? chassis->GetTurnRate() : 0.0f;
        return rate > 0.0f ? rate : 0.01f;
    };
}

void ReleaseChassisModule()
{
    eSDLKeyword::Release(g_managerKeywords);
    ReleaseChassisKeywords();
    ReleaseFootKeywords();
    ReleaseVehicleKeywords();
    ReleaseWheelChassis();
    ReleaseTrackChassis();
    ReleaseRailwayChassis();
    ReleaseAirborneChassis();
    ReleaseWaterChassis();
    // Emptying the list here lets a later RegisterChassisModule build it afresh from the same
    // static records.
    ResetChassisRegistry();
    Entity::BoarderServices().walkSpeed = nullptr;
    Entity::BoarderServices().turnRate = nullptr;
    Entity::BoarderServices().seated = nullptr;
}

} // namespace Actor
