// Squads, as far as the battle's statistics need them: the member records,
// each with its flag word (0x4: the member takes part in what its squad
// shares, morale among it) and its actor (a soft link, null once the actor
// is gone). A member's brain points at its squad; the squad does not own
// its members, and whoever makes a squad deletes it (the destructor lets
// every member's brain go). Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"

#include <cstdint>
#include <vector>

class eActor;

namespace Actor {

class eSquad
{
public:
    enum eMemberFlag : uint32_t { MemberShares = 0x4 };

    struct eMember
    {
        uint32_t flags = 0;
        SoftLink<eActor> actor;
    };

    eSquad() = default;
    ~eSquad();
    eSquad(const eSquad&) = delete;
    eSquad& operator=(const eSquad&) = delete;

    // The actor's brain joins the squad (an actor without a brain cannot).
    void Add(eActor& actor, uint32_t flags = MemberShares);
    void Remove(const eActor& actor);
    // The squad of the actor's brain, or null.
    static eSquad* OfActor(const eActor& actor);

    std::vector<eMember> members;
    eTag name;
};

} // namespace Actor
