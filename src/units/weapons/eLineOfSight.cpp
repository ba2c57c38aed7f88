/*
 * Traces where the current weapon's shot would go and condenses it into a smoothed aim point, a
 * spread and a range rating. Update drives it all: the shooter fills the shared hit and trajectory
 * lists, a locked bullet weapon has them cut, and then DisplayHit or PlainAim chooses one point.
 * That point enters a time window, and the distance, spread, range state and zeroing step are
 * taken from the window's average rather than from the raw point. Export and Import carry the
 * state that must survive between updates, and Import commits only after the whole record has been
 * checked.
 */
#include "units/weapons/eLineOfSight.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eSaturate.h"
#include "entity/eGameEntity.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"
#include "units/damage/eArmorHit.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>

namespace Actor {

Core::eConsoleVarBool ui_armorDisplay("ui_armorDisplay", false, "the line of fire shows the armour arithmetic");
// Registered with the scene's debug overlays, which draw the kept paths.
Core::eConsoleVarInt v_aimTraces("v_aimTraces", 0, "weapon aim traces");

namespace {

using Weapon::eTraceRecord;

constexpr int32_t kWindow = 150;
// Added to the game time whenever a point is chosen; DisplayHit forgets the last aim kind only
// once this much time has passed without a hit.
constexpr int32_t kHold = 500;
constexpr uint32_t kDisplayTraceFlags = 0x400008u;

// Shared by every update; valid during one update only.
std::vector<eTraceRecord> g_hits;
// DisplayHit and PlainAim read these lists by reference, so an Update started inside another would
// empty them while they are in use.
std::vector<Vector3> g_trajectory;

// Height is ignored and the root is left out, so callers compare the result with a squared radius.
float HorizontalSq(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// A vector without length gives the zero vector, whose dot product with anything is 0, so no
// division by zero reaches the angle tests.
Vector3 Unit(const Vector3& v)
{
    Vector3 u = v;
    return Vector3::Normalize(u) > 0.0f ? u : Vector3();
}

// The angle factor of the overmatch table: one pair gives its value, below
// the first angle the first value, 1 past the last pair or without pairs.
float OvermatchFactor(const eTableFunction& table, float angle)
{
    if (table.IsEmpty())
        return 1.0f;
    if (table.Size() == 1)
        return table[0].y;
    if (angle > table[table.Size() - 1].x)
        return 1.0f;
    return table.GetLinear(angle);
}

int32_t Trunc(float value)
{
    return Core::TruncToInt32(value);
}

} // namespace

void RegisterLineOfSight()
{
    ui_armorDisplay.Register();
}

// The clamp protects acos only; the thickness is divided by the cosine as given, so the caller
// must keep it away from 0. Thickness 90, penetration 150 and cosine 0.75 show 90, an angle of 41
// degrees, an effective 120 and then 150.
std::string eLineOfSight::ArmourLabel(float thickness, float penetration, float cosine)
{
    const int32_t angle = Trunc(std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f);
    return Core::format("<c(FF0000)>%1% @ %3%* = %4% <<-- %2%")
        .Arg(Trunc(thickness))
        .Arg(Trunc(penetration))
        .Arg(angle)
        .Arg(Trunc(thickness / cosine))
        .str();
}

std::string eLineOfSight::PenetrationLabel(float penetration)
{
    return Core::format("<c(FF0000)>%1%").Arg(Trunc(penetration)).str();
}

// ---- the point window

void eLineOfSight::ePointWindow::Add(int32_t now, const Vector3& point)
{
    m_x.Add(now, point.x);
    m_y.Add(now, point.y);
    m_z.Add(now, point.z);
}

// The order x, y, z is part of the saved layout, and Import reads the windows back in the same
// order.
void eLineOfSight::ePointWindow::Export(int32_t now, std::vector<float>& out) const
{
    m_x.Export(now, out);
    m_y.Export(now, out);
    m_z.Export(now, out);
}

namespace {

// Ages past this are no game time (and would not fit a time).
constexpr float kMaxAge = 1e7f;

// One window's numbers at `at`: the average, the count, then age and value
// per sample, ages never negative and never younger than the sample after,
// every value finite.
bool TakeWindow(const std::vector<float>& in, size_t& at, Weapon::eSpeedWindow& window, int32_t now)
{
    if (at + 2 > in.size() || !std::isfinite(in[at]))
        return false;
    const float count = in[at + 1];
    // The comparison is negated so that a NaN count fails as well. A count of 2 needs six numbers
    // from `at` on: average, count, and two pairs of age and value.
    if (!(count >= 0.0f) || count != std::floor(count) || at + 2 + size_t(count) * 2 > in.size())
        return false;
    const size_t n = size_t(count);
    for (size_t i = 0; i < n; ++i) {
        const float age = in[at + 2 + 2 * i];
        // in[at + 2 * i] is the age of the sample before, so ages may only fall or stay equal: 40
        // then 10 passes, 10 then 40 does not.
        if (!(age >= 0.0f) || age > kMaxAge || age != std::floor(age) || (i > 0 && age > in[at + 2 * i]) ||
            !std::isfinite(in[at + 3 + 2 * i]))
            return false;
    }
    window.Import(now, &in[at], 2 + 2 * n);
    // Moved only after the whole window has passed, so the next window starts right behind this
    // one.
    at += 2 + 2 * n;
    return true;
}

} // namespace

bool eLineOfSight::ePointWindow::Import(int32_t now, const std::vector<float>& in, size_t& at)
{
    // The three axes are read into a copy, so a bad y or z window cannot leave this object with a
    // new x beside old values.
    ePointWindow taken = *this;
    if (!TakeWindow(in, at, taken.m_x, now) || !TakeWindow(in, at, taken.m_y, now) ||
        !TakeWindow(in, at, taken.m_z, now))
        return false;
    *this = taken;
    return true;
}

void eLineOfSight::Export(int32_t now, std::vector<float>& out) const
{
    out.push_back(float(lastAimKind));
    // Stored as time left, negative once expired, so it does not depend on the clock of the saved
    // session: a deadline of 1300 at time 1000 is written as 300 and read back at time 50 as 350.
    out.push_back(float(holdDeadline - now));
    out.push_back(cutRadius);
    m_aimPoint.Export(now, out);
    m_spread.Export(now, out);
    m_firstHit.Export(now, out);
}

bool eLineOfSight::Import(int32_t now, const std::vector<float>& in)
{
    if (in.size() < 3)
        return false;
    const float kind = in[0], hold = in[1];
    // Both numbers must be whole and bounded, because they are cast to int32_t below; NaN fails
    // the floor comparison.
    if (kind != std::floor(kind) || kind < 0.0f || kind > 255.0f || hold != std::floor(hold) ||
        std::fabs(hold) > 1e7f || !std::isfinite(in[2]))
        return false;
    // Starting from a copy keeps the fields outside the record, such as rangeState and label, as
    // they were before the import.
    eLineOfSight taken = *this;
    size_t at = 3;
    // Numbers left over after the last window reject the record just as missing ones do.
    if (!taken.m_aimPoint.Import(now, in, at) || !TakeWindow(in, at, taken.m_spread, now) ||
        !taken.m_firstHit.Import(now, in, at) || at != in.size())
        return false;
    taken.lastAimKind = int32_t(kind);
    taken.holdDeadline = now + int32_t(hold);
    taken.cutRadius = in[2];
    *this = taken;
    return true;
}

void eLineOfSight::ePointWindow::Clear()
{
    m_x.Clear();
    m_y.Clear();
    m_z.Clear();
}

// ---- the record

eLineOfSight::eLineOfSight(bool displayMode)
    : display(displayMode ? 1 : 0), m_aimPoint(kWindow), m_spread(kWindow), m_firstHit(kWindow)
{
}

void eLineOfSight::Reset()
{
    *this = eLineOfSight(display != 0);
}

bool eLineOfSight::HasAim() const
{
    // Needs two samples in the window as well as a distance within the maximum range, so a single
    // update after a reset does not yet count as an aim.
    return rangeState != 0 && m_aimPoint.Size() >= 2;
}

Vector3 eLineOfSight::GetAimPoint() const
{
    return m_aimPoint.Average();
}

Vector3 eLineOfSight::GetFirstHitPoint() const
{
    return m_firstHit.Average();
}

const std::vector<Vector3>& eLineOfSight::LastTrajectory()
{
    return g_trajectory;
}

const std::vector<eTraceRecord>& eLineOfSight::LastHits()
{
    return g_hits;
}

// Keeps only the leading run of points and hits inside the radius; anything after the first one
// outside is dropped, even if the path comes back in. A trajectory wholly inside leaves both lists
// untouched.
void eLineOfSight::CutTrajectory(const Vector3& muzzle, float radius, std::vector<eTraceRecord>& hits,
                                 std::vector<Vector3>& trajectory)
{
    const float r2 = radius * radius;
    size_t first = 0;
    while (first < trajectory.size() && HorizontalSq(trajectory[first], muzzle) <= r2)
        ++first;
    if (first == trajectory.size())
        return;
    // Copied out because the resize below destroys the element.
    const Vector3 dropped = trajectory[first];
    trajectory.resize(first);
    if (!trajectory.empty()) {
        // From the last point kept toward the first dropped one, the point at
        // the cut radius: the root of |h(A + t (B - A)) - m|^2 = R^2 in [0, 1].
        const Vector3 a = trajectory.back();
        const float sx = dropped.x - a.x, sy = dropped.y - a.y;
        const float step2 = sx * sx + sy * sy;
        // A segment with almost no horizontal length, such as a vertical one, would make the
        // division by step2 blow up, so no cut point is added for it.
        if (step2 >= 0.00001f * 0.00001f) {
            const float ox = a.x - muzzle.x, oy = a.y - muzzle.y;
            const float b = 2.0f * (ox * sx + oy * sy);
            const float c = ox * ox + oy * oy - r2;
            // With the muzzle at 0, A at x = 6, B at x = 10 and radius 8: step2 = 16, b = 48, c =
            // -28, disc = 4096, so t = (-48 + 64) / 32 = 0.5 and the cut lies at x = 8. A lies
            // inside the circle, so the larger root is the one leading outward.
            const float disc = std::max(b * b - 4.0f * step2 * c, 0.0f);
            const float t = std::clamp((-b + std::sqrt(disc)) / (2.0f * step2), 0.0f, 1.0f);
            trajectory.push_back(a + (dropped - a) * t);
        }
    }
    size_t keep = 0;
    while (keep < hits.size() && HorizontalSq(hits[keep].point, muzzle) <= r2)
        ++keep;
    hits.resize(keep);
    // The shortened path ends in a made-up terrain hit without entity, normal or component, so
    // readers of the hits still find an end point. If the first trajectory point was already
    // outside, nothing is left to end at and none is added.
    if (!trajectory.empty()) {
        eTraceRecord end;
        end.kind = eTraceRecord::KindTerrain;
        end.point = trajectory.back();
        end.distance = std::sqrt((end.point - muzzle).LengthSq());
        end.normal = Vector3();
        end.component = -1;
        hits.push_back(end);
    }
}

bool eLineOfSight::Update(eActor& actor)
{
    // These three describe the current update alone and are zeroed before the early return, while
    // the smoothed windows and lastAimKind live on through a failed update.
    aimKind = 0;
    firstHitKind = 0;
    reloadShown = 0;
    eWeapon* weapon = actor.GetWeaponry().GetCurrentWeapon();
    if (!weapon || !weapon->CanAim() || weapon->GetAimer().externalMount || !weapon->HasTarget())
        return false;
    const int32_t now = GetGameTime();
    Weapon::eAmmo& ammo = weapon->GetAmmo();
    const Inventory::eItem* item = weapon->GetItem();
    // A kind whose filling amount is 0 takes no filling and so never counts as empty.
    const bool emptyFilling = item && item->GetStuff() && item->GetStuff()->fillingAmount > 0 && item->GetFillingAmount() == 0;
    reloadShown = (ammo.IsBusy() || emptyFilling || ammo.GetTimerDuration() > 150) ? 1 : 0;

    Weapon::eWeaponAimer& aimer = weapon->GetAimer();
    if (eBone* bone = aimer.GetAimBone())
        aimBoneFrame = static_cast<const Matrix3&>(bone->GetWorldMatrix());
    const Vector3 target = weapon->GetTarget().GetPosition();
    const Vector3 muzzle = aimer.GetMuzzlePoint();

    // Emptied only after the weapon has passed the checks, so a failed update leaves the lists of
    // the last successful one readable.
    g_hits.clear();
    g_trajectory.clear();
    weapon->tracedPath.clear();
    Weapon::eShooter& shooter = weapon->GetShooter();
    shooter.PredictHits(g_hits, &g_trajectory, display ? kDisplayTraceFlags : 0u);

    // Null for other kinds of shooter, which are then never cut and report a zeroing step of 0.
    auto* bullet = dynamic_cast<Weapon::eBulletShooter*>(&shooter);
    if (bullet) {
        // Outside the fire lock the radius follows the horizontal distance to the average aim
        // point, taken before this update's sample is added. During the lock it stays frozen, and
        // the new trace is cut at the distance aimed at before the lock.
        if (bullet->lockFireDeadline == 0 || now >= bullet->lockFireDeadline)
            cutRadius = std::sqrt(HorizontalSq(muzzle, m_aimPoint.Average()));
        else
            CutTrajectory(muzzle, cutRadius, g_hits, g_trajectory);
    }
    if (v_aimTraces.value != 0)
        weapon->tracedPath = g_trajectory;
    // Taken after any cut, so it is the direction of the last segment kept.
    exitDirection = g_trajectory.size() >= 2 ? Unit(g_trajectory.back() - g_trajectory[g_trajectory.size() - 2])
                                             : Vector3();
    // Without a hit P equals the target, which makes the "nearer" test in DisplayHit false.
    const Vector3 P = g_hits.empty() ? target : g_hits.front().point;
    const float maxRange = weapon->GetParams().maxRange;

    if (display)
        DisplayHit(actor, muzzle, target, P, g_hits, now);
    else if (g_trajectory.size() >= 2)
        PlainAim(muzzle, target, maxRange, g_trajectory, now);
    // An update that chose nothing adds no sample, so m_lastChosen from earlier is not fed in
    // again.
    if (aimKind != 0) {
        lastAimKind = aimKind;
        m_aimPoint.Add(now, m_lastChosen);
    }
    const Vector3 smoothed = m_aimPoint.Average();
    const float D = std::sqrt((smoothed - muzzle).LengthSq());
    // The spread is asked for at the smoothed point, so jitter in the raw hit does not reach it
    // directly.
    m_spread.Add(now, shooter.GetSpreadRadius(smoothed));
    // With a maximum range of 1000 and a weapon range of 600, a distance of 1200 gives 0, 1000 and
    // 600 give 1, and 599 gives 2.
    rangeState = D > maxRange ? 0 : (D < weapon->GetRange() ? 2 : 1);
    aimDistance = D * 0.05f;
    zeroingStep = bullet ? float(bullet->GetZeroingStep(muzzle, smoothed)) : 0.0f;
    return true;
}

// Finds the point of the traced path closest to the target by projecting the target onto each
// segment in turn. Update calls it only with two or more points, so there is at least one segment
// to walk.
void eLineOfSight::PlainAim(const Vector3& muzzle, const Vector3& target, float maxRange,
                            const std::vector<Vector3>& trajectory, int32_t now)
{
    float best = 1e38f;
    Vector3 candidate;
    // Each segment's end distance is the next one's start distance.
    float a = trajectory.empty() ? 0.0f : std::sqrt((trajectory[0] - muzzle).LengthSq());
    for (size_t i = 0; i + 1 < trajectory.size(); ++i) {
        const Vector3& start = trajectory[i];
        const Vector3& end = trajectory[i + 1];
        // Distances are measured straight from the muzzle; a segment that starts beyond the
        // maximum range ends the search.
        if (a > maxRange)
            break;
        const Vector3 segment = end - start;
        const float length = std::sqrt(segment.LengthSq());
        float u = 0.0f;
        // u is a length along the segment, not a fraction, and the clamp keeps the projection
        // between the two ends.
        if (length > 0.0f)
            u = std::clamp(Vector3::Dot(target - start, segment) / length, 0.0f, length);
        const float b = std::sqrt((end - muzzle).LengthSq());
        // Never past 95 per cent of MaxRange on the segment that leaves it.
        if (b > maxRange && std::fabs(a - b) > 0.00001f)
            u = std::min(u, (0.95f * maxRange - a) / (b - a) * length);
        const Vector3 point = length > 0.0f ? start + segment * (u / length) : start;
        const float d = (point - target).LengthSq();
        // The strict comparison keeps the earlier point when two are equally close.
        if (d < best) {
            best = d;
            candidate = point;
        }
        a = b;
    }
    aimKind = 1;
    m_lastChosen = candidate;
    holdDeadline = now + kHold;
}

// Chooses the aim point in order of precedence: the target itself for kind 4, then the hit on the
// designated entity, then the last hit. The label and armour result are worked out only when the
// chosen hit has an entity.
void eLineOfSight::DisplayHit(eActor& actor, const Vector3& muzzle, const Vector3& target, const Vector3& P,
                              const std::vector<eTraceRecord>& hits, int32_t now)
{
    eWeapon* weapon = actor.GetWeaponry().GetCurrentWeapon();
    Weapon::eWeaponAimer& aimer = weapon->GetAimer();
    const Vector3 toTarget = target - muzzle;
    const bool nearer = toTarget.LengthSq() < (P - muzzle).LengthSq();
    const float cosine = Vector3::Dot(Unit(aimer.GetAimDirection()), Unit(toTarget));
    // The limit is three degrees in radians, between the aim direction and the line to the target.
    const bool onTarget = std::acos(std::clamp(cosine, -1.0f, 1.0f)) < 0.05235988f;
    // Update stores the 4 in lastAimKind, so this case sustains itself without further kind 4 hits
    // for as long as the target stays nearer than P and within the angle. It returns before the
    // label is cleared, so the previous text stays.
    if ((lastAimKind == 4 || (!hits.empty() && hits.front().kind == 4)) && nearer && onTarget) {
        aimKind = 4;
        m_lastChosen = target;
        return;
    }
    label.clear();
    if (hits.empty()) {
        // Until the hold runs out, aimKind stays 0 for this update but lastAimKind survives, so a
        // brief gap in the hits does not lose it.
        if (now >= holdDeadline)
            aimKind = lastAimKind = firstHitKind = 0;
        return;
    }
    // 0 stands for no designated entity; slot ids are compared in their low 16 bits, the width of
    // the designated id.
    const uint16_t designated = ControlServices().designatedEntityId ? ControlServices().designatedEntityId() : 0;
    const eTraceRecord* chosen = &hits.back();
    if (designated != 0)
        for (const eTraceRecord& hit : hits)
            if (hit.entity && uint16_t(hit.entity->GetSlotId()) == designated) {
                chosen = &hit;
                break;
            }
    // A lone hit is already the aim point, so the first hit is recorded separately only when there
    // are several.
    if (hits.size() > 1 || &hits.front() != chosen) {
        m_firstHit.Add(now, hits.front().point);
        firstHitKind = int32_t(hits.front().kind);
    }
    const eTraceRecord& K = *chosen;
    aimKind = int32_t(K.kind);
    m_lastChosen = K.point;
    holdDeadline = now + kHold;
    if (!K.entity)
        return;
    const Vector3 d = Unit(K.point - muzzle);
    const float flown = std::sqrt((K.point - muzzle).LengthSq());
    const auto* params = dynamic_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams*>(&weapon->GetParams());
    const eStuff* ammo = weapon->GetAmmo().GetCurrentStuff();
    // Stays -1 for weapons without bullet parameters or ammunition without the "pierce" tag, which
    // skips the armour calculation below.
    float h = -1.0f;
    if (params && ammo && ammo->allTags.Contains(eTag("pierce")))
        h = params->GetProjectileDamage(flown);
    // The absolute value makes the result independent of which way the surface normal points.
    const float dot = std::fabs(Vector3::Dot(K.normal, d));
    if (ui_armorDisplay.value) {
        const Entity::eVolumeHit at{K.point, K.normal, d, -1, K.volume, 0};
        const float t = Entity::eArmorHit(*K.entity, &actor, at, nullptr).GetThickness(true);
        // The floor of 0.1 limits the effective thickness to ten times the real one: at a dot of
        // 0.05, a thickness of 50 is shown as 500.
        label = ArmourLabel(t, h, std::max(dot, 0.1f));
    } else if (h >= 0.0f) {
        // Keeps the division for the obliquity finite on a grazing hit. A dot of 0.5 gives an
        // obliquity of 2, while 0.05 would give 20 and is capped at 10.
        const float c = std::max(dot, 0.01f);
        const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(weapon->GetDescription());
        Entity::eArmorDamage record;
        record.energy = Damage::eEnergy(Damage::eEnergy::UnitProjective, h);
        record.calibre = description ? description->calibre : 0.0f;
        record.obliquity = std::min(1.0f / c, 10.0f);
        // params is not null here, because h can only have left -1 through it. The table is looked
        // up by the impact angle in radians, recovered from the cosine.
        record.overmatchDamping = OvermatchFactor(params->overmatchDamping, std::acos(std::min(c, 1.0f)));
        record.thresholdDivisor = params->projectileDamageThreshold;
        const Entity::eVolumeHit at{K.point, K.normal, d, -1, K.volume, 0};
        // The record must be complete before this call, and its flags are read only afterwards.
        Entity::eArmorHit(*K.entity, &actor, at, &record).Resolve();
        const uint32_t both = Entity::eArmorDamage::FlagEffect | Entity::eArmorDamage::FlagPierced;
        // 0 means no effect, 1 an effect without piercing, 2 both; a pierced flag without the
        // effect flag still gives 0.
        armourResult = !(record.flags & Entity::eArmorDamage::FlagEffect) ? 0 : ((record.flags & both) == both ? 2 : 1);
        label = Core::format("%1%").Arg(Trunc(h)).str();
    } else {
        label = PenetrationLabel(h);
    }
}

} // namespace Actor
