// The aiming and shooting halves of a mounted weapon as the weapon and its
// weaponry drive them: an aimer that reports an aim state each quant and a
// shooter that counts its shots and says whether it is firing.
//
// These bases hold the states and counts the weapon reads and do no
// ballistic work: a base aimer never reports an aim (state 5), a base
// shooter never fires. The solving aimers and the bullet, bomb, flame and
// throwing shooters derive from them and are made through the factories,
// which a test or a later module replaces. Main thread, inside quants.
#pragma once

#include "units/weapons/eAimer.h"
#include "core/eVector.h"
#include "units/weapons/eWeaponTrace.h"

#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;

namespace Actor::Weapon {
// The numbers of a saved aimer's or shooter's block, read before the weapon
// has the item that makes its real aimer and shooter and handed to them
// once it has. A block shorter than its reader asks for is an error naming
// the file it came from.
class eSavedNumbers
{
public:
    void Read(eSDLReader& reader);
    bool IsEmpty() const { return m_values.empty(); }
    int32_t Int();
    float Float();
    bool Bool() { return Int() != 0; }
    Vector3 Vector();
    // Numbers a later version added are read only when the block has them.
    bool HasMore() const { return m_next < m_values.size(); }
    // A saved time left as a deadline on the loaded game's clock.
    int32_t Deadline();
    void Rewind() { m_next = 0; }
    // The file and line the block came from, for errors.
    const std::string& Where() const { return m_where; }

private:
    double Next();
    std::vector<double> m_values;
    size_t m_next = 0;
    std::string m_where;
};
} // namespace Actor::Weapon

namespace Actor {
class eWeapon;
}
class eTarget;

namespace Actor::Weapon {

class eWeaponAimer : public eAimer
{
public:
    enum eAimState : int32_t {
        AimNone = 0,
        Aimed = 3,
        AimedAtLimit = 4,
        NotAimed = 5,
        NotAimedAtLimit = 6,
        MustTurn = 7,
    };
    explicit eWeaponAimer(eWeapon& weapon) : m_weapon(weapon) {}

    // One aiming step toward the weapon's target: the new aim state.
    virtual int32_t Aim() { return NotAimed; }
    // full 2 asks for the deeper reset (the bone chain goes to rest).
    virtual void Reset(int full) { (void)full; }
    virtual void Restart() {}
    // The aim bone is looked up again on the actor's skeleton: the place's
    // link bone (none without an actor or that bone).
    virtual void Refresh();
    virtual void Detach() { SetAimBone(nullptr); }
    // The chain goes back to its rest pose.
    virtual void RestorePose() {}
    // Something stands between the mount and the muzzle; breaking windows
    // breaks the only window in the way and counts the barrel as clear.
    virtual bool IsBarrelBlocked(bool breakWindows) { (void)breakWindows; return false; }
    // The human's per-quant step of pulling the weapon back from a wall.
    virtual void UpdateHoldBack() {}
    // Whether the target can be hit (from the hypothetical position when
    // given): 0 no aim bone, 1 out of the chain's reach, 2 no tolerance or
    // nothing hit, 3 a clear shot at the target, 4 a friend first, 5 blocked.
    // The chain's highest limit code and the hit that decided go out.
    virtual int32_t ComputeAim(const eTarget& target, int32_t& chainState, eTraceRecord& hit, const Vector3* position)
    {
        (void)target;
        (void)position;
        chainState = 0;
        hit = eTraceRecord();
        return 0;
    }
    // The quick form without the probe: 3, 6 or 7.
    virtual int32_t CheckAim(const eTarget& target, int32_t& chainState, int flag)
    {
        (void)target;
        (void)flag;
        chainState = 0;
        return NotAimedAtLimit;
    }
    // The weapon is held back: aimed on a private copy of the actor's
    // skeleton, and it does not fire.
    bool externalMount = false;
    // The bone's controller is found: the weapon can aim.
    virtual bool HasController() const { return GetAimBone() != nullptr; }
    Vector3 GetMuzzlePoint() const { return GetAimPoint(); }
    // What the shooters read: the projectile speed (world units per ms) and
    // gravity factor (-1 for none), the solved barrel direction and the
    // point aimed at on the target.
    virtual float GetSpeed() const { return -1.0f; }
    virtual float GetGravityFactor() const { return -1.0f; }
    virtual Vector3 GetSolvedDirection() const { return Vector3(); }
    virtual Vector3 GetTargetPoint() const { return Vector3(); }
    // The run-time state a quant reads, as numbers in a fixed order; times
    // as what is left of them (a loaded game's clock starts again at 0).
    virtual void SaveState(eSDLWriter& writer) const;
    virtual void LoadState(eSavedNumbers& saved);
    int32_t state = AimNone;

protected:
    eWeapon& m_weapon;
};

class eShooter
{
public:
    explicit eShooter(eWeapon& weapon) : m_weapon(weapon) {}
    virtual ~eShooter() = default;
    eShooter(const eShooter&) = delete;
    eShooter& operator=(const eShooter&) = delete;

    // One quant of the trigger. The base fires nothing, but follows the
    // trigger and, asked to fire empty, starts the reload: a weapon on a
    // unit without a brain (a mounted gun) has no other way to load.
    virtual void Update(bool trigger);
    virtual void Refresh() {}
    // Waits for the actor's fire state before it fires.
    virtual bool IsWaitingForFireState() const { return waitingForFireState; }
    // The hits of a shot fired now (and the probed points, when asked).
    virtual void PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>* path, uint32_t traceFlags)
    {
        (void)path;
        (void)traceFlags;
        hits.clear();
    }
    // The wielder's accuracy; the place's accuracy scale multiplies it.
    virtual void SetAccuracy(float factor) { (void)factor; }
    // After the place's accuracy scale changed.
    virtual void RefreshAccuracy() {}
    virtual float GetSpreadRadius(const Vector3& target) { (void)target; return 1.0f; }
    virtual float GetSpreadRadiusAt(float distance) { (void)distance; return 1.0f; }
    // Where shots at the target would stray to at most, as a closed outline
    // of count points around it at the target's distance along the barrel
    // (the weapon's own overlay under direct control); false, with nothing
    // added, for a shooter that has none.
    virtual bool SpreadOutline(const Vector3& target, int count, std::vector<Vector3>& out)
    {
        (void)target;
        (void)count;
        (void)out;
        return false;
    }
    virtual bool AllowsAiming() const { return true; }
    virtual void Launch() {}
    virtual bool CanFire() const;
    // As the aimer's.
    virtual void SaveState(eSDLWriter& writer) const;
    virtual void LoadState(eSavedNumbers& saved);

    int32_t shotCount = 0;
    bool firing = false;
    bool holdFire = false;
    bool waitingForFireState = false;

protected:
    eWeapon& m_weapon;
};

// A saved deadline: what is left of it (0 when not armed or passed), read
// back against the loaded game's clock.
void WriteTimeLeft(eSDLWriter& writer, int32_t deadline);
void WriteVector(eSDLWriter& writer, const Vector3& v);

using eAimerFactory = eWeaponAimer* (*)(eWeapon& weapon);
using eShooterFactory = eShooter* (*)(eWeapon& weapon);
// Null puts the base back.
void SetAimerFactory(eAimerFactory factory);
void SetShooterFactory(eShooterFactory factory);
eWeaponAimer* CreateAimer(eWeapon& weapon);
eShooter* CreateShooter(eWeapon& weapon);

} // namespace Actor::Weapon
