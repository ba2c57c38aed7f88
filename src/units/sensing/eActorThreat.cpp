// What the brains ask of a sensor's lists: the danger at a point, the
// balance of forces and the way away from fire. Pure functions of the lists
// at the time of the call.
#include "units/sensing/eActorSensor.h"

#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Actor {

using S = eSensorSubject;
using Weapon::eRates;
using Weapon::GetTimeToDestroy;

namespace {

using Core::kMetre;
constexpr int kDirections = 16;
constexpr float kTwoPi = 6.2831855f;

// Height is ignored: a point directly above another is at distance 0.
float HorizontalDistance(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Accepts a subject marked as a threat, or one not yet classified whose position is known. Being
// out of action rules it out in both cases.
bool IsHostileThreat(const S& s)
{
    return !s.HasRelation(S::RF_OUT_OF_ACTION) &&
           (s.HasRelation(S::RF_THREAT) || (!s.HasRelation(S::RF_CLASSIFIED) && s.Has(S::SF_POSITION)));
}

bool IsSupportingFriend(const S& s)
{
    return !s.HasRelation(S::RF_OUT_OF_ACTION) && s.HasRelation(S::RF_FRIEND);
}

// Index 0 holds the value for humans and index 1 the one for tanks, for rates as well as for hit
// points.
eRates Pair(const float values[2])
{
    return {values[0], values[1]};
}

// Falls linearly from 1 for a position dated now to 0 at sixty seconds: fifteen seconds old gives
// 0.75. The clamp keeps a position dated later than now at 1 and an old one from going negative.
float Freshness(const S& s, int32_t now)
{
    const float age = std::clamp(MsToSeconds(now - s.positionTime) / 60.0f, 0.0f, 1.0f);
    return 1.0f - age;
}

// A hostile's rates already scaled by its freshness (the same products, in
// the same order, as the threat's own), and whether its range reaches at all.
struct eScaled
{
    float human, tank, range;
    bool reaches;
};

// Freshness weakens the rates only; the range stays as it is, so an old sighting reaches as far
// but counts for less.
eScaled Scaled(const S& s, float freshness)
{
    // A subject without a weapon range reaches nowhere: no threat, never a
    // NaN that would defeat the comparisons of the callers.
    const bool reaches = s.range > 0.0f && std::isfinite(s.range);
    return {s.attackRates[0] * freshness, s.attackRates[1] * freshness, s.range, reaches};
}

inline eRates ThreatAtDistance(const eScaled& s, float distance)
{
    if (!s.reaches)
        return {};
    // The factor is 2 at the muzzle, 1 at the weapon's range and 0 from twice the range on. With a
    // range of 100, a distance of 50 gives 1.5 and one of 250 gives 0.
    const float distanceFactor = 2.0f - std::min(distance / s.range, 2.0f);
    return {s.human * distanceFactor, s.tank * distanceFactor};
}

// For a single point. The loops over several points call Scaled once per subject and then only
// ThreatAtDistance.
eRates ThreatAt(const S& s, const Vector3& point, float freshness)
{
    return ThreatAtDistance(Scaled(s, freshness), HorizontalDistance(s.position, point));
}

// The supporting friends' positions, gathered once per query (main thread).
const std::vector<Vector3>& SupportingFriends(const std::vector<S*>& friends)
{
    // The next call overwrites this vector, so a caller must finish with the returned reference
    // before anything else asks for the friends.
    static std::vector<Vector3> positions;
    positions.clear();
    for (const S* f : friends)
        if (IsSupportingFriend(*f))
            positions.push_back(f->position);
    return positions;
}

} // namespace

eRates eSensorSubject::GetThreatAt(const Vector3& point) const
{
    return ThreatAt(*this, point, Freshness(*this, GetGameTime()));
}

// Fills a temporary record so that the owner can be handled like a listed friend. The threat bit
// is cleared as the friend bit is set, whatever the record held before.
void eSensor::MakeSelfSubject(eSensorSubject& record)
{
    record.actor = owner;
    record.entity = owner;
    record.relation = (record.relation | S::RF_FRIEND) & ~uint32_t(S::RF_THREAT);
    if (owner)
        record.position = owner->GetPosition();
    // The owner's own position is current: dated now, it never ages out.
    record.positionTime = GetGameTime();
    record.shotTime = GetGameTime();
    UpdateSubjectArms(&record);
}

// Sums the rates at the point from one side. On the friends' side the owner is added through a
// temporary record.
eRates eSensor::GetThreatAt(const Vector3& point, bool friends)
{
    eRates sum;
    auto add = [&sum, &point](const S& s) {
        const eRates t = s.GetThreatAt(point);
        sum.human += t.human;
        sum.tank += t.tank;
    };
    if (friends) {
        for (const S* s : m_subjects[ST_FRIEND])
            add(*s);
        S self;
        MakeSelfSubject(self);
        add(self);
    } else {
        for (const S* s : m_subjects[ST_THREAT])
            if (s->HasRelation(S::RF_THREAT) || (!s->HasRelation(S::RF_CLASSIFIED) && s->Has(S::SF_POSITION)))
                add(*s);
    }
    return sum;
}

// Returns two figures: the supporting friends' and owner's firepower set against the enemy's hit
// points, and the danger to the owner where it stands. The first takes no account of distance or
// freshness.
eSensor::eForceBalance eSensor::GetForceBalance()
{
    S self;
    MakeSelfSubject(self);
    const eRates selfHitPoints = Pair(self.hitPoints);
    const Vector3 here = self.position;
    const int32_t now = GetGameTime();
    const std::vector<Vector3>& friends = SupportingFriends(m_subjects[ST_FRIEND]);
    eRates enemyHitPoints;
    float danger = 0.0f;
    for (const S* s : m_subjects[ST_THREAT]) {
        if (!IsHostileThreat(*s) || s->Has(S::SF_MARK_ONLY))
            continue;
        // Hit points are added in full however old the sighting is; freshness lowers only the
        // danger below.
        enemyHitPoints.human += s->hitPoints[0];
        enemyHitPoints.tank += s->hitPoints[1];
        const eScaled scaled = Scaled(*s, Freshness(*s, now));
        // The owner's hit points stand in for those of the friends in the sum that follows, so the
        // shares differ by distance alone.
        const float g =
            GetTimeToDestroy(ThreatAtDistance(scaled, HorizontalDistance(s->position, here)), selfHitPoints);
        float total = g;
        for (const Vector3& f : friends)
            total += GetTimeToDestroy(ThreatAtDistance(scaled, HorizontalDistance(s->position, f)), selfHitPoints);
        // Its fire is shared among the owner and the friends it reaches.
        if (total > 0.0f)
            danger += g * g / total;
    }
    eRates firepower = Pair(self.attackRates);
    for (const S* f : m_subjects[ST_FRIEND])
        if (IsSupportingFriend(*f)) {
            firepower.human += f->attackRates[0];
            firepower.tank += f->attackRates[1];
        }
    return {GetTimeToDestroy(firepower, enemyHitPoints), danger};
}

// A plain head count that ignores arms, distance and age: an owner with three supporting friends
// gives 4. It uses the same filters as GetForceBalance.
void eSensor::EstimateStrength(float& own, float& enemy) const
{
    own = owner ? 1.0f : 0.0f;
    enemy = 0.0f;
    for (const S* f : m_subjects[ST_FRIEND])
        if (IsSupportingFriend(*f))
            own += 1.0f;
    for (const S* s : m_subjects[ST_THREAT])
        if (IsHostileThreat(*s) && !s->Has(S::SF_MARK_ONLY))
            enemy += 1.0f;
}

// Tries sixteen points evenly spaced on a circle around the owner and returns the best as a world
// position, not as a direction vector. Two passes are needed, because the scores depend on the
// lowest and highest values over the whole circle.
Vector2 eSensor::FindSafestDirection(float distance)
{
    S self;
    MakeSelfSubject(self);
    const eRates selfHitPoints = Pair(self.hitPoints);
    const Vector3 origin = self.position;
    const int32_t now = GetGameTime();
    // The hostile threats scaled by their freshness and the supporting
    // friends' positions, once for the sixteen points.
    struct eHostile
    {
        Vector3 position;
        eScaled scaled;
    };
    // Reused by every call (main thread).
    static std::vector<eHostile> hostile;
    hostile.clear();
    // Subjects that are mark-only stay in here, unlike in GetForceBalance.
    for (const S* s : m_subjects[ST_THREAT])
        if (IsHostileThreat(*s))
            hostile.push_back({s->position, Scaled(*s, Freshness(*s, now))});
    const std::vector<Vector3>& friends = SupportingFriends(m_subjects[ST_FRIEND]);
    float threat[kDirections];
    float support[kDirections];
    for (int i = 0; i < kDirections; ++i) {
        const float a = float(i) * kTwoPi / float(kDirections);
        const Vector3 p(origin.x + distance * std::cos(a), origin.y + distance * std::sin(a), origin.z);
        float best = 0.0f;
        for (const Vector3& f : friends) {
            const float d = HorizontalDistance(f, p);
            // Only the nearest friend matters: support is 1 within 10 metres and then falls with
            // distance, to 0.25 at 40 metres. The first branch also keeps a distance of 0 out of
            // the division.
            best = std::max(best, d < 10.0f * kMetre ? 1.0f : 10.0f * kMetre / d);
        }
        support[i] = best;
        float sum = 0.0f;
        for (const eHostile& h : hostile) {
            const float d = HorizontalDistance(h.position, p);
            // The small distance term makes points farther from a hostile score lower in threat,
            // which still separates the directions when its weapon reaches none of them.
            sum += GetTimeToDestroy(ThreatAtDistance(h.scaled, d), selfHitPoints) - 0.001f * d;
        }
        threat[i] = sum;
    }
    const auto [minThreat, maxThreat] = std::minmax_element(threat, threat + kDirections);
    const auto [minSupport, maxSupport] = std::minmax_element(support, support + kDirections);
    const float threatSpread = *maxThreat - *minThreat;
    const float supportSpread = *maxSupport - *minSupport;
    int chosen = 0;
    // Scores start at 0, so beginning below that lets the first direction win even if none scores
    // higher. On a tie the lowest index stays.
    float bestScore = -1.0f;
    for (int i = 0; i < kDirections; ++i) {
        // Both values are stretched to 0 to 1: with threats from 2 to 6, a threat of 3 gives 0.75.
        // If there is no spread, as with no hostiles or no friends, the factor is 1 and the other
        // one decides alone.
        const float a = threatSpread > 0.0f ? (*maxThreat - threat[i]) / threatSpread : 1.0f;
        const float b = supportSpread > 0.0f ? (support[i] - *minSupport) / supportSpread : 1.0f;
        // As a product, the score is 0 at the most threatened point however close the friends are,
        // and likewise at the least supported one.
        const float score = a * b;
        if (score > bestScore) {
            bestScore = score;
            chosen = i;
        }
    }
    const float angle = float(chosen) * kTwoPi / float(kDirections);
    return Vector2(origin.x + distance * std::cos(angle), origin.y + distance * std::sin(angle));
}

} // namespace Actor
