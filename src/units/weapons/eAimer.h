// The weapon aimer as the IK chains see it: a controller that claims the
// chain carrying its aim bone (by its identity and a priority), drives it
// toward a goal once per quant and lets it go.
//
// The bones store only the aimer's address and priority to compare with a
// new claim, so an aimer lets its chain go when it is destroyed; it holds a
// counted reference on its aim bone, and a bone that leaves its tree drops
// every claim below it. The ballistic solving, the aim states and the weapon
// the full aimer serves build on this. Main thread only, inside quants.
#pragma once

#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "core/eReferenced.h"

#include <cstdint>

namespace Actor::Weapon {

class eAimer
{
public:
    eAimer() = default;
    virtual ~eAimer();
    eAimer(const eAimer&) = delete;
    eAimer& operator=(const eAimer&) = delete;

    // The bone that must point at the target (the foresight); a chain
    // locked on the previous one is let go first.
    void SetAimBone(eBone* bone);
    eBone* GetAimBone() const { return m_aimBone.Get(); }

    // Claims the aim bone's chain: every IK bone held at this priority or a
    // weaker one (a larger number) becomes this aimer's.
    void LockChain(uint32_t priority);
    void UnlockChain();
    bool IsChainLocked() const { return m_chainLocked; }

    // One quant toward the goal at the IK level: the bones are kept while the
    // solve runs, then move by the apply mode (0 at once, 1 a step each, 2 a
    // step from the top down). Answers whether the chain already stood on the
    // goal. Claims of stronger controllers are respected.
    bool DriveChain(const eIkRequest& goal, int applyMode, int level = 0);
    // The same from another effector: the aim bone's twin in a private copy
    // of the skeleton, which no claim holds.
    bool DriveChainOf(eBone* effector, const eIkRequest& goal, int applyMode, int level = 0);
    // The chain's highest limit code after the last drive (0 none; else the
    // rank from the aim bone of the topmost joint its limits held short).
    int32_t GetLimitCode(eBone* effector = nullptr, int level = 0) const;
    // The distance to a point goal, or the angle to a direction goal.
    float GetAimError(const eIkRequest& goal) const;
    // Milliseconds until every bone of the chain has arrived.
    int32_t GetTimeToTarget() const;

    // The aim bone's world position and its first world axis (the barrel).
    Vector3 GetAimPoint() const;
    Vector3 GetAimDirection() const;

private:
    eRefPtr<eBone> m_aimBone;
    bool m_chainLocked = false;
};

} // namespace Actor::Weapon
