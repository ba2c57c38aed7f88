// Small helpers the command handlers share: a unit's kind tags, the order
// placement of a group, the entities a sphere meets. Main thread.
#pragma once

#include "core/eVector.h"
#include "units/actor/eActor.h"

#include <vector>

class eGameEntity;

namespace Interface {

// The tag among the entity's definition tags.
bool HasTag(const eGameEntity& entity, const char* tag);
// Placement {mode, delay}: with two or more units each gets a synchronised
// random start delay below 1 s, so a group does not start in lock step.
eActor::OrderMode GroupPlacement(int32_t mode, size_t units);
// The game entities whose body areas meet the sphere, once each, in the
// storage's order.
std::vector<eGameEntity*> EntitiesInSphere(const Vector3& centre, float radius);

} // namespace Interface
