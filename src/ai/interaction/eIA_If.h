// The conditions of the interaction "if" branches: the event (its volume,
// component, data value, hit side, effector), the entity's physical state
// and surroundings (terrain, water, altitude, speed), the world (sun light,
// rain, fog of war, difficulty), and actors, humans, crews and carriers.
//
// RegisterConditions enters every keyword in its fixed order; a condition
// reads its parameters after the keyword and never the brace that opens the
// branch's actions. Evaluating is side-effect free (only "rand" and
// "tex_mod" advance the current generator).
// A missing input (no volume, no effector, no extender, an entity of the
// wrong kind) makes a condition false. Main thread only.
#pragma once

#include "core/eTag.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionInfo.h"

namespace Interaction {

// A condition that applies to one kind of entity (T::kInteractionKind: 2
// actor, 4 human); any other entity makes it false.
template <class T> class eConditionFor : public eCondition
{
public:
    bool Evaluate(const eInfo& info) const final
    {
        eGameEntity* entity = info.entity;
        return entity && (entity->GetKind() & T::kInteractionKind) && EvaluateFor(info, static_cast<T&>(*entity));
    }
    virtual bool EvaluateFor(const eInfo& info, T& entity) const = 0;
};

// What the conditions read of the modules above them; an entry not
// installed gives the answer beside it.
struct eConditionServices
{
    // The difficulty name of the loaded mission. Empty
    eTag (*difficulty)() = nullptr;
};
eConditionServices& ConditionServices();

// The component an event names: its own, or, when it names none at all,
// that of its hit volume. None
Actor::eComponent* EventComponent(const eInfo& info);

// Every condition keyword, in registration order (the actor ones included).
void RegisterConditions();

} // namespace Interaction
