/*
 * Keeps two sides of squad membership in step: the squad's member records and the squad pointer in
 * each actor's brain. Add moves an actor out of its former squad first, and Remove and the
 * destructor clear only pointers that still name this squad.
 */
#include "units/eSquad.h"

#include "units/eActor.h"

#include <algorithm>

namespace Actor {

eSquad::~eSquad()
{
    for (eMember& member : members)
        if (eActor* actor = member.actor.Get())
            if (actor->GetBrain() && actor->GetBrain()->squad == this)
                actor->GetBrain()->squad = nullptr;
}

void eSquad::Add(eActor& actor, uint32_t flags)
{
    eBrain* brain = actor.GetBrain();
    if (!brain)
        return;
    if (brain->squad && brain->squad != this)
        brain->squad->Remove(actor);
    brain->squad = this;
    for (eMember& member : members)
        if (member.actor.Get() == &actor) {
            // Adding a member again only replaces its flags, so an actor has one record.
            member.flags = flags;
            return;
        }
    eMember member;
    member.flags = flags;
    member.actor = &actor;
    members.push_back(member);
}

void eSquad::Remove(const eActor& actor)
{
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [&](const eMember& member) { return member.actor.Get() == &actor; }),
                  members.end());
    if (actor.GetBrain() && actor.GetBrain()->squad == this)
        actor.GetBrain()->squad = nullptr;
}

eSquad* eSquad::OfActor(const eActor& actor)
{
    return actor.GetBrain() ? actor.GetBrain()->squad : nullptr;
}

} // namespace Actor
