// The actor actions: interaction actions that act on units (soldiers,
// vehicles, crewed guns), and the typed base they share.
//
// An eActionFor<T> runs only on entities whose kind byte holds T's bit
// (1 game entity, 2 actor, 4 human; a human holds all three, so an actor
// action runs on a human, a human action never on a vehicle). Each action
// reads its parameters while the description loads, where a wrong one is a
// fatal data error naming the file and line; at run time an action never
// fails: a missing chassis, brain, weapon place, vitality, trailer or
// inventory makes it do nothing. RegisterActorActions enters the actions
// in the registry in their fixed order; the actor, human and brain modules
// must be registered first (the able names). Main thread only.
#pragma once

#include "entity/eGameEntity.h"
#include "entity/eInteraction.h"
#include "entity/eInteractionInfo.h"

#include <cstdint>

class eActor;
class eHuman;

namespace Interaction {

template <class T> struct eKindBitOf;
template <> struct eKindBitOf<eGameEntity>
{
    static constexpr uint8_t value = eEntity::KindGameEntity;
};
template <> struct eKindBitOf<eActor>
{
    static constexpr uint8_t value = eEntity::KindActor;
};
template <> struct eKindBitOf<eHuman>
{
    static constexpr uint8_t value = eEntity::KindHuman;
};

template <class T> class eActionFor : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (entity && (entity->GetKind() & eKindBitOf<T>::value))
            ExecuteFor(info, static_cast<T&>(*entity));
    }
    virtual void ExecuteFor(eInfo& info, T& entity) = 0;
};

// The actor actions into the action registry, in their fixed order.
void RegisterActorActions();

} // namespace Interaction
