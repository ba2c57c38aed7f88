// The squad's formation: members as discs on the ground, spread by the
// general pass or around the commander, in world units.
#include "units/actor/eSquad.h"

#include "scene/eSceneState.h"
#include "units/actor/eActor.h"

#include <cmath>

namespace Actor {

namespace {

// Compared with squared distances, so two points count as coincident when they are within about
// 0.003 units of each other.
constexpr float kCoincident = 0.00001f;

// The fallback to (1, 0) keeps near-coincident points from dividing by zero, and the distance is
// then reported as exactly 0. The distance pointer may be null when only the direction is wanted.
Vector2 Unit(float dx, float dy, float* distance)
{
    const float squared = dx * dx + dy * dy;
    if (squared <= kCoincident) {
        if (distance)
            *distance = 0.0f;
        return Vector2(1.0f, 0.0f);
    }
    const float d = std::sqrt(squared);
    if (distance)
        *distance = d;
    return Vector2(dx / d, dy / d);
}

// Whether two discs may lie closer than the gap: a test on squared
// distances with a margin, so that only pairs it lets through pay for the
// exact gap (a square root), and every pair the exact test would take
// passes it.
bool MayBeWithin(const eSquad::ePoint& a, const eSquad::ePoint& b, float gap)
{
    const float reach = gap + a.radius + b.radius;
    // Squaring would lose the sign of a negative reach, so such a pair is passed on for the exact
    // gap to decide.
    if (reach <= 0.0f)
        return true;
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float bound = reach * 1.001f + 0.001f;
    return dx * dx + dy * dy <= bound * bound;
}

eSquad::ePoint PointOf(const eActor& actor)
{
    const Vector3& p = actor.GetPosition();
    return {p.x, p.y, actor.GetSize()};
}

} // namespace

// Measured from edge to edge, so overlapping discs give a negative value: centres 30 apart with
// radii 10 and 12 have a gap of 8, and centres 20 apart a gap of -2.
float eSquad::Gap(const ePoint& a, const ePoint& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)) - a.radius - b.radius;
}

Vector2 eSquad::Direction(const ePoint& from, const ePoint& to)
{
    return Unit(to.x - from.x, to.y - from.y, nullptr);
}

// Shrinks the whole layout evenly about its centroid, so its shape stays but the gaps get smaller;
// that is why Separate runs after it. Only centres are measured, not disc radii.
void eSquad::LimitToRadius(ePoints& points, float limit)
{
    if (points.size() < 2)
        return;
    float cx = 0.0f, cy = 0.0f;
    for (const ePoint& p : points) {
        cx += p.x;
        cy += p.y;
    }
    cx /= float(points.size());
    cy /= float(points.size());
    float farthest = 0.0f;
    for (const ePoint& p : points)
        farthest = std::max(farthest, std::sqrt((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy)));
    if (farthest <= limit)
        return;
    // The extra 0.95 brings the farthest point a little inside the limit: with a limit of 140 and
    // a farthest point at 200 the factor is 0.665, and that point ends at 133.
    const float factor = limit / farthest * 0.95f;
    for (ePoint& p : points) {
        p.x = cx + (p.x - cx) * factor;
        p.y = cy + (p.y - cy) * factor;
    }
}

void eSquad::Separate(ePoints& points, float min)
{
    // New positions are gathered here and written back only after the loop, so every push is
    // computed from the positions the pass started with. The buffer is static to keep its
    // capacity, and so is shared by all calls.
    static std::vector<Vector2> moved;
    moved.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const ePoint& p = points[i];
        float sx = 0.0f, sy = 0.0f;
        int count = 0;
        for (size_t j = 0; j < points.size(); ++j) {
            if (j == i || !MayBeWithin(p, points[j], min))
                continue;
            const float h = Gap(p, points[j]);
            if (h < min) {
                Vector2 u = Direction(points[j], p);
                // Two discs on one spot get the same fallback direction:
                // the later one of the pair goes the other way, or they
                // would never part.
                if (j < i && (p.x - points[j].x) * (p.x - points[j].x) + (p.y - points[j].y) * (p.y - points[j].y) <=
                                 kCoincident)
                    u = Vector2(-u.x, -u.y);
                // Each disc of a pair takes half of what is missing to 1.1 times the minimum. With
                // min 34 and a gap of 10 each moves 13.7, giving a gap of 37.4. With several close
                // neighbours the pushes are averaged, so one pass may not be enough.
                const float push = 0.5f * (1.1f * min - h);
                sx += u.x * push;
                sy += u.y * push;
                ++count;
            }
        }
        moved[i] = count == 0 ? Vector2(p.x, p.y) : Vector2(p.x + sx / float(count), p.y + sy / float(count));
    }
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].x = moved[i].x;
        points[i].y = moved[i].y;
    }
}

// ---- the general pass

void eSquad::Placer::FindClusters()
{
    const ePoints& list = *points;
    clusters.assign(list.size(), -1);
    clusterCount = 0;
    static std::vector<size_t> stack;
    for (size_t seed = 0; seed < list.size(); ++seed) {
        if (clusters[seed] != -1)
            continue;
        const int id = clusterCount++;
        clusters[seed] = id;
        // Every point reachable by gaps below max joins: the earlier points
        // all hold an id already, so only later ones are looked at.
        stack.assign(1, seed);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            for (size_t j = seed + 1; j < list.size(); ++j)
                if (clusters[j] == -1 && MayBeWithin(list[at], list[j], maxDistance) &&
                    Gap(list[at], list[j]) < maxDistance) {
                    clusters[j] = id;
                    stack.push_back(j);
                }
        }
    }
}

// Joins each cluster to its nearest neighbour by moving both as rigid groups. It needs at least
// two clusters, which Run checks: with one, no foreign point exists and a and b would both stay 0.
void eSquad::Placer::PullClusters()
{
    ePoints& list = *points;
    static std::vector<Vector2> sums;
    static std::vector<int> counts;
    sums.assign(size_t(clusterCount), Vector2(0.0f, 0.0f));
    counts.assign(size_t(clusterCount), 0);
    for (int cluster = 0; cluster < clusterCount; ++cluster) {
        // A cluster already pulled by an earlier one starts no pull of its own, though a later one
        // may still pull it again.
        if (counts[size_t(cluster)] != 0)
            continue;
        float best = 1e38f;
        size_t a = 0, b = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (clusters[i] != cluster)
                continue;
            for (size_t j = 0; j < list.size(); ++j) {
                if (clusters[j] == cluster)
                    continue;
                const float gap = Gap(list[i], list[j]);
                if (gap < best) {
                    best = gap;
                    a = i;
                    b = j;
                }
            }
        }
        const Vector2 u = Direction(list[b], list[a]);
        // Points of different clusters are at least maxDistance apart, so s is negative and the
        // two sides approach. With a maximum of 90 and a gap of 130, s is -24.5 and the gap
        // becomes 81, close enough to merge.
        const float s = 0.5f * (0.9f * maxDistance - Gap(list[a], list[b]));
        const size_t other = size_t(clusters[b]);
        sums[size_t(cluster)].x += u.x * s;
        sums[size_t(cluster)].y += u.y * s;
        sums[other].x -= u.x * s;
        sums[other].y -= u.y * s;
        ++counts[size_t(cluster)];
        ++counts[other];
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t cluster = size_t(clusters[i]);
        // The count is at least 1 here, because the loop above either found the cluster already
        // counted or counted it itself.
        list[i].x += sums[cluster].x / float(counts[cluster]);
        list[i].y += sums[cluster].y / float(counts[cluster]);
    }
}

void eSquad::Placer::Run(ePoints& list, float min, float max, float limit)
{
    points = &list;
    minDistance = min;
    maxDistance = max;
    radius = limit;
    bool scattered = true;
    for (int iteration = 0; iteration < 5; ++iteration) {
        // Once a single cluster is found, the search is not repeated in later rounds, even if
        // separating moves points apart again.
        if (scattered) {
            FindClusters();
            scattered = clusterCount > 1;
            if (scattered)
                PullClusters();
        }
        LimitToRadius(list, radius);
        Separate(list, minDistance);
    }
}

// ---- the pass around the commander

void eSquad::CommanderPlacer::Run(ePoints& list, float min, float limit, const Vector2& centre)
{
    points = &list;
    minDistance = min;
    radius = limit;
    centreX = centre.x;
    centreY = centre.y;
    if (list.size() < 2)
        return;
    for (int iteration = 0; iteration < 4; ++iteration) {
        for (size_t i = list.size(); i-- > 0;) {
            float d = 0.0f;
            const Vector2 u = Unit(list[i].x - centreX, list[i].y - centreY, &d);
            // The centre stays fixed although Separate may shift the commander's own point. With a
            // radius of 140, a point 200 away is put back at 126.
            if (d > radius) {
                list[i].x = centreX + u.x * 0.9f * radius;
                list[i].y = centreY + u.y * 0.9f * radius;
            }
        }
        Separate(list, minDistance);
    }
}

// ---- the squad's layouts

void eSquad::LayOutFree(ePoints& list)
{
    // Points are in member order, and the passes move them without reordering, so index i stays
    // member i.
    list.clear();
    for (const eMember& member : members)
        list.push_back(PointOf(*member.actor));
    if (autoPlacer) {
        Placer placer;
        placer.Run(list, distanceMin * kWorldScale, distanceMax * kWorldScale, radius * kWorldScale);
    }
}

void eSquad::PlaceAroundCommander()
{
    if (members.empty() || !IsMember(commander))
        return;
    UpdateTarget();
    static ePoints list;
    list.clear();
    size_t own = 0;
    float sx = 0.0f, sy = 0.0f;
    int others = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        list.push_back(PointOf(*members[i].actor));
        if (members[i].actor == commander) {
            own = i;
        } else {
            sx += list.back().x;
            sy += list.back().y;
            ++others;
        }
    }
    // Avoids dividing by zero when the commander is alone. The centroid is then the origin, which
    // does no harm because no spot is written for the commander.
    const float divisor = others < 2 ? 1.0f : float(others);
    const Vector2 centroid(sx / divisor, sy / divisor);
    const ePoint& lead = list[own];
    // The formation faces the target point, or, when that equals commanderPoint, the way the
    // commander already stands from the others.
    const Vector2 direction = targetPoint.x == commanderPoint.x && targetPoint.y == commanderPoint.y
                                  ? Unit(lead.x - centroid.x, lead.y - centroid.y, nullptr)
                                  : Unit(targetPoint.x - lead.x, targetPoint.y - lead.y, nullptr);
    float front = 0.0f;
    for (size_t i = 0; i < list.size(); ++i)
        if (i != own)
            front = std::max(front, (list[i].x - centroid.x) * direction.x + (list[i].y - centroid.y) * direction.y);
    // The commander goes beyond the foremost of the others along the direction: if that one is 30
    // ahead of the centroid and commanderAhead is 1, he is placed 50 ahead.
    const float ahead = front + commanderAhead * kWorldScale;
    // A hair to the side, so that the commander never stands exactly on the
    // line of the others.
    const Vector2 side(direction.y, -direction.x);
    list[own].x = centroid.x + direction.x * ahead + side.x * 0.01f * kWorldScale;
    list[own].y = centroid.y + direction.y * ahead + side.y * 0.01f * kWorldScale;

    CommanderPlacer around;
    around.Run(list, distanceMin * kWorldScale, radius * kWorldScale, Vector2(list[own].x, list[own].y));
    Placer placer;
    placer.Run(list, distanceMin * kWorldScale, distanceMax * kWorldScale, radius * kWorldScale);

    // The members must not block each other's probes. Whose obstacles were
    // off already (a body being simulated, a senseless unit) stay off after.
    static std::vector<uint8_t> wasOff;
    wasOff.clear();
    for (const eMember& member : members) {
        wasOff.push_back(member.actor->HasGameFlag(eGameEntity::FlagObstaclesOff) ? 1 : 0);
        if (!wasOff.back())
            member.actor->SetObstaclesActive(false);
    }
    // Shifts the layout so that the commander's place falls on the target point. With his place at
    // (100, 50) and the target at (400, 50), a member laid out at (60, 50) gets (360, 50).
    const float ox = targetPoint.x - list[own].x, oy = targetPoint.y - list[own].y;
    const bool probe = Scene::GetRunMode() == Scene::RunGame;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i == own)
            continue;
        eActor& member = *members[i].actor;
        Vector2 spot(list[i].x + ox, list[i].y + oy);
        if (probe)
            spot = Pather::ProbeStraight(member, targetPoint, spot);
        if (eBrain* brain = member.GetBrain())
            brain->formationPosition = spot;
    }
    // Relies on members being unchanged since the flags were collected, as both lists are matched
    // by index.
    for (size_t i = 0; i < members.size(); ++i)
        if (!wasOff[i])
            members[i].actor->SetObstaclesActive(true);
}

// The spots must be written before the brains reevaluate their movement. The snapshot and the
// repeated membership test cover members that leave or are destroyed during an earlier member's
// call.
void eSquad::Place()
{
    PlaceAroundCommander();
    for (const SoftLink<eActor>& link : Snapshot())
        if (eActor* member = link.Get(); member && member != commander && IsMember(member) && member->GetBrain())
            member->GetBrain()->ReevaluateMovement();
}

} // namespace Actor
