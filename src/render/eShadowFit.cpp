/*
 * Computes the matrix that maps the visible ground, seen from the light, into the shadow map. The
 * range of heights to cover is found first; then a trapezoidal warp is tried, which gives the near
 * part of the view a larger share of the map. An orthographic crop takes over when the camera
 * looks almost straight down or the warp fails one of its checks. Both use the same depth rule,
 * which depends on the shadow mode. The entry without arguments gathers its inputs from global
 * cameras and settings, so those must be up to date before it runs.
 */
#include "render/eShadowFit.h"

#include "core/eConsoleVar.h"
#include "geometry/ePolygon2.h"
#include "render/eCamera.h"
#include "render/eShadows.h"

#include <algorithm>
#include <cmath>

namespace Render {
namespace Shadow {

Core::eConsoleVarBool r_tsmMoveTopLine("r_tsmMoveTopLine", true,
                                       "the trapezoid's top line through the nearest point of the view");
Core::eConsoleVarBool t_tsmScaleTopLine("t_tsmScaleTopLine", true,
                                        "the trapezoid's top line widened to the footprint's near width");

namespace {

constexpr float kEpsilon = 0.00001f;
constexpr float kVerticalPitch = 1.5358897f; // 88 degrees
// The least y range of a usable warp (2 / 2048 texels of error at most).
constexpr float kThinTrapezoid = 0.001f;

// The clip cube's corners (y up, z the depth) and its edges, near face first.
constexpr float kCorners[8][3] = {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0},
                                  {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}};
// Trapezoid depends on this order: edges 0 to 3 lie on the near face, 4 to 7 run from near to far
// with the near corner first, and 8 to 11 lie on the far face.
constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                               {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};

Vector2 XY(const Vector3& v) { return {v.x, v.y}; }

// Vectors shorter than about 0.003 count as zero, because the limit applies to the squared length,
// and yield the x axis instead of a division by nearly nothing.
Vector2 Normalised(const Vector2& v)
{
    const float lengthSq = v.x * v.x + v.y * v.y;
    if (lengthSq <= kEpsilon)
        return {1.0f, 0.0f};
    const float length = std::sqrt(lengthSq);
    return {v.x / length, v.y / length};
}

// Whether the lines met is not reported to the caller, so the results built from it are checked
// later on.
Vector2 Intersection(const Vector2& p1, const Vector2& d1, const Vector2& p2, const Vector2& d2)
{
    float s = 0.0f, t = 0.0f;
    IntersectLines2(p1, d1, p2, d2, s, t);
    return p1 + d1 * s;
}

// The point of edge x-y at height h; x itself for an edge that does not rise.
Vector3 AtHeight(const Vector3& x, const Vector3& y, float h)
{
    const float rise = y.z - x.z;
    if (rise <= kEpsilon)
        return x;
    // The height is not clamped to the edge: from z 0 to z 10, height 4 lands at 0.4 of the way,
    // while height 12 lands beyond the end.
    return x + (y - x) * ((h - x.z) / rise);
}

Matrix44 Translation(float x, float y, float z)
{
    Matrix44 t;
    Matrix44::SetTranslation(t, {x, y, z});
    return t;
}

// Applies a first and b second; swapping the arguments gives a different transform.
Matrix44 Then(const Matrix44& a, const Matrix44& b)
{
    Matrix44 r;
    return Matrix44::Multiply(r, a, b);
}

// Grows the box to the point on every axis (a box that starts empty, min
// above max, takes the first point whole).
void Grow(Box3& box, const Vector3& p)
{
    box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
}

bool IsFinite(const Matrix44& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// An empty or inverted range takes the fallback; the depth is at least kEpsilon deep.
void GuardDepthRange(float& zmin, float& zmax, float fallbackMin, float fallbackMax)
{
    // Written as a negated comparison so that NaN fails it too. An empty box list arrives here as
    // 1e38 to -1e38 and takes the fallback.
    if (!(zmin <= zmax) || !std::isfinite(zmin) || !std::isfinite(zmax)) {
        zmin = fallbackMin;
        zmax = fallbackMax;
    }
    if (!(zmax - zmin >= kEpsilon))
        zmax = zmin + kEpsilon;
}

void DepthRange(const eFitInputs& in, const Matrix44& light, float boxMin, float boxMax, float& zmin, float& zmax)
{
    zmin = boxMin;
    zmax = boxMax;
    // Below mode 3 the depth comes from the listed boxes, with the footprint's own range as
    // fallback when there are none; from mode 3 up the footprint's range is used directly.
    if (in.mode < 3) {
        static const std::vector<Box3> none;
        BoxesDepthRange(in.depthBoxes ? *in.depthBoxes : none, light, zmin, zmax);
    }
    GuardDepthRange(zmin, zmax, boxMin, boxMax);
}

} // namespace

// Starts from the ground's height range, raises the top to the tallest caster from mode 3 up, then
// cuts both ends to what the view can see. Ground 0 to 50, casters up to 80 and a view whose top
// reaches 60 give a high of 60 in mode 3.
void FitHeights(const eFitInputs& in, float& low, float& high)
{
    const eCamera& view = *in.view;
    low = in.groundLow;
    high = in.groundHigh;
    if (in.mode >= 3)
        high = std::max(high, in.maxCasterHeight);
    const Matrix44& inverse = view.GetInverseViewProjection();
    // With the horizon in view the far plane's upper corner is the highest point looked at;
    // without it the view slopes downwards and the near plane's corner is.
    const Vector3 top = Matrix44::TransformCoord({-1.0f, 1.0f, view.HasHorizon() ? 1.0f : 0.0f}, inverse);
    high = std::min(high, top.z);
    const Vector3 bottom = Matrix44::TransformCoord({-1.0f, -1.0f, 1.0f}, inverse);
    low = std::max(low, bottom.z);
}

namespace {

// The trapezoid's transform, or false when its shape gives none.
bool Trapezoid(const eFitInputs& in, float low, float high, Matrix44& out)
{
    r_tsmMoveTopLine.Register();
    t_tsmScaleTopLine.Register();
    const eCamera& view = *in.view;
    const Matrix44& inverse = view.GetInverseViewProjection();
    Matrix44 m = in.light;

    // World positions of the view volume's corners, indexed like kCorners: 4 and 7 are the far top
    // ones, 5 and 6 the far bottom ones.
    Vector3 world[8];
    for (int i = 0; i < 8; ++i)
        world[i] = Matrix44::TransformCoord({kCorners[i][0], kCorners[i][1], kCorners[i][2]}, inverse);
    std::vector<Vector3> nearPoints, farPoints;
    Box3 box({1e38f, 1e38f, 1e38f}, {-1e38f, -1e38f, -1e38f});
    for (int e = 0; e < 12; ++e) {
        Vector3 clipped[2];
        // The clipped ends keep the edge's direction, so on edges 4 to 7 the first point belongs
        // to the near group and the second to the far one. A level edge yields one point, counted
        // as near.
        const int n = ClipEdgeToHeights(world[kEdges[e][0]], world[kEdges[e][1]], low, high, clipped);
        for (int j = 0; j < n; ++j) {
            const Vector3 p = Matrix44::TransformCoord(clipped[j], m);
            (e < 4 || (e < 8 && j == 0) ? nearPoints : farPoints).push_back(p);
            Grow(box, p);
        }
    }
    if (nearPoints.empty() || farPoints.empty())
        return false;

    float zmin, zmax;
    DepthRange(in, m, box.min.z, box.max.z, zmin, zmax);
    // Moves the depth range to 0 to 1: with zmin 200 and zmax 700, a depth of 450 becomes 250 /
    // 500 = 0.5.
    m = Then(m, Translation(0.0f, 0.0f, -zmin));
    m.MulMatrix3(Matrix3::Diagonal({1.0f, 1.0f, 1.0f / (zmax - zmin)}));

    // The footprint on the lowest ground.
    Vector3 p[4];
    // If the far plane's top lies above the ground, the ground runs out at the far plane before
    // the upper screen edge, so the far corners are taken on that plane's side edges. The corners
    // go far right, near right, near left, far left.
    if (low < world[4].z || low < world[7].z) {
        p[3] = AtHeight(world[6], world[7], low);
        p[0] = AtHeight(world[5], world[4], low);
    } else {
        p[0] = view.ScreenToWorld({1.0f, 1.0f}, low);
        p[3] = view.ScreenToWorld({-1.0f, 1.0f}, low);
    }
    p[1] = view.ScreenToWorld({1.0f, -1.0f}, low);
    p[2] = view.ScreenToWorld({-1.0f, -1.0f}, low);
    for (Vector3& corner : p)
        corner = Matrix44::TransformCoord(corner, m);

    const float len = (p[1] - p[2]).Length();
    const Vector2 u = Normalised(XY(p[2]) - XY(p[1]));
    const Vector2 mid = (XY(p[1]) + XY(p[2])) * 0.5f;
    // A quarter turn of the near edge's direction: (1, 0) gives (0, -1). Distances along it from
    // the near edge's middle place the base line at the largest value and the top line at the
    // smallest.
    const Vector2 n(u.y, -u.x);

    float smax = -1e38f, smin = 1e38f;
    for (const std::vector<Vector3>* group : {&nearPoints, &farPoints})
        for (const Vector3& q : *group) {
            const float s = Vector2::Dot(XY(q) - mid, n);
            smax = std::max(smax, s);
            smin = std::min(smin, s);
        }
    const Vector2 a = mid + n * smax;
    const Vector2 b = r_tsmMoveTopLine.value ? mid + n * smin : mid;

    // The right side runs from far to near and the left from near to far, so the same quarter turn
    // points outwards on both. Moving each side to its outermost point keeps the whole clipped
    // volume between them.
    const Vector2 v = Normalised(XY(p[1]) - XY(p[0]));
    const Vector2 w = Normalised(XY(p[3]) - XY(p[2]));
    Vector2 qr, ql;
    float bestR = -1e38f, bestL = -1e38f;
    for (const std::vector<Vector3>* group : {&nearPoints, &farPoints})
        for (const Vector3& q : *group) {
            const float r = Vector2::Dot(XY(q) - XY(p[0]), Vector2(-v.y, v.x));
            if (r > bestR) {
                bestR = r;
                qr = XY(q);
            }
            const float l = Vector2::Dot(XY(q) - XY(p[2]), Vector2(-w.y, w.x));
            if (l > bestL) {
                bestL = l;
                ql = XY(q);
            }
        }
    // A side square to the near edge is refused; two of them would run parallel and have no apex
    // to build the warp on.
    if (std::fabs(Vector2::Dot(v, u)) < kEpsilon || std::fabs(Vector2::Dot(w, u)) < kEpsilon)
        return false;

    const Vector2 c0 = Intersection(qr, v, a, u);
    Vector2 c1 = Intersection(qr, v, b, u);
    Vector2 c2 = Intersection(ql, w, b, u);
    const Vector2 c3 = Intersection(ql, w, a, u);

    if (t_tsmScaleTopLine.value) {
        const Vector2 top = c1 - c2;
        const float t = top.LengthSq() <= kEpsilon ? 0.0f : top.Length();
        const Vector2 e = Normalised(top);
        // The cap keeps the top narrower than the base, so that the sides still converge towards
        // it. With a base of 40 and a near width of 12, a top of 8 grows to 12; a near width of 50
        // would stop just short of 40.
        const float wanted = std::min((c0 - c3).Length() - kEpsilon, len);
        if (wanted > t) {
            const Vector2 centre = (c1 + c2) * 0.5f;
            c1 = centre + e * (wanted * 0.5f);
            c2 = centre - e * (wanted * 0.5f);
        }
    }

    const Vector2 topMid = (c1 + c2) * 0.5f;
    Matrix44 t = Translation(-topMid.x, -topMid.y, 0.0f);
    // Turns the top line level, with c1 on the positive x side.
    t.RotateZ(-std::atan2(c1.y - c2.y, c1.x - c2.x));

    float s = 0.0f, r = 0.0f;
    if (!IntersectLines2(c0, c1 - c0, c3, c2 - c3, s, r))
        return false;
    const Vector2 apex = c0 + (c1 - c0) * s;
    const Vector3 q = Matrix44::TransformCoord({apex.x, apex.y, 0.0f}, t);
    // The point where the sides meet becomes the origin, since the projective step below divides
    // by the distance from it.
    t = Then(t, Translation(-q.x, -q.y, -q.z));

    const Vector2 baseMid = (c0 + c3) * 0.5f;
    const Vector3 mm = Matrix44::TransformCoord({baseMid.x, baseMid.y, 0.0f}, t);
    if (!(std::fabs(mm.y) > kEpsilon))
        return false;
    Matrix3 shear;
    // Slides x in proportion to y until the base's middle stands straight above the apex: a middle
    // at (2, 4) gives -0.5, and 2 - 0.5 * 4 = 0.
    shear.Y.x = -(mm.x / mm.y);
    t.MulMatrix3(shear);

    const Vector3 sc = Matrix44::TransformCoord({c2.x, c2.y, 0.0f}, t);
    if (!(std::fabs(sc.x) > kEpsilon) || !(std::fabs(sc.y) > kEpsilon))
        return false;
    // Puts c2 at (-1, 1) and, by symmetry, c1 at (1, 1), so both sides now run along the diagonals
    // x = y and x = -y.
    t.ScaleXY(-1.0f / sc.x, 1.0f / sc.y);
    // The top line now lies at y = 1 and the apex at 0: a base at or inside
    // the top (sides that meet beyond the base) would warp the footprint out
    // of the map and its depth past 1.
    if (!(Matrix44::TransformCoord({c0.x, c0.y, 0.0f}, t).y > 1.0f))
        return false;

    // After the divide, x becomes x / y and y becomes 1 + 1 / y, which makes the diagonal sides
    // upright at -1 and 1. The top at y = 1 goes to 2, a base at y = 4 to 1.25.
    Matrix44 projective;
    projective.m[7] = 1.0f;  // row 1: w += y
    projective.m[13] = 1.0f; // row 3: y += w
    projective.m[15] = 0.0f;
    t = Then(t, projective);

    float ymin = 1e38f, ymax = -1e38f;
    for (const Vector2& c : {c0, c1, c2, c3}) {
        const float y = Matrix44::TransformCoord({c.x, c.y, 0.0f}, t).y;
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    // Sides so nearly parallel that the warp's y range is this thin leave
    // float precision too little to keep the footprint inside the map.
    if (!(ymax - ymin > kThinTrapezoid))
        return false;
    // Centres the y range and flips it: 1.25 to 2 is shifted by -1.625 and scaled by -2 / 0.75, so
    // the base ends at 1 and the top at -1.
    t = Then(t, Translation(0.0f, -(ymin + ymax) * 0.5f, 0.0f));
    t.MulMatrix3(Matrix3::Diagonal({1.0f, -2.0f / (ymax - ymin), 1.0f}));

    out = Then(m, t);
    return IsFinite(out);
}

} // namespace

// Returns how many points of the edge lie between the heights: none, one for a nearly level edge,
// or two in the caller's order. An edge from z 2 to z 10 clipped to 4 and 8 returns the point at 4
// first.
int ClipEdgeToHeights(const Vector3& first, const Vector3& second, float low, float high, Vector3 out[2])
{
    const bool swapped = first.z < second.z;
    const Vector3& a = swapped ? second : first;
    const Vector3& b = swapped ? first : second;
    if (a.z < low || b.z > high)
        return 0;
    if (a.z - b.z <= 0.001f) {
        out[0] = a;
        return 1;
    }
    auto at = [&](float h) { return a + (b - a) * ((a.z - h) / (a.z - b.z)); };
    const Vector3 upper = at(std::min(high, a.z));
    const Vector3 lower = at(std::max(low, b.z));
    out[0] = swapped ? lower : upper;
    out[1] = swapped ? upper : lower;
    return 2;
}

// Without boxes the range comes back inverted, which GuardDepthRange recognises as empty.
void BoxesDepthRange(const std::vector<Box3>& boxes, const Matrix44& matrix, float& zmin, float& zmax)
{
    zmin = 1e38f;
    zmax = -1e38f;
    for (const Box3& box : boxes)
        for (int i = 0; i < 8; ++i) {
            // The three bits of i choose the corner: 5 takes the maximum of x and z and the
            // minimum of y.
            const Vector3 corner(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                                 i & 4 ? box.max.z : box.min.z);
            const float z = Matrix44::TransformCoord(corner, matrix).z;
            zmin = std::min(zmin, z);
            zmax = std::max(zmax, z);
        }
}

// Boxes the four screen corners at both heights in light space and scales that box to the map. It
// has no failing case of its own; the caller tests the result for finite values.
Matrix44 FitOrthographic(const eFitInputs& in, float low, float high)
{
    const eCamera& view = *in.view;
    const Matrix44& inverse = view.GetInverseViewProjection();
    Box3 box({1e38f, 1e38f, 1e38f}, {-1e38f, -1e38f, -1e38f});
    for (float h : {low, high})
        for (const Vector2& corner : {Vector2(1, 1), Vector2(1, -1), Vector2(-1, -1), Vector2(-1, 1)}) {
            Vector3 p = view.ScreenToWorld(corner, h);
            // A top corner looking above the horizon meets the height only
            // behind the eye: the view ends at its far edge there instead.
            Vector3 clip;
            if (corner.y > 0.0f && !(Matrix44::TransformHomogeneous(clip, p, view.GetViewProjection()) > 0.0f)) {
                const float x = corner.x;
                p = AtHeight(Matrix44::TransformCoord({x, -1.0f, 1.0f}, inverse),
                             Matrix44::TransformCoord({x, 1.0f, 1.0f}, inverse), h);
            }
            Grow(box, Matrix44::TransformCoord(p, in.light));
        }
    const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y;
    float zmin, zmax;
    DepthRange(in, in.light, box.min.z, box.max.z, zmin, zmax);
    // The floors prevent division by zero when the box is flat along an axis.
    const float sx = 2.0f / std::max(dx, kEpsilon);
    const float sy = 2.0f / std::max(dy, kEpsilon);
    const float sz = 1.0f / std::max(zmax - zmin, kEpsilon);
    Matrix44 crop;
    crop.m[0] = sx;
    crop.m[5] = sy;
    crop.m[10] = sz;
    // Sends the box's minimum to -1 and its maximum to 1: x from 10 to 30 gives a scale of 0.1 and
    // an offset of -2, so 30 becomes 1. Depth goes to 0 to 1 instead.
    crop.m[12] = -(sx * box.min.x + 1.0f);
    crop.m[13] = -(sy * box.min.y + 1.0f);
    crop.m[14] = -(sz * zmin);
    return Then(in.light, crop);
}

Matrix44 FitProjection(const eFitInputs& in)
{
    float low, high;
    FitHeights(in, low, high);
    Matrix44 s;
    // The pitch test comes first and skips the warp; whatever a failed warp left in s is
    // overwritten here.
    if (in.view->GetPitch() > kVerticalPitch || !Trapezoid(in, low, high, s))
        s = FitOrthographic(in, low, high);
    // A view the crop cannot take either (heights that are not finite) keeps the light's own matrix.
    if (!IsFinite(s))
        s = IsFinite(in.light) ? in.light : Matrix44::Identity;
    return s;
}

// CurrentCamera must be set and ShadowMapCamera already aimed, as both are read without a check.
// The box list is only pointed to for the duration of the fit.
void FitProjection()
{
    eFitInputs in;
    in.view = CurrentCamera;
    in.light = ShadowMapCamera.GetViewProjection();
    GroundHeights(in.groundLow, in.groundHigh);
    in.mode = GetMode();
    in.maxCasterHeight = GetMaxCasterHeight();
    in.depthBoxes = &DepthRangeBoxes();
    SetShadowMatrix(FitProjection(in));
}

} // namespace Shadow
} // namespace Render
