/*
 * Turns a movement goal into a filled path for one agent, trying a straight line first and a grid
 * search when the line costs too much. Point tasks fetch their target, shift it for human agents,
 * probe the line and hand a costly one to Search, which differs only in the goal it gives the grid
 * search. Entering an area reduces to the same probe once an entry point is found; leaving one
 * goes straight to the search. Results land in the caller's path, and its done flag mostly decides
 * the return value.
 */
#include "ai/paths/ePP_Tasks.h"

#include "ai/paths/eGridSearch.h"
#include "geometry/eBoundingObject.h"
#include "units/actor/eActor.h"

#include <cmath>

namespace Pather::Task {

namespace {

constexpr float kDetour = 1.3f;
constexpr float kTwoPi = 6.28318530717959f;

} // namespace

// Only human profiles within 200 units of the target are adjusted, and a free target is returned
// as it is. The profile must not be null.
Vector2 AdjustHumanTarget(const eAgent& agent, const Vector2& start, const Vector2& target)
{
    if (!(agent.profile->flags & ProfileHuman))
        return target;
    if ((target - start).LengthSq() > 200.0f * 200.0f)
        return target;
    eAgent avoid = agent;
    avoid.flags |= AvoidHumans;
    if (!IsBlocked(avoid, target))
        return target;
    const float id = agent.entity ? float(agent.entity->GetActorId()) : 0.0f;
    // Ring k has radius 2k agent radii and floor(2 pi k) points, 6 on the first and 37 on the
    // sixth, so neighbours stay roughly one agent diameter apart.
    for (int k = 1; k <= 6; ++k) {
        const float radius = 2.0f * float(k) * agent.profile->radius;
        const int count = int(std::floor(float(k) * kTwoPi));
        for (int j = 0; j < count; ++j) {
            // The actor id turns the ring by a tenth of a circle per unit, so units sent to one
            // spot try different points first; ids 3 and 13 begin at the same angle.
            const float angle = (float(j) / float(count) + 0.1f * id) * kTwoPi;
            const Vector2 point = target + Vector2(std::cos(angle), std::sin(angle)) * radius;
            if (!IsBlocked(avoid, point))
                return point;
        }
    }
    Vector2 reached = start;
    ReachableCost(avoid, start, target, reached);
    return reached;
}

bool ePointTask::Plan(const eAgent& agent, ePath& path, const Vector2& start)
{
    Vector2 target;
    GetTargetPoint(target);
    // A target or start that is no number (a damaged save, a lost entity)
    // leads nowhere: clamping it would send the unit to a map corner.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(start.x) || !std::isfinite(start.y)) {
        path.Clear();
        return false;
    }
    target = AdjustHumanTarget(agent, start, target);
    eLineProbe probe(agent, start, target);
    const float cost = probe.Cost();
    const float length = probe.Length();
    // Over 100 units, a cost up to 130 keeps the straight line. Linear-path profiles keep it at
    // whatever cost.
    if (!(agent.profile->flags & ProfileLinearPath) && cost > kDetour * length)
        return Search(agent, path, start, probe.End());
    probe.MakePath(cost, path);
    return path.done;
}

bool ePoint::Search(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target)
{
    Goal::eNearestPoint goal(path, agent, start, target);
    goal.m_direct = !nearestByRule;
    eGridSearch search;
    search.Run(goal);
    return path.done;
}

bool ePointExact::Search(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target)
{
    Goal::eSinglePoint goal(path, agent, start, target);
    eGridSearch search;
    search.Run(goal);
    return path.done;
}

eAreaTask::eAreaTask(const eBoundingArea& area) : m_area(area.CloneArea())
{
    eBoundingCircle2 circle;
    m_area->GetCircle(circle);
    m_centre = circle.center;
    m_radius = circle.radius;
}

bool eAreaInside::AcceptsPoint(const Vector2& point) const
{
    return m_area->ContainsPoint2(point);
}

bool eAreaInside::Plan(const eAgent& agent, ePath& path, const Vector2& start)
{
    if (m_area->ContainsPoint2(start)) {
        eLineProbe probe(agent, start, start);
        probe.MakePath(0.0f, path);
        return true;
    }
    // The entry point: bisection from the start (outside) toward the centre.
    const Vector2 d = m_centre - start;
    const float length = d.Length();
    // The area contains the point at each tested inside fraction and not at outside. A 100 unit
    // line takes four halvings, ending 6.25 units wide.
    float outside = 0.0f, inside = 1.0f;
    while ((inside - outside) * length >= 8.0f) {
        const float mid = (outside + inside) * 0.5f;
        if (m_area->ContainsPoint2(start + d * mid))
            inside = mid;
        else
            outside = mid;
    }
    const Vector2 entry = start + d * inside;
    Vector2 target = AdjustHumanTarget(agent, start, entry);
    // The shift for humans can leave the area, so the entry point is restored then.
    if (!m_area->ContainsPoint2(target))
        target = entry;
    eLineProbe probe(agent, start, target);
    const float cost = probe.Cost();
    if (cost > kDetour * probe.Length()) {
        Goal::eSingleArea goal(path, agent, start, *m_area);
        eGridSearch search;
        search.Run(goal);
        return path.done;
    }
    probe.MakePath(cost, path);
    return true;
}

bool eAreaOutside::Plan(const eAgent& agent, ePath& path, const Vector2& start)
{
    Goal::eAvoidArea goal(path, agent, *m_area, 2.0f * m_radius);
    // The search runs from the given start, also without an actor.
    goal.m_start = start;
    goal.m_target = start;
    goal.SetRegion(start, start);
    // The box reaches two radii further on each side, starting from the start point alone.
    goal.m_region.min -= Vector2(2.0f * m_radius, 2.0f * m_radius);
    goal.m_region.max += Vector2(2.0f * m_radius, 2.0f * m_radius);
    eGridSearch search;
    search.Run(goal);
    return path.done;
}

} // namespace Pather::Task
