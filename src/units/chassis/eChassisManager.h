// The chassis kinds by name, and the "chassis_manager" extender that holds
// the chassis an actor can switch between.
//
// A kind registers its creator once at start-up; the list keeps the order
// of registration. The manager owns the chassis it holds for the actor's
// whole life and makes one of them the actor's current chassis: the one
// its "Current" names when the entity is refreshed, else the first whose
// switch condition matches the terrain under the actor (re-evaluated as the
// terrain changes), keeping the exit chassis while the unit climbs out of
// water. Main thread.
#pragma once

#include "core/eTag.h"
#include "entity/extenders/eExtender.h"

#include <vector>

class eActor;
class eSDLReader;
class eSDLWriter;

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
    eChassisManager();
    ~eChassisManager() override;
    eResource* CreateEmpty() const override { return new eChassisManager(); }
    eResource* CopyFrom(const eResource& source, int mode) override;

    static eChassisManager* OfEntity(const eGameEntity* entity);
    // The actor's current chassis of the kind: kept when the current one has
    // it; made by kind for an actor without one ("Unknown chassis '%1%'" is
    // fatal); else through the actor's manager, made when missing ("Can't
    // create chassis manager" is fatal).
    static eChassis* GetOrCreateChassis(eActor& actor, const eTag& type, const eSDLReader* reader = nullptr);
    eChassis* Current() const { return m_current; }
    // The first chassis of the kind, or null.
    eChassis* Find(const eTag& type) const;
    // Makes the chassis current (nothing for null or the current one); with
    // transfer it takes over the run-time state of the one it replaces.
    void SetCurrent(eChassis* chassis, bool transfer);
    // The current chassis by the terrain under the actor.
    void Reevaluate();
    // The water chassis climbs out: its exit chassis stays current until the
    // terrain's own takes over or the ground falls 0.1 m below the start.
    void BeginExitFromWater();
    bool HasAirborne() const { return Find(eTag("airborne")) != nullptr; }
    virtual void SwitchAirborne();
    void LoadBlock(int phase, eSDLReader& reader) override;
    // Each chassis as a "Chassis" block against the prototype's chassis at
    // its place; the current one in a "ChassisManager" block when it can be
    // chosen and differs from the prototype's.
    void Save(eSDLWriter& writer, const Entity::eExtender* reference) override;
    using Entity::eExtender::Save;
    void OnEvent(const Entity::eEntityEvent& event) override;
    void OnAttach() override;
    using Entity::eExtender::OnAttach;
    // "current" for a unit that flies, then each chassis in a section named
    // after its kind.
    void Describe() override;
    const std::vector<eChassis*>& Chassis() const { return m_chassis; }

private:
    eChassis* Switch(eActor& actor, const eTag& type, const eSDLReader* reader);

    eActor* Owner() const;

    std::vector<eChassis*> m_chassis;
    eChassis* m_current = nullptr;

public:
    uint8_t exitingWater = 0;
    float exitStartHeight = -1e38f;
    uint8_t airborneCurrent = 0;
    eTag currentName;
};

// The chassis keywords, the kinds ("foot") and the manager's extender, and
// their release.
void RegisterChassisModule();
void ReleaseChassisModule();

} // namespace Actor
