/*
 * Runs the line of fire on each Update and copies the trajectory that eLineOfSight leaves in its
 * shared last results into this object, split at the first hit. The getters read that stored state
 * until the next Update or Reset.
 */
#include "units/weapons/eAimSolver.h"

#include "units/actor/eActor.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>

namespace Actor {

void AimSolver::Reset()
{
    m_line.Reset();
    m_first.clear();
    m_second.clear();
    m_ammoName.clear();
    m_solved = false;
}

bool AimSolver::CanAim() const
{
    return m_solved && m_line.rangeState != 0 && m_line.lastAimKind != 0;
}

bool AimSolver::Update(eActor& unit)
{
    // Only the flag drops here; the segments and ammunition name keep their old values, so
    // HasSolution tells whether they are current.
    if (!m_line.Update(unit)) {
        m_solved = false;
        return false;
    }
    m_solved = true;
    const std::vector<Vector3>& path = eLineOfSight::LastTrajectory();
    const std::vector<Weapon::eTraceRecord>& hits = eLineOfSight::LastHits();
    m_first.clear();
    m_second.clear();
    // Split at the first hit when the weapon aims past it (it chose a later
    // hit): the points up to the first hit's path length fly free.
    const bool blocked = m_line.firstHitKind != 0 && !hits.empty();
    const float split = blocked ? hits.front().distance : 0.0f;
    float run = 0.0f;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0)
            run += std::sqrt((path[i] - path[i - 1]).LengthSq());
        // With points at path lengths 0, 10, 20 and 30 and a hit at 15, the first segment gets 0,
        // 10 and the hit, the second the hit, 20 and 30. A point exactly at the split stays in the
        // first.
        if (!blocked || run <= split) {
            m_first.push_back(path[i]);
            continue;
        }
        if (m_second.empty()) {
            const Vector3& at = hits.front().point;
            if (m_first.empty() || (m_first.back() - at).LengthSq() > 0.0f)
                m_first.push_back(at);
            m_second.push_back(at);
        }
        m_second.push_back(path[i]);
    }
    m_ammoName.clear();
    if (eWeapon* weapon = unit.GetWeaponry().GetCurrentWeapon())
        if (const eStuff* ammo = weapon->GetAmmo().GetCurrentStuff(); ammo && weapon->GetAmmo().GetAmount() > 0)
            m_ammoName = ammo->GetName();
    return true;
}

} // namespace Actor
