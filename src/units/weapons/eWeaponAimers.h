// The aimers that point mounted weapons at their targets, made by the
// weapon kind name: bullet and flame weapons solve a direct or ballistic
// aim, throwing weapons a throw over what lies in the way, bombing weapons
// the straight line down to the target. Each quant the aimer drives the
// aim bone's chain toward the solved direction and reports an aim state
// (3 aimed, 4 aimed at a limit, 5 not aimed, 6 not aimed at a limit, 7
// turn first); only 3 and 4 let the weapon fire.
//
// A solve that fails leaves the barrel 45 degrees up toward the target and
// reports not aimed. The launch-speed rule at a target on the launch line
// and the curved solve at an aiming range of 0 fall back rather than
// divide by zero. An unknown kind name is the fatal "Unknown aimer %s".
// Main thread, inside quants.
#pragma once

#include "units/weapons/eWeaponMechanics.h"

#include <cstdint>

class eTarget;
class eStuff;

namespace Actor::Weapon {

class eSolvingAimer : public eWeaponAimer
{
public:
    explicit eSolvingAimer(eWeapon& weapon) : eWeaponAimer(weapon) {}

    int32_t Aim() override;
    void Reset(int full) override;
    void Refresh() override;
    Vector3 GetSolvedDirection() const override { return solved; }
    Vector3 GetTargetPoint() const override { return targetPoint; }

    // The barrel direction for the target point from the start point; false
    // (and the 45-degree fallback) when no solution exists.
    virtual bool Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start) = 0;
    virtual bool IsDirect(float horizontal) const { (void)horizontal; return false; }
    virtual void TakeBallistics() {}
    virtual Vector3 GetLead(const Vector3& point, const Vector3& velocity) const
    {
        (void)point;
        (void)velocity;
        return Vector3();
    }
    // The foresight name: the place's, else the description's.
    eTag GetForesightName() const;
    Vector3 AddLead(const Vector3& point) const;
    void SaveState(eSDLWriter& writer) const override;
    void LoadState(eSavedNumbers& saved) override;

    int32_t relaxationDeadline = 0;
    Vector3 solved;
    Vector3 targetPoint;
    bool relaxing = false;

protected:
    static Vector3 Fallback(const Vector3& start, const Vector3& target, Vector3& direction);
    // The ammunition's possible damage radius pulls a near aim point out to it.
    Vector3 AimPointFor(const Vector3& target, const Vector3& origin, const Vector3& start) const;
};

class eBulletAimer : public eSolvingAimer
{
public:
    using eSolvingAimer::eSolvingAimer;
    float GetSpeed() const override { return speed; }
    float GetGravityFactor() const override { return gravityFactor; }
    bool Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start) override;
    bool IsDirect(float horizontal) const override;
    void TakeBallistics() override;
    Vector3 GetLead(const Vector3& point, const Vector3& velocity) const override;

    float speed = -1.0f;
    float gravityFactor = -1.0f;
};

class eThrowingAimer : public eSolvingAimer
{
public:
    using eSolvingAimer::eSolvingAimer;
    float GetSpeed() const override { return throwSpeed; }
    bool Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start) override;
    void TakeBallistics() override;
    Vector3 GetLead(const Vector3& point, const Vector3& velocity) const override;

    // Raises the arc from the start point toward the offset over the hit in
    // 3-degree steps: false when even the steepest throw passes below the
    // obstacle's top.
    bool ClearObstacle(Vector3& direction, const Vector3& start, const Vector3& offset, const eTraceRecord& hit);

    float throwSpeed = -1.0f;
    float maxThrowSpeed = -1.0f;

private:
    // Up to ten probe runs of the solved throw, the middle and both sides.
    bool ProbeThrow(Vector3& direction, const Vector3& target, const Vector3& start, const eStuff& stuff);
    Vector3 m_offset;
};

class eBombAimer : public eSolvingAimer
{
public:
    using eSolvingAimer::eSolvingAimer;
    bool Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start) override;
};

void RegisterAimers();
void ReleaseAimers();

} // namespace Actor::Weapon
