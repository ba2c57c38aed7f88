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
class eOrder;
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

// 3 when a shot fired now would hit: for a sniping aimer once its sniper
// view is up, for any other aimer while it holds its aim.
int TestHit(const Actor::eWeapon& weapon);

// ---- the soldier brain's answers an advance asks for, until the soldier
// brain lands. A human's brain counts as a soldier brain that sees no enemy:
// its advance walks; the rest answer as for a unit that does not fight.

// The unit is a human with a brain.
bool HasSoldierBrain(const eActor& unit);
// The enemy the brain fights now (a sensed subject); none.
const Actor::eSensorSubject* BrainEnemy(const eActor& unit);
// How far from the unit the brain lets an enemy draw it (world units); 0,
// no limit.
float BrainMoveRadius(const eActor& unit);
// Seconds since the brain last took a target; a huge number when it never did.
float SecondsSinceAttack(const eActor& unit);
// The brain takes the subject for an enemy: a threat of another side.
bool IsEnemySubject(const eActor& unit, const Actor::eSensorSubject& subject);
// The brain holds back from this enemy; it always does here.
bool CannotEngage(const eActor& unit);
// An order the brain finds more urgent than the fight (picking up its own
// dropped weapon when allowed); none.
eOrder* FindUrgentOrder(eActor& unit, bool allowPickUp);
// The pose to take against the enemy (0 stand, 1 lie, 2 crouch); the
// current one.
int FindAttackPose(eActor& unit);
// The unit could hit the target from where it stands in the pose variant;
// never.
bool CanFireFrom(eActor& unit, const eTarget& target, int variant);
// 0 a target chosen (out), 1 still aiming, -1 no ammunition for it, -2 the
// weapon cannot reach it, -3 no target found (always here).
int AttackEnemy(eActor& unit, eTarget& out);
// A target on the enemy without aiming tests; empty.
void ChooseTarget(eActor& unit, eTarget& out);
// The game time the brain stops aiming at; 0, none.
int32_t AimDeadline(const eActor& unit);
// Reloads the current weapon when factor times its rounds fall below what
// it holds full; true when a reload began.
bool ReloadIfLow(eActor& unit, int factor);

} // namespace TargetingStandIn
