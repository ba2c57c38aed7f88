// Where a shot of an actor's current weapon would go now: the shooter's
// traced trajectory, the point the weapon effectively aims at (smoothed with
// the expected spread over the last 150 ms) and its distance rated against
// the weapon's ranges (0 beyond MaxRange, 1 within it but beyond the
// weapon's range, 2 within that range).
//
// Display mode serves the player's direct control: it also builds a red
// label about the first thing hit (penetration, or with ui_armorDisplay the
// armour arithmetic); the label holds numbers only. Plain mode serves
// visors, which look from the smoothed aim point. An update without a usable
// weapon or target answers false and leaves the previous values. The two
// scratch lists every update reuses serve one update at a time. Main thread.
#pragma once

#include "core/eVector.h"
#include "geometry/eMatrix.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponTrace.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Actor {

class eLineOfSight
{
public:
    explicit eLineOfSight(bool display = true);

    void Reset();
    bool Update(eActor& actor);
    bool HasAim() const;

    // Cuts the trajectory and hits at the horizontal cut radius from the muzzle.
    static void CutTrajectory(const Vector3& muzzle, float radius, std::vector<Weapon::eTraceRecord>& hits,
                              std::vector<Vector3>& trajectory);

    // The red labels: the armour arithmetic (thickness at the angle, its
    // effective thickness, the penetration after the arrow) and the plain
    // penetration; numbers only, each truncated.
    static std::string ArmourLabel(float thickness, float penetration, float cosine);
    static std::string PenetrationLabel(float penetration);

    Vector3 GetAimPoint() const;
    Vector3 GetFirstHitPoint() const;
    // What one update hands the next (the smoothing windows, the aim kind
    // held, its hold deadline, the cut radius) as numbers, times as ages
    // before now, for a saved game. Import answers false, changing nothing,
    // on numbers that do not form such a record.
    void Export(int32_t now, std::vector<float>& out) const;
    bool Import(int32_t now, const std::vector<float>& in);
    // The last update's traced trajectory and hits (the shared scratch
    // lists): valid until the next update of any line of fire.
    static const std::vector<Vector3>& LastTrajectory();
    static const std::vector<Weapon::eTraceRecord>& LastHits();
    float GetSpread() const { return m_spread.Average(); }
    bool IsDisplay() const { return display != 0; }

    int32_t rangeState = 0;
    int32_t armourResult = 0;
    float zeroingStep = 0.0f;
    Vector3 exitDirection;
    Matrix3 aimBoneFrame;
    float aimDistance = 0.0f;
    int32_t aimKind = 0;
    int32_t lastAimKind = 0;
    int32_t firstHitKind = 0;
    uint8_t reloadShown = 0;
    int32_t holdDeadline = 0;
    uint8_t display = 1;
    std::string label;
    float cutRadius = 0.0f;

    // A time-weighted mean of points over the window, component by component.
    class ePointWindow
    {
    public:
        explicit ePointWindow(int32_t length) : m_x(length), m_y(length), m_z(length) {}
        void Add(int32_t now, const Vector3& point);
        Vector3 Average() const { return Vector3(m_x.Average(), m_y.Average(), m_z.Average()); }
        size_t Size() const { return m_x.Size(); }
        void Clear();
        void Export(int32_t now, std::vector<float>& out) const;
        // From `at` on, moving it past what was taken; false leaves all.
        bool Import(int32_t now, const std::vector<float>& in, size_t& at);

    private:
        Weapon::eSpeedWindow m_x, m_y, m_z;
    };

private:
    void DisplayHit(eActor& actor, const Vector3& muzzle, const Vector3& target, const Vector3& P,
                    const std::vector<Weapon::eTraceRecord>& hits, int32_t now);
    void PlainAim(const Vector3& muzzle, const Vector3& target, float maxRange,
                  const std::vector<Vector3>& trajectory, int32_t now);

    // The point this update chose (the hit K or the plain candidate).
    Vector3 m_lastChosen;
    ePointWindow m_aimPoint;
    Weapon::eSpeedWindow m_spread;
    ePointWindow m_firstHit;
};

// The armour display switch, for the start-up registration.
void RegisterLineOfSight();
extern Core::eConsoleVarOf<bool> ui_armorDisplay;
// Non-zero: every update keeps its trajectory in the weapon's traced path.
extern Core::eConsoleVarOf<int> v_aimTraces;

} // namespace Actor
