// The actor actions: interaction actions that act on units (soldiers,
// vehicles, crewed guns).
//
// They derive from eActionFor<T> (entity/interaction/eActionFor.h), so an actor action
// runs on a human and a human action never on a vehicle. Each action
// reads its parameters while the description loads, where a wrong one is a
// fatal data error naming the file and line; at run time an action never
// fails: a missing chassis, brain, weapon place, vitality, trailer or
// inventory makes it do nothing. RegisterActorActions enters the actions
// in the registry in their fixed order; the actor, human and brain modules
// must be registered first (the able names). Main thread only.
#pragma once

#include "entity/interaction/eActionFor.h"

namespace Interaction {

// The actor actions into the action registry, in their fixed order.
void RegisterActorActions();

} // namespace Interaction
