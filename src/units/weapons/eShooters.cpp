/*
 * Fires a weapon once its trigger and readiness allow, and works out where the shot goes. For
 * bullets, Update counts out bursts and calls Shoot, which calls Launch; Launch takes a scattered
 * velocity from GetShotVelocity and creates the bullet. Series and zeroing state carries over
 * between shots, so Shoot and Launch advance the counters after the velocity is taken. The flame
 * kind builds on the bullet shooter with its own supply count, while throwing moves the right
 * hand's item into the world. A factory picks the kind by the description's type word. Lengths run
 * at 20 units to the metre, times in milliseconds.
 */
#include "units/sensing/eTimedMarks.h"
#include "entity/eEntityFunctions.h"
#include "units/weapons/eShooters.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceSoundPlayback.h"
#include "entity/eSkeleton.h"
#include "entity/eStatsCause.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "geometry/eDistanceQueries.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/eActorParts.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/physics/eBodySimulator.h"
#include "units/extenders/eStuffExtender.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffParts.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eBullet.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eTrajectoryProbe.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Actor::Weapon {

// Both radii are given in metres and multiplied by 20 before use, so the default 5 means 100
// units. GetZeroingStep and RecordZeroing must apply the same test, or the accuracy read for a
// shot would not match the count kept for it.
Core::eConsoleVarFloat g_zeroingSrcRadius("g_zeroingSrcRadius", 5.0f, "metres a zeroed shooter may move");
Core::eConsoleVarFloat g_zeroingDstRadius("g_zeroingDstRadius", 10.0f, "metres a zeroed target point may move");

namespace {

using Core::kPi;
constexpr float kTwoPi = 6.2831853f;
// Units per millisecond squared: 9.81 m/s² x 20 units per metre = 196.2 units/s², divided by 1000
// twice. Speeds combined with it must therefore be in units per millisecond.
constexpr float kGravity = 0.0001962f;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// u x 2^-24 of one step; tagged or not.
float U(const char* tag)
{
    // An untagged draw still advances the current stream. Adding, dropping or reordering draws
    // therefore changes the values that later code receives.
    return tag ? XRnd::Fraction(tag) : float(XRnd::Current().Step()) / 16777216.0f;
}

// Maps a 24-bit draw to an angle from 0 up to a full turn. A draw of 4194304 is a quarter of
// 16777216 and gives about 1.5708.
float Angle(const char* tag)
{
    const uint32_t u = tag ? XRnd::Draw(tag) : XRnd::Current().Step();
    return float(u) * kTwoPi / 16777216.0f;
}

// Records a tag without drawing a number, for code that then draws untagged, as the throwing
// Launch does. Streams that are not synced leave no record.
void Tag(const char* tag)
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

// A positive angle tips the third axis towards the first: (0, 0, 1) turned by 90 degrees becomes
// (1, 0, 0). ToWorld depends on this direction of turn.
Vector3 RotateY(const Vector3& v, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

Vector3 RotateZ(const Vector3& v, float a)
{
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// The polar angle from the vertical and the heading of a direction.
void PolarOf(const Vector3& d, float& polar, float& heading)
{
    const float length = d.Length();
    // The clamp keeps rounding, such as a ratio of 1.0000001, from making acos return NaN. A zero
    // vector gets polar angle 0.
    polar = length > 0.0f ? std::acos(std::clamp(d.z / length, -1.0f, 1.0f)) : 0.0f;
    heading = std::atan2(d.y, d.x);
}

// local x M: the spread's scale, then the turns that carry the local third
// axis onto the barrel.
Vector3 ToWorld(const Vector3& local, const eModifier& modifier, const Vector3& barrel)
{
    Vector3 v = local;
    // The ratio only ever narrows an axis: 2 halves x, 0.5 halves y. It has to be applied before
    // the turns, while x and y still lie across the barrel.
    const float ratio = modifier.spreadXYRatio;
    if (ratio > 1.0f)
        v.x *= 1.0f / ratio;
    else
        v.y *= ratio;
    float polar, heading;
    PolarOf(barrel, polar, heading);
    // Subtracting the adjustment from the polar angle tips the result towards the vertical. With a
    // level barrel, a spreadYAdjust of 0.1 raises the shot by 0.1 radians.
    return RotateZ(RotateY(v, polar - modifier.spreadYAdjust), heading);
}

// Undoes the two turns of ToWorld in reverse order, without the ratio or the adjustment, so the
// barrel direction itself comes out as (0, 0, 1).
Vector3 ToLocal(const Vector3& world, const Vector3& barrel)
{
    float polar, heading;
    PolarOf(barrel, polar, heading);
    return RotateY(RotateZ(world, -heading), -polar);
}

// When Normalize reports no length the first axis is returned, so callers can take angles and dot
// products without checking for a zero direction.
Vector3 Unit(const Vector3& v)
{
    Vector3 u = v;
    if (Vector3::Normalize(u) > 0.0f)
        return u;
    return Vector3(1.0f, 0.0f, 0.0f);
}

float Horizontal(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The arc length of the parabola that leaves with the velocity under the
// downward acceleration, up to the horizontal distance.
float ParabolaLength(const Vector3& velocity, float acceleration, float horizontal)
{
    const float vh = Horizontal(velocity);
    // Without fall, or with a nearly vertical launch, the formula below would divide by almost
    // zero, so the horizontal distance stands in for the length.
    if (std::fabs(acceleration) < 0.00001f || vh < 0.00001f)
        return horizontal;
    // F is the integral of sqrt(1 + p²) over the slope p. The slope falls evenly with horizontal
    // distance, from p0 to p1, which turns the arc length into a difference of two values of F.
    // With both velocity parts, acceleration and distance equal to 1, p0 is 1, p1 is 0 and the
    // length is about 1.148.
    auto F = [](float p) { return 0.5f * (p * std::sqrt(1.0f + p * p) + std::asinh(p)); };
    const float p0 = velocity.z / vh;
    const float p1 = p0 - acceleration * horizontal / (vh * vh);
    const float length = (vh * vh / acceleration) * (F(p0) - F(p1));
    return std::isfinite(length) && length > 0.0f ? length : horizontal;
}

eActor* ActorOf(const eWeapon& weapon)
{
    return weapon.GetActor();
}

} // namespace

// Finds the speed that hits the offset p when the elevation alpha is fixed and b is the downward
// acceleration. The drop from the straight launch line to the target gives the flight time, and
// distance over time gives the speed. For p = (10, 0, 0), 45 degrees and b = 1, the drop is 10,
// the time sqrt(20) and the speed about 3.162. It returns -1 when no speed fits; direction is
// written in either case.
float LaunchSpeed(const Vector3& p, float alpha, float b, Vector3& direction)
{
    const float h = std::atan2(p.y, p.x);
    direction = Vector3(std::cos(h) * std::cos(alpha), std::sin(h) * std::cos(alpha), std::sin(alpha));
    float c = 0.0f, along = 0.0f;
    // The ratio of along to c is the distance along the launch line and is the same on either
    // horizontal axis, so whichever component is large enough to divide by will do. A vertical
    // launch has neither and fails.
    if (std::fabs(direction.x) >= 0.00001f)
        c = direction.x, along = p.x;
    else if (std::fabs(direction.y) >= 0.00001f)
        c = direction.y, along = p.y;
    else
        return -1.0f;
    const float f = p.z - std::sin(alpha) * along / c;
    // f = 0 (a target on the line of launch) needs an endless speed.
    if (f >= 0.0f || !(b > 0.0f))
        return -1.0f;
    const float speed = along / (c * std::sqrt(-2.0f * f / b));
    return std::isfinite(speed) ? speed : -1.0f;
}

// ---- the bullet shooter

const eStuffWeaponBullet* eBulletShooter::Description() const
{
    return eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(m_weapon.GetDescription()));
}

// Rebuilds the working spread from the description's parameters for the loaded ammunition.
// Starting again from the description keeps the divisions below from piling up over repeated
// calls. Without ammunition or a description the previous modifier stays in use.
void eBulletShooter::RefreshModifier(bool force)
{
    const eAmmo::eInfo info = m_weapon.GetAmmo().GetAmmoInfo();
    const eStuffWeaponBullet* description = Description();
    if (!info.stuff || !description)
        return;
    // Matching tags skip the rebuild, so a changed factor takes effect only with force, with new
    // ammunition tags or after m_haveTags is cleared.
    if (!force && m_haveTags && info.stuff->allTags == m_tags)
        return;
    m_tags = info.stuff->allTags;
    m_haveTags = true;
    m_modifier = description->GetBulletParams(m_tags)->spreading;
    // The wielder's accuracy and the place's scale (a mission's modifier)
    // are two factors: neither setter may wipe the other.
    const float scale = m_weapon.GetPlace().GetAccuracyScale();
    // A factor that is zero or negative counts as 1. Accuracy 2 with a place scale of 1.5 gives f
    // = 3, which cuts spreadRadius to a third.
    const float f = (accuracy > 0.0f ? accuracy : 1.0f) * (scale > 0.0f ? scale : 1.0f);
    m_modifier.spreadRadius /= f;
    // The drift of a series shrinks more slowly than its radius: with f = 3 the divisor here is 3
    // to the power 0.3, about 1.39.
    m_modifier.burstSpreadDelta /= std::pow(f, 0.3f);
    m_modifier.burstSpreadWidth /= f;
    eTableFunction function, table;
    for (const auto& point : m_modifier.radiusFunction.Points())
        function.Add(point.x, point.y / f);
    for (const auto& point : m_modifier.radiusTable.Points())
        table.Add(point.x, point.y / f);
    m_modifier.radiusFunction = function;
    m_modifier.radiusTable = table;
}

void eBulletShooter::SetAccuracy(float factor)
{
    accuracy = factor;
    RefreshModifier(true);
}

// With FlagNoAmmoUse the range is stretched to at least twice the distance, so d / range stays at
// or below one half. A range of 100 with d = 80 becomes 160.
float eBulletShooter::GetSpreadRange(float d) const
{
    float range = m_weapon.GetRange();
    if (m_weapon.HasFlag(eWeapon::FlagNoAmmoUse) && range < 2.0f * d)
        range = 2.0f * d;
    return range;
}

// Gives the spread radius at distance d before zeroing and burst accuracy, which the callers apply
// themselves. It refreshes the modifier first, so it may change state.
float eBulletShooter::GetSpreadRadiusAt(float d)
{
    RefreshModifier(false);
    const float range = GetSpreadRange(d);
    float radius;
    // The table wins over the other rules and holds metres on both axes. A distance of 200 units
    // is looked up as 10, and an answer of 0.5 becomes 10 units.
    if (!m_modifier.radiusTable.IsEmpty())
        radius = m_modifier.radiusTable.GetLinear(d * 0.05f) * 20.0f;
    else if (range <= 0.0f)
        radius = m_modifier.spreadRadius;
    else if (m_modifier.radiusFunction.IsEmpty())
        radius = d * m_modifier.spreadRadius / range;
    else
        radius = m_modifier.radiusFunction.GetLinear(d / range) * m_modifier.spreadRadius;
    const float motion = m_weapon.GetPlace().GetAccuracy();
    const float byMotion = motion > 0.0f ? motion : 1.0f;
    eActor* actor = ActorOf(m_weapon);
    // In sniper view the weapon's special accuracy takes the place of the manual accuracy; the two
    // are not combined. The wielder's motion counts in both cases.
    if (m_weapon.HasFlag(eWeapon::FlagSniperView)) {
        const Stuff::eSpecial_Weapon* special =
            m_weapon.GetDescription() ? dynamic_cast<const Stuff::eSpecial_Weapon*>(m_weapon.GetDescription()->special.Get()) : nullptr;
        if (special && special->accuracy > 0.0f)
            radius /= special->accuracy;
        return radius / byMotion;
    }
    if (actor && actor->GetWeaponry().IsManual() && actor->GetWeaponry().manualAccuracy > 0.0f)
        radius /= actor->GetWeaponry().manualAccuracy;
    return radius / byMotion;
}

// The radius for the coming shot at this target, with zeroing and the position in the series
// included. SpreadOutline draws from it.
float eBulletShooter::GetSpreadRadius(const Vector3& target)
{
    const Vector3 aim = m_weapon.GetAimer().GetAimPoint();
    float radius = GetSpreadRadiusAt((target - aim).Length()) * GetZeroingFactor(aim, target);
    const std::vector<float>& accuracyList = m_modifier.burstAccuracy;
    if (!accuracyList.empty()) {
        // Shots past the end of the list use its last entry. The floor of 0.01 limits the widening
        // to a hundredfold and keeps a zero entry from dividing.
        const size_t i = std::min(size_t(std::max(shotsInSeries, 0)), accuracyList.size() - 1);
        radius /= std::max(accuracyList[i], 0.01f);
    }
    return radius;
}

// Appends count points around the edge of the spread, at the target's distance from the aim point.
// They go through ToWorld as shots do, so the outline shows the same flattening and tilt. Points
// already in out are kept, and on false nothing is added.
bool eBulletShooter::SpreadOutline(const Vector3& target, int count, std::vector<Vector3>& out)
{
    eWeaponAimer& aimer = m_weapon.GetAimer();
    if (count < 3 || !aimer.GetAimBone())
        return false;
    const Vector3 P = aimer.GetAimPoint();
    const Vector3 D = Unit(aimer.GetAimDirection());
    const float L = (target - P).Length();
    const float r = GetSpreadRadius(target);
    if (!(L > 0.0f) || !(r > 0.0f) || !std::isfinite(L) || !std::isfinite(r))
        return false;
    const float theta = std::atan2(r, L);
    const float s = std::sin(theta), c = std::cos(theta);
    for (int k = 0; k < count; ++k) {
        const float phi = 2.0f * kPi * float(k) / float(count);
        const Vector3 v = ToWorld(Vector3(std::cos(phi) * s, std::sin(phi) * s, c), m_modifier, D);
        out.push_back(P + v * L);
    }
    return true;
}

// Aiming is refused only in the middle of a burst, with the trigger down, and only for weapons
// whose description sets noAiming.
bool eBulletShooter::AllowsAiming() const
{
    const eStuffWeaponBullet* description = Description();
    return !(firing && burstRounds > 0 && description && description->noAiming);
}

// Returns the index into zeroingAccuracy. With three entries, successive shots from one spot at
// one point use 0, 1, 2 and then stay at 2. If either end has moved outside its radius the index
// is back at 0.
int32_t eBulletShooter::GetZeroingStep(const Vector3& source, const Vector3& target) const
{
    const eStuffWeaponBullet* description = Description();
    if (!description || description->zeroingAccuracy.empty())
        return 0;
    const float src = g_zeroingSrcRadius.value * 20.0f, dst = g_zeroingDstRadius.value * 20.0f;
    const bool same = (source - zeroing.source).LengthSq() < src * src && (target - zeroing.target).LengthSq() < dst * dst;
    const int32_t c = same ? zeroing.count : 0;
    return std::min(int32_t(description->zeroingAccuracy.size()) - 1, c);
}

// A multiplier on the spread radius, 1 for weapons without a zeroing list. GetZeroingStep also
// returns 0 for an empty list, so the emptiness check must come before the indexing.
float eBulletShooter::GetZeroingFactor(const Vector3& source, const Vector3& target) const
{
    const eStuffWeaponBullet* description = Description();
    if (!description || description->zeroingAccuracy.empty())
        return 1.0f;
    return description->zeroingAccuracy[size_t(GetZeroingStep(source, target))];
}

// Both points are moved to the latest shot every time, so the radii limit the movement between
// neighbouring shots, not the total drift. A shot at a new place leaves the count at 1.
void eBulletShooter::RecordZeroing(const Vector3& source, const Vector3& target)
{
    const float src = g_zeroingSrcRadius.value * 20.0f, dst = g_zeroingDstRadius.value * 20.0f;
    const bool same = (source - zeroing.source).LengthSq() < src * src && (target - zeroing.target).LengthSq() < dst * dst;
    if (!same)
        zeroing.count = 0;
    ++zeroing.count;
    zeroing.source = source;
    zeroing.target = target;
}

// The order of fields here is the format: LoadState reads them back one by one in the same order,
// starting with the base class. Deadlines are written as time left, because the game clock may
// differ on loading.
void eBulletShooter::SaveState(eSDLWriter& writer) const
{
    eShooter::SaveState(writer);
    writer.WriteInteger(burstRounds);
    writer.WriteInteger(shotsInSeries);
    WriteTimeLeft(writer, recoveryDeadline);
    WriteTimeLeft(writer, lockFireDeadline);
    writer.WriteFloatExact(accuracy);
    WriteVector(writer, zeroing.source);
    WriteVector(writer, zeroing.target);
    writer.WriteInteger(zeroing.count);
    writer.WriteFloatExact(seriesOffset.x);
    writer.WriteFloatExact(seriesOffset.y);
    writer.WriteFloatExact(seriesStep.x);
    writer.WriteFloatExact(seriesStep.y);
    writer.WriteInteger(seriesLength);
}

void eBulletShooter::LoadState(eSavedNumbers& saved)
{
    eShooter::LoadState(saved);
    burstRounds = saved.Int();
    shotsInSeries = saved.Int();
    recoveryDeadline = saved.Deadline();
    lockFireDeadline = saved.Deadline();
    const float factor = saved.Float();
    // Spreads divide by it.
    accuracy = factor > 0.0f ? factor : 1.0f;
    zeroing.source = saved.Vector();
    zeroing.target = saved.Vector();
    zeroing.count = saved.Int();
    seriesOffset.x = saved.Float();
    seriesOffset.y = saved.Float();
    seriesStep.x = saved.Float();
    seriesStep.y = saved.Float();
    seriesLength = saved.Int();
    // The working modifier follows from the factor and the ammunition.
    m_haveTags = false;
}

// Compares squared lengths, which avoids a square root; a target exactly at maxRange counts as
// inside.
bool eBulletShooter::IsInMaxRange() const
{
    const Vector3 aim = m_weapon.GetAimer().GetAimPoint();
    const float range = m_weapon.GetParams().maxRange;
    return (m_weapon.GetTarget().GetPosition() - aim).LengthSq() <= range * range;
}

// A burst that has begun runs on after the trigger is released, since the remaining burstRounds
// keep the call going past the early return. burstMin is loaded once the previous burst is used up
// and the ammunition is not busy.
void eBulletShooter::Update(bool trigger)
{
    const int32_t now = Now();
    // Zero means no recovery is pending. While one runs, shotsInSeries is kept, so shots closer
    // together than burstRecoveryTime count as one series.
    if (recoveryDeadline != 0 && now >= recoveryDeadline)
        recoveryDeadline = 0;
    if (recoveryDeadline == 0)
        shotsInSeries = 0;
    if (!trigger && burstRounds <= 0 && !waitingForFireState) {
        eShooter::Update(false);
        return;
    }
    RefreshModifier(false);
    const eStuffWeaponBullet* description = Description();
    if (burstRounds <= 0) {
        eShooter::Update(trigger);
        if (!m_weapon.GetAmmo().IsBusy())
            burstRounds = description ? description->burstMin : 0;
    }
    eActor* actor = ActorOf(m_weapon);
    if (CanFire() && (burstRounds > 0 || (m_weapon.HasTarget() && actor && actor->IsOperatable()))) {
        // For requester 1 a weapon that aims holds its shot while the target is too far off. The
        // burst count is left as it is.
        if (m_weapon.GetRequester() == 1 && !IsInMaxRange() && description && !description->noAiming)
            return;
        Shoot();
        return;
    }
    if (waitingForFireState) {
        waitingForFireState = false;
        if (actor && actor->HasFsm())
            actor->GetFsm().Request(0, eTag("recoil"), 1, "fire");
    }
}

// Carries out one shot, with the steps in a fixed order. Launch reads the sniper flag, shotCount
// and shotsInSeries, so these may change only after it returns.
void eBulletShooter::Shoot()
{
    if (holdFire)
        return;
    if (!m_weapon.GetPlace().HoldGunners())
        return;
    const eStuffWeaponBullet* description = Description();
    eActor* actor = ActorOf(m_weapon);
    if (actor && actor->HasFsm() && actor->GetFsm().IsLoaded() && m_weapon.GetDescription()) {
        // The flag goes up before the state is requested and comes down once the state is already
        // active or is granted. A refusal leaves it up, but the shot is launched all the same.
        waitingForFireState = true;
        const eTag& fire = m_weapon.GetDescription()->states[eStuffWeapon::StateFire];
        if (fire.IsEmpty() || actor->GetFsm().CurrentStateHas(fire) || actor->GetFsm().Request(1, fire, 0, "fire")) {
            actor->GetFsm().Request(0, eTag("recoil"), 1, "fire");
            waitingForFireState = false;
        }
    }
    Launch();
    m_weapon.SetFlag(eWeapon::FlagSniperView, false);
    ++shotCount;
    ++shotsInSeries;
    const int32_t now = Now();
    recoveryDeadline = now + int32_t(m_modifier.burstRecoveryTime * 1000.0f);
    if (description && std::fabs(description->lockFireDistanceTime) >= 0.00001f)
        lockFireDeadline = now + int32_t(description->lockFireDistanceTime * 1000.0f);
    // When the last round of a burst goes, the base shooter is updated as if the trigger had been
    // released.
    if (burstRounds > 0 && --burstRounds == 0)
        eShooter::Update(false);
    if (m_weapon.GetDescription() && !m_weapon.GetDescription()->fireSound.empty() && actor)
        Device::Sound::Play3D(m_weapon.GetDescription()->fireSound, actor->GetPosition(), actor);
    // Ammunition is charged before the amount is checked, so an emptied vehicle weapon reloads
    // straight after this shot and drops what was left of its burst.
    m_weapon.GetAmmo().OnShot();
    if (m_weapon.GetAmmo().GetAmount() <= 0 && actor && Entity::HasKindTag(actor, eTag("vehicle"))) {
        m_weapon.GetAmmo().AutoReload();
        burstRounds = 0;
    }
}

// Picks a random deviation, expresses it in a frame whose third axis is the barrel, and turns it
// into the world at launch speed. Weapons with a burstSpreadCount let neighbouring shots wander
// from a shared offset; the others draw afresh for each shot. It draws random numbers and changes
// the series fields, so call it once per shot and not for previews.
Vector3 eBulletShooter::GetShotVelocity()
{
    RefreshModifier(false);
    eWeaponAimer& aimer = m_weapon.GetAimer();
    const Vector3 D = Unit(aimer.GetAimDirection());
    const Vector3 P = aimer.GetAimPoint();
    const Vector3 T = aimer.GetTargetPoint();
    const float s = aimer.GetSpeed() > 0.0f ? aimer.GetSpeed() : (Description() ? Description()->speed : 1.0f);
    // A gravity factor of 0 is a valid flat flight; only a negative value falls back to the
    // description. For speed, zero also counts as unset.
    const float k = aimer.GetGravityFactor() >= 0.0f ? aimer.GetGravityFactor() : (Description() ? Description()->gravity : 1.0f);
    const float gk = kGravity * k;
    const Vector3 solved = aimer.GetSolvedDirection();
    // The barrel counts as on target within one degree of the direction the aimer solved.
    const bool onTarget =
        solved.LengthSq() > 0.0f && Vector3::Dot(D, Unit(solved)) > std::cos(1.0f * kPi / 180.0f);
    float L, X;
    if (onTarget) {
        L = (P - T).Length();
        // L is the straight distance and X the length of the curved path to the target. Using X
        // below makes the angle smaller for lobbed shots, whose path is longer.
        X = std::fabs(gk) < 0.00001f ? L : ParabolaLength(D * s, gk, Horizontal(T - P));
    } else {
        // With the barrel off target the point aimed at says nothing about the distance, so the
        // default aimRange is used. Without a description X is 0 and the angle below becomes 0.
        L = X = m_weapon.GetDescription() ? m_weapon.GetDescription()->GetDefaultParams().aimRange : 0.0f;
    }
    const float R = GetSpreadRange(L);
    float theta = 0.0f, phi = 0.0f;
    const int32_t N = m_modifier.burstSpreadCount;
    bool newDeviation = true;
    if (N > 0) {
        // Within a series the offset moves one step per shot and no new deviation is drawn. Shoot
        // raises shotsInSeries after each launch, so a series has seriesLength + 1 shots.
        if (shotsInSeries != 0 && shotsInSeries <= seriesLength) {
            seriesOffset = seriesOffset + seriesStep;
            newDeviation = false;
        } else {
            shotsInSeries = 0;
            // The length is drawn between half and N - 1. For N = 5, half is 2 and u % 3 adds 0 to
            // 2, giving 2 to 4, which is 3 to 5 shots. N - half is at least 1, so the modulo never
            // divides by zero.
            const int32_t half = N / 2;
            const uint32_t u = XRnd::Draw("rnd:a.weapon.bs.gss.rec");
            seriesLength = half + int32_t(u % uint32_t(N - half));
        }
    }
    if (newDeviation) {
        float B = 1.0f;
        const std::vector<float>& list = m_modifier.burstAccuracy;
        if (!list.empty())
            B = 1.0f / std::max(list[std::min(size_t(std::max(shotsInSeries, 0)), list.size() - 1)], 0.01f);
        const float r = GetSpreadRadiusAt(L) * GetZeroingFactor(P, T);
        // With spreadPower 1 this is the square root of the draw, which spreads hits evenly over
        // the disc; higher powers gather them at the centre. Low burst accuracy raises B and
        // pushes hits outwards.
        const float m = std::pow(U("rnd:a.weapon.bs.gss") * B, m_modifier.spreadPower * 0.5f);
        phi = Angle(nullptr);
        // The radius is turned into an angle over the path length and scaled by m. With r = 10, X
        // = 1000 and m = 0.5 the result is about 0.005 radians.
        theta = X > 0.0f ? m * std::atan2(r, X) : 0.0f;
        if (onTarget) {
            const Vector3 shot = D * s;
            // Estimates the direction of flight on arrival: L / vh approximates the flight time,
            // and gravity pulls the vertical speed down for that long. The spread disc is set
            // square to this direction.
            const float vh = Horizontal(shot);
            Vector3 W = shot;
            if (vh > 0.00001f)
                W.z -= gk * (L / vh);
            W = Unit(W);
            Vector3 hint(1.0f, 0.0f, 0.0f);
            // If the hint nearly matched the direction, removing their common part would leave a
            // vector too short to normalize, so the second axis is used instead.
            if (std::fabs(Vector3::Dot(W, hint)) > 0.999f)
                hint = Vector3(0.0f, 1.0f, 0.0f);
            const Vector3 x = Unit(hint - W * Vector3::Dot(W, hint));
            const Vector3 y = Vector3::Cross(W, x);
            const Vector3 displaced = T + x * (m * r * std::cos(phi)) + y * (m * r * std::sin(phi));
            Geometry::LaunchSolution solutions[2];
            // Solves for a launch that reaches the displaced point, so the deviation is measured
            // at the target and not at the muzzle. If the speed cannot reach it, the plain angle
            // from above stays in force.
            const int count = Geometry::SolveLaunch(s, P, displaced, -gk, solutions);
            if (count > 0) {
                int best = 0;
                // A high and a low arc may both fit. The one closest to the barrel is taken, so a
                // shot does not jump to the other arc.
                for (int i = 1; i < count; ++i)
                    if (Vector3::Dot(solutions[i].direction, D) >= Vector3::Dot(solutions[best].direction, D))
                        best = i;
                const Vector3 local = ToLocal(solutions[best].direction, D);
                theta = std::acos(std::clamp(local.z, -1.0f, 1.0f));
                phi = std::atan2(local.y, local.x);
            }
        }
        if (N > 0) {
            // Series offsets are lengths on a plane at distance R from the muzzle, which lets
            // steps be added as plain vectors. They are turned back into an angle further down
            // with the same R.
            const float t = std::tan(theta);
            seriesOffset = Vector2(R * t * std::cos(phi), R * t * std::sin(phi));
            const float psi = Angle("rnd:a.weapon.bs.gss.rec.e");
            // The drift runs from the first offset towards a second random point on the same
            // circle, with burstSpreadDelta passed as the size. If the two points coincide there
            // is no direction to normalize, and the series stays put.
            Vector2 step = Vector2(R * t * std::cos(psi), R * t * std::sin(psi)) - seriesOffset;
            if (step.LengthSq() > 0.00001f)
                step.Normalize(m_modifier.burstSpreadDelta);
            else
                step = Vector2();
            seriesStep = step;
        }
    }
    Vector3 local;
    if (N > 0) {
        // Each shot also gets its own scatter around the series offset, up to burstSpreadWidth. It
        // is not stored, so it does not build up along the series.
        const float rho = U("rnd:a.weapon.bs.gss.ss") * m_modifier.burstSpreadWidth;
        const float psi = Angle(nullptr);
        const Vector2 q = seriesOffset + Vector2(rho * std::cos(psi), rho * std::sin(psi));
        const float a = std::atan2(q.y, q.x);
        const float e = std::atan2(q.Length(), R);
        local = Vector3(std::cos(a) * std::sin(e), std::sin(a) * std::sin(e), std::cos(e)) * s;
    } else {
        local = Vector3(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)) * s;
    }
    Vector3 v = ToWorld(local, m_modifier, D);
    // Last guard against bad numbers, such as NaN from extreme parameters: the shot then leaves
    // straight along the barrel.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        v = D * s;
    return v;
}

// Returns the bone the shot leaves from, normally the aim bone. With several barrels shotCount
// picks them in turn, and a missing barrel bone is logged while the aim bone is used.
eBone* eBulletShooter::GetMuzzleBone()
{
    m_weapon.GetAmmo().RefreshAmmoViews();
    eBone* bone = m_weapon.GetAimer().GetAimBone();
    const ePlace& place = m_weapon.GetPlace();
    eActor* actor = ActorOf(m_weapon);
    // A weapon off any actor (a test rig) looks in its aim bone's own tree.
    eBone* tree = actor && actor->GetSkeleton() ? actor->GetSkeleton() : (bone ? bone->GetRoot() : nullptr);
    if (place.barrels > 1 && tree) {
        // Barrels are numbered from 00. With four barrels and the default prefix, shotCount 5
        // gives 5 % 4 = 1 and the bone "shooter01".
        char name[128];
        std::snprintf(name, sizeof name, "%s%02d", place.shooter.IsEmpty() ? "shooter" : place.shooter.Str().c_str(),
                      int(shotCount % place.barrels));
        if (eBone* barrel = tree->FindBone(eTag(name)))
            bone = barrel;
        else
            Core::LogWarning("eWeaponShooter", __LINE__,
                             Core::format("Can't find bone %1% in entity %2%") % name % eEntity::GetDebugName(actor));
    }
    return bone;
}

namespace {

// The fire event the actor's interactions bind to the weapon's place name
// ({on fire "place"}), or none.
uint8_t PlaceFireEvent(const eActor& actor, const eWeapon& weapon)
{
    const Interaction::eEntityInfo* description = Interaction::DescriptionOf(actor);
    return description ? description->FireEvent(weapon.GetPlace().GetName()) : Interaction::kNoEvent;
}

} // namespace

// Does nothing unless the actor's interactions bind an event to this weapon's place. The event
// carries the calibre as data, or 0 without a description.
void eBulletShooter::RaisePlaceEvent(eBone* bone, const Vector3& direction, const eTag& name)
{
    eActor* actor = ActorOf(m_weapon);
    if (!actor)
        return;
    const uint8_t event = PlaceFireEvent(*actor, m_weapon);
    if (event == Interaction::kNoEvent)
        return;
    Interaction::eInfo info(actor);
    if (bone) {
        info.SetBone(bone);
        info.SetPosition(bone->GetWorldMatrix().T);
    }
    info.SetDirection(direction);
    const eStuffWeaponBullet* description = Description();
    info.SetData(description ? description->calibre : 0.0f);
    info.SetName(name);
    info.RaiseEvent(event);
}

// The velocity must come first: it reads the zeroing count that RecordZeroing raises below. Taken
// the other way round, the first shot at a new point would already use the second accuracy entry.
void eBulletShooter::Launch()
{
    const Vector3 v = GetShotVelocity();
    eBone* muzzle = GetMuzzleBone();
    // The bullet starts at the muzzle bone, while its velocity was worked out from the aim point;
    // the two may differ on weapons with several barrels.
    const Vector3 from = muzzle ? muzzle->GetWorldMatrix().T : m_weapon.GetAimer().GetAimPoint();
    eActor* actor = ActorOf(m_weapon);
    const eAmmo::eInfo ammo = m_weapon.GetAmmo().GetAmmoInfo();
    const eStuffBullet* charge = eStuffBullet::FromStuff(static_cast<const eStuff*>(ammo.stuff));
    const eStuffWeaponBullet* description = Description();
    eBullet* bullet = eBullet::Create(actor, charge);
    bullet->weapon = description;
    bullet->SetParams(static_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams*>(&m_weapon.GetParams()));
    if (description)
        bullet->special = dynamic_cast<const Stuff::eSpecial_Weapon*>(description->special.Get());
    bullet->Launch(from, v, m_weapon.GetAimer().GetGravityFactor());
    bullet->SetMissDistance((m_weapon.GetTarget().GetPosition() - from).Length());
    if (m_weapon.HasFlag(eWeapon::FlagNoAmmoUse))
        bullet->flags |= eBullet::FlagNoDistance;
    if (m_weapon.HasFlag(eWeapon::FlagSniperView))
        bullet->flags |= eBullet::FlagSpecialDamage;
    if (m_weapon.GetRequester() == 1)
        bullet->flags |= eBullet::FlagHitsFriends;
    RecordZeroing(m_weapon.GetAimer().GetAimPoint(), m_weapon.GetAimer().GetTargetPoint());
    if (actor) {
        Scene::Stats::eEvent event;
        event.type = Scene::Stats::EventShot;
        event.kind = Scene::Stats::DamageBullet;
        event.time = Now();
        event.entity = actor;
        event.means = description;
        event.means2 = ammo.stuff;
        event.party.SetEntity(actor);
        Scene::Stats::Notify(event);
    }
    if (muzzle) {
        const Vector3 x = muzzle->GetWorldMatrix().X;
        eTag name = m_weapon.GetPlace().foresight;
        // shotCount has not changed since GetMuzzleBone, so this number names the same barrel the
        // bullet left from.
        if (m_weapon.GetPlace().barrels > 1) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", int((shotCount) % m_weapon.GetPlace().barrels));
            name = eTag(number);
        }
        RaisePlaceEvent(muzzle, -x, name);
    }
}

// Follows the path along the barrel with no spread and no random draws, so it can be called
// without affecting shots. Hits are cleared first, so a weapon without an aim bone gives an empty
// list.
void eBulletShooter::PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>* path, uint32_t traceFlags)
{
    hits.clear();
    eWeaponAimer& aimer = m_weapon.GetAimer();
    if (!aimer.GetAimBone())
        return;
    const float s = aimer.GetSpeed() > 0.0f ? aimer.GetSpeed() : (Description() ? Description()->speed : 1.0f);
    const float k = aimer.GetGravityFactor() >= 0.0f ? aimer.GetGravityFactor() : 1.0f;
    eTrajectoryProbe probe;
    probe.Init(ActorOf(m_weapon), hits, aimer.GetAimPoint(), aimer.GetAimDirection() * s);
    probe.gravity = kGravity * k;
    probe.SetFlags(traceFlags);
    probe.recorder = path;
    probe.Run();
}

// ---- the bomb shooter

void eBombShooter::PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>*, uint32_t)
{
    hits.clear();
    eActor* actor = ActorOf(m_weapon);
    if (!actor)
        return;
    const Vector3 position = actor->GetPosition();
    const Vector3 v = actor->GetCarrierVelocity();
    // The ground is taken as a flat plane at height 0, whatever the terrain. In level flight at
    // 2000 units the fall takes sqrt(2 x 2000 / 0.0001962), about 4515 ms, so a carrier moving 1
    // unit per millisecond has its mark about 4515 units ahead.
    const float ground = 0.0f;
    const float h = position.z - ground;
    const float radicand = 2.0f * kGravity * h + v.z * v.z;
    const float t = radicand > 0.0f ? (std::sqrt(radicand) - v.z) / kGravity : 0.0f;
    eTraceRecord record;
    record.kind = eTraceRecord::KindTerrain;
    record.point = Vector3(position.x + t * v.x, position.y + t * v.y, ground);
    record.normal = Vector3();
    hits.push_back(record);
}

void eBombShooter::Launch()
{
    eBone* bone = GetMuzzleBone();
    eActor* actor = ActorOf(m_weapon);
    if (!bone) {
        Core::LogWarning("eWeaponShooter", __LINE__, Core::format("No launch bone in %1%") % eEntity::GetDebugName(actor));
        return;
    }
    const eAmmo::eInfo ammo = m_weapon.GetAmmo().GetAmmoInfo();
    const std::string name = ammo.stuff ? ammo.stuff->entityName : std::string();
    Core::LogWarning("eWeaponShooter", __LINE__, Core::format("Cant spawn bomb %1%") % name);
}

// ---- the flame shooter

bool eFlameShooter::CanFire() const
{
    if (!m_weapon.GetAimer().GetAimBone())
        return false;
    if (emissionDeadline != 0 && Now() < emissionDeadline)
        return false;
    // Any amount other than zero permits firing. A negative amount passes too, and Launch does not
    // lower it.
    const Inventory::eItem* supply = m_weapon.GetAmmo().GetSupplyItem();
    return supply && supply->GetAmount() != 0;
}

// Creates no bullet: an emission is a place event at the aim bone, followed by a pause of
// recoveryTime that CanFire enforces.
void eFlameShooter::Launch()
{
    emissionDeadline = Now() + int32_t(m_weapon.GetParams().recoveryTime * 1000.0f);
    // One unit of supply pays for two emissions. Counting from 0, the first two are free, the
    // third resets the count to 1 and takes a unit, and the next unit goes on the fifth.
    if (++emissions > 2) {
        emissions = 1;
        if (Inventory::eItem* supply = m_weapon.GetAmmo().GetSupplyItem()) {
            if (supply->GetAmount() > 0)
                supply->SetAmount(supply->GetAmount() - 1);
        }
        if (eActor* actor = ActorOf(m_weapon))
            actor->SendMessage(23);
    }
    eBone* bone = m_weapon.GetAimer().GetAimBone();
    RaisePlaceEvent(bone, bone ? bone->GetWorldMatrix().X : Vector3(), m_weapon.GetPlace().foresight);
}

// Extends the bullet shooter's record, so the two fields must stay behind it and in the order
// LoadState reads them.
void eFlameShooter::SaveState(eSDLWriter& writer) const
{
    eBulletShooter::SaveState(writer);
    WriteTimeLeft(writer, emissionDeadline);
    writer.WriteInteger(emissions);
}

void eFlameShooter::LoadState(eSavedNumbers& saved)
{
    eBulletShooter::LoadState(saved);
    emissionDeadline = saved.Deadline();
    emissions = saved.Int();
}

// ---- the throwing shooter

namespace {

// The place's fire event for a throw: the actor, no bone.
void RaisePlaceEventFor(eWeapon& weapon)
{
    eActor* actor = weapon.GetActor();
    if (!actor)
        return;
    const uint8_t event = PlaceFireEvent(*actor, weapon);
    if (event == Interaction::kNoEvent)
        return;
    Interaction::eInfo info(actor);
    info.RaiseEvent(event);
}

} // namespace

eThrowingShooter::eThrowingShooter(eWeapon& weapon) : eShooter(weapon)
{
    // A description that is missing or not throwable leaves the modifier at its defaults.
    if (const eStuff* item = weapon.GetDescription())
        if (item->throwable)
            m_modifier = item->throwable->spread;
}

void eThrowingShooter::SetHold(bool on)
{
    if (on == waitingForFireState)
        return;
    waitingForFireState = on;
}

// The spread grows with the share of the throwing range used: at 200 units of a 400 range it is
// half of spreadRadius, unless a radius function reshapes the share. Without a throwable in the
// right hand, or with no range, it is 0.
float eThrowingShooter::GetSpreadRadiusAt(float d)
{
    eActor* actor = ActorOf(m_weapon);
    const eStuff* stuff = actor ? Inventory::GetRightHandStuff(actor) : nullptr;
    if (!stuff || !stuff->throwable || !(stuff->throwable->range > 0.0f))
        return 0.0f;
    float a = d / stuff->throwable->range;
    if (!m_modifier.radiusFunction.IsEmpty())
        a = m_modifier.radiusFunction.GetLinear(a);
    return a * m_modifier.spreadRadius;
}

void eThrowingShooter::PredictHits(std::vector<eTraceRecord>& hits, std::vector<Vector3>* path, uint32_t traceFlags)
{
    hits.clear();
    eWeaponAimer& aimer = m_weapon.GetAimer();
    if (!aimer.GetAimBone())
        return;
    eTrajectoryProbe probe;
    probe.Init(ActorOf(m_weapon), hits, aimer.GetAimPoint(), aimer.GetAimDirection() * aimer.GetSpeed());
    uint32_t flags = traceFlags | 0x100000u;
    if (m_weapon.GetRequester() == 1)
        flags |= 0x40000u;
    probe.SetFlags(flags);
    probe.recorder = path;
    probe.Run();
}

// Here waitingForFireState means that a throw has been started and awaits its animation state.
// Once it is up, later calls go on without trigger or target until the state is granted. Losing
// the item or the ability to act cancels the throw.
void eThrowingShooter::Update(bool trigger)
{
    firing = trigger;
    eActor* actor = ActorOf(m_weapon);
    if (!actor || !actor->IsOperatable()) {
        SetHold(false);
        return;
    }
    if (!trigger && !waitingForFireState)
        return;
    const eStuff* stuff = Inventory::GetRightHandStuff(actor);
    if (!stuff) {
        SetHold(false);
        return;
    }
    if ((!m_weapon.HasTarget() || !m_weapon.GetAimer().GetAimBone()) && !waitingForFireState)
        return;
    SetHold(true);
    // The request is repeated on each call until it is accepted. With no throwing state, or an
    // actor without a state machine, the throw happens at once.
    const eTag state = stuff->inventory.fsm ? stuff->inventory.fsm->throwing : eTag();
    if (!state.IsEmpty() && actor->HasFsm() && !actor->GetFsm().Request(1, state, 2, "none"))
        return;
    SetHold(false);
    Launch();
    ++shotCount;
    if (m_weapon.GetDescription() && !m_weapon.GetDescription()->fireSound.empty())
        Device::Sound::Play3D(m_weapon.GetDescription()->fireSound, actor->GetPosition(), actor);
}

void eThrowingShooter::Launch()
{
    Tag("rnd:a.weapon.thr_sh");
    eActor* actor = ActorOf(m_weapon);
    if (!actor)
        return;
    Inventory::eHolder* hand = Inventory::GetRightHandHolder(actor);
    Inventory::eItem* item = hand ? hand->GetItem() : nullptr;
    const eStuff* stuff = Inventory::GetRightHandStuff(actor);
    if (!item || !stuff)
        return;
    const Vector3 P = m_weapon.GetAimer().GetAimPoint();
    const Vector3 D = Unit(m_weapon.GetAimer().GetAimDirection());
    const float d = (m_weapon.GetTarget().GetPosition() - actor->GetPosition()).Length();
    // The spread has to be read while the item is still in the hand. After the extraction
    // GetSpreadRadiusAt would see whatever took its place.
    const float r = GetSpreadRadiusAt(d);
    // Out of the hand into the world (the hand's release swaps in what the
    // left hand holds).
    eRefPtr<eGameEntity> thrown(item->ExtractEntity(actor));
    const float m = std::pow(U(nullptr), m_modifier.spreadPower * 0.5f);
    // An actor who can no longer act gives the object no speed, so it is released without being
    // thrown.
    const float speed = actor->IsOperatable() ? std::max(m_weapon.GetAimer().GetSpeed(), 0.0f) : 0.0f;
    const float phi = Angle(nullptr);
    const float theta = d > 0.0f ? m * std::atan2(r, d) : 0.0f;
    const Vector3 v = ToWorld(
        Vector3(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)) * speed, m_modifier, D);
    Scene::Stats::eEvent event;
    event.type = Scene::Stats::EventShot;
    event.time = Now();
    event.entity = actor;
    event.means = stuff;
    event.party.SetEntity(actor);
    Scene::Stats::Notify(event);
    // The order matters: the object is placed at the aim point and prepared before simulation
    // starts, and the velocity is set afterwards because it belongs to the running body. Without a
    // body, the spin, the throw event and the delay are skipped.
    if (thrown) {
        thrown->Placement().T = P;
        thrown->UpdatePlacement(3, 0);
        if (Entity::eStuffExtender* extender = Entity::eStuffExtender::OfEntity(thrown.Get())) {
            extender->activator.SetEntity(actor);
            extender->SetPrepared(true);
        }
        thrown->StartSimulation(true, "eThrowingShooter::LaunchBullet");
        if (thrown->IsSimulating() && thrown->GetSimulator()) {
            Tag("rnd:a.weapon.thr_sh.sim");
            Physics::eBodySimulator& body = *thrown->GetSimulator();
            body.SetVelocity(v);
            Vector3 spin;
            // Maps a 24-bit draw evenly to values between -1 and 1. The added half keeps a
            // component from being exactly zero. The three draws are separate statements, which
            // fixes their order.
            spin.z = (float(XRnd::Current().Step()) - 8388608.0f + 0.5f) * (1.0f / 8388608.0f);
            spin.y = (float(XRnd::Current().Step()) - 8388608.0f + 0.5f) * (1.0f / 8388608.0f);
            spin.x = (float(XRnd::Current().Step()) - 8388608.0f + 0.5f) * (1.0f / 8388608.0f);
            // Only the axis is random; the rate is always four turns a second, written in radians
            // per millisecond.
            if (Vector3::Normalize(spin) > 0.0f)
                body.SetAngularVelocity(spin * (4.0f * kTwoPi / 1000.0f));
            Interaction::eInfo info(thrown.Get());
            info.RaiseMappedEvent("onThrow");
            // The fuse's activation a little before the probed landing.
            static std::vector<eTraceRecord> hits;
            eTrajectoryProbe probe;
            probe.Init(thrown.Get(), hits, thrown->GetPosition(), v);
            probe.gravity = kGravity;
            probe.SetFlags(1122307u);
            probe.Run();
            // A probed flight of 1500 ms gives a delay of 1.3 seconds. Short throws are held at
            // 0.1, so a flight of 250 ms does not give 0.05.
            const float seconds = std::max(float(probe.elapsed) / 1000.0f - 0.2f, 0.1f);
            thrown->EnsureInteractionHandler().SetDelay(eTag("onThrowActivate"), seconds);
        }
    }
    // A grenade also leaves a timed mark at the target's position, not at the probed landing
    // point, and raises a talk event for the thrower.
    if (stuff->allTags.Contains(eTag("grenade"))) {
        Actor::eTimedMarks::AddForThrow(actor, m_weapon.GetTarget().GetPosition(), stuff);
        RaiseTalkEvent(actor, 1, 0);
    }
    RaisePlaceEventFor(m_weapon);
}

// ---- the registry

namespace {

struct eShooterKind
{
    const char* name;
    eShooter* (*create)(eWeapon& weapon);
};

// Adding a shooter kind takes one entry here. Whole words are compared without regard to case, so
// the order of entries does not matter.
const eShooterKind kShooters[] = {
    {"weapon_bombing", [](eWeapon& w) -> eShooter* { return new eBombShooter(w); }},
    {"weapon_bullet", [](eWeapon& w) -> eShooter* { return new eBulletShooter(w); }},
    {"weapon_flame", [](eWeapon& w) -> eShooter* { return new eFlameShooter(w); }},
    {"weapon_throwing", [](eWeapon& w) -> eShooter* { return new eThrowingShooter(w); }},
};

// Returns a newly allocated shooter. A weapon without a description gets the plain base shooter,
// while an unknown type word is a fatal error, so a misspelt description shows up at once.
eShooter* MakeShooter(eWeapon& weapon)
{
    const eStuffWeapon* description = weapon.GetDescription();
    if (!description)
        return new eShooter(weapon);
    const std::string& kind = description->typeWord.Str();
    for (const eShooterKind& entry : kShooters)
        if (Core::AsciiEqualNoCase(kind.c_str(), entry.name))
            return entry.create(weapon);
    Core::RaiseFatalErrorFormat("eWeaponShooter", __LINE__, Core::format("Unknown shooter %1%") % kind);
}

} // namespace

// Must run before weapons ask the factory for their shooters. ReleaseShooters takes the factory
// away again by setting it to null.
void RegisterShooters()
{
    g_zeroingSrcRadius.Register();
    g_zeroingDstRadius.Register();
    SetShooterFactory(&MakeShooter);
}

void ReleaseShooters()
{
    SetShooterFactory(nullptr);
}

} // namespace Actor::Weapon
