/*
 * Fits simple bounding shapes to the point list by scanning it, several times over for the
 * oriented box. ToLocal rewrites the points and the other methods only read them, so it has to
 * come first when a shape is wanted in another frame. FitObb2 takes its extents for each tried
 * direction from ProjectRanges2.
 */
#include "geometry/ePointSet.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"

#include <cmath>

void PointSet::ToLocal(const Matrix34& m)
{
    Matrix34 inverse;
    // A singular frame has no inverse; the points stay as they are.
    if (!Matrix34::Invert(inverse, m)) {
        LOG_WARNING("PointSet::ToLocal: singular matrix, points left in place");
        return;
    }
    for (Vector3& p : points)
        p = inverse.TransformPoint(p);
}

void PointSet::GetBox(eBoundingBox3& out) const
{
    if (points.empty())
        RAISE_FATAL("PointSet::GetBox: no points");
    // Seeding from a real point keeps whatever out held before from widening the box.
    out.min = points[0];
    out.max = points[0];
    for (size_t i = 1; i < points.size(); ++i)
        out.AddPoint(points[i]);
}

float PointSet::MaxRadius2() const
{
    float best = 0.0f;
    for (const Vector3& p : points)
        best = std::fmax(best, std::sqrt(p.x * p.x + p.y * p.y));
    return best;
}

float PointSet::FitCircle2(eBoundingCircle2& out) const
{
    Vector2 sum;
    for (const Vector3& p : points)
        sum += p.XY();
    // The mean is not the centre of the smallest circle: x values 0, 0 and 3 give centre 1 and
    // radius 2, where 1.5 would do.
    out.center = points.empty() ? Vector2() : sum * (1.0f / float(points.size()));
    float r = 0.0f;
    for (const Vector3& p : points)
        r = std::fmax(r, Vector2::Distance(out.center, p.XY()));
    out.radius = r;
    return 3.1415927f * r * r;
}

void PointSet::ProjectRanges2(const Vector2& a, float along[2], float across[2]) const
{
    along[0] = across[0] = 1e38f;
    along[1] = across[1] = -1e38f;
    for (const Vector3& p : points) {
        const float s = p.x * a.x + p.y * a.y;
        // The coordinate along (a.y, -a.x); FitObb2 rebuilds its centre with that same axis, so
        // the two signs must agree.
        const float t = p.x * a.y - p.y * a.x;
        along[0] = std::fmin(along[0], s);
        along[1] = std::fmax(along[1], s);
        across[0] = std::fmin(across[0], t);
        across[1] = std::fmax(across[1], t);
    }
}

float PointSet::FitObb2(eBoundingObb2& out, int steps) const
{
    float best = 1e38f;
    for (int i = 0; i < steps; ++i) {
        // A quarter turn is enough, since a further 90 degrees only swaps length and width. Three
        // steps try 0, 30 and 60 degrees.
        const float angle = float(i) * (1.5707964f / float(steps));
        const float c = std::cos(angle), s = std::sin(angle);
        float a[2], b[2];
        ProjectRanges2({c, s}, a, b);
        // With no points both ranges stay inverted and this product overflows to infinity, so the
        // box is left untouched.
        const float area = (a[1] - a[0]) * (b[1] - b[0]);
        if (area < best) {
            out.center = Vector2(c, s) * ((a[0] + a[1]) * 0.5f) + Vector2(s, -c) * ((b[0] + b[1]) * 0.5f);
            out.axis = {c, s};
            out.halfLength = (a[1] - a[0]) * 0.5f;
            out.halfWidth = (b[1] - b[0]) * 0.5f;
            best = area;
        }
    }
    return best;
}
