/*
 * Answers overlap and penetration queries by handing pairs of placed shapes to libccd. A query
 * builds its ccd_t from g_tolerances, so new tolerances count from the next query on. libccd calls
 * back into SupportOf, which turns the world direction into local axes, asks the shape for its
 * support point and places that in the world. Intersect runs GJK for a yes or no; CommonPoint runs
 * MPR, which also yields depth and direction.
 */
#include "platform/collision/eConvexKit.h"

#include <ccd/ccd.h>

namespace ConvexKit {

namespace {

// Degenerate shapes can make GJK cycle; a bound turns that into an answer.
constexpr unsigned long kMaxIterations = 200;

Tolerances g_tolerances;

// The transpose is right even for a scaled basis, since d . (B p) = (B^T d) . p. A basis scaling x
// by 2 turns (1, 1, 0) into (2, 1, 0). The result is not normalised, so Support must accept any
// length.
KitVector ToLocal(const KitTransform& t, const ccd_vec3_t* d)
{
    // Direction into local coordinates: transpose of the basis.
    const float* b = t.basis;
    const float x = float(ccdVec3X(d)), y = float(ccdVec3Y(d)), z = float(ccdVec3Z(d));
    return {b[0] * x + b[3] * y + b[6] * z, b[1] * x + b[4] * y + b[7] * z, b[2] * x + b[5] * y + b[8] * z};
}

void ToWorld(const KitTransform& t, const KitVector& p, ccd_vec3_t* out)
{
    const float* b = t.basis;
    ccdVec3Set(out, double(b[0]) * p.x + double(b[1]) * p.y + double(b[2]) * p.z + t.origin[0],
               double(b[3]) * p.x + double(b[4]) * p.y + double(b[5]) * p.z + t.origin[1],
               double(b[6]) * p.x + double(b[7]) * p.y + double(b[8]) * p.z + t.origin[2]);
}

void SupportOf(const void* object, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const DT_Transform& placed = *static_cast<const DT_Transform*>(object);
    ToWorld(placed.transform, placed.shape->Support(ToLocal(placed.transform, dir)), out);
}

// MPR starts from a point inside each shape, and the local origin is given as that point, so a
// shape has to contain its own origin.
void CentreOf(const void* object, ccd_vec3_t* out)
{
    const DT_Transform& placed = *static_cast<const DT_Transform*>(object);
    ToWorld(placed.transform, KitVector{}, out);
}

ccd_t MakeKit()
{
    ccd_t kit;
    // Fills in libccd's defaults, so it must run before the fields below are set.
    CCD_INIT(&kit);
    kit.support1 = SupportOf;
    kit.support2 = SupportOf;
    kit.center1 = CentreOf;
    kit.center2 = CentreOf;
    kit.max_iterations = kMaxIterations;
    kit.epa_tolerance = g_tolerances.absolute;
    kit.mpr_tolerance = g_tolerances.absolute;
    kit.dist_tolerance = g_tolerances.distance;
    return kit;
}

} // namespace

void SetTolerances(const Tolerances& tolerances) { g_tolerances = tolerances; }
const Tolerances& GetTolerances() { return g_tolerances; }
void ResetTolerances() { g_tolerances = Tolerances(); }

bool Intersect(const DT_Transform& a, const DT_Transform& b, KitVector&)
{
    if (!a.shape || !b.shape)
        return false;
    const ccd_t kit = MakeKit();
    return ccdGJKIntersect(&a, &b, &kit) != 0;
}

bool CommonPoint(const DT_Transform& a, const DT_Transform& b, KitVector& v, KitVector& pa, KitVector& pb)
{
    if (!a.shape || !b.shape)
        return false;
    const ccd_t kit = MakeKit();
    ccd_real_t depth = 0;
    ccd_vec3_t dir, pos;
    if (ccdMPRPenetration(&a, &b, &kit, &depth, &dir, &pos) != 0)
        return false;
    // dir is the way b must move by depth to separate, so a moves the other way:
    // a's deepest point sits half a depth along dir, b's half a depth against it.
    const double h = depth * 0.5;
    pa = {float(ccdVec3X(&pos) + ccdVec3X(&dir) * h), float(ccdVec3Y(&pos) + ccdVec3Y(&dir) * h),
          float(ccdVec3Z(&pos) + ccdVec3Z(&dir) * h)};
    pb = {float(ccdVec3X(&pos) - ccdVec3X(&dir) * h), float(ccdVec3Y(&pos) - ccdVec3Y(&dir) * h),
          float(ccdVec3Z(&pos) - ccdVec3Z(&dir) * h)};
    // With pos at zero, dir (1, 0, 0) and depth 0.2, pa.x is 0.1, pb.x is -0.1 and v.x is -0.2: a
    // moves back along x.
    v = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    return true;
}

} // namespace ConvexKit

// Scales with the length of v: (0, 0, 2) with support point (1, 1, 3) gives 6. For a unit v it is
// the shape's extent from its local origin.
float DT_Convex::SupportValue(const ConvexKit::KitVector& v) const
{
    const ConvexKit::KitVector p = Support(v);
    return v.x * p.x + v.y * p.y + v.z * p.z;
}
