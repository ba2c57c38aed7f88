/*
 * Builds vehicle paths from route points in three ways. eTurnCircleBuilder sets circles at the
 * route points, joins neighbours by tangents and shrinks circles until the joints work; it is run
 * as Init, optional end directions, BuildCircles, ResolveConflicts and, where cost matters,
 * CheckPassability, after which AppendTurnCircles emits arcs and lines. eCarPathBuilder goes from
 * point to point, trying a direct curve first and then an opening move followed by a curve.
 * BuildTwoPointCandidates lists arc-and-line paths for the caller to choose from. Both builders
 * keep a pointer to the route, which must outlive their use.
 */
#include "units/chassis/ePathBuilders.h"

#include "core/eErrors.h"
#include "core/eWorldScale.h"

#include <algorithm>
#include <cmath>

namespace Locomotion {

namespace {

using Core::kPi;
constexpr float kTwoPi = 6.28318531f;

Vector2 Unit(const Vector2& v)
{
    // Vectors shorter than about 0.003, and NaN, yield (1, 0) instead of a division by nearly
    // zero.
    const float squared = v.LengthSq();
    if (!(squared > 0.00001f))
        return Vector2(1.0f, 0.0f);
    const float length = std::sqrt(squared);
    return Vector2(v.x / length, v.y / length);
}

bool Coincide(const Vector2& a, const Vector2& b)
{
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f;
}

// c lies right of the line from a to b.
bool IsRightOf(const Vector2& a, const Vector2& b, const Vector2& c)
{
    // With a = (0, 0), b = (1, 0) and c = (1, -1) this is 1, so c is right. Points on one line
    // give 0 and count as not right.
    return (b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y) > 0.0f;
}

// The angle from a to b, in (-pi, pi].
float WrapAngleDifference(float a, float b)
{
    // From 3 to -3 the plain difference is -6, which wraps to about 0.283. The remainder may be
    // -pi itself, which is folded to +pi.
    float d = std::remainder(b - a, kTwoPi);
    if (d <= -kPi)
        d += kTwoPi;
    return d;
}

// A normal turned by a circle's sense: the tangent direction there.
Vector2 Turned(const Vector2& n, bool ccw)
{
    return ccw ? Vector2(-n.y, n.x) : Vector2(n.y, -n.x);
}

Vector2 Plus(const Vector2& a, const Vector2& b, float s)
{
    return Vector2(a.x + s * b.x, a.y + s * b.y);
}

// Both roots of a x^2 + b x + c = 0, smaller-sign first; false when none.
bool Roots(float a, float b, float c, float& first, float& second)
{
    // A double root passes and is returned twice, which for tangents means the circles just touch.
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f || a == 0.0f)
        return false;
    const float root = std::sqrt(discriminant);
    first = (-b - root) / (2.0f * a);
    second = (-b + root) / (2.0f * a);
    return true;
}

} // namespace

// ---- TurnCircle

void TurnCircle::SetStep(int step)
{
    stepIndex = step;
    // A negative step makes the circle a bare point: radius 0 and centre on the route point.
    // Otherwise the circle passes through the route point, provided offset has unit length.
    radius = step < 0 ? 0.0f : minimumRadius + float(step) * radiusStep;
    centre = Plus(routePoint, offset, radius);
}

void TurnCircle::InitAtEnd(const Vector2& point, const Vector2& facing, const Vector2& other, int step,
                           float minimum, float stepSize)
{
    routePoint = point;
    minimumRadius = minimum;
    radiusStep = stepSize;
    // The circle goes on the side of the facing where the other route point lies, so the vehicle
    // turns towards it. For the facing (1, 0) and a point to the left, the offset is (0, 1) and
    // the sense counterclockwise.
    counterclockwise = Vector2::Cross(facing, Vector2::Subtract(other, point)) > 0.0f;
    offset = Turned(facing, counterclockwise != 0);
    SetStep(step);
}

void TurnCircle::InitAtCorner(const Vector2& previous, const Vector2& point, const Vector2& next, float minimum,
                              float stepSize)
{
    routePoint = point;
    minimumRadius = minimum;
    radiusStep = stepSize;
    // The tangent at the corner bisects the incoming and outgoing directions. For (0, 0), (10, 0),
    // (10, 10) these are (1, 0) and (0, 1), so m is about (0.71, 0.71); the turn is a left one and
    // the centre lies along (-0.71, 0.71), inside the bend.
    const Vector2 m = Unit(Vector2::Add(Unit(Vector2::Subtract(point, previous)), Unit(Vector2::Subtract(next, point))));
    counterclockwise = !IsRightOf(previous, point, next);
    offset = Turned(m, counterclockwise != 0);
    SetStep(kLargestStep);
}

void TurnCircle::InitBeside(const Vector2& point, const Vector2& towardCentre, bool ccw, float circleRadius)
{
    routePoint = point;
    offset = towardCentre;
    counterclockwise = ccw;
    minimumRadius = circleRadius;
    // With no radius step, step 0 gives exactly circleRadius.
    radiusStep = 0.0f;
    SetStep(0);
}

void TurnCircle::ShrinkUntilOutside(const Vector2& p)
{
    // A point inside a circle has no tangent to it, so the circle must shrink until p is on or
    // outside it. The radius may not exceed the distance from the route point to p either. At step
    // -1 the loop ends whatever p is.
    while (stepIndex >= 0 && (radius * radius > Vector2::Subtract(centre, p).LengthSq() ||
                              radius * radius > Vector2::Subtract(routePoint, p).LengthSq()))
        SetStep(stepIndex - 1);
}

// Treats the point as a circle of radius 0. The exit is where driving in the circle's sense heads
// for the point, and the entry is where it heads directly away from it. For the centre (0, 0),
// radius 3, counterclockwise, and the point (5, 0), the exit is (1.8, -2.4) and the entry (1.8,
// 2.4).
void TurnCircle::TangentToPoint(const Vector2& point)
{
    TurnCircle target;
    target.routePoint = point;
    target.SetStep(-1);
    Vector2 n1, n2;
    entryValid = exitValid = 1;
    if (!CircleTangent(*this, target, radius, n1, n2)) {
        // Without a tangent, as when the point lies inside the circle, both ends fall on the route
        // point; an arc starting there then has no extent and AppendArc refuses it.
        entry = exit = routePoint;
        return;
    }
    const bool first = Vector2::Dot(Turned(n1, counterclockwise != 0), Vector2::Subtract(point, centre)) > 0.0f;
    exit = Plus(centre, first ? n1 : n2, radius);
    entry = Plus(centre, first ? n2 : n1, radius);
}

Trajectory::Arc TurnCircle::MakeArc() const
{
    return Trajectory::Arc(entry, exit, centre, radius, counterclockwise != 0);
}

// Finds the two unit normals n with n · (b.centre - a.centre) = x. The caller picks the kind of
// tangent through x: the difference of the radii for circles of equal sense, their sum for
// opposite senses. It fails for coinciding centres and when the centres are closer than |x|.
bool CircleTangent(const TurnCircle& a, const TurnCircle& b, float x, Vector2& first, Vector2& second)
{
    const Vector2 delta = Vector2::Subtract(a.centre, b.centre);
    const float dx = delta.x, dy = delta.y;
    if (std::fabs(dx) <= 0.00001f && std::fabs(dy) <= 0.00001f)
        return false;
    const float squared = dx * dx + dy * dy;
    float r1, r2;
    // Dividing by the larger component keeps the division well conditioned, and it cannot be zero
    // after the check above.
    if (std::fabs(dx) > std::fabs(dy)) {
        if (!Roots(squared, 2.0f * x * dy, x * x - dx * dx, r1, r2))
            return false;
        first = Vector2(-(r1 * dy + x) / dx, r1);
        second = Vector2(-(r2 * dy + x) / dx, r2);
    } else {
        if (!Roots(squared, 2.0f * x * dx, x * x - dy * dy, r1, r2))
            return false;
        first = Vector2(r1, -(r1 * dx + x) / dy);
        second = Vector2(r2, -(r2 * dx + x) / dy);
    }
    return true;
}

// ---- eTurnCircleBuilder

void eTurnCircleBuilder::Init(const std::vector<Vector2>& route, float minimumRadius, float maximumRadius)
{
    m_route = &route;
    m_minimumRadius = minimumRadius;
    m_maximumRadius = maximumRadius;
    // Five steps span the range: with 40 and 140 a step is 20, and step 5 reaches 140.
    m_radiusStep = (maximumRadius - minimumRadius) * 0.2f;
    m_circles.clear();
    m_hasStartFacing = m_hasEndFacing = false;
    m_startFacing = m_endFacing = Vector2(1.0f, 0.0f);
}

void eTurnCircleBuilder::SetStartDirection(const Vector2& facing)
{
    m_hasStartFacing = true;
    m_startFacing = facing;
}

void eTurnCircleBuilder::SetEndDirection(const Vector2& facing)
{
    m_hasEndFacing = true;
    m_endFacing = facing;
}

void eTurnCircleBuilder::BuildCircles()
{
    m_circles.clear();
    // A route of fewer than two points has nothing to turn between.
    if (!m_route || m_route->size() < 2)
        return;
    const std::vector<Vector2>& route = *m_route;
    const size_t last = route.size() - 1;
    TurnCircle circle;
    // Without a given facing the end circle starts at step -1, a bare point, so the path may leave
    // or arrive at any angle.
    circle.InitAtEnd(route[0], m_startFacing, route[1], m_hasStartFacing ? TurnCircle::kLargestStep : -1,
                     m_minimumRadius, m_radiusStep);
    circle.ShrinkUntilOutside(route[1]);
    m_circles.push_back(circle);
    for (size_t k = 1; k < last; ++k) {
        circle = TurnCircle();
        circle.InitAtCorner(route[k - 1], route[k], route[k + 1], m_minimumRadius, m_radiusStep);
        // Shrinking against both neighbours leaves the smaller of the two permitted radii, since
        // steps are only lowered here.
        circle.ShrinkUntilOutside(route[k - 1]);
        circle.ShrinkUntilOutside(route[k + 1]);
        m_circles.push_back(circle);
    }
    circle = TurnCircle();
    circle.InitAtEnd(route[last], m_endFacing, route[last - 1], m_hasEndFacing ? TurnCircle::kLargestStep : -1,
                     m_minimumRadius, m_radiusStep);
    circle.ShrinkUntilOutside(route[last - 1]);
    m_circles.push_back(circle);
}

void eTurnCircleBuilder::ComputeTangents()
{
    if (m_circles.size() < 2)
        return;
    // The flags start at 0 so that a joint without a tangent stays invalid, which IsCircleBad
    // reports. The outer ends need no tangent: the path starts and finishes on the route's own end
    // points.
    for (TurnCircle& c : m_circles)
        c.entryValid = c.exitValid = 0;
    m_circles.front().entry = (*m_route)[0];
    m_circles.front().entryValid = 1;
    m_circles.back().exit = m_route->back();
    m_circles.back().exitValid = 1;
    for (size_t i = 0; i + 1 < m_circles.size(); ++i) {
        TurnCircle& a = m_circles[i];
        TurnCircle& b = m_circles[i + 1];
        const bool same = a.counterclockwise == b.counterclockwise;
        const float x = same ? a.radius - b.radius : a.radius + b.radius;
        Vector2 n1, n2;
        if (!CircleTangent(a, b, x, n1, n2)) {
            a.exit = a.routePoint;
            b.entry = b.routePoint;
            continue;
        }
        const Vector2 h1 = Turned(n1, a.counterclockwise != 0);
        // Of the two normals, the one whose tangent leads from a towards b in a's driving sense is
        // taken.
        const Vector2 n = Vector2::Dot(h1, Vector2::Subtract(b.centre, a.centre)) > 0.0f ? n1 : n2;
        a.exit = Plus(a.centre, n, a.radius);
        a.exitValid = 1;
        // With opposite senses the line crosses between the circles and touches b on the side
        // facing away from n, hence the negative radius.
        b.entry = Plus(b.centre, n, same ? b.radius : -b.radius);
        b.entryValid = 1;
    }
}

bool eTurnCircleBuilder::IsCircleBad(const TurnCircle& c) const
{
    if (Coincide(c.entry, c.exit) || !c.entryValid || !c.exitValid)
        return true;
    const Trajectory::Arc arc = c.MakeArc();
    const float sweep = arc.GetSweep();
    if (std::fabs(sweep) > kPi)
        return true;
    // The arc has to pass through its route point, because AppendTurnCircles splits it there. With
    // a sweep of 1.0, a route point 0.4 after the entry is fine, but one at 1.2 or at -0.4 makes
    // the circle bad.
    const float a = WrapAngleDifference(arc.GetStartAngle(),
                                        std::atan2(c.routePoint.y - c.centre.y, c.routePoint.x - c.centre.x));
    return std::fabs(sweep) < std::fabs(a) || sweep * a < 0.0f;
}

void eTurnCircleBuilder::ResolveConflicts()
{
    // Each pass lowers at least one circle, and no circle falls below -1.
    const size_t passes = m_circles.size() * (TurnCircle::kLargestStep + 1) + 1;
    std::vector<uint8_t> marked(m_circles.size());
    for (size_t pass = 0; pass < passes; ++pass) {
        ComputeTangents();
        std::fill(marked.begin(), marked.end(), uint8_t(0));
        bool any = false;
        for (size_t k = 0; k < m_circles.size(); ++k) {
            if (!(m_circles[k].radius > 0.0f) || !IsCircleBad(m_circles[k]))
                continue;
            any = true;
            marked[k] = 1;
            // Neighbours shrink too, since a joint depends on both of its circles. Marking first
            // and lowering afterwards means that a circle between two bad ones drops one step per
            // pass, not two.
            if (k > 0)
                marked[k - 1] = 1;
            if (k + 1 < m_circles.size())
                marked[k + 1] = 1;
        }
        if (!any)
            return;
        for (size_t k = 0; k < m_circles.size(); ++k)
            if (marked[k] && m_circles[k].stepIndex >= 0)
                m_circles[k].SetStep(m_circles[k].stepIndex - 1);
    }
}

// Needs the entries and exits of an earlier ResolveConflicts, and a cost that can be called. An
// impassable arc collapses its own circle, an impassable line the circles at both ends.
void eTurnCircleBuilder::CheckPassability(const ePieceCost& cost)
{
    for (size_t k = 0; k < m_circles.size(); ++k) {
        TurnCircle& c = m_circles[k];
        if (c.radius > 0.0f && cost(c.MakeArc(), 0.0f, 1.0f) >= kImpassableCost)
            c.Collapse();
        if (k + 1 < m_circles.size() &&
            cost(Trajectory::Line(c.exit, m_circles[k + 1].entry), 0.0f, 1.0f) >= kImpassableCost) {
            c.Collapse();
            m_circles[k + 1].Collapse();
        }
    }
    // Collapsed circles move the tangents of their neighbours, so the joints are computed and
    // checked again.
    ResolveConflicts();
}

void AppendTurnCircles(Path& path, const eTurnCircleBuilder& builder)
{
    const std::vector<TurnCircle>& circles = builder.GetCircles();
    for (size_t k = 0; k < circles.size(); ++k) {
        const TurnCircle& c = circles[k];
        const int index = int(k);
        if (c.radius > 0.0f) {
            // The arc is split at the route point so that the part before it counts for the
            // arriving leg and the part after it for the leaving one. On the first circle the
            // entry is the route point, so this half has no extent and is refused, and index -1 is
            // not stored; on the last circle the second half drops out likewise.
            path.AppendArc(index - 1, c.entry, c.routePoint, c.centre, c.radius, c.counterclockwise != 0);
            path.AppendArc(index, c.routePoint, c.exit, c.centre, c.radius, c.counterclockwise != 0);
        }
        if (k + 1 < circles.size())
            path.AppendLineIfDistinct(index, c.exit, circles[k + 1].entry);
    }
    // When all the ends coincide, one line without length still gives the path a task.
    if (path.empty() && circles.size() >= 2)
        path.AppendLine(0, circles[0].exit, circles[1].entry);
}

// ---- eCarPathBuilder

void eCarPathBuilder::Init(Path& path, const std::vector<Vector2>& route, const Vector2& position,
                           const Vector2& facing, float R, float Rmin, ePieceCost cost)
{
    m_path = &path;
    m_route = &route;
    m_position0 = position;
    m_initialFacing = facing;
    m_R = R;
    m_Rmin = Rmin;
    m_cost = std::move(cost);
    m_startBias = 1.0f;
    // The point behind the start, half the first leg away against the facing, shapes the first
    // curve. For a route from (0, 0) to (100, 0) with facing (0, 1) it is (0, -50).
    if (route.size() >= 2)
        m_previous = Plus(route[0], facing, -(Vector2::Distance(route[0], route[1]) / 2.0f));
}

// For each route point a forward curve is tried before a reversed one. If neither fits, the build
// stops and the pieces for earlier points stay in the path, so the caller has to check how far it
// got.
void eCarPathBuilder::Build(float x, bool forwardAllowed, bool reverseAllowed)
{
    m_forwardAllowed = forwardAllowed;
    m_reverseAllowed = reverseAllowed;
    if (!m_route || m_route->size() < 2)
        return;
    for (int i = 1; i < int(m_route->size()); ++i) {
        PrepareSegment(i);
        if (forwardAllowed) {
            m_reverse = 0;
            if (TryStep(x))
                continue;
        }
        if (!reverseAllowed)
            return;
        m_reverse = 1;
        if (!TryStep(x))
            return;
    }
}

void eCarPathBuilder::PrepareSegment(int target)
{
    m_reverse = 0;
    if (m_path->empty()) {
        m_position = m_position0;
        m_facing = m_initialFacing;
    } else {
        // The next leg starts from where the last piece really ends, with the facing it has there.
        const Trajectory::Basic& last = *m_path->tasks.back().piece;
        last.GetPoint(1.0f, m_position);
        last.GetDirection(1.0f, m_facing);
    }
    m_target = target;
    // The last target has no successor and stands in for it.
    m_after = target + 1 < int(m_route->size()) ? target + 1 : target;
    m_rightCentre = Vector2(m_position.x + m_R * m_facing.y, m_position.y - m_R * m_facing.x);
    m_leftCentre = Vector2(m_position.x - m_R * m_facing.y, m_position.y + m_R * m_facing.x);
    // The marks are renewed per segment but not between the forward and reverse attempts, because
    // both start from the same place and test the same opening moves.
    std::fill(std::begin(m_allowed), std::end(m_allowed), uint8_t(1));
}

// Takes the first combination that fits, not the cheapest, so the order matters: the direct curve,
// then short straights, 30 degree arcs, doubled straights with 60 degree arcs, and finally 90
// degree arcs. An opening move may go backward even when the curve after it goes forward, which
// lets the vehicle back up to gain room.
bool eCarPathBuilder::TryStep(float x)
{
    if (DirectCurve())
        return true;
    const bool f = m_forwardAllowed, b = m_reverseAllowed;
    constexpr float k30 = 0.5235988f, k60 = 1.0471976f, k90 = 1.5707964f;
    if ((f && Manoeuvre(0, x)) || (b && Manoeuvre(1, x)))
        return true;
    if ((f && (Manoeuvre(2, k30) || Manoeuvre(3, k30))) || (b && (Manoeuvre(4, k30) || Manoeuvre(5, k30))))
        return true;
    if ((f && (Manoeuvre(0, 2.0f * x) || Manoeuvre(2, k60) || Manoeuvre(3, k60))) ||
        (b && (Manoeuvre(1, 2.0f * x) || Manoeuvre(4, k60) || Manoeuvre(5, k60))))
        return true;
    return (f && (Manoeuvre(2, k90) || Manoeuvre(3, k90))) || (b && (Manoeuvre(4, k90) || Manoeuvre(5, k90)));
}

bool eCarPathBuilder::DirectCurve()
{
    const std::vector<Vector2>& route = *m_route;
    const bool lastReversed = !m_path->empty() && m_path->tasks.back().piece->IsReversed();
    std::unique_ptr<Trajectory::Hermite> curve;
    // While the sense stays the same, the previous point carries the course on. An empty path
    // counts as driven forward.
    if (lastReversed == (m_reverse != 0)) {
        curve = std::make_unique<Trajectory::Hermite>(m_previous, m_position, route[size_t(m_target)],
                                                      route[size_t(m_after)], m_startBias, 0.0f);
    } else {
        // The driving sense changes here: the curve starts from the facing.
        const float b = Vector2::Distance(m_position, route[size_t(m_target)]);
        // In reverse the vehicle leaves against its facing, so the helper point lies ahead of it.
        // At (0, 0) with facing (1, 0) and the target (-40, 0) it is (40, 0).
        const float s = m_reverse ? 1.0f : -1.0f;
        const Vector2 p0 = Plus(m_position, m_facing, s * b);
        curve = std::make_unique<Trajectory::Hermite>(p0, m_position, route[size_t(m_target)], route[size_t(m_after)],
                                                      1.0f, 0.0f);
    }
    curve->SetReversed(m_reverse != 0);
    if (!IsCurveDrivable(*curve) || !IsPassable(*curve))
        return false;
    // State and path change only after both checks, so a failed attempt leaves nothing to undo.
    m_startBias = 0.0f;
    m_previous = m_position;
    m_path->AppendPiece(m_target - 1, std::move(curve));
    return true;
}

bool eCarPathBuilder::Manoeuvre(int type, float a)
{
    if (type < 0 || type > 5)
        Core::RaiseFatalError(__FILE__, __LINE__, "unknown movement type");
    if (!m_allowed[type])
        return false;
    std::unique_ptr<Trajectory::Basic> piece;
    switch (type) {
    case 0:
        piece = std::make_unique<Trajectory::Line>(m_position, Plus(m_position, m_facing, a));
        break;
    case 1:
        piece = std::make_unique<Trajectory::Line>(m_position, Plus(m_position, m_facing, -a));
        piece->SetReversed(true);
        break;
    case 2:
        // Driving forward about the right centre sweeps clockwise, hence -a; backing about the
        // same centre sweeps the other way, and the left centre mirrors both.
        piece = std::make_unique<Trajectory::Arc>(m_position, m_rightCentre, m_R, -a);
        break;
    case 3:
        piece = std::make_unique<Trajectory::Arc>(m_position, m_leftCentre, m_R, a);
        break;
    case 4:
        piece = std::make_unique<Trajectory::Arc>(m_position, m_rightCentre, m_R, a);
        piece->SetReversed(true);
        break;
    default:
        piece = std::make_unique<Trajectory::Arc>(m_position, m_leftCentre, m_R, -a);
        piece->SetReversed(true);
        break;
    }
    // A blocked move bars its type for larger amounts as well: a 60 degree arc begins with the 30
    // degree one that failed.
    m_allowed[type] = IsPassable(*piece);
    if (!m_allowed[type])
        return false;
    const std::vector<Vector2>& route = *m_route;
    Vector2 e, d;
    piece->GetPoint(1.0f, e);
    piece->GetDirection(1.0f, d);
    // The type fixes the sense of the opening move, m_reverse that of the curve. For a reversed
    // curve the direction is flipped so that it leaves the move's end against the facing.
    if (m_reverse)
        d = Vector2(-d.x, -d.y);
    const float k = Vector2::Distance(e, route[size_t(m_target)]);
    auto curve = std::make_unique<Trajectory::Hermite>(Plus(e, d, -k), e, route[size_t(m_target)],
                                                       route[size_t(m_after)], 1.0f, 0.0f);
    curve->SetReversed(m_reverse != 0);
    if (!IsCurveDrivable(*curve) || !IsPassable(*curve))
        return false;
    m_startBias = 0.0f;
    m_previous = e;
    m_path->AppendPiece(m_target - 1, piece->Clone());
    m_path->AppendPiece(m_target - 1, std::move(curve));
    return true;
}

bool eCarPathBuilder::IsCurveDrivable(const Trajectory::Basic& curve) const
{
    // The floor avoids a division by zero; a curve that short is checked in a single step.
    const float length = curve.GetLength() > 0.00001f ? curve.GetLength() : 0.00001f;
    float t = 0.0f;
    while (t < 1.0f) {
        Vector2 d0, p0, d1, p1;
        curve.GetDirection(t, d0);
        curve.GetPoint(t, p0);
        // A length of 25 is sampled at t = 0, 0.4, 0.8 and 1.
        const float next = std::clamp(t + 10.0f / length, 0.0f, 1.0f);
        curve.GetDirection(next, d1);
        curve.GetPoint(next, p1);
        const float c = Vector2::Dot(d0, d1);
        // Chord divided by change of direction estimates the radius: 10 units over 0.25 rad is 40,
        // which passes if m_Rmin is at most 40. Nearly equal directions are skipped, as the angle
        // would be close to zero.
        if (std::fabs(c - 1.0f) > 0.00001f &&
            Vector2::Distance(p1, p0) / std::acos(std::clamp(c, -1.0f, 1.0f)) < m_Rmin)
            return false;
        t = next;
    }
    return true;
}

bool eCarPathBuilder::IsPassable(const Trajectory::Basic& piece) const
{
    // Without a cost function every piece passes.
    return !m_cost || m_cost(piece, 0.0f, 1.0f) < kImpassableCost;
}

// ---- two-point candidates

void BuildTwoPointCandidates(const Vector2& start, const Vector2& end, const Vector2& facing, float radius,
                             std::vector<Path>& candidates)
{
    TurnCircle right, left;
    right.InitBeside(start, Vector2(facing.y, -facing.x), false, radius);
    left.InitBeside(start, Vector2(-facing.y, facing.x), true, radius);
    right.TangentToPoint(end);
    left.TangentToPoint(end);
    struct eCandidate
    {
        const TurnCircle* circle;
        bool ownSense, toExit, arcReversed, lineReversed;
    };
    // After two straight lines come four rows per circle. An arc to the exit leaves the vehicle
    // facing the end, so the line runs forward; an arc to the entry leaves it facing away, so the
    // line is reversed. The second pair of each four reaches the same points by backing round the
    // circle against its sense.
    const eCandidate table[10] = {
        {nullptr, true, true, false, false}, {nullptr, true, true, false, true},
        {&right, true, true, false, false},  {&right, true, false, false, true},
        {&right, false, true, true, false},  {&right, false, false, true, true},
        {&left, true, true, false, false},   {&left, true, false, false, true},
        {&left, false, true, true, false},   {&left, false, false, true, true},
    };
    for (const eCandidate& c : table) {
        Path path;
        Vector2 current = start;
        if (c.circle) {
            const Vector2 to = c.toExit ? c.circle->exit : c.circle->entry;
            const bool ccw = (c.circle->counterclockwise != 0) == c.ownSense;
            // If the tangent point is the start itself, no arc is added and the line begins at the
            // start.
            if (path.AppendArc(0, start, to, c.circle->centre, c.circle->radius, ccw)) {
                path.tasks.back().piece->SetReversed(c.arcReversed);
                current = to;
            }
        }
        if (path.AppendLineIfDistinct(0, current, end))
            path.tasks.back().piece->SetReversed(c.lineReversed);
        // When start and end coincide and there is no arc, a line without length keeps the
        // candidate from being empty.
        if (path.empty())
            path.AppendLine(0, current, end);
        candidates.push_back(std::move(path));
    }
}

} // namespace Locomotion
