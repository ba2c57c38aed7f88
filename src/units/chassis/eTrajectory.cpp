/*
 * Evaluates the shapes a path is made of: straight lines, circular arcs and polynomial curves. A
 * shape maps t, from 0 at its start to 1 at its end, to a point and to a direction that mode may
 * turn. The public constructors set up the shape's data first and then its length, directly for
 * lines and arcs and as a sum of chords for curves. GetState and FromState exchange a shape with a
 * flat list of floats, so both must keep the same order of values.
 */
#include "units/chassis/eTrajectory.h"

#include "core/eErrors.h"
#include "core/eWorldScale.h"

#include <algorithm>
#include <cmath>

namespace Trajectory {

namespace {

using Core::kPi;
constexpr float kTwoPi = 6.28318531f;
// Compared with squared lengths, so the limit is a length of about 0.00316 world units.
constexpr float kDegenerateSquared = 0.00001f;
constexpr int kLengthChords = 32;

// Into (-pi, pi], one turn at most: the angles come from differences of atan2.
float Wrapped(float angle)
{
    // Angles 3.0 and -3.0 differ by 6.0, which becomes about -0.283: the short way round.
    if (angle > kPi)
        angle -= kTwoPi;
    else if (angle < -kPi)
        angle += kTwoPi;
    return angle;
}

float SquaredDistance(const Vector2& a, const Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float AngleAround(const Vector2& point, const Vector2& centre)
{
    return std::atan2(point.y - centre.y, point.x - centre.x);
}

// The family's unit vector: (1, 0) below the degenerate length.
Vector2 UnitOr(const Vector2& v)
{
    // The negated comparison also sends a NaN length to the fallback, so the division below has a
    // usable divisor.
    const float squared = v.LengthSq();
    if (!(squared > kDegenerateSquared))
        return Vector2(1.0f, 0.0f);
    const float length = std::sqrt(squared);
    return Vector2(v.x / length, v.y / length);
}

} // namespace

// ---- Basic

float Basic::FindClosestPoint(const Vector2&, Vector2&) const
{
    // A shape that does not override this reports a huge distance, so a search for the smallest
    // one passes it over. The output point is left untouched.
    return 1e38f;
}

float Basic::GetParameter(const Vector2&) const
{
    return 0.0f;
}

Vector2 Basic::ApplyMode(const Vector2& v) const
{
    // Turns the direction of travel into the direction faced. For travel along (1, 0), reversed
    // gives (-1, 0), left (0, 1) and right (0, -1).
    switch (mode) {
    case ModeReversed:
        return Vector2(-v.x, -v.y);
    case ModeLeft:
        return Vector2(-v.y, v.x);
    case ModeRight:
        return Vector2(v.y, -v.x);
    default:
        return v;
    }
}

std::unique_ptr<Basic> Basic::FromState(int32_t kind, const std::vector<float>& v)
{
    // Reads two neighbouring floats without a range check; the size test in each case has to come
    // first.
    const auto at = [&v](size_t i) { return Vector2(v[i], v[i + 1]); };
    switch (kind) {
    case StateLine: {
        // The count must be exactly what GetState writes for this kind; otherwise the result is
        // null.
        if (v.size() != 6)
            return nullptr;
        std::unique_ptr<Line> line(new Line());
        line->m_start = at(0);
        line->m_delta = at(2);
        line->m_direction = at(4);
        return line;
    }
    case StateArc: {
        if (v.size() != 5)
            return nullptr;
        std::unique_ptr<Arc> arc(new Arc());
        arc->m_startAngle = v[0];
        arc->m_sweep = v[1];
        arc->m_radius = v[2];
        arc->m_centre = at(3);
        return arc;
    }
    case StateBezier: {
        if (v.size() != 8)
            return nullptr;
        std::unique_ptr<Bezier> curve(new Bezier());
        std::copy(v.begin(), v.begin() + 4, curve->m_x);
        std::copy(v.begin() + 4, v.end(), curve->m_y);
        return curve;
    }
    case StateHermite: {
        if (v.size() != 8)
            return nullptr;
        std::unique_ptr<Hermite> curve(new Hermite());
        curve->m_p1 = at(0);
        curve->m_p2 = at(2);
        curve->m_t1 = at(4);
        curve->m_t2 = at(6);
        return curve;
    }
    case StatePoly: {
        // Points are pairs, so an odd count is refused. An empty list is refused here too, because
        // the constructor would raise a fatal error on it.
        if (v.empty() || v.size() % 2 != 0)
            return nullptr;
        std::vector<Vector2> points;
        for (size_t i = 0; i < v.size(); i += 2)
            points.push_back(at(i));
        return std::make_unique<BezierPoly>(std::move(points));
    }
    default:
        return nullptr;
    }
}

// ---- Line

void Line::GetState(std::vector<float>& out) const
{
    out = {m_start.x, m_start.y, m_delta.x, m_delta.y, m_direction.x, m_direction.y};
}

Line::Line(const Vector2& start, const Vector2& end) : m_start(start), m_delta(Vector2::Subtract(end, start))
{
    const float squared = m_delta.LengthSq();
    if (squared > kDegenerateSquared) {
        length = std::sqrt(squared);
        m_direction = Vector2(m_delta.x / length, m_delta.y / length);
    } else {
        length = 0.0f;
        m_direction = Vector2(1.0f, 0.0f);
    }
}

std::unique_ptr<Basic> Line::Clone() const
{
    return std::make_unique<Line>(*this);
}

void Line::GetDirection(float, Vector2& out) const
{
    out = ApplyMode(m_direction);
}

void Line::GetPoint(float t, Vector2& out) const
{
    out = Vector2(m_start.x + t * m_delta.x, m_start.y + t * m_delta.y);
}

float Line::FindClosestPoint(const Vector2& point, Vector2& out) const
{
    // s is the distance along the unit direction, held between the two ends. On a line from (0, 0)
    // to (10, 0), the point (4, 3) gives s = 4, the output (4, 0) and the squared distance 9.
    const float s = Vector2::Dot(Vector2::Subtract(point, m_start), m_direction);
    if (!(s > 0.0f))
        out = m_start;
    else if (s <= length)
        out = Vector2(m_start.x + s * m_direction.x, m_start.y + s * m_direction.y);
    else
        out = GetEnd();
    return SquaredDistance(point, out);
}

float Line::GetParameter(const Vector2& point) const
{
    // A line without length has only its start.
    if (length <= 0.0f)
        return 0.0f;
    // Uses the plain distance from the start, which equals t for a point on the line. It is not a
    // projection: (4, 3) on a line of length 10 along x gives 0.5, not 0.4.
    return std::sqrt(SquaredDistance(point, m_start)) / length;
}

// ---- Arc

Arc::Arc(const Vector2& start, const Vector2& end, const Vector2& centre, float radius)
    : m_startAngle(AngleAround(start, centre)), m_radius(radius), m_centre(centre)
{
    // The arc takes the shorter way round, whichever sense that is: from 170 to -170 degrees the
    // raw difference of -340 becomes a sweep of +20.
    m_sweep = Wrapped(AngleAround(end, centre) - m_startAngle);
    SetLength();
}

Arc::Arc(const Vector2& start, const Vector2& centre, float radius, float sweep)
    : m_startAngle(AngleAround(start, centre)), m_sweep(sweep), m_radius(radius), m_centre(centre)
{
    // The sweep is used as given: its sign sets the sense, and it is not wrapped.
    SetLength();
}

Arc::Arc(const Vector2& start, const Vector2& end, const Vector2& centre, float radius, bool counterclockwise)
    : m_startAngle(AngleAround(start, centre)), m_radius(radius), m_centre(centre)
{
    // The end angle is moved by a full turn when it lies on the wrong side for the wanted sense.
    // From 170 to -170 degrees, counterclockwise gives 190 and a sweep of 20, while clockwise
    // keeps -340. Equal angles give a sweep of 0, not a full circle.
    float endAngle = AngleAround(end, centre);
    if (counterclockwise && endAngle < m_startAngle)
        endAngle += kTwoPi;
    else if (!counterclockwise && endAngle > m_startAngle)
        endAngle -= kTwoPi;
    m_sweep = endAngle - m_startAngle;
    SetLength();
}

void Arc::GetState(std::vector<float>& out) const
{
    out = {m_startAngle, m_sweep, m_radius, m_centre.x, m_centre.y};
}

void Arc::SetLength()
{
    // The sweep is negative for clockwise arcs, and a length must not be.
    length = m_radius * std::fabs(m_sweep);
}

std::unique_ptr<Basic> Arc::Clone() const
{
    return std::make_unique<Arc>(*this);
}

void Arc::GetDirection(float t, Vector2& out) const
{
    // The tangent is the radius turned by a quarter, to the left or right by the sign of the
    // sweep. A sweep of 0 counts as counterclockwise.
    const float a = m_startAngle + m_sweep * t;
    if (m_sweep >= 0.0f)
        out = ApplyMode(Vector2(-std::sin(a), std::cos(a)));
    else
        out = ApplyMode(Vector2(std::sin(a), -std::cos(a)));
}

void Arc::GetPoint(float t, Vector2& out) const
{
    const float a = m_startAngle + m_sweep * t;
    out = Vector2(m_centre.x + m_radius * std::cos(a), m_centre.y + m_radius * std::sin(a));
}

float Arc::GetParameter(const Vector2& point) const
{
    // An arc without sweep has only its start.
    if (m_sweep == 0.0f)
        return 0.0f;
    // b is the signed angle from the start to the point. For a sweep of 90 degrees, 45 gives 0.5,
    // 120 is held at 1 and -10 at 0; a negative sweep mirrors the tests.
    const float b = Wrapped(AngleAround(point, m_centre) - m_startAngle);
    if (m_sweep > 0.0f) {
        if (b < 0.0f)
            return 0.0f;
        if (b > m_sweep)
            return 1.0f;
    } else {
        if (b < m_sweep)
            return 1.0f;
        if (b > 0.0f)
            return 0.0f;
    }
    return b / m_sweep;
}

float Arc::FindClosestPoint(const Vector2& point, Vector2& out) const
{
    GetPoint(GetParameter(point), out);
    return SquaredDistance(point, out);
}

// ---- curves

void Curve::GetDirection(float t, Vector2& out) const
{
    // The direction comes from two nearby samples, so a curve needs only GetPoint. At the ends the
    // samples are held within 0 to 1 and the difference becomes one-sided. Samples that nearly
    // coincide give (1, 0).
    const float before = t - 0.001f, after = t + 0.001f;
    Vector2 p0, p1;
    GetPoint(before > 0.0f ? before : 0.0f, p0);
    GetPoint(after >= 1.0f ? 1.0f : after, p1);
    out = ApplyMode(UnitOr(Vector2::Subtract(p1, p0)));
}

// Adds up straight chords between evenly spaced t, which can fall slightly short of the true
// length on a bend. It calls GetPoint, so a constructor must fill the shape's data before calling
// this.
void Curve::MeasureLength()
{
    Vector2 previous;
    GetPoint(0.0f, previous);
    float sum = 0.0f;
    for (int i = 1; i <= kLengthChords; ++i) {
        Vector2 p;
        GetPoint(float(i) / float(kLengthChords), p);
        sum += std::sqrt(SquaredDistance(previous, p));
        previous = p;
    }
    length = sum;
}

Bezier::Bezier(const Vector2& p0, const Vector2& p1, const Vector2& p2, const Vector2& p3)
{
    const float px[4] = {p0.x, p1.x, p2.x, p3.x}, py[4] = {p0.y, p1.y, p2.y, p3.y};
    for (int axis = 0; axis < 2; ++axis) {
        const float* p = axis == 0 ? px : py;
        float* c = axis == 0 ? m_x : m_y;
        // Converts the control points to polynomial coefficients, highest power first. Each step
        // uses the ones before it, so the order matters. Points 0, 1, 2, 3 on one axis give 0, 0,
        // 3, 0, which is 3t.
        c[3] = p[0];
        c[2] = 3.0f * (p[1] - p[0]);
        c[1] = 3.0f * (p[2] - p[1]) - c[2];
        c[0] = p[3] - p[0] - c[2] - c[1];
    }
    MeasureLength();
}

std::unique_ptr<Basic> Bezier::Clone() const
{
    return std::make_unique<Bezier>(*this);
}

void Bezier::GetState(std::vector<float>& out) const
{
    out.assign(m_x, m_x + 4);
    out.insert(out.end(), m_y, m_y + 4);
}

void Bezier::GetPoint(float t, Vector2& out) const
{
    out = Vector2(((m_x[0] * t + m_x[1]) * t + m_x[2]) * t + m_x[3], ((m_y[0] * t + m_y[1]) * t + m_y[2]) * t + m_y[3]);
}

Hermite::Hermite(const Vector2& p0, const Vector2& p1, const Vector2& p2, const Vector2& p3, float startBias,
                 float endBias)
    : m_p1(p1), m_p2(p2)
{
    // The curve runs from p1 to p2 only; p0 and p3 just shape the tangents at its ends. A bias of
    // 0 weighs both neighbouring segments equally, 1 uses only the earlier one and -1 only the
    // later one.
    const Vector2 in = Vector2::Subtract(p1, p0), span = Vector2::Subtract(p2, p1), out = Vector2::Subtract(p3, p2);
    const float g = span.Length();
    const float h = g + in.Length();
    const float l = out.Length();
    // Scales the tangent for uneven spacing: equal segments give 1, while a span of 10 after a
    // segment of 5 gives 20 / 15, about 1.33. When both have no length the factor is 1, which
    // avoids dividing by zero.
    const float m = std::fabs(h) < 0.00001f ? 1.0f : 2.0f * g / h;
    const float n = std::fabs(l + g) < 0.00001f ? 1.0f : 2.0f * g / (l + g);
    m_t1 = Vector2::Scale(Vector2::Add(Vector2::Scale(span, 1.0f - startBias), Vector2::Scale(in, 1.0f + startBias)),
                          m / 2.0f);
    m_t2 = Vector2::Scale(Vector2::Add(Vector2::Scale(out, 1.0f - endBias), Vector2::Scale(span, 1.0f + endBias)),
                          n / 2.0f);
    MeasureLength();
}

Hermite::Hermite(const Vector2& p1, const Vector2& p2, const Vector2& t1, const Vector2& t2)
    : m_p1(p1), m_p2(p2), m_t1(t1), m_t2(t2)
{
    MeasureLength();
}

std::unique_ptr<Basic> Hermite::Clone() const
{
    return std::make_unique<Hermite>(*this);
}

void Hermite::GetState(std::vector<float>& out) const
{
    out = {m_p1.x, m_p1.y, m_p2.x, m_p2.y, m_t1.x, m_t1.y, m_t2.x, m_t2.y};
}

void Hermite::GetPoint(float t, Vector2& out) const
{
    const float t2 = t * t, t3 = t2 * t;
    // The weights make the curve start at m_p1 and end at m_p2. At t = 0.5 they are 0.5, 0.125,
    // 0.5 and -0.125, so the middle is the average of the ends plus an eighth of m_t1 - m_t2.
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h11 = t3 - t2;
    out = Vector2(h00 * m_p1.x + h10 * m_t1.x + h01 * m_p2.x + h11 * m_t2.x,
                  h00 * m_p1.y + h10 * m_t1.y + h01 * m_p2.y + h11 * m_t2.y);
}

BezierPoly::BezierPoly(std::vector<Vector2> points) : m_points(std::move(points))
{
    // This must come before measuring, since GetPoint reads the first and last point.
    if (m_points.empty())
        Core::RaiseFatalError(__FILE__, __LINE__, "Trajectory::BezierPoly - a curve needs at least one point");
    MeasureLength();
}

std::unique_ptr<Basic> BezierPoly::Clone() const
{
    return std::make_unique<BezierPoly>(*this);
}

void BezierPoly::GetState(std::vector<float>& out) const
{
    out.clear();
    for (const Vector2& p : m_points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
}

void BezierPoly::GetPoint(float t, Vector2& out) const
{
    // Values of t outside 0 to 1 are held at the ends, and both ends return the stored points
    // without rounding.
    if (t <= 0.0f) {
        out = m_points.front();
        return;
    }
    if (t >= 1.0f) {
        out = m_points.back();
        return;
    }
    const int n = int(m_points.size()) - 1;
    Vector2 sum(0.0f, 0.0f);
    float binomial = 1.0f;
    for (int i = 0; i <= n; ++i) {
        // binomial holds n over i and is updated in place rather than from factorials. For three
        // points it runs 1, 2, 1, so at t = 0.5 the weights are 0.25, 0.5 and 0.25, which add up
        // to 1.
        const float weight = binomial * std::pow(t, float(i)) * std::pow(1.0f - t, float(n - i));
        sum.x += weight * m_points[size_t(i)].x;
        sum.y += weight * m_points[size_t(i)].y;
        binomial = binomial * float(n - i) / float(i + 1);
    }
    out = sum;
}

} // namespace Trajectory
