// The least of the sniping aimer's hit test that the aimed shot needs until
// the aimer has its own: once the aim holds, a sniping aimer promises a hit
// while its sniper view is up and any other aimer at once. Main thread,
// inside quants.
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

// 3 when a shot fired now would hit.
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
