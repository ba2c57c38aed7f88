// CSG terms: solids as implicit functions whose value is negative or zero
// inside and positive outside. The half-space is the only concrete term; it
// is the plane type of polyhedron faces, triangle distances and the walls of
// the box edge point. Plain objects, no reference counting; any thread.
#pragma once

#include "core/eVector.h"

#include <vector>

// What a probe reports: the term's normal at the point and its value there.
struct eCSGProbe
{
    Vector3 normal;
    float value = 0.0f;
};

class eCSGObject
{
public:
    virtual ~eCSGObject() = default;
    virtual float Evaluate(const Vector3& p) const = 0;
    // The base knows no normal: false, nothing written.
    virtual bool Probe(const Vector3& p, eCSGProbe& out) const;
    bool Contains(const Vector3& p) const { return Evaluate(p) <= 0.0f; }
};

class eCSGPlane3 : public eCSGObject
{
public:
    Vector3 normal;
    float d;

    // Values left unset, as for a plain struct.
    eCSGPlane3() {}
    // Through three points: normal = normalise((b - a) x (c - a)).
    eCSGPlane3(const Vector3& a, const Vector3& b, const Vector3& c);
    // The normal is taken as given, not normalised.
    eCSGPlane3(const Vector3& point, const Vector3& n) : normal(n), d(-Vector3::Dot(n, point)) {}

    float Evaluate(const Vector3& p) const override { return Vector3::Dot(normal, p) + d; }
    // Writes the normal and the value; true when the point is strictly inside.
    bool Probe(const Vector3& p, eCSGProbe& out) const override;
};

// Base of terms over several children; no concrete n-ary term exists yet.
class eCSGNaryTerm : public eCSGObject
{
public:
    std::vector<const eCSGObject*> children; // not owned
};
