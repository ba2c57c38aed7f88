#include "units/chassis/eChassisManager.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eChassisTrack.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/chassis/eChassisWheel.h"

#include <strings.h>

namespace Actor {

namespace {

eChassisRegistration* g_chassis = nullptr;
eChassisRegistration g_foot;
Entity::eExtenderRegistration g_managerKind;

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

const eChassis* ChassisOf(const eGameEntity& entity)
{
    if (!(entity.GetKind() & eEntity::KindActor))
        return nullptr;
    const eChassis& chassis = static_cast<const eActor&>(entity).GetChassis();
    return chassis.IsPresent() ? &chassis : nullptr;
}

} // namespace

void RegisterChassis(eChassisRegistration& record, const char* name, eChassis* (*create)())
{
    record.name = name;
    record.create = create;
    for (eChassisRegistration* at = g_chassis; at; at = at->next)
        if (at == &record)
            return;
    record.next = nullptr;
    eChassisRegistration** tail = &g_chassis;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &record;
}

void ResetChassisRegistry()
{
    while (g_chassis) {
        eChassisRegistration* next = g_chassis->next;
        g_chassis->next = nullptr;
        g_chassis = next;
    }
}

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

eChassisManager::~eChassisManager()
{
    for (eChassis* chassis : m_chassis)
        delete chassis;
}

eResource* eChassisManager::CopyFrom(const eResource& source, int mode)
{
    Entity::eExtender::CopyFrom(source, mode);
    if (const eChassisManager* from = dynamic_cast<const eChassisManager*>(&source))
        for (const eChassis* chassis : from->m_chassis) {
            m_chassis.push_back(chassis->Clone());
            if (chassis == from->m_current)
                m_current = m_chassis.back();
        }
    return this;
}

eChassisManager* eChassisManager::OfEntity(const eGameEntity* entity)
{
    static const eTag name("chassis_manager");
    return entity ? dynamic_cast<eChassisManager*>(entity->FindExtender(name)) : nullptr;
}

eChassis* eChassisManager::SetChassis(eActor& actor, const eTag& type, const eSDLReader* reader)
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
    if (m_current)
        m_current->DescribeProperties();
}

void RegisterChassisModule()
{
    RegisterChassisKeywords();
    RegisterFootKeywords();
    RegisterVehicleKeywords();
    RegisterChassis(g_foot, "foot", []() -> eChassis* { return new eChassisFoot(); });
    RegisterWheelChassis();
    RegisterTrackChassis();
    Entity::RegisterExtender(g_managerKind, "chassis_manager",
                             []() -> Entity::eExtender* { return new eChassisManager(); });
    // A human walking to or from a place moves at its chassis's pace.
    Entity::eBoarderServices& boarder = Entity::BoarderServices();
    boarder.walkSpeed = [](const eGameEntity& human) {
        const eChassis* chassis = ChassisOf(human);
        const float speed = chassis ? chassis->GetModeSpeed(3, 0) : 0.0f;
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
    ReleaseChassisKeywords();
    ReleaseFootKeywords();
    ReleaseVehicleKeywords();
    ReleaseWheelChassis();
    ReleaseTrackChassis();
    ResetChassisRegistry();
    Entity::BoarderServices().walkSpeed = nullptr;
    Entity::BoarderServices().turnRate = nullptr;
}

} // namespace Actor
