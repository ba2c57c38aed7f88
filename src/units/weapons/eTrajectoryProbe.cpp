/*
 * Follows a ballistic arc through the scene chord by chord and gathers what it strikes. Init must
 * come first, since it hands over the caller's hit list; Run then repeats Step until a hit ends
 * the arc, the arc leaves the map or the time bound is passed. Step picks each chord's length from
 * the arc's bend, and TraceChord turns the chord's trace records into hits measured from the
 * start.
 */
#include "units/weapons/eTrajectoryProbe.h"

#include "core/eConsoleVar.h"
#include "entity/eGameEntity.h"

#include <algorithm>
#include <cmath>

namespace Actor::Weapon {

Core::eConsoleVarInt g_maxAltitude("g_maxAltitude", 1000, "ceiling of ballistic arcs, world units");

namespace {

bool IsActor(const eGameEntity* entity)
{
    return entity && (entity->GetKind() & eEntity::KindActor) != 0;
}

float DistanceSq(const Vector3& a, const Vector3& b)
{
    return (a - b).LengthSq();
}

} // namespace

void eTrajectoryProbe::Init(eGameEntity* own, std::vector<eTraceRecord>& list, const Vector3& from,
                            const Vector3& speed)
{
    entity = own;
    hits = &list;
    start = from;
    velocity = speed;
    current = from;
    elapsed = 0;
    pathLength = 0.0f;
    recorder = nullptr;
}

void eTrajectoryProbe::SetFlags(uint32_t value)
{
    // A value with either of the two low bits replaces the whole set, any other is added to it:
    // 0x400000 on the default 0x6003 gives 0x406003.
    if (value & 3u)
        flags = value;
    else
        flags |= value;
}

Vector3 eTrajectoryProbe::PositionAt(int32_t t) const
{
    const float ft = float(t);
    Vector3 p = start + velocity * ft;
    p.z -= gravity * ft * ft * 0.5f;
    return p;
}

Vector3 eTrajectoryProbe::VelocityAt(int32_t t) const
{
    Vector3 v = velocity;
    v.z -= gravity * float(t);
    return v;
}

void eTrajectoryProbe::Run()
{
    hits->clear();
    if (!(start.z < float(g_maxAltitude.value) - 0.00001f))
        return;
    if (std::fabs(velocity.x) <= 0.00001f && std::fabs(velocity.y) <= 0.00001f)
        return;
    while (Step()) {
    }
    if (recorder)
        recorder->push_back(current);
    if (flags & FlagAllActors)
        std::stable_sort(hits->begin(), hits->end(),
                         [](const eTraceRecord& a, const eTraceRecord& b) { return a.distance < b.distance; });
}

bool eTrajectoryProbe::Step()
{
    if (recorder)
        recorder->push_back(current);
    // An arc with no way down (no gravity, leaving upward) would run for
    // ever outside every box; the time is bounded well inside 32 bits.
    if (elapsed > (1 << 30))
        return false;
    const int32_t before = elapsed;
    elapsed += step;
    const Vector3 p = PositionAt(elapsed);
    if (p.z > float(g_maxAltitude.value) && std::fabs(gravity) >= 0.00001f) {
        // The jump may carry it out over the map's edge: past it, every
        // later chord starts outside and none would be seen to leave.
        const float vz = velocity.z - gravity * float(elapsed);
        // A rising arc is back at this height after 2 * vz / gravity: about 1000 for a vz of
        // 0.0981 under the default gravity. The 1 makes up for the cut fraction.
        elapsed += int32_t(2.0f * vz / gravity) + 1;
        const Vector3 from = current;
        current = PositionAt(elapsed);
        return !SegmentLeavesMap(entity, Vector3(from.x, from.y, current.z), current);
    }
    const Vector3 mid = PositionAt(elapsed - step / 2);
    // The tolerance is a squared distance: 4 lets the chord's middle stray 2 units from the arc.
    // Under the default gravity the step grows from 20 to 160 and stays there, as the doubling
    // test below then measures about 2.5 units.
    if (DistanceSq(mid, (current + p) * 0.5f) >= tolerance) {
        // Far out the floats lose the arc's bend to rounding: a step of 0
        // would stand still for ever.
        step = std::max(step / 2, 1);
    } else if (step < kMaxStep) {
        const Vector3 next = PositionAt(elapsed + step);
        if (DistanceSq(p, (current + next) * 0.5f) < tolerance)
            step = std::min(step * 2, kMaxStep);
    }
    const Vector3 from = current;
    if (TraceChord(p, before, elapsed))
        return false;
    return !SegmentLeavesMap(entity, from, p);
}

bool eTrajectoryProbe::TraceChord(const Vector3& end, int32_t t0, int32_t t1)
{
    static std::vector<eTraceRecord> found;
    found.clear();
    if (!TraceSegment(current, end, flags, entity, found) || found.empty()) {
        pathLength += (end - current).Length();
        current = end;
        return false;
    }
    const float chord = (end - current).Length();
    if (chord > 0.0f) {
        // The hit's share of the chord becomes a time: 40 units along a chord of 100 between 1000
        // and 1160 gives 1064. The trace is repeated from the arc's own point at that time,
        // because the chord only approximates the arc, and it may then find nothing.
        const int32_t hitTime = int32_t(float(t0) + float(t1 - t0) * found.front().distance / chord);
        if (hitTime < t1) {
            const Vector3 moved = PositionAt(hitTime);
            pathLength += (moved - current).Length();
            current = moved;
            found.clear();
            TraceSegment(current, end, flags, entity, found);
        }
    }
    Vector3 direction = end - current;
    Vector3::Normalize(direction);
    for (const eTraceRecord& hit : found) {
        // Bare terrain and water both end the arc and are both reported as terrain. A hit on an
        // entity that is no actor matches neither test, so the arc goes on through it.
        if (!hit.entity && (hit.kind == eTraceRecord::KindTerrain || hit.kind == eTraceRecord::KindWater)) {
            current = hit.point;
            eTraceRecord record;
            record.kind = eTraceRecord::KindTerrain;
            record.point = hit.point;
            record.distance = pathLength + hit.distance;
            hits->push_back(record);
            return true;
        }
        if (IsActor(hit.entity)) {
            eTraceRecord record = hit;
            record.point = current + direction * hit.distance;
            record.distance = pathLength + hit.distance;
            hits->push_back(record);
            if (!(flags & FlagAllActors))
                return true;
        }
    }
    pathLength += (end - current).Length();
    current = end;
    return false;
}

} // namespace Actor::Weapon
