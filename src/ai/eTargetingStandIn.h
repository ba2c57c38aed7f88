// The least of targeting the weapon orders need until the brains' targeting
// lands: a target on a part of an entity, the enemy test of a sensed
// subject, the firing-position search and the sniping hit test. Everything
// here answers the plain, safe thing (the whole actor, no firing position
// found) so that the orders' own loops stay whole; the real selectors
// replace these bodies, not their callers. Main thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"

class eActor;
class eTarget;
namespace Actor {
class eWeapon;
struct eSensorSubject;
}

namespace TargetingStandIn {

// What a firing-position search found: kind 2 a point to walk to, kind 3 a
// cover place (not offered by the stand-in), else only a pose to take.
struct eAttackPosition
{
    int kind = 0;
    Vector3 point{0.0f, 0.0f, 0.0f};
    int pose = 0;
};

// A target on a part of the entity for the unit's current weapon: the
// stand-in takes the first volume carrying the tag (none found: an empty
// target), the whole actor for the empty tag, and nothing for a dead one.
void TargetEntityPart(eActor& unit, eActor& entity, const eTag& tag, bool noCheck, eTarget& out);

// A random point of the circle (uniform distance and angle, raised up to
// 2 m) the unit's weapon has a firing solution for; empty when it has none.
void TargetPointSpread(eActor& unit, const Vector3& centre, float radius, eTarget& out);

// The sensed actor as a target when the unit's weapon can reach it now;
// empty otherwise.
void TargetSubject(eActor& unit, eActor& subject, eTarget& out);

// A firing position for the unit against the target within the radius
// (world units); the stand-in finds none.
bool FindAttackPosition(eActor& unit, const eTarget& target, float radius, eAttackPosition& found);

// Whether the unit could hit the subject from the stance (0 stand, 1 lie,
// 2 squat) where it stands: the stand-in answers whether its current weapon
// reaches the subject at all, the same from every stance.
bool CanHitFrom(eActor& unit, const Actor::eSensorSubject& subject, int stance);

// 3 when a shot fired now would hit: for a sniping aimer once its sniper
// view is up, for any other aimer while it holds its aim.
int TestHit(const Actor::eWeapon& weapon);

} // namespace TargetingStandIn
