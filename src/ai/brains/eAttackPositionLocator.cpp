/*
 * Finds a position from which a unit can hit its target. Find first narrows the ground to where
 * the search radius, the weapon's reach and an optional limit overlap, then tries a higher stance
 * on the spot, a cover place and a free point, and stops at the first success. The trials put the
 * unit's real skeleton into the stance and ask the weapon's aimer, so they must run under an
 * ePoseKeeper, which puts the pose back. Stance and cover switches in the locator rule out what
 * the weapon or a player's unit must not use.
 */
#include "ai/brains/eAttackPositionLocator.h"

#include "ai/brains/eBrainSwitches.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "ai/paths/eCoverRequest.h"
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_NetworkSearch.h"
#include "ai/paths/ePP_Tasks.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eWorldScale.h"
#include "entity/eEntitySpawn.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>

namespace Human {

namespace {

using Core::kMetre;
constexpr float kCornerStep = 1.05f * kMetre;
constexpr float kCoverRadius = 10.0f * kMetre;

// Aim mode and handler stance of each locator stance (index 1-4).
constexpr int kAimMode[5] = {0, 2, 1, 0, 0};
// Entry 0 is a filler, as SetStance refuses anything below StanceLie. Sniping shares aim mode 0
// with standing and differs only in the handler stance.
constexpr int kHandlerStance[5] = {0, Human::eFsmHandler::StanceLie, Human::eFsmHandler::StanceSquat,
                                   Human::eFsmHandler::StanceStand, Human::eFsmHandler::StanceSnipe};

// Cover place types the tests name.
enum : int32_t {
    TypeLookLeft = 1,
    TypeLookRight = 2,
    TypeLook2Way = 3,
    TypeSnipe = 4,
    TypeSquatLie = 5,
    TypeHideStand = 6,
    TypeHideSquat = 7,
    TypeOpenLie = 8,
    TypeBushStand = 9,
    TypeBushSquat = 10,
    TypeBushLie = 11,
    TypeTerrainLie = 12,
};

// One search at a time: the aimer's scratch, the network's search state
// and the pose keeper all assume it.
bool g_searching = false;

void Record(const char* tag)
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

void Mark(const char* definition, const Vector2& point)
{
    // Markers are spawned only while the console variable is nonzero, set down at terrain height.
    if (Actor::LocatorPointView().value == 0)
        return;
    const Vector3 at(point.x, point.y, Scene::GetTerrainHeight(Vector3(point.x, point.y, 0.0f)));
    eEntitySpawn(definition).SetPosition(at).Spawn();
}

bool OnWater(const Vector2& point)
{
    return Scene::IsWaterPP(Scene::GetTerrainType(Vector3(point.x, point.y, 0.0f)) & 0xFF);
}

void CollectBones(eBone* bone, std::vector<eBone*>& out)
{
    if (!bone)
        return;
    out.push_back(bone);
    for (eBone* child : bone->GetChildren())
        CollectBones(child, out);
}

Vector2 Direction(const Vector2& from, const Vector2& to)
{
    const Vector2 d(to.x - from.x, to.y - from.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Two equal points give a zero vector instead of a division by zero, so a wall without length
    // leads to no sidestep.
    return length > 0.0f ? Vector2(d.x / length, d.y / length) : Vector2(0.0f, 0.0f);
}

} // namespace

// ---- the pose keeper

ePoseKeeper::ePoseKeeper(eActor& unit) : m_unit(unit), m_human(dynamic_cast<eHuman*>(&unit))
{
    if (m_human) {
        m_aimMode = m_human->GetAimMode();
        if (Human::eFsmHandler* handler = m_human->GetFsmHandler())
            m_variant = handler->VariantCounter();
    }
    // Bone pointers are kept with their local matrices, so the skeleton must not be rebuilt while
    // the keeper lives. A unit that is not human has only its bones saved.
    std::vector<eBone*> bones;
    CollectBones(unit.GetSkeleton(), bones);
    m_bones.reserve(bones.size());
    for (eBone* bone : bones)
        m_bones.push_back({bone, bone->GetLocalMatrix()});
}

ePoseKeeper::~ePoseKeeper()
{
    if (m_human) {
        m_human->SetAimMode(m_aimMode);
        if (Human::eFsmHandler* handler = m_human->GetFsmHandler())
            handler->SetVariantCounter(m_variant);
    }
    // The bones are written after the aim mode and the variant counter, so anything those calls do
    // to the pose is overwritten. World matrices are not saved; they are recomputed from the root
    // below.
    for (const eKept& kept : m_bones)
        kept.bone->SetLocalMatrix(kept.local);
    if (eBone* root = m_unit.GetSkeleton())
        root->UpdateSubtreeWorldMatrices();
}

// ---- the locator

eAttackPositionLocator::eAttackPositionLocator(eActor& unit, const eTarget& target)
    : unit(unit), target(target), weapon(unit.GetWeaponry().GetCurrentWeapon())
{
    static const eTag kRocketLauncher("rocketlauncher");
    // The weapon is taken once at construction. After a weapon change a new locator is needed, and
    // without a weapon Find fails at once.
    const eStuffWeapon* description = weapon ? weapon->GetDescription() : nullptr;
    if (description && description->allTags.Contains(kRocketLauncher)) {
        // The tube's backblast: never lying, never leaning out of a corner.
        stanceEnabled[StanceLie] = 0;
        for (int type : {TypeLookLeft, TypeLookRight, TypeLook2Way, TypeOpenLie, TypeBushLie, TypeTerrainLie})
            coverEnabled[type] = 0;
    }
}

eAttackPositionLocator::~eAttackPositionLocator() { target.Clear(); }

int eAttackPositionLocator::StanceOfChassis(int chassisPose)
{
    // Chassis poses and locator stances are numbered differently. The stance written into a result
    // uses the chassis numbers: 0 standing, 1 lying, 2 squatting.
    switch (chassisPose) {
    case 0:
        return StanceStand;
    case 1:
        return StanceLie;
    case 2:
        return StanceSquat;
    default:
        return StanceNone;
    }
}

bool eAttackPositionLocator::InZones(const Vector2& point) const
{
    // Candidates come from other circles, zone or the cover request, so they are held against the
    // original circles here. A limit radius of 0 or less means no limit.
    if (!searchZone.ContainsPoint2(point) || !reachZone.ContainsPoint2(point))
        return false;
    return limitZone.radius <= 0.0f || limitZone.ContainsPoint2(point);
}

bool eAttackPositionLocator::SetStance(int stance)
{
    // All refusals come before the first change, so a false leaves the pose as it was. A true
    // leaves the unit in the new stance: the caller needs an ePoseKeeper around it.
    auto* human = dynamic_cast<eHuman*>(&unit);
    if (!human || !(unit.GetKind() & eEntity::KindHuman) || stance < StanceLie || stance > StanceSnipe ||
        !stanceEnabled[stance])
        return false;
    Human::eFsmHandler* handler = human->GetFsmHandler();
    if (!handler)
        return false;
    // Raised just for these calls, so that the poses are in place before the aimer is asked and
    // the unit's normal pose changes are not affected.
    handler->SetFlags(Human::eFsmHandler::FlagImmediatePoses);
    human->SetAimMode(kAimMode[stance]);
    handler->ShowStancePoses(kHandlerStance[stance]);
    handler->ClearFlags(Human::eFsmHandler::FlagImmediatePoses);
    // Changed local matrices do not reach the world matrices by themselves, and the next aim has
    // to see the new stance.
    if (eBone* root = unit.GetSkeleton())
        root->UpdateSubtreeWorldMatrices();
    return true;
}

bool eAttackPositionLocator::CanHitFrom3(const Vector3& at)
{
    if (!weapon)
        return false;
    int32_t chain = 0;
    Actor::Weapon::eTraceRecord hit;
    return weapon->GetAimer().ComputeAim(target, chain, hit, &at) == Actor::Weapon::eWeaponAimer::Aimed;
}

bool eAttackPositionLocator::CanHitFromPoint(const Vector2& point)
{
    // On the ground there: a shot from under a hill would ask the wrong
    // question.
    return CanHitFrom3(Vector3(point.x, point.y, Scene::GetTerrainHeight(Vector3(point.x, point.y, 0.0f))));
}

bool eAttackPositionLocator::CanHitFrom(int stance)
{
    // Without a weapon or a target there is nothing to rule a stance out, so the answer is yes,
    // while CanHitFrom3 says no without a weapon.
    if (!weapon || target.IsNone())
        return true;
    const int current = StanceOfChassis(unit.GetChassis().GetCurrentPose());
    const eStuffWeapon* description = weapon->GetDescription();
    const eTag& aiming = description ? description->states[eStuffWeapon::StateAim] : eTag::Empty();
    // A unit already in this stance and in its aiming state is asked as it is, with no position
    // given and no pose changed.
    if (stance == current && !aiming.IsEmpty() && unit.GetFsm().CurrentStateHas(aiming)) {
        int32_t chain = 0;
        Actor::Weapon::eTraceRecord hit;
        return weapon->GetAimer().ComputeAim(target, chain, hit, nullptr) == Actor::Weapon::eWeaponAimer::Aimed;
    }
    // Restores the pose on return, after the shot has been tested in the tried stance.
    ePoseKeeper keeper(unit);
    return SetStance(stance) && CanHitFrom3(unit.GetPosition());
}

bool eAttackPositionLocator::TestCover(const Cover::ePlace& place)
{
    const int32_t type = place.type;
    // The range ends at 11, so type 12 is refused whatever its switch says.
    if (type < TypeLookLeft || type > TypeBushLie || !coverEnabled[type])
        return false;
    if (type <= TypeLook2Way) {
        if (!SetStance(StanceStand))
            return false;
        // Unit direction along the wall. For a wall from (0, 0) to (3, 4) it is (0.6, 0.8), so the
        // corner step of 1.05 m moves the test point 0.63 m in x and 0.84 m in y.
        const Vector2 d = Direction(place.wall_begin, place.wall_end);
        const Vector3 aim = target.GetPosition();
        const uint32_t flags = place.SideFlags(Vector2(aim.x, aim.y));
        const Vector2& p = place.position;
        // A place beside a corner is tested from where the unit would lean out: past the wall's
        // end for 0x100, past its beginning for 0x80, and from the place itself for 0x20. The
        // first clear shot decides.
        if ((flags & 0x100) && CanHitFromPoint(Vector2(p.x + d.x * kCornerStep, p.y + d.y * kCornerStep)))
            return true;
        if ((flags & 0x80) && CanHitFromPoint(Vector2(p.x - d.x * kCornerStep, p.y - d.y * kCornerStep)))
            return true;
        return (flags & 0x20) && CanHitFromPoint(p);
    }
    // The default serves types 5, 7 and 10; the branches below pick out the sniping, standing and
    // lying places.
    int stance = StanceSquat;
    if (type == TypeSnipe) {
        const Vector3 aim = target.GetPosition();
        if (!(place.SideFlags(Vector2(aim.x, aim.y)) & 0x40))
            return false;
        stance = StanceSnipe;
    } else if (type == TypeHideStand || type == TypeBushStand) {
        stance = StanceStand;
    } else if (type == TypeOpenLie || type == TypeBushLie) {
        stance = StanceLie;
    }
    return SetStance(stance) && CanHitFromPoint(place.position);
}

bool TakeCoverPlace(std::vector<Cover::ePlace>& places, const std::function<size_t()>& draw,
                    const std::function<bool(const Cover::ePlace&)>& inZones,
                    const std::function<bool(const Cover::ePlace&)>& passes, Cover::ePlace& out)
{
    int failures = 0;
    // Only places that fail the shot test count as failures; those outside the zones are dropped
    // free of charge.
    while (!places.empty() && failures < eAttackPositionLocator::kMostCoverFailures) {
        const size_t index = draw();
        // An index outside the list ends the search, so the draw can use one to say that it has
        // nothing to offer.
        if (index >= places.size())
            break;
        // Copied because the erase destroys the element. Erasing before the tests means no entry
        // is drawn twice and the loop must end; draw has to work on the same shrinking list.
        const Cover::ePlace place = places[index];
        places.erase(places.begin() + ptrdiff_t(index));
        if (!inZones(place))
            continue;
        if (passes(place)) {
            out = place;
            return true;
        }
        ++failures;
    }
    return false;
}

bool eAttackPositionLocator::SearchCover(eAttackPosition& out)
{
    // The request is centred on the overlap and capped at 10 m, so in a large zone only the places
    // around its middle are considered.
    Cover::eRequest request(&unit, zone.center, std::min(kCoverRadius, zone.radius));
    // Places are wanted for the shot, not for hiding: no scoring.
    std::fill(std::begin(request.weights), std::end(request.weights), 0.0f);
    request.evaluate = false;
    request.keep_apart = false;
    if (!request.Search())
        return false;
    Cover::ePlace found;
    const bool any = TakeCoverPlace(
        request.results, [&] { return request.GetPlace(0.5f); },
        [&](const Cover::ePlace& place) { return InZones(place.position); },
        [&](const Cover::ePlace& place) {
            Mark("ex_bul_zenit", place.position);
            return TestCover(place);
        },
        found);
    if (!any)
        return false;
    Record("atkp.loc.cvr");
    out = eAttackPosition();
    out.kind = eAttackPosition::KindCover;
    out.place = found;
    return true;
}

float ShortenMove(float length, const std::function<bool(float distance)>& clearAt)
{
    // Moves under a metre are not shortened.
    if (length < kMetre)
        return length;
    // Halves the fraction of the length, with high at the last clear one, or at 1 if none was.
    // With a length of 800 and a clear shot from 300 on, it tries 400, 200, 300 and closes in on
    // 300. This relies on one change from blocked to clear; with several it settles on one of
    // them.
    float low = 0.0f, high = 1.0f;
    for (int round = 0; round < eAttackPositionLocator::kHalvings; ++round) {
        const float middle = (low + high) * 0.5f;
        if (clearAt(length * middle))
            high = middle;
        else
            low = middle;
    }
    return std::max(kMetre, length * high);
}

bool TakeFreePoint(const std::function<Vector2()>& draw, const std::function<bool(const Vector2&)>& usable,
                   const std::function<bool(const Vector2&)>& clear, Vector2& out)
{
    int shots = 0;
    // Two limits apply: all draws count towards kMostPoints, but only usable points whose shot is
    // blocked count towards kMostPointShots.
    for (int i = 0; i < eAttackPositionLocator::kMostPoints && shots < eAttackPositionLocator::kMostPointShots; ++i) {
        const Vector2 point = draw();
        if (!usable(point))
            continue;
        if (clear(point)) {
            out = point;
            return true;
        }
        ++shots;
    }
    return false;
}

bool eAttackPositionLocator::SearchPoint(eAttackPosition& out, int current)
{
    Pather::eAgent agent;
    agent.SetEntity(&unit);
    const Vector2 start(unit.GetPosition().x, unit.GetPosition().y);
    // Reaches the far edge of the zone: with the centre 400 away and a radius of 100 the network
    // is evaluated out to 500.
    const float reach = Vector2::Distance(start, zone.center) + zone.radius;
    Pather::eNetwork* network = Pather::Network::NetworkFor(agent);
    Pather::Task::ePoint task(start, false);
    task.costLimit = Pather::kImpassable;
    Pather::Network::Goal::eEvaluateNetwork evaluation(agent, start, reach, 1);
    evaluation.task = &task;
    // Run once before the draws, so that each candidate only needs a lookup of its node. The same
    // evaluation later yields the path.
    if (network)
        evaluation.Run();
    // The highest permitted stance is taken for the tests that follow; CanHitFromPoint uses
    // whatever pose the skeleton is in.
    if (!SetStance(StanceStand) && !SetStance(StanceSquat))
        SetStance(StanceLie);
    const auto usable = [&](const Vector2& point) {
        if (!InZones(point) || OnWater(point))
            return false;
        float g = 0.0f;
        const int32_t node = network ? network->FindNode(point) : -1;
        // With a network, a point off it or not reached from the start is refused. Without one,
        // the zones and the water test alone decide.
        return !network || (node >= 0 && evaluation.Reached(node, g));
    };
    Vector2 point;
    const bool any = TakeFreePoint(
        [&] {
            Vector2 drawn;
            zone.RandomInnerPoint(drawn);
            return drawn;
        },
        usable,
        [&](const Vector2& at) {
            Mark("ex_bul_sm2", at);
            return CanHitFromPoint(at);
        },
        point);
    if (!any)
        return false;
    const int32_t node = network ? network->FindNode(point) : -1;
    Record("atkp.loc.pos");
    out = eAttackPosition();
    out.kind = eAttackPosition::KindPoint;
    out.point = point;
    if (network) {
        Pather::ePath path;
        path.agent = agent;
        Pather::Network::MakePath(evaluation, path, node, start, &point);
        path.done = true;
        const float length = path.Length();
        // Looks along the path for a point that already has a clear shot, so the unit need not
        // walk the whole way.
        const float along = ShortenMove(length, [&](float distance) {
            Vector2 at;
            return path.PointFromEnd(distance, at) && CanHitFromPoint(at);
        });
        Vector2 at;
        // An unshortened length keeps the drawn point, which is known to have a clear shot.
        if (along < length && path.PointFromEnd(along, at))
            out.point = at;
    }
    // A lower stance where the shot still goes.
    if (current == StanceLie && SetStance(StanceLie) && CanHitFromPoint(out.point))
        out.stance = 1;
    else if ((current == StanceLie || current == StanceSquat) && SetStance(StanceSquat) &&
             CanHitFromPoint(out.point))
        out.stance = 2;
    // If the unit was standing, or no lower stance has the shot, the stance keeps the default of a
    // fresh eAttackPosition.
    return true;
}

bool eAttackPositionLocator::Find(eAttackPosition& out, float radius)
{
    // A search started from within another is refused. On any failure out is left untouched.
    if (!weapon || g_searching)
        return false;
    const Vector3 at = target.GetPosition();
    reachZone = eBoundingCircle2(Vector2(at.x, at.y), weapon->GetReachTo(target.GetActor()));
    searchZone = eBoundingCircle2(Vector2(unit.GetPosition().x, unit.GetPosition().y), radius);
    // Without an overlap no point is both near enough to the unit and within reach of the target,
    // so the search ends before any pose is changed.
    if (!zone.SetLens(searchZone, reachZone))
        return false;
    if (limitZone.radius > 0.0f) {
        eBoundingCircle2 limited;
        if (!limited.SetLens(zone, limitZone))
            return false;
        zone = limited;
    }
    // Cleared on every way out, a fatal data error's throw included.
    struct eSearching
    {
        eSearching() { g_searching = true; }
        ~eSearching() { g_searching = false; }
    } searching;
    Record("atkp.loc");
    bool found = false;
    {
        ePoseKeeper keeper(unit);
        const int current = StanceOfChassis(unit.GetChassis().GetCurrentPose());
        Actor::eBrain* brain = unit.GetBrain();
        // A player's lying unit is not made to rise: with these stances off, the tries on the spot
        // fail and only lying places and points remain. The switches stay off for the life of the
        // locator.
        if (brain && brain->IsPlayerDriven() && current == StanceLie)
            stanceEnabled[StanceSquat] = stanceEnabled[StanceStand] = stanceEnabled[StanceSnipe] = 0;
        // Goes up one stance at a time: a lying unit tries squatting, then standing; a squatting
        // one only standing. A standing unit goes straight to the cover search.
        if (current == StanceLie && SetStance(StanceSquat) && CanHitFrom3(unit.GetPosition())) {
            Record("atkp.loc.p.sq");
            out = eAttackPosition();
            out.kind = eAttackPosition::KindHere;
            out.stance = 2;
            found = true;
        } else if ((current == StanceLie || current == StanceSquat) && SetStance(StanceStand) &&
                   CanHitFrom3(unit.GetPosition())) {
            Record("atkp.loc.p.nr");
            out = eAttackPosition();
            out.kind = eAttackPosition::KindHere;
            out.stance = 0;
            found = true;
        }
        if (!found)
            found = SearchCover(out);
        if (!found)
            found = SearchPoint(out, current);
    }
    return found;
}

} // namespace Human
