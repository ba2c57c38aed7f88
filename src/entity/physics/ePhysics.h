// What game entities use of the physics: the registry of collider kind
// names and the loose-body simulators (eBodySimulator.h); touching pairs
// are eCollisionPair.h's. Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eTaggedFlags.h"
#include "geometry/eMatrix.h"

#include <memory>
#include <vector>

class eGameEntity;
class eSpatialArea;

namespace Physics {

// A set of collider kinds: bit n for the kind whose registry index is n.
using eColliderMask = eTaggedFlags<32, TaggedFlags::eColliderFamily>;

// The registry index of a kind name, or 255 when it is not registered.
uint8_t FindColliderId(const eTag& name);
// Registers a new name (the 33rd is the fatal overflow error).
uint8_t RegisterColliderId(const eTag& name);

} // namespace Physics
