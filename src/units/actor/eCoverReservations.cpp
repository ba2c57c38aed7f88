/*
 * Keeps one pyramid of taken cover positions for the whole program: units insert and remove their
 * id at a point, and a cover search asks whether somebody else's entry lies near a candidate.
 */
#include "units/actor/eCoverReservations.h"

#include "entity/eEntity.h"
#include "geometry/spatial/ePointPyramid.h"

#include <vector>

namespace Cover {

namespace {
constexpr int kLevels = 5;
} // namespace

SpatialPyramid::ePointPyramid& Reservations()
{
    static SpatialPyramid::ePointPyramid pyramid;
    return pyramid;
}

void BuildReservations(const Vector2& lower, const Vector2& upper)
{
    Reservations().Clear();
    Reservations().Build(kLevels, Vector3(lower.x, lower.y, 0.0f), Vector3(upper.x, upper.y, 0.0f));
}

void DestroyReservations()
{
    Reservations().Clear();
}

int32_t ReservationId(const eEntity& unit)
{
    // Going through uint16_t turns an id of -1 into 65535.
    return int32_t(uint16_t(unit.GetSlotId()));
}

float GetReservationRadius()
{
    // Half of 0.6 m.
    return 0.6f * 20.0f * 0.5f;
}

void Reserve(int32_t id, const Vector2& point)
{
    Reservations().Insert(id, point);
}

void Unreserve(int32_t id, const Vector2& point)
{
    Reservations().Remove(id, point);
}

bool IsReserved(const Vector2& point, const eEntity* unit)
{
    static std::vector<SpatialPyramid::Point::eEntry> found;
    found.clear();
    Reservations().Query(point, GetReservationRadius(), found);
    if (found.empty())
        return false;
    // Only a lone entry of the unit's own is ignored; two entries count as taken even if one is
    // its own.
    return !(unit && found.size() == 1 && found[0].id == ReservationId(*unit));
}

} // namespace Cover
