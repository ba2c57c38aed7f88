// IK chains: the run of bones from an effector bone (a muzzle, an eye, a
// hand) up through its parents to the first bone flagged as terminator, or
// to the root. A chain is never stored; every walk starts at a bone, visits
// it first and follows the parent links. The walks act on the chain's IK
// bones only.
//
// Controllers (the weapon aimers) claim a chain's IK bones with a priority
// (smaller is stronger; an equal priority takes the claim over) and drive it
// once per quant in this order: SaveValues, eBone::ApplyChainTransform,
// RestoreValues, eBone::IK_ChainApply, then AimError or TimeToStepTargets to
// see whether they are on target; Release when they let go. Save and restore
// keep the bones where they were while the solve moves them, so the apply
// step starts from the previous quant's values. IK levels let a controller
// move part of a chain: a bone takes part when its level is not above the
// level allowed. Main thread only, inside quants: the top-down apply reuses
// one process-wide list.
#pragma once

#include <cstdint>

class eBone;
class eParametricBone;
struct eIkRequest;
namespace Actor::Weapon {
class eAimer;
}

namespace IkChain {

// The bone as an IK bone, or null.
eParametricBone* AsIkBone(eBone* bone);

void ResetStepTargets(eBone* start);
void GoToRest(eBone* start, bool instantly);
void GoToRestUpToLevel(eBone* start, bool instantly, int level);
void SaveValues(eBone* start);
void RestoreValues(eBone* start);
// Claims every IK bone held at this priority or a weaker one.
void Acquire(eBone* start, const Actor::Weapon::eAimer* controller, uint32_t priority);
// Lets go of the bones this controller holds.
void Release(eBone* start, const Actor::Weapon::eAimer* controller);
// A controller's quant over the chain in one call: SaveValues,
// eBone::ApplyChainTransform, RestoreValues and eBone::IK_ChainApply (with
// the apply mode), leaving the bones as those calls do; answers the solve's
// answer. A turret and a gun take a path of their own that writes each
// bone's change counter once.
bool Drive(eBone* effector, const eIkRequest& request, const Actor::Weapon::eAimer* controller, int level,
           int applyMode);
// The IK bone nearest the chain's top; the tree's root without IK bones.
eBone* FindTop(eBone* start);
// The longest time, in milliseconds, of the chain's IK bones; 0 without any.
int32_t TimeToStepTargets(eBone* start);
int32_t TimeToSaved(eBone* start);
// The distance to the point for mode 1; otherwise the angle in radians
// between the effector's world X axis and the request direction (mode 0) or
// the way from the effector to the point (mode 2).
float AimError(eBone* effector, const eIkRequest& request);
// The highest limit code of the chain after a solve for the controller at
// the level: 0 when every joint it moved took its solution, else the rank,
// counted in IK bones from the effector (1 the nearest), of the topmost
// joint its limits held short. A 2 on a turret and gun says the traverse
// ran out: the carrier must turn, not the barrel.
int32_t HighestLimit(eBone* effector, const Actor::Weapon::eAimer* controller, int level);

} // namespace IkChain
