// Small helpers the command handlers share: a unit's kind tags, the order
// placement of a group, the entities a sphere meets, a point's three floats
// in a command's parameters, a box's items. Main thread.
#pragma once

#include "core/eVector.h"
#include "units/actor/eActor.h"

#include <vector>

class eGameEntity;
namespace IO {
class eStream;
}
namespace Inventory {
class eBox;
class eItem;
} // namespace Inventory

namespace Interface {

// The tag among the entity's definition tags.
bool HasTag(const eGameEntity& entity, const char* tag);
// Placement {mode, delay}: with two or more units each gets a synchronised
// random start delay below 1 s, so a group does not start in lock step.
eActor::OrderMode GroupPlacement(int32_t mode, size_t units);
// The game entities whose body areas meet the sphere, once each, in the
// storage's order.
std::vector<eGameEntity*> EntitiesInSphere(const Vector3& centre, float radius);
// A point in a command's parameters: x, y, z as floats.
void WritePoint(IO::eStream& stream, const Vector3& point);
Vector3 ReadPoint(IO::eStream& stream);
// The box's items in the order of their first cells, row by row.
std::vector<Inventory::eItem*> ItemsByCell(const Inventory::eBox& box);

} // namespace Interface
