// The component, crew and place actions: they break and repair an actor's
// components, open and close crew places, kill, throw out or emit a
// vehicle's crew, let one soldier get off, play an animation on a place's
// occupant, take an armour item off as an entity of its own and spawn a
// soldier at an entity.
//
// Component states are 0 whole, 1 broken, 2 destroyed ("repair", "break",
// "destroy" in text). Loading a wrong word is a fatal data error naming the
// file and line; at run time, when the component, placer, place, occupant,
// holder, item, bone or spawned entity is not there, the action (or that
// step) is skipped. The crew actions walk the places by number and read the place
// list again at each step: the events they raise and the occupants they
// destroy may change it. Main thread only.
#pragma once

#include "ai/interaction/eIA_Actor.h"
#include "core/eTag.h"
#include "core/eTags.h"

#include <cstdint>

class eActor;
class eHuman;

namespace Actor {
struct eComponent;
}

namespace Interaction {

class eAction_Component : public eAction
{
public:
    enum eState : uint32_t { StateRepair = 0, StateBreak = 1, StateDestroy = 2 };

    // The state change shared by "component" and "components": a whole
    // component about to change is reported first; a broken or destroyed
    // one is not broken again.
    void Apply(Actor::eComponent& component, eInfo& info) const;
    uint32_t GetState() const { return m_state; }

protected:
    void LoadState(eSDLReader& reader);

    uint32_t m_state = StateRepair;
};

// The component the event concerns, else the one of its hit volume.
class eAction_CurrentComponent : public eAction_Component
{
public:
    void Execute(eInfo& info) override;
    void Load(eSDLReader& reader) override { LoadState(reader); }
};

// Every component of the actor whose tags hold all the filter's.
class eAction_Components : public eAction_Component
{
public:
    void Execute(eInfo& info) override;
    void Load(eSDLReader& reader) override;
    const eTags& GetFilter() const { return m_filter; }

private:
    eTags m_filter;
};

// The places of a name or group are closed (disabled) or opened.
class eCrewEnable : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo& info, eActor& actor) override;
    void Load(eSDLReader& reader) override;

private:
    eTag m_name;
    bool m_byPlace = false;
    bool m_enable = false;
};

// The live crew of every place (or of the named one): thrown out under
// brain control mode 1 ("throw_off_from_vehicle" decides how they die),
// else destroyed and reported to the statistics.
class eKillCrew : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo& info, eActor& vehicle) override;
    void Load(eSDLReader& reader) override;

private:
    eTag m_place;
};

// Every seated crew member (linked to a bone, or hidden inside) walks out.
class eAction_CrewEmit : public eActionFor<eActor>
{
public:
    void ExecuteFor(eInfo& info, eActor& vehicle) override;
};

// The soldier sitting on a place bone of his carrier walks out.
class eAction_GetOff : public eActionFor<eHuman>
{
public:
    void ExecuteFor(eInfo& info, eHuman& human) override;
};

// An animation order for the soldier in the named place.
class eAction_AnimatePlace : public eAction
{
public:
    void Execute(eInfo& info) override;
    void Load(eSDLReader& reader) override;

private:
    eTag m_place;
    eTag m_animation;
};

// The item of an armour holder comes off as an entity at the holder's
// bone; the child actions run on it.
class eAction_TakeOff : public eComplexAction
{
public:
    void Execute(eInfo& info) override;
    void Load(eSDLReader& reader) override;

private:
    eTag m_holder;
};

// A soldier of the breed appears at the entity, facing its way; the child
// actions run on him.
class eAction_SpawnHuman : public eComplexAction
{
public:
    void Execute(eInfo& info) override;
    void Load(eSDLReader& reader) override;

private:
    eTag m_breed;
};

} // namespace Interaction
