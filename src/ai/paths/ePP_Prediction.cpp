/*
 * Keeps the sampled tracks of moving actors and decides from them which of two units gives way. A
 * track is built from its actor, filled with points by the caller and then registered, which
 * copies it and computes its bounding box. ShouldWait looks first at the fixed entries set for the
 * actor, then collects conflicts with the other tracks and judges the earliest by priority.
 * Records are keyed by slot id, so lookups also compare the actor pointer before they trust a
 * record.
 */
#include "ai/paths/ePP_Prediction.h"

#include "ai/paths/ePP_Probe.h"
#include "core/eQuantControl.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eDistance3.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"

#include <algorithm>

namespace Pather {

namespace {

uint16_t KeyOf(const eActor& actor)
{
    return uint16_t(actor.GetSlotId());
}

// The footprint's reach behind and ahead of the position in the actor's
// own frame (forward is x): its first obstacle zone's circle or box.
void FootprintExtents(const eActor& actor, float& back, float& front)
{
    // Zero stays the answer for an actor without an obstacle zone or with a first one of another
    // shape. A circle of radius 20 centred 5 ahead gives 15 behind and 25 in front.
    back = front = 0.0f;
    for (const eGameEntity::eZone* zone : actor.GetZones()) {
        if (!zone || !zone->IsObstacle() || !zone->GetLocalShape())
            continue;
        const eBoundingObject* shape = zone->GetLocalShape();
        if (const auto* circle = dynamic_cast<const eBoundingCircle2*>(shape)) {
            back = circle->radius - circle->center.x;
            front = circle->center.x + circle->radius;
        } else if (const auto* box = dynamic_cast<const eBoundingObb2*>(shape)) {
            back = box->halfLength - box->center.x;
            front = box->center.x + box->halfLength;
        }
        return;
    }
}

// 0.8 s of fixed-entry checks: the step in seconds comes out of the single
// float 0.001 times 200, which truncates 1 / step to 4.
int FixedEntryChecks()
{
    const float seconds = float(ePredictionRegistry::kCheckStep) * 0.001f;
    return int(1.0f / seconds);
}

} // namespace

ePrediction::ePrediction(eActor& owner, int32_t timeStep, bool first)
    : actor(&owner), startTime(GetGameTime()), step(timeStep), alwaysFirst(first)
{
    eAgent agent;
    agent.SetEntity(&owner);
    type = agent.type;
    if (agent.profile) {
        radius = agent.profile->radius;
        priority = agent.profile->priority;
    }
    chassisKind = owner.GetChassis().GetChassisType();
    float back = 0.0f, front = 0.0f;
    FootprintExtents(owner, back, front);
    // The distance tests already add the radius, so only the reach beyond it counts: 50 behind
    // with a radius of 30 leaves 20.
    backOverhang = std::max(back - radius, 0.0f);
    frontOverhang = std::max(front - radius, 0.0f);
}

bool ePrediction::PositionAt(int32_t time, Vector2& out) const
{
    const int32_t elapsed = time - startTime;
    if (elapsed < 0) {
        if (!actor)
            return false;
        out = actor->GetPosition().XY();
        return true;
    }
    if (step <= 0)
        return false;
    // With step 100 and 250 ms elapsed, k is 2 and f is 0.5, halfway between points 2 and 3. A
    // following point is required, so the track ends at the moment of its last sample.
    const int32_t k = elapsed / step;
    if (size_t(k) + 1 >= points.size())
        return false;
    const float f = float(elapsed - k * step) / float(step);
    const Vector2& a = points[size_t(k)];
    const Vector2& b = points[size_t(k) + 1];
    out = Vector2(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
    return true;
}

void ePrediction::ExtendSegment(Segment2& segment) const
{
    const Vector2 d = segment.direction;
    segment.start = Vector2(segment.start.x - d.x * backOverhang, segment.start.y - d.y * backOverhang);
    segment.end = Vector2(segment.end.x + d.x * frontOverhang, segment.end.y + d.y * frontOverhang);
    // The length is stored beside the two ends and has to change with them.
    segment.length += backOverhang + frontOverhang;
}

ePredictionRegistry& ePredictionRegistry::Get()
{
    static ePredictionRegistry registry;
    return registry;
}

void ePredictionRegistry::Register(const ePrediction& prediction)
{
    if (!prediction.actor)
        return;
    const uint16_t key = KeyOf(*prediction.actor);
    // emplace does not overwrite an existing key, so the old record must go first.
    m_predictions.erase(key);
    ePrediction& held = m_predictions.emplace(key, prediction).first->second;
    if (held.points.empty())
        return;
    Vector2 lo = held.points.front(), hi = held.points.front();
    for (const Vector2& p : held.points) {
        lo = Vector2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = Vector2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    // FindConflicts compares these boxes before it walks the tracks. They come from the points, so
    // points added after registering would not be covered.
    held.boxMin = Vector2(lo.x - held.radius, lo.y - held.radius);
    held.boxMax = Vector2(hi.x + held.radius, hi.y + held.radius);
}

void ePredictionRegistry::Unregister(const eActor& actor)
{
    const auto it = m_predictions.find(KeyOf(actor));
    // The key is the slot id: only the actor's own record goes.
    if (it != m_predictions.end() && it->second.actor == &actor)
        m_predictions.erase(it);
}

void ePredictionRegistry::RemoveEntity(const eGameEntity& entity)
{
    m_fixed.erase(std::remove_if(m_fixed.begin(), m_fixed.end(),
                                 [&entity](const eFixedEntry& e) {
                                     return e.entity == &entity || static_cast<const eGameEntity*>(e.actor) == &entity;
                                 }),
                  m_fixed.end());
    // KeyOf needs an actor and only an entity is given here, so the records are scanned by
    // pointer.
    for (auto it = m_predictions.begin(); it != m_predictions.end();) {
        if (static_cast<const eGameEntity*>(it->second.actor) == &entity)
            it = m_predictions.erase(it);
        else
            ++it;
    }
}

void ePredictionRegistry::Refresh(const eActor& actor)
{
    const auto it = m_predictions.find(KeyOf(actor));
    if (it == m_predictions.end() || it->second.actor != &actor)
        return;
    const int32_t now = GetGameTime();
    // The start only moves forward. The points stay, so the actor is now expected at the first of
    // them at this moment.
    if (it->second.startTime < now)
        it->second.startTime = now;
}

// The pointer leads into the map and is valid until this actor's record is replaced or removed.
const ePrediction* ePredictionRegistry::Find(const eActor& actor) const
{
    const auto it = m_predictions.find(KeyOf(actor));
    return it != m_predictions.end() && it->second.actor == &actor ? &it->second : nullptr;
}

bool ePredictionRegistry::EarliestConflict(const ePrediction& a, const ePrediction& b, int32_t& time) const
{
    const int32_t s = std::min(a.step, b.step);
    if (s <= 0)
        return false;
    const int32_t now = GetGameTime();
    // Squared, to compare with the squared distance: radii of 30 and 20 give 2500.
    const float reach = (a.radius + b.radius) * (a.radius + b.radius);
    for (int32_t k = 0;; ++k) {
        // Each check compares the stretches both units cover in the shorter of the two steps. With
        // steps of 100 and 200 the second check spans now + 200 to now + 300.
        const int32_t t0 = now + kCheckStep * k, t1 = t0 + s;
        Vector2 a0, a1, b0, b1;
        // The only way out without a conflict: time grows with k until one of the tracks runs out.
        // The caller's time is then left untouched.
        if (!a.PositionAt(t0, a0) || !a.PositionAt(t1, a1) || !b.PositionAt(t0, b0) || !b.PositionAt(t1, b1))
            return false;
        Segment2 sa(a0, a1), sb(b0, b1);
        a.ExtendSegment(sa);
        b.ExtendSegment(sb);
        if (SegmentDistanceSquared2(sa, sb) <= reach) {
            time = t0;
            return true;
        }
    }
}

// Results are added to the list without clearing it, and they point into the registry, so they
// must be used before it changes.
void ePredictionRegistry::FindConflicts(const ePrediction& p, std::vector<ePredictionConflict>& out) const
{
    for (const auto& [key, q] : m_predictions) {
        (void)key;
        if (q.actor == p.actor)
            continue;
        if (p.boxMax.x < q.boxMin.x || q.boxMax.x < p.boxMin.x || p.boxMax.y < q.boxMin.y ||
            q.boxMax.y < p.boxMin.y)
            continue;
        // Two units of chassis kind 1, or two of kind 4, are never in conflict with each other.
        if (p.chassisKind == q.chassisKind && (p.chassisKind == 1 || p.chassisKind == 4))
            continue;
        int32_t time = 0;
        if (EarliestConflict(p, q, time))
            out.push_back({&q, time});
    }
}

bool ePredictionRegistry::ShouldWait(const eActor& actor) const
{
    const ePrediction* r = Find(actor);
    if (!r)
        return false;
    // Actors whose chassis has this state flag skip the fixed entries but are still tested against
    // the other tracks.
    if (!(actor.GetChassis().state & Actor::eChassis::StateNoFixedEntries)) {
        const int32_t now = GetGameTime();
        const int checks = FixedEntryChecks();
        for (const eFixedEntry& entry : m_fixed) {
            if (entry.actor != &actor || !entry.entity)
                continue;
            const Vector2 at = entry.entity->GetPosition().XY();
            const float reach = (r->radius + entry.radius) * (r->radius + entry.radius);
            for (int i = 0; i < checks; ++i) {
                Vector2 a, b;
                // The track has run out; the next fixed entry can still block.
                if (!r->PositionAt(now + kCheckStep * i, a) || !r->PositionAt(now + kCheckStep * (i + 1), b))
                    break;
                if (SegmentDistanceSquared2(Segment2(a, b), Segment2(at, at)) < reach)
                    return true;
            }
        }
    }
    std::vector<ePredictionConflict> conflicts;
    FindConflicts(*r, conflicts);
    if (conflicts.empty())
        return false;
    // On equal times the record with the lower key wins, since the map is walked in key order and
    // the comparison is strict.
    const ePredictionConflict* first = &conflicts.front();
    for (const ePredictionConflict& c : conflicts)
        if (c.time < first->time)
            first = &c;
    const ePrediction& q = *first->prediction;
    if (q.alwaysFirst || r->priority < q.priority)
        return true;
    // Equal priorities need a rule that gives the two units opposite answers: of slots 5 and 9,
    // the unit in slot 5 waits.
    return r->priority == q.priority && KeyOf(*r->actor) < KeyOf(*q.actor);
}

} // namespace Pather
