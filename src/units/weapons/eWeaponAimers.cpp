#include "units/weapons/eWeaponAimers.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "entity/eSkeleton.h"
#include "geometry/eDistanceQueries.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffParts.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eTrajectoryProbe.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>

namespace Actor::Weapon {

namespace {

constexpr float kGravity = 0.0001962f;
constexpr float kDegree = 0.017453292f;

float Horizontal(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

float AngleBetween(const Vector3& a, const Vector3& b)
{
    const float la = a.Length(), lb = b.Length();
    if (!(la > 0.0f) || !(lb > 0.0f))
        return 3.14159265f;
    return std::acos(std::clamp(Vector3::Dot(a, b) / (la * lb), -1.0f, 1.0f));
}

} // namespace

eTag eSolvingAimer::GetForesightName() const
{
    if (!m_weapon.GetPlace().foresight.IsEmpty())
        return m_weapon.GetPlace().foresight;
    return m_weapon.GetDescription() ? m_weapon.GetDescription()->foresight : eTag();
}

void eSolvingAimer::Refresh()
{
    eActor* actor = m_weapon.GetActor();
    eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
    eBone* bone = nullptr;
    if (skeleton) {
        const eTag name = GetForesightName();
        if (!name.IsEmpty())
            bone = skeleton->FindBone(name);
        // A mount without a foresight bone aims with its link bone.
        if (!bone && !m_weapon.GetPlace().linkBone.IsEmpty())
            bone = skeleton->FindBone(m_weapon.GetPlace().linkBone);
    }
    SetAimBone(bone);
    TakeBallistics();
}

void eSolvingAimer::Reset(int full)
{
    (void)full;
    UnlockChain();
    state = 2;
    relaxing = false;
}

Vector3 eSolvingAimer::AddLead(const Vector3& point) const
{
    eActor* target = m_weapon.GetTarget().GetActor();
    if (!target)
        return point;
    const Vector3 velocity = target->GetVelocity();
    if (velocity.LengthSq() <= 0.0f)
        return point;
    const Vector3 lead = GetLead(point, velocity);
    if (!std::isfinite(lead.x) || !std::isfinite(lead.y) || !std::isfinite(lead.z))
        return point;
    return point + lead;
}

Vector3 eSolvingAimer::Fallback(const Vector3& start, const Vector3& target, Vector3& direction)
{
    Vector3 flat(target.x - start.x, target.y - start.y, 0.0f);
    if (Vector3::Normalize(flat) <= 0.0f)
        flat = Vector3(1.0f, 0.0f, 0.0f);
    direction = Vector3(flat.x * 0.70710677f, flat.y * 0.70710677f, 0.70710677f);
    return direction;
}

Vector3 eSolvingAimer::AimPointFor(const Vector3& target, const Vector3& origin, const Vector3& start) const
{
    const eStuff* ammo = m_weapon.GetAmmo().GetStuff();
    const float radius = ammo ? ammo->possibleDamageRadius : 0.0f;
    const Vector3 flat(target.x - start.x, target.y - start.y, 0.0f);
    if (radius > Horizontal(flat)) {
        Vector3 unit = flat;
        if (Vector3::Normalize(unit) <= 0.0f)
            unit = Vector3(1.0f, 0.0f, 0.0f);
        Vector3 point = start + unit * radius;
        point.z = origin.z;
        return point;
    }
    return target;
}

int32_t eSolvingAimer::Aim()
{
    eActor* actor = m_weapon.GetActor();
    if (!m_weapon.GetShooter().AllowsAiming() || (actor && actor->GetWeaponry().firingStationary))
        return NotAimed;
    relaxing = false;
    const eStuffWeapon* description = m_weapon.GetDescription();
    if (!externalMount && actor && actor->HasFsm() && actor->GetFsm().IsLoaded() && description) {
        const eTag& aimState = description->states[eStuffWeapon::StateAim];
        if (!aimState.IsEmpty())
            actor->GetFsm().Request(1, aimState, 2, "none");
        const eTag& canAim = description->states[eStuffWeapon::StateCanAim];
        if (!canAim.IsEmpty() && !actor->GetFsm().CurrentStateHas(canAim))
            return NotAimed;
    }
    targetPoint = AddLead(m_weapon.GetTarget().GetAimPoint());
    eBone* bone = GetAimBone();
    if (!bone)
        return NotAimed;
    const Vector3 from = GetAimPoint();
    eIkRequest goal;
    bool direct = false;
    if (IsDirect(Horizontal(targetPoint - from))) {
        direct = true;
        goal = {targetPoint, eIkRequest::ModeAimRay};
        solved = targetPoint - from;
        Vector3::Normalize(solved);
    } else {
        Vector3 direction;
        Solve(direction, targetPoint, from, from);
        solved = direction;
        goal = {direction, eIkRequest::ModeDirection};
    }
    const int mode = m_weapon.GetPlace().HasFlag(ePlace::FlagSequentialAim) ? 2 : 1;
    DriveChain(goal, mode);
    const float error = direct ? AngleBetween(GetAimDirection(), solved) : GetAimError(goal);
    const float tolerance = description ? description->aimingTolerance : 0.17453292f;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    if (error < tolerance) {
        if (relaxationDeadline != 0 && now < relaxationDeadline) {
            relaxing = true;
            return NotAimed;
        }
        if (description && description->spreadTolerance > m_weapon.GetPlace().GetAccuracy())
            return NotAimed;
        return Aimed;
    }
    if (description) {
        const eFloatSpread& relax = description->relaxationTime;
        float delay = relax.centre;
        if (relax.spread != 0.0f)
            delay = relax.centre +
                    relax.spread * (float(int32_t(XRnd::Current().Step()) - 8388608) + 0.5f) * (1.0f / 8388608.0f);
        relaxationDeadline = now + int32_t(std::max(delay, 0.0f) * 1000.0f);
    }
    return NotAimed;
}

// ---- bullets

bool eBulletAimer::IsDirect(float horizontal) const
{
    const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(m_weapon.GetDescription()));
    if (!description)
        return false;
    const bool kind = description->IsKind("weapon_bullet") || description->IsKind("weapon_flame");
    return horizontal < 80.0f && kind && description->aimType != eStuffWeaponBullet::AimCurved;
}

void eBulletAimer::TakeBallistics()
{
    const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(m_weapon.GetDescription()));
    if (!description)
        return;
    speed = description->speed;
    gravityFactor = description->gravity;
}

Vector3 eBulletAimer::GetLead(const Vector3& point, const Vector3& v) const
{
    if (!GetAimBone() || v.LengthSq() <= 0.0f || !(speed > 0.0f))
        return Vector3();
    const Vector3 d = point - GetAimPoint();
    const float a = v.LengthSq() - speed * speed, b = 2.0f * Vector3::Dot(d, v), c = d.LengthSq();
    float t;
    if (std::fabs(a) < 1e-12f) {
        if (std::fabs(b) < 1e-12f)
            return Vector3();
        t = -c / b;
    } else {
        const float disc = b * b - 4.0f * a * c;
        if (disc < 0.0f)
            return Vector3();
        const float root = std::sqrt(disc);
        t = std::max((-b + root) / (2.0f * a), (-b - root) / (2.0f * a));
    }
    if (!(t > 0.0f))
        return Vector3();
    return v * t;
}

bool eBulletAimer::Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start)
{
    const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(m_weapon.GetDescription()));
    if (!description) {
        Fallback(start, target, direction);
        return false;
    }
    const Vector3 A = AimPointFor(target, origin, start);
    if (speed <= 0.0f)
        TakeBallistics();
    if (description->aimType == eStuffWeaponBullet::AimDirect) {
        Geometry::LaunchSolution solutions[2];
        const float k = gravityFactor >= 0.0f ? gravityFactor : description->gravity;
        if (speed > 0.0f && Geometry::SolveLaunch(speed, start, A, -(k * kGravity), solutions) > 0) {
            direction = solutions[0].direction;
            return true;
        }
        Fallback(start, target, direction);
        return false;
    }
    const float aimRange = description->GetDefaultParams().aimRange;
    // No aiming range: the nearest lob.
    const float G = aimRange > 0.0f ? std::clamp((A - start).Length() / aimRange, 0.0f, 1.0f) : 0.0f;
    float alpha, multiplier;
    eActor* actor = m_weapon.GetActor();
    if (actor && (actor->GetKind() & eEntity::KindHuman)) {
        alpha = G * 0.5235988f;
        multiplier = 1.0f;
    } else if (description->aimType == eStuffWeaponBullet::AimAdaptive) {
        alpha = G * 0.7853982f;
        multiplier = 1.0f;
    } else {
        alpha = 0.87266463f + (1.0f - G) * 0.61086524f;
        multiplier = 0.3f + 0.7f * (1.0f - G);
    }
    gravityFactor = multiplier * description->gravity;
    Vector3 out;
    const float s = LaunchSpeed(A - start, alpha, gravityFactor * kGravity, out);
    if (s > 0.00001f) {
        speed = s;
        direction = out;
        return true;
    }
    speed = description->speed;
    Fallback(start, target, direction);
    return false;
}

// ---- throws

void eThrowingAimer::TakeBallistics()
{
    const eStuff* ammo = m_weapon.GetAmmo().GetStuff();
    eActor* actor = m_weapon.GetActor();
    if (!ammo && actor)
        ammo = Inventory::GetRightHandStuff(actor);
    if (!ammo || !ammo->throwable)
        return;
    const Stuff::eThrowable& t = *ammo->throwable;
    Vector3 direction;
    const float s = LaunchSpeed(Vector3(t.range, 0.0f, 0.0f), t.startAngle, kGravity, direction);
    throwSpeed = maxThrowSpeed = s;
}

Vector3 eThrowingAimer::GetLead(const Vector3& point, const Vector3& v) const
{
    const float s = 0.70710677f * maxThrowSpeed;
    if (!GetAimBone() || v.LengthSq() <= 0.0f || !(s > 0.0f))
        return Vector3();
    const Vector3 d = point - GetAimPoint();
    const float a = v.LengthSq() - s * s, b = 2.0f * Vector3::Dot(d, v), c = d.LengthSq();
    if (std::fabs(a) < 1e-12f)
        return Vector3();
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return Vector3();
    const float root = std::sqrt(disc);
    const float t = std::max((-b + root) / (2.0f * a), (-b - root) / (2.0f * a));
    return t > 0.0f ? v * t : Vector3();
}

bool eThrowingAimer::Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start)
{
    eActor* actor = m_weapon.GetActor();
    const eStuff* stuff = actor ? Inventory::GetRightHandStuff(actor) : nullptr;
    if (!stuff)
        stuff = m_weapon.GetAmmo().GetStuff();
    if (!stuff || !stuff->throwable) {
        Fallback(start, target, direction);
        return false;
    }
    const Stuff::eThrowable& t = *stuff->throwable;
    if (t.constantSpeed > 0.0f) {
        throwSpeed = t.constantSpeed;
        Geometry::LaunchSolution solutions[2];
        if (Geometry::SolveLaunch(throwSpeed, start, target, -kGravity, solutions) > 0) {
            direction = solutions[0].direction;
            return true;
        }
        Fallback(start, target, direction);
        return false;
    }
    Vector3 D = target - start;
    const float radius = stuff->possibleDamageRadius;
    if (radius > Horizontal(D)) {
        Vector3 flat(target.x - origin.x, target.y - origin.y, 0.0f);
        if (Vector3::Normalize(flat) <= 0.0f)
            flat = Vector3(1.0f, 0.0f, 0.0f);
        D.x = flat.x * radius;
        D.y = flat.y * radius;
    }
    if (maxThrowSpeed <= 0.0f)
        TakeBallistics();
    float s = LaunchSpeed(D, t.startAngle, kGravity, direction);
    if (s < 0.0f)
        s = maxThrowSpeed;
    if (maxThrowSpeed > 0.0f)
        s = std::min(s, maxThrowSpeed);
    throwSpeed = s;
    return s > 0.0f;
}

// ---- bombs

bool eBombAimer::Solve(Vector3& direction, const Vector3& target, const Vector3&, const Vector3& start)
{
    direction = target - start;
    if (Vector3::Normalize(direction) <= 0.0f)
        direction = Vector3(0.0f, 0.0f, -1.0f);
    return true;
}

// ---- the factory

namespace {

eWeaponAimer* MakeAimer(eWeapon& weapon)
{
    const eStuffWeapon* description = weapon.GetDescription();
    if (!description)
        return new eWeaponAimer(weapon);
    const std::string& kind = description->typeWord.Str();
    if (Core::AsciiEqualNoCase(kind.c_str(), "weapon_bullet") || Core::AsciiEqualNoCase(kind.c_str(), "weapon_flame"))
        return new eBulletAimer(weapon);
    if (Core::AsciiEqualNoCase(kind.c_str(), "weapon_throwing"))
        return new eThrowingAimer(weapon);
    if (Core::AsciiEqualNoCase(kind.c_str(), "weapon_bombing"))
        return new eBombAimer(weapon);
    Core::RaiseFatalErrorFormat("eWeaponAimer", __LINE__, Core::format("Unknown aimer %1%") % kind);
}

} // namespace

void RegisterAimers()
{
    SetAimerFactory(&MakeAimer);
}

void ReleaseAimers()
{
    SetAimerFactory(nullptr);
}

} // namespace Actor::Weapon
