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

#include "core/eReferenced.h"

#include <cstdint>
#include <vector>

class eTarget;
class eStuff;
class eSprite;
class eRevoluteBone;

namespace Actor::Weapon {

class eSolvingAimer : public eWeaponAimer
{
public:
    explicit eSolvingAimer(eWeapon& weapon) : eWeaponAimer(weapon) {}

    ~eSolvingAimer() override;
    int32_t Aim() override;
    void Reset(int full) override;
    void Refresh() override;
    Vector3 GetSolvedDirection() const override { return solved; }
    // Under the player's manual control the first hit of a shot along the
    // barrel, else the point aimed at on the target.
    Vector3 GetTargetPoint() const override;
    bool IsBarrelBlocked(bool breakWindows) override;
    void UpdateHoldBack() override;
    int32_t ComputeAim(const eTarget& target, int32_t& chainState, eTraceRecord& hit, const Vector3* position) override;
    int32_t CheckAim(const eTarget& target, int32_t& chainState, int flag) override;
    // The shot's hits and probed path judged against the target.
    int32_t EvaluateHits(const std::vector<eTraceRecord>& hits, const std::vector<Vector3>& path,
                         const eTarget& target, eTraceRecord& out) const;
    // 5 with the barrel blocked, else the predicted shot judged (orders ask
    // it too).
    int32_t CheckLineOfFire(const eTarget& target, eTraceRecord& hit);
    // The weapon may turn its actor for this place (its Rotate flag, and
    // the cover's look allows turning).
    bool MayTurnActor() const;
    void EnterExternalMount();
    void LeaveExternalMount();
    eBone* GetExternalSkeleton() const { return m_external.Get(); }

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
    // The kind's own numbers go between the solving ones and the held-back
    // chain, which ends the block: a save from before the chain then ends
    // where the kind's numbers do.
    void SaveState(eSDLWriter& writer) const final;
    void LoadState(eSavedNumbers& saved) final;

    int32_t relaxationDeadline = 0;
    Vector3 solved;
    Vector3 targetPoint;
    bool relaxing = false;
    bool holdBackRequested = false;
    bool stopHoldBackRequested = false;
    int32_t blockedTime = 0;

protected:
    virtual void SaveKindState(eSDLWriter& writer) const { (void)writer; }
    virtual void LoadKindState(eSavedNumbers& saved) { (void)saved; }
    // The bone of the name in the external skeleton under the external
    // mount, else the actor's bone.
    eBone* WorkingBone(eBone* bone) const;
    // The chain driven onto the point with up to five passes: false when
    // the chain cannot reach it; the error and the highest limit code out.
    bool ReachPoint(const Vector3& point, float& error, int32_t& limit);
    bool TurretTurning() const;
    // The held-back pose's joint values onto the actor's own chain.
    void CopyExternalChain(eBone* working);
    // The actor's skeleton, or the aim bone's tree for a weapon on no actor.
    eBone* OwnSkeleton() const;
    // The skeleton's first bone when it is a revolute joint (the turret).
    static eRevoluteBone* FirstRevolute(eBone* skeleton);

    static Vector3 Fallback(const Vector3& start, const Vector3& target, Vector3& direction);
    // The ammunition's possible damage radius pulls a near aim point out to it.
    Vector3 AimPointFor(const Vector3& target, const Vector3& origin, const Vector3& start) const;

    eRefPtr<eBone> m_external;

private:
    // A loaded held-back chain's joints, taken up once the actor's skeleton
    // is there to copy (a weapon loads before its actor's bones).
    void TakeSavedChain();
    struct eSavedJoint
    {
        Matrix34 local;
        float value = 0.0f, secondValue = 0.0f;
    };
    std::vector<eSavedJoint> m_savedChain;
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

// A sniper's rifle: the bullet aim, then the sniper view only after the
// special description's PrepareTime of clear shot in a row; a target that
// swings away by more than about 8 degrees starts the preparation again.
class eSnipingAimer : public eBulletAimer
{
public:
    // Prepares the marker: a private copy of the special description's
    // preparation cursor, so that restarting it leaves the cursor alone.
    explicit eSnipingAimer(eWeapon& weapon);
    ~eSnipingAimer() override;
    int32_t Aim() override;
    void Reset(int full) override;
    // The weapon got a target: the marker shows.
    void Restart() override;

    Vector3 lastTargetPosition;
    bool markerShown = false;
    int32_t snipingStart = 0;
    bool markerReady = false;
    int32_t checkDeadline = 0;
    bool clearShot = false;
    int32_t lastClearShot = 0;
    // Restart events of the marker's animation, for the view.
    int32_t markerRestarts = 0;
    Vector3 markerPosition;
    // The marker shown on the target; none without a preparation cursor.
    eSprite* GetMarker() const { return m_marker.Get(); }

protected:
    void SaveKindState(eSDLWriter& writer) const override;
    void LoadKindState(eSavedNumbers& saved) override;

private:
    void RestartMarker(int flags);

    eRefPtr<eSprite> m_marker;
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
