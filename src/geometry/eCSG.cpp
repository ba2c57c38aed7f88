/*
 * Builds a plane through three points and probes it; a probe writes its result even when the point
 * is outside.
 */
#include "geometry/eCSG.h"

bool eCSGObject::Probe(const Vector3&, eCSGProbe&) const { return false; }

eCSGPlane3::eCSGPlane3(const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3::NormalizeFrom(normal, Vector3::Cross(b - a, c - a), 1.0f);
    d = -Vector3::Dot(normal, a);
}

bool eCSGPlane3::Probe(const Vector3& p, eCSGProbe& out) const
{
    out.normal = normal;
    out.value = Evaluate(p);
    return out.value < 0.0f;
}
