#include "geometry/trace/eConvexQueries.h"

#include "geometry/trace/eTraceVolume.h"
#include "platform/collision/eConvexKit.h"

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

} // namespace

bool Intersect(const eConvex* first, const eConvex* second, const Matrix34& firstWorld, const Matrix34& secondWorld)
{
    SetKitTolerances();
    const DT_Transform a = Place(first, firstWorld), b = Place(second, secondWorld);
    ConvexKit::KitVector v;
    return ConvexKit::Intersect(a, b, v);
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
    return true;
}

} // namespace TraceVolume
