/*
 * Forwards one controller's claim, drive and queries to IkChain, passing its own address as the
 * claim's identity. Without an aim bone the calls do nothing or answer with neutral values.
 */
#include "units/weapons/eAimer.h"

#include "animation/eIkChain.h"

namespace Actor::Weapon {

eAimer::~eAimer()
{
    UnlockChain();
}

void eAimer::SetAimBone(eBone* bone)
{
    if (bone == m_aimBone.Get())
        return;
    // Must come before the assignment: UnlockChain releases through m_aimBone, so afterwards the
    // claim would stay on the old bone's chain. The new bone starts unclaimed until LockChain is
    // called.
    UnlockChain();
    m_aimBone = bone;
}

void eAimer::LockChain(uint32_t priority)
{
    if (!m_aimBone)
        return;
    IkChain::Acquire(m_aimBone.Get(), this, priority);
    m_chainLocked = true;
}

void eAimer::UnlockChain()
{
    if (m_chainLocked && m_aimBone)
        IkChain::Release(m_aimBone.Get(), this);
    m_chainLocked = false;
}

bool eAimer::DriveChain(const eIkRequest& goal, int applyMode, int level)
{
    return DriveChainOf(m_aimBone.Get(), goal, applyMode, level);
}

bool eAimer::DriveChainOf(eBone* effector, const eIkRequest& goal, int applyMode, int level)
{
    // No effector counts as already on the goal, matching the zero error and zero time reported
    // without an aim bone.
    if (!effector)
        return true;
    return IkChain::Drive(effector, goal, this, level, applyMode);
}

int32_t eAimer::GetLimitCode(eBone* effector, int level) const
{
    eBone* bone = effector ? effector : m_aimBone.Get();
    return bone ? IkChain::HighestLimit(bone, this, level) : 0;
}

float eAimer::GetAimError(const eIkRequest& goal) const
{
    return m_aimBone ? IkChain::AimError(m_aimBone.Get(), goal) : 0.0f;
}

int32_t eAimer::GetTimeToTarget() const
{
    return m_aimBone ? IkChain::TimeToStepTargets(m_aimBone.Get()) : 0;
}

Vector3 eAimer::GetAimPoint() const
{
    return m_aimBone ? m_aimBone->GetWorldMatrix().T : Vector3::Zero;
}

Vector3 eAimer::GetAimDirection() const
{
    return m_aimBone ? m_aimBone->GetWorldMatrix().X : Vector3::UnitX;
}

} // namespace Actor::Weapon
