// The chassis kinds by name, and the "chassis_manager" extender that holds
// the chassis an actor can switch between.
//
// A kind registers its creator once at start-up; the list keeps the order
// of registration. The manager owns the chassis it holds and makes one of
// them the actor's current chassis. Main thread.
#pragma once

#include "core/eTag.h"
#include "entity/extenders/eExtender.h"

#include <vector>

class eActor;
class eSDLReader;

namespace Actor {

class eChassis;

// A chassis kind by name.
struct eChassisRegistration
{
    const char* name = nullptr;
    eChassis* (*create)() = nullptr;
    eChassisRegistration* next = nullptr;
};
void RegisterChassis(eChassisRegistration& record, const char* name, eChassis* (*create)());
void ResetChassisRegistry();
// A new chassis of the kind, named after it, or null.
eChassis* CreateChassis(const eTag& type);

class eChassisManager : public Entity::eExtender
{
public:
    ~eChassisManager() override;
    eResource* CreateEmpty() const override { return new eChassisManager(); }
    eResource* CopyFrom(const eResource& source, int mode) override;

    static eChassisManager* OfEntity(const eGameEntity* entity);
    // The actor's current chassis of the kind: kept when the current one has
    // it; made by kind for an actor without one ("Unknown chassis '%1%'" is
    // fatal); else through the actor's manager, made when missing ("Can't
    // create chassis manager" is fatal).
    static eChassis* SetChassis(eActor& actor, const eTag& type, const eSDLReader* reader = nullptr);
    eChassis* Current() const { return m_current; }
    // The current chassis's entries.
    void Describe() override;
    const std::vector<eChassis*>& Chassis() const { return m_chassis; }

private:
    eChassis* Switch(eActor& actor, const eTag& type, const eSDLReader* reader);

    std::vector<eChassis*> m_chassis;
    eChassis* m_current = nullptr;
};

// The chassis keywords, the kinds ("foot") and the manager's extender, and
// their release.
void RegisterChassisModule();
void ReleaseChassisModule();

} // namespace Actor
