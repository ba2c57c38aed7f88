// Where and in which stance a soldier can hit a target with the weapon in
// hand: from where he stands in another stance, from a cover place near by,
// or from a free point he can walk to. Every test poses the skeleton for
// real and asks the weapon's aimer for a clear shot; the pose, the aim mode
// and the stance variant counter come back when the search or test ends.
//
// A locator lives on its caller's stack for one question. Searches draw
// from the synchronised generator. Main thread, inside quants; a search
// never runs inside another (the inner one answers false).
#pragma once

#include "core/eVector.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eMatrix.h"
#include "units/actor/eCoverPlace.h"
#include "units/weapons/eTarget.h"

#include <cstdint>
#include <functional>
#include <vector>

class eActor;
class eBone;
class eHuman;
namespace Actor {
class eWeapon;
}

namespace Human {

// What a search found: kind 1 fire from here, 2 walk to the point, 3 take
// the cover place; stance in chassis codes (0 stand, 1 lie, 2 squat).
struct eAttackPosition
{
    enum eKind : int { KindNone = 0, KindHere = 1, KindPoint = 2, KindCover = 3 };
    int kind = KindNone;
    int stance = 0;
    Vector2 point{0.0f, 0.0f};
    Cover::ePlace place;
};

// Every bone's local transform, the aim mode and the stance variant counter
// of a soldier, put back when it goes.
class ePoseKeeper
{
public:
    explicit ePoseKeeper(eActor& unit);
    ~ePoseKeeper();
    ePoseKeeper(const ePoseKeeper&) = delete;
    ePoseKeeper& operator=(const ePoseKeeper&) = delete;

private:
    struct eKept
    {
        eBone* bone;
        Matrix34 local;
    };
    eActor& m_unit;
    eHuman* m_human = nullptr;
    int m_aimMode = 0;
    int m_variant = 0;
    std::vector<eKept> m_bones;
};

class eAttackPositionLocator
{
public:
    // Locator stances; chassis stances 0 stand, 1 lie, 2 squat, 3 other map
    // to 3, 1, 2 and 0 (none).
    enum eStance : int { StanceNone = 0, StanceLie = 1, StanceSquat = 2, StanceStand = 3, StanceSnipe = 4 };
    static constexpr int kCoverTypes = 13;
    static constexpr int kMostCoverFailures = 5;
    static constexpr int kMostPoints = 10;
    static constexpr int kMostPointShots = 5;
    static constexpr int kHalvings = 7;

    eAttackPositionLocator(eActor& unit, const eTarget& target);
    ~eAttackPositionLocator();
    eAttackPositionLocator(const eAttackPositionLocator&) = delete;
    eAttackPositionLocator& operator=(const eAttackPositionLocator&) = delete;

    // The search within the radius (world units) of the unit; false with
    // nothing found, without a weapon, or inside another search.
    bool Find(eAttackPosition& out, float radius);
    // True without a weapon or a target.
    bool CanHitFrom(int stance);
    // Shows the stance's poses at once; restores nothing.
    bool SetStance(int stance);
    bool CanHitFromPoint(const Vector2& point);
    bool InZones(const Vector2& point) const;
    static int StanceOfChassis(int chassisPose);

    eActor& unit;
    eTarget target;
    Actor::eWeapon* weapon = nullptr;
    uint8_t stanceEnabled[5] = {1, 1, 1, 1, 1};
    uint8_t coverEnabled[kCoverTypes] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    eBoundingCircle2 zone;
    // Radius 0: none. Callers may set it before the search.
    eBoundingCircle2 limitZone;
    eBoundingCircle2 reachZone;
    eBoundingCircle2 searchZone;

private:
    bool TestCover(const Cover::ePlace& place);
    bool SearchCover(eAttackPosition& out);
    bool SearchPoint(eAttackPosition& out, int current);
    bool CanHitFrom3(const Vector3& at);
};

// The shortened move along a path of the length: nothing below 1 m, else
// seven halvings of the fraction, a clear shot at the middle lowering the
// top; the distance along the path to stop at, at least 1 m.
float ShortenMove(float length, const std::function<bool(float distance)>& clearAt);

// Cover places taken off the list in the order drawn (the index the draw
// gives) until one inside the zones passes: a place outside them is dropped
// without counting, and five that fail inside them end the search.
bool TakeCoverPlace(std::vector<Cover::ePlace>& places, const std::function<size_t()>& draw,
                    const std::function<bool(const Cover::ePlace&)>& inZones,
                    const std::function<bool(const Cover::ePlace&)>& passes, Cover::ePlace& out);

// Free points drawn at most ten times: one that is not usable (outside the
// zones, on water, on a node the walk does not reach) costs its draw only,
// and five points without a clear shot end the search.
bool TakeFreePoint(const std::function<Vector2()>& draw, const std::function<bool(const Vector2&)>& usable,
                   const std::function<bool(const Vector2&)>& clear, Vector2& out);

} // namespace Human
