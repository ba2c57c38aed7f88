// The chain the IK drive's straight path serves: a plain effector on a gun on
// a turret, both revolute joints of their exact class the drive may move.
//
// Aimers drive the same chain every quant and its shape seldom changes, so
// the answer is kept on the effector with the shape stamp of the tree's root
// it was found in. Every edit a find reads (the flags of a bone, its IK level,
// its claim, a parent link, a child hung on or taken off) moves the stamp of
// its tree's root; a cut forgets
// the chains kept below it, since the root they name may go. A kept answer is
// taken while the stamp still holds and the controller is the same. Main
// thread only, as the drive is.
#pragma once

#include "animation/eIkBone.h"

namespace IkChain {

struct eTurretAndGun
{
    eRevoluteBone* gun = nullptr;
    eRevoluteBone* turret = nullptr;
    eBone* root = nullptr;
    // The three bones are a subtree of their own: the turret's one child is
    // the gun, the gun's the effector, which has none.
    bool alone = false;

    bool operator==(const eTurretAndGun&) const = default;
};

// The gun and turret above a plain effector, and their root, found anew.
bool FindTurretAndGun(eBone* effector, const Actor::Weapon::eAimer* controller, int level, eTurretAndGun& out);
// The same, and the answer kept on the effector when there is one.
bool FindAndKeepTurretAndGun(eBone* effector, const Actor::Weapon::eAimer* controller, int level,
                             eTurretAndGun& out);

// IkChain::Drive by the four calls it stands for.
bool DriveByTheWalks(eBone* effector, const eIkRequest& request, const Actor::Weapon::eAimer* controller, int level,
                     int applyMode);

// The kept answer while it holds, else a find that keeps its answer. The
// level only matters below zero: the joints must be at level 0 themselves.
inline bool KeptTurretAndGun(eBone* effector, const Actor::Weapon::eAimer* controller, int level,
                             eTurretAndGun& out)
{
    if (effector && level >= 0) {
        const eBone::eKeptChain& kept = effector->GetKeptChain();
        if (kept.root && kept.controller == controller && kept.stamp == kept.root->GetShapeStamp()) {
            // The stamp holds: the links and classes are the ones found.
            eBone* gun = effector->GetParent();
            out = {static_cast<eRevoluteBone*>(gun), static_cast<eRevoluteBone*>(gun->GetParent()), kept.root,
                   kept.alone};
            return true;
        }
    }
    return FindAndKeepTurretAndGun(effector, controller, level, out);
}

} // namespace IkChain
