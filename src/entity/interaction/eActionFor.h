// The typed action base: an action that runs only on entities of one kind.
//
// Execute hands the info's entity to ExecuteFor when its kind byte carries
// the bit of T (1 game entity, 2 actor, 4 human; the bits add up along the
// class tree, so a human passes all three); otherwise the action does
// nothing. T names its bit as T::kInteractionKind. Main thread only.
#pragma once

#include "entity/eGameEntity.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionInfo.h"

namespace Interaction {

template <class T> class eActionFor : public eAction
{
public:
    void Execute(eInfo& info) override
    {
        eGameEntity* entity = info.entity;
        if (entity && (entity->GetKind() & T::kInteractionKind))
            ExecuteFor(info, static_cast<T&>(*entity));
    }
    virtual void ExecuteFor(eInfo& info, T& entity) = 0;
};

} // namespace Interaction
