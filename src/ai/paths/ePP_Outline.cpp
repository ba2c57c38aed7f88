/*
 * Turns flat bounding shapes into polygons grown by a margin, and cuts segments against those
 * polygons or against a half plane. AreaToOutline picks one builder by the shape's type; the
 * corners must run counter-clockwise, because the inside test and the outline cut read the
 * right-hand side of an edge as outside. The cuts shorten the caller's segment in place, and the
 * outline cut can hand back a second piece through a parameter. Nothing is kept between calls.
 */
#include "ai/paths/ePP_Outline.h"
#include "core/eWorldScale.h"

#include "geometry/eBoundingAreas.h"
#include "geometry/ePolygon2.h"

#include <algorithm>
#include <cmath>

namespace Pather {

namespace {

using Core::kPi;
constexpr float kTwoPi = 6.2831855f;

// The corners lie beyond the grown circle so that the edges just touch it and no part of it sticks
// out. A grown radius of 30 gives int(6.5) = 6 corners at 30 / cos(30 degrees), about 34.6.
void CircleOutline(const eBoundingCircle2& circle, float margin, eOutline& out)
{
    const float grown = circle.radius + margin;
    const int n = int(grown * 0.05f + 5.0f);
    const float rho = grown / std::cos(kPi / float(n));
    for (int i = 0; i < n; ++i) {
        const float a = kTwoPi * float(i) / float(n);
        out.push_back(circle.center + Vector2(std::cos(a), std::sin(a)) * rho);
    }
}

// Both ends are included, so h inner points give h + 2 corners.
void Arc(const Vector2& centre, float rho, float from, float to, int h, eOutline& out)
{
    for (int m = 0; m <= h + 1; ++m) {
        const float a = from + float(m) * (to - from) / float(h + 1);
        out.push_back(centre + Vector2(std::cos(a), std::sin(a)) * rho);
    }
}

void CapsuleOutline(const eBoundingCapsule2& capsule, float margin, eOutline& out)
{
    const Vector2 c0 = capsule.segment.start, c1 = capsule.segment.end;
    const float rho0 = capsule.radius + margin;
    // A grown radius of 35 gives h = (2 + 4) / 2 = 3, so five corners on each arc, at a distance
    // of 35 / cos(30 degrees), about 40.4.
    const int h = (int(rho0 / 15.0f) + 4) / 2;
    const float rho = rho0 / std::cos(kPi / float(2 * h));
    const Vector2 u = UnitOr(c0 - c1);
    const Vector2 w = UnitOr(c1 - c0);
    // Each angle is the axis direction turned a quarter clockwise. With c0 left of c1, phi0 is 90
    // degrees, phi1 is raised from -90 to 270 and phi2 from 90 to 450, so the arcs pass round the
    // two far ends counter-clockwise.
    const float phi0 = std::atan2(-u.x, u.y);
    const float phi1 = NormalizeAngleAbove(phi0, std::atan2(-w.x, w.y));
    Arc(c0, rho, phi0, phi1, h, out);
    const float phi2 = NormalizeAngleAbove(phi1, std::atan2(-u.x, u.y));
    Arc(c1, rho, phi1, phi2, h, out);
}

// n is the axis turned a quarter to the left, so the corners run front left, back left, back
// right, front right.
void ObbOutline(const eBoundingObb2& obb, float margin, eOutline& out)
{
    const float v = obb.halfLength + margin, q = obb.halfWidth + margin;
    const Vector2 a = obb.axis, n(-a.y, a.x);
    out.push_back(obb.center + a * v + n * q);
    out.push_back(obb.center - a * v + n * q);
    out.push_back(obb.center - a * v - n * q);
    out.push_back(obb.center + a * v - n * q);
}

void PolygonOutline(const eBoundingPolygon2& polygon, float margin, eOutline& out)
{
    const std::vector<ePolygonEdge>& edges = polygon.polygon.edges;
    const int count = int(edges.size());
    const float d = polygon.radius + margin;
    for (int k = 0; k < count; ++k) {
        const Vector2 p = edges[size_t(k)].start;
        const Vector2 nk = edges[size_t(k)].edgeLine.Normal();
        const Vector2 np = edges[size_t((k + count - 1) % count)].edgeLine.Normal();
        // Rounding can push the dot product just past 1, where acos has no answer.
        const float dot = std::clamp(np.x * nk.x + np.y * nk.y, -1.0f, 1.0f);
        // c is the cosine of half the angle between the two edge normals. At a square corner it is
        // 0.707 and the mitre reaches 1.41 d; at a 60 degree corner it is 0.5, below the limit,
        // and the corner is bevelled.
        const float c = std::cos(std::acos(dot) * 0.5f);
        if (c >= 0.6f) {
            out.push_back(p + UnitOr(np + nk) * (d / c));
            continue;
        }
        // A sharp corner is bevelled: a mitre would reach far beyond the margin.
        const Vector2 s = UnitOr(np + nk);
        // The bevel line crosses s at distance d from the corner. It is cut with both shifted
        // edges, the previous edge first, which keeps the corners in order.
        const Vector2 bevelPoint = p + s * d, bevelDir(s.y, -s.x);
        float a = 0.0f, b = 0.0f;
        IntersectLines2(bevelPoint, bevelDir, p + np * d, Vector2(np.y, -np.x), a, b);
        out.push_back(bevelPoint + bevelDir * a);
        IntersectLines2(bevelPoint, bevelDir, p + nk * d, Vector2(nk.y, -nk.x), a, b);
        out.push_back(bevelPoint + bevelDir * a);
    }
}

// 2 is outside, 0 is inside, and 1 is within the tolerance of the edge's line.
int Side(float v)
{
    return v > kNetTolerance ? 2 : (v < -kNetTolerance ? 0 : 1);
}

} // namespace

Vector2 UnitOr(const Vector2& v)
{
    const float sq = v.x * v.x + v.y * v.y;
    if (sq <= 0.00001f)
        return Vector2(1.0f, 0.0f);
    const float l = std::sqrt(sq);
    return Vector2(v.x / l, v.y / l);
}

float NormalizeAngleAbove(float a, float b)
{
    // A non-finite angle would never climb above a.
    if (!std::isfinite(a) || !std::isfinite(b))
        return b;
    while (b < a)
        b += kTwoPi;
    return b;
}

void AreaToOutline(const eBoundingArea& area, float margin, eOutline& out)
{
    // Cleared first, so a kind without a case below returns no corners rather than those of an
    // earlier call.
    out.clear();
    switch (area.GetType()) {
    case BoundingType::Box2: {
        const eBoundingBox2& box = static_cast<const eBoundingBox2&>(area);
        out.push_back(Vector2(box.min.x - margin, box.min.y - margin));
        out.push_back(Vector2(box.max.x + margin, box.min.y - margin));
        out.push_back(Vector2(box.max.x + margin, box.max.y + margin));
        out.push_back(Vector2(box.min.x - margin, box.max.y + margin));
        break;
    }
    case BoundingType::Circle2:
        CircleOutline(static_cast<const eBoundingCircle2&>(area), margin, out);
        break;
    case BoundingType::Capsule2:
        CapsuleOutline(static_cast<const eBoundingCapsule2&>(area), margin, out);
        break;
    case BoundingType::Obb2:
        ObbOutline(static_cast<const eBoundingObb2&>(area), margin, out);
        break;
    case BoundingType::Polygon2:
        PolygonOutline(static_cast<const eBoundingPolygon2&>(area), margin, out);
        break;
    default:
        break;
    }
}

void ClipSegmentToHalfPlane(eSegment& s, const Vector2& point, const Vector2& normal)
{
    // m is the start's signed distance from the line and m + o the end's, in world units when the
    // normal has length 1.
    const float m = normal.x * (s.start.x - point.x) + normal.y * (s.start.y - point.y);
    const float o = normal.x * s.direction.x + normal.y * s.direction.y;
    if (std::fabs(m) < kNetTolerance) {
        // A segment that starts on the line survives only if it heads into the kept side; one
        // running along the line is dropped.
        if (std::fabs(o) < kNetTolerance || o < 0.0f)
            s.MakeEmpty();
        return;
    }
    if (std::fabs(m + o) < kNetTolerance || m * (m + o) > 0.0f) {
        if (m < 0.0f)
            s.MakeEmpty();
        return;
    }
    // With m = 3 and o = -4 the end lies at -1, t is 0.75 and the first three quarters stay.
    const float t = -m / o;
    if (m > 0.0f) {
        s.direction = s.direction * t;
    } else {
        s.start = s.start + s.direction * t;
        s.direction = s.direction * (1.0f - t);
    }
}

bool IsInsideOutline(const eOutline& outline, const Vector2& x)
{
    if (outline.empty())
        return false;
    // Starting from the last corner makes the closing edge the first one tested.
    Vector2 q = outline.back();
    for (const Vector2& p : outline) {
        if ((p.y - q.y) * (x.x - q.x) - (p.x - q.x) * (x.y - q.y) > 0.0f)
            return false;
        q = p;
    }
    return true;
}

void ClipSegmentByOutline(int32_t k, const eOutline& outline, eSegment& s, eSegment& second)
{
    // Where two obstacles share an edge line, the lower index gives way, so the shared stretch is
    // not kept twice.
    ClipSegmentByOutlineFirst(s.obstacle < k, outline, s, second);
}

void ClipSegmentByOutlineFirst(bool segmentFirst, const eOutline& outline, eSegment& s, eSegment& second)
{
    // The second piece starts out empty but with the owner set, so every early return leaves it
    // valid.
    second = eSegment{s.start, Vector2(0.0f, 0.0f), s.obstacle};
    // An empty outline erases the segment instead of keeping it, unlike IsInsideOutline, which
    // finds nothing inside one.
    if (outline.empty()) {
        s.MakeEmpty();
        return;
    }
    const size_t n = outline.size();
    int maxE = 0, maxF = 0;
    float crossing[2] = {0.0f, 0.0f};
    int crossings = 0;
    for (size_t j = 0; j < n; ++j) {
        const Vector2 v = outline[j];
        const Vector2 edge = outline[(j + 1) % n] - v;
        const float sq = edge.x * edge.x + edge.y * edge.y;
        const Vector2 e = UnitOr(edge);
        const float length = sq <= 0.00001f ? 0.0f : std::sqrt(sq);
        const float ds = e.y * (s.start.x - v.x) - e.x * (s.start.y - v.y);
        const float de = ds + e.y * s.direction.x - e.x * s.direction.y;
        const int E = Side(ds), F = Side(de);
        maxE = std::max(maxE, E);
        maxF = std::max(maxF, F);
        // The outline is convex, so a segment wholly on the outer side of one edge cannot enter it
        // and stays whole.
        if (E == 2 && F >= 1)
            return;
        if ((E == 0 && F <= 1) || (E == 1 && F == 0))
            continue;
        if (E == 1 && F == 2)
            return;
        if (E == 1 && F == 1) {
            float J = e.x * (s.start.x - v.x) + e.y * (s.start.y - v.y);
            float K = e.x * (s.End().x - v.x) + e.y * (s.End().y - v.y);
            if (J > K)
                std::swap(J, K);
            // J and K are the ends measured along the edge. On an edge 10 long, J = -4 and K = 15
            // leave -4 to 0 in s and 10 to 15 in second. An overlap of less than two tolerances is
            // not cut.
            if (segmentFirst && J + kNetTolerance <= length - kNetTolerance && K - kNetTolerance >= kNetTolerance) {
                const bool before = J < -kNetTolerance, after = K > length + kNetTolerance;
                const int32_t owner = s.obstacle;
                if (!before && !after) {
                    s.MakeEmpty();
                } else if (before && !after) {
                    s = eSegment::FromPoints(v + e * J, v, owner);
                } else if (!before) {
                    s = eSegment::FromPoints(v + e * length, v + e * K, owner);
                } else {
                    second = eSegment::FromPoints(v + e * length, v + e * K, owner);
                    s = eSegment::FromPoints(v + e * J, v, owner);
                }
            }
            return;
        }
        // E and F on opposite sides: the segment crosses this edge's line.
        float a = 0.0f, t = 0.0f;
        if (IntersectLines2(v, edge, s.start, s.direction, a, t) && a > 0.0f && a < 1.0f && t > 0.0f && t < 1.0f) {
            if (crossings == 2)
                break;
            crossing[crossings++] = t;
        }
    }
    // Neither end is outside any edge, so the whole segment is covered. This has to come before
    // the test for no crossings, which keeps the segment.
    if (maxE < 2 && maxF < 2) {
        s.MakeEmpty();
        return;
    }
    if (crossings == 0)
        return;
    if (crossings == 2) {
        const float t1 = std::min(crossing[0], crossing[1]), t2 = std::max(crossing[0], crossing[1]);
        const Vector2 end = s.End();
        second = eSegment::FromPoints(s.PointAt(t2), end, s.obstacle);
        s.direction = s.direction * t1;
        return;
    }
    // With one crossing only one end is outside: the start when maxE is 2, so the part before the
    // crossing stays, otherwise the part after it.
    if (maxE == 2) {
        s.direction = s.direction * crossing[0];
    } else {
        s.start = s.PointAt(crossing[0]);
        s.direction = s.direction * (1.0f - crossing[0]);
    }
}

} // namespace Pather
