// The scene's reservations of cover places: one point pyramid (16 x 16
// leaves over the map's extent) holding the reserving unit's object id at
// each reserved position, so a cover search does not send a second unit to
// a taken place. Built when a scene starts spawning, cleared when it is
// unloaded and at exit; not saved (a loaded unit in cover reserves again).
// Before it is built nothing is reserved and reservations are ignored.
// Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>

class eEntity;

namespace SpatialPyramid {
class ePointPyramid;
}

namespace Cover {

void BuildReservations(const Vector2& lower, const Vector2& upper);
void DestroyReservations();
// 0.3 m (6 units): half of 0.6 m.
float GetReservationRadius();
// The unit's object id, which its reservations carry.
int32_t ReservationId(const eEntity& unit);
void Reserve(int32_t id, const Vector2& point);
void Unreserve(int32_t id, const Vector2& point);
// Someone holds a reservation within the radius; one held by the given unit
// alone does not count.
bool IsReserved(const Vector2& point, const eEntity* unit);
SpatialPyramid::ePointPyramid& Reservations();

} // namespace Cover
