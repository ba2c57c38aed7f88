#include "geometry/trace/eConvexQueries.h"

#include "geometry/trace/eTraceShapes.h"
#include "geometry/trace/eTraceVolume.h"
#include "platform/collision/eConvexKit.h"

#include <cmath>

namespace TraceVolume {

namespace {

void SetKitTolerances() { ConvexKit::SetTolerances({0.0001f, 1.02f, 0.00001f}); }

DT_Transform Place(const eConvex* volume, const Matrix34& m)
{
    float m44[16];
    Matrix34::ToKitTransform(m44, m);
    DT_Transform placed;
    placed.shape = volume;
    // The program multiplies row vectors, the kit column vectors: rows become columns.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            placed.transform.basis[r * 3 + c] = m44[c * 4 + r];
    placed.transform.origin[0] = m44[12];
    placed.transform.origin[1] = m44[13];
    placed.transform.origin[2] = m44[14];
    placed.transform.type = 7;
    return placed;
}

struct eBoxFrame
{
    Vector3 axis[3]; // unit
    Vector3 half;
    Vector3 centre;
};

eBoxFrame FrameOf(const eBox& box, const Matrix34& world)
{
    eBoxFrame f;
    const Vector3 rows[3] = {world.X, world.Y, world.Z};
    const Vector3& h = box.GetHalfSizes();
    const float half[3] = {h.x, h.y, h.z};
    float scaled[3];
    for (int i = 0; i < 3; ++i) {
        const float length = rows[i].Length();
        f.axis[i] = length > 0.0f ? rows[i] * (1.0f / length) : rows[i];
        scaled[i] = half[i] * length;
    }
    f.half = {scaled[0], scaled[1], scaled[2]};
    f.centre = world.T;
    return f;
}

float Half(const eBoxFrame& f, int i)
{
    return i == 0 ? f.half.x : i == 1 ? f.half.y : f.half.z;
}

float Radius(const eBoxFrame& f, const Vector3& n)
{
    return f.half.x * std::fabs(Vector3::Dot(f.axis[0], n)) + f.half.y * std::fabs(Vector3::Dot(f.axis[1], n)) +
           f.half.z * std::fabs(Vector3::Dot(f.axis[2], n));
}

// How far the two boxes' extents along a unit axis overlap.
float Overlap(const eBoxFrame& a, const eBoxFrame& b, const Vector3& n)
{
    return Radius(a, n) + Radius(b, n) - std::fabs(Vector3::Dot(a.centre - b.centre, n));
}

// The face axis of the box best aligned with d, its sign and the alignment.
float BestFace(const eBoxFrame& f, const Vector3& d, int& axis, float& sign)
{
    float best = -1.0f;
    for (int i = 0; i < 3; ++i) {
        const float a = Vector3::Dot(f.axis[i], d);
        if (std::fabs(a) > best) {
            best = std::fabs(a);
            axis = i;
            sign = a >= 0.0f ? 1.0f : -1.0f;
        }
    }
    return best;
}

// Keeps the part of the polygon where dot(p, n) <= limit.
int ClipPolygon(const Vector3* in, int count, const Vector3& n, float limit, Vector3* out)
{
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const Vector3& a = in[i];
        const Vector3& b = in[(i + 1) % count];
        const float da = Vector3::Dot(a, n) - limit, db = Vector3::Dot(b, n) - limit;
        if (da <= 0.0f)
            out[kept++] = a;
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f))
            out[kept++] = a + (b - a) * (da / (da - db));
    }
    return kept;
}

} // namespace

int BoxManifold(const eBox& first, const eBox& second, const Matrix34& firstWorld, const Matrix34& secondWorld,
                const Vector3& direction, Vector3& normal, ManifoldPoint (&points)[8])
{
    const eBoxFrame frames[2] = {FrameOf(first, firstWorld), FrameOf(second, secondWorld)};
    // The first box's face toward the second looks along -direction, the
    // second's toward the first along +direction.
    int axes[2] = {0, 0};
    float signs[2] = {1.0f, 1.0f};
    const float alignFirst = BestFace(frames[0], direction * -1.0f, axes[0], signs[0]);
    const float alignSecond = BestFace(frames[1], direction, axes[1], signs[1]);
    // The second box's face is preferred on a near tie, so a crate resting
    // on another keeps the lower one's top as its reference.
    const int ref = alignSecond + 0.001f >= alignFirst ? 1 : 0;
    const int inc = 1 - ref;
    if ((ref == 1 ? alignSecond : alignFirst) < 0.8f)
        return 0;
    const eBoxFrame& r = frames[ref];
    const eBoxFrame& o = frames[inc];
    const int k = axes[ref];
    const Vector3 faceNormal = r.axis[k] * signs[ref];
    // A face only stands for the contact when the boxes overlap along its
    // normal about as little as along the direction: otherwise two edges
    // cross at a slant and the face's normal would push them apart askew.
    if (Overlap(frames[0], frames[1], faceNormal) > 1.2f * Overlap(frames[0], frames[1], direction) + 0.05f)
        return 0;
    const float faceOffset = Vector3::Dot(r.centre, faceNormal) + Half(r, k);
    // The incident face: the other box's face most against the reference.
    int ik = 0;
    float isign = 1.0f;
    BestFace(o, faceNormal * -1.0f, ik, isign);
    const int u = (ik + 1) % 3, v = (ik + 2) % 3;
    const Vector3 faceCentre = o.centre + o.axis[ik] * (isign * Half(o, ik));
    const Vector3 du = o.axis[u] * Half(o, u), dv = o.axis[v] * Half(o, v);
    Vector3 polygon[2][8] = {{faceCentre + du + dv, faceCentre - du + dv, faceCentre - du - dv, faceCentre + du - dv}};
    int count = 4;
    int current = 0;
    // Clipped by the four side planes of the reference face.
    for (int side = 1; side <= 2 && count > 0; ++side) {
        const int a = (k + side) % 3;
        const Vector3& n = r.axis[a];
        const float c = Vector3::Dot(r.centre, n);
        count = ClipPolygon(polygon[current], count, n, c + Half(r, a), polygon[1 - current]);
        current = 1 - current;
        count = ClipPolygon(polygon[current], count, n * -1.0f, -c + Half(r, a), polygon[1 - current]);
        current = 1 - current;
    }
    int found = 0;
    for (int i = 0; i < count && found < 8; ++i) {
        const Vector3& p = polygon[current][i];
        const float separation = Vector3::Dot(p, faceNormal) - faceOffset;
        if (!(separation < 0.0f))
            continue;
        // On the first box's surface: its own corner, or the second's corner
        // brought up onto the first's face.
        points[found].point = ref == 1 ? p : p - faceNormal * separation;
        points[found].depth = -separation;
        ++found;
    }
    normal = ref == 1 ? faceNormal : faceNormal * -1.0f;
    return found;
}

bool Intersect(const eConvex* first, const eConvex* second, const Matrix34& firstWorld, const Matrix34& secondWorld)
{
    SetKitTolerances();
    const DT_Transform a = Place(first, firstWorld), b = Place(second, secondWorld);
    ConvexKit::KitVector v;
    return ConvexKit::Intersect(a, b, v);
}

namespace {
// Main thread only, as the collision pairs that ask.
eCollisionDebugLines g_lastPenetration;
bool g_keepPenetration = false;
} // namespace

const eCollisionDebugLines& CollisionDebugLines()
{
    return g_lastPenetration;
}

void KeepCollisionDebugLines(bool on)
{
    if (!on)
        g_lastPenetration = eCollisionDebugLines();
    g_keepPenetration = on;
}

bool CommonPoint(const eConvex* first, const eConvex* second, const Matrix34& firstWorld, const Matrix34& secondWorld,
                 ContactResult& result)
{
    SetKitTolerances();
    const DT_Transform a = Place(first, firstWorld), b = Place(second, secondWorld);
    ConvexKit::KitVector v, pa, pb;
    if (!ConvexKit::CommonPoint(a, b, v, pa, pb))
        return false;
    result.point = {pa.x, pa.y, pa.z};
    result.distance = Vector3::NormalizeFrom(result.direction, Vector3(pb.x - pa.x, pb.y - pa.y, pb.z - pa.z), 1.0f);
    if (g_keepPenetration) {
        g_lastPenetration.valid = true;
        g_lastPenetration.first = result.point;
        g_lastPenetration.second = Vector3(pb.x, pb.y, pb.z);
    }
    return true;
}

} // namespace TraceVolume
