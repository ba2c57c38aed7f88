// The aim of direct control: the weapons' own line of fire (display mode)
// for the unit's current weapon, kept with its traced trajectory so the
// aiming overlay can draw it after the update. The trajectory is split at
// its first hit when that is not where the weapon aims: the first segment
// flies free, the second is the stretch the first hit stands in front of.
// Main thread.
#pragma once

#include "core/eVector.h"
#include "units/weapons/eLineOfSight.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;

namespace Actor {

class AimSolver
{
public:
    AimSolver() : m_line(true) {}

    void Reset();
    // The line of fire for the unit's current weapon; false when it has no
    // weapon that aims at a target (the last solution is dropped).
    bool Update(eActor& unit);

    bool HasSolution() const { return m_solved; }
    // In reach (within MaxRange) and aimed at something.
    bool CanAim() const;
    const std::vector<Vector3>& GetTrajectory() const { return m_first; }
    const std::vector<Vector3>& GetSecondSegment() const { return m_second; }
    bool HasSecondSegment() const { return m_second.size() >= 2; }
    // Nothing stands between the muzzle and the aim point.
    bool IsDirect() const { return m_second.size() < 2; }
    Vector3 GetAimPoint() const { return m_line.GetAimPoint(); }
    // The direction of the trajectory's last stretch, zero without one.
    const Vector3& GetDirection() const { return m_line.exitDirection; }
    bool HasDirection() const { return m_line.exitDirection.LengthSq() > 0.0f; }
    float GetRadius() const { return m_line.GetSpread(); }
    // 0 beyond MaxRange, 1 within it but beyond the weapon's range, 2 within that.
    int32_t GetState() const { return m_line.rangeState; }
    // Metres from the muzzle to the aim point.
    float GetDistance() const { return m_line.aimDistance; }
    int32_t GetAimKind() const { return m_line.lastAimKind; }
    bool IsReloadShown() const { return m_line.reloadShown != 0; }
    // The first hit's red label (penetration or armour), or empty.
    const std::string& GetLabel() const { return m_line.label; }
    // The loaded ammunition's name; empty when nothing is loaded.
    const std::string& GetAmmoName() const { return m_ammoName; }
    const eLineOfSight& GetLineOfSight() const { return m_line; }
    // The smoothing a saved game carries (see eLineOfSight::Export); the
    // solution itself is made again by the next update.
    void ExportSmoothing(int32_t now, std::vector<float>& out) const { m_line.Export(now, out); }
    bool ImportSmoothing(int32_t now, const std::vector<float>& in) { return m_line.Import(now, in); }

private:
    eLineOfSight m_line;
    std::vector<Vector3> m_first, m_second;
    std::string m_ammoName;
    bool m_solved = false;
};

} // namespace Actor
