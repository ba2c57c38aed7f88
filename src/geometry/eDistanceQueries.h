// Small 3-D queries shared by the trace volumes and the simulation: line
// against plane, point to segment and triangle, a quadratic solver, the two
// contact records and the launch solution that lobs a projectile onto a
// target under gravity. Pure functions; any thread.
#pragma once

#include "core/eVector.h"

class eCSGPlane3;

namespace Geometry {

struct ContactRecord
{
    Vector3 normal;   // unit, from the first shape's point toward the second's
    float distance = 0.0f;
    Vector3 first;    // point on the first shape
    Vector3 second;   // point on the second shape
};

struct LaunchSolution
{
    double time = 0.0;
    Vector3 direction; // unit length
};

// False when b^2 - 4ac < 0; else roots[0] = (-b - sqrt) / 2a, roots[1] = (-b + sqrt) / 2a.
bool SolveQuadratic(float a, float b, float c, float roots[2]);
// start + t * direction lies in the plane; 1e38 for a line parallel within 0.0001.
float LinePlaneParameter(const Vector3& start, const Vector3& direction, const eCSGPlane3& plane);
float PointSegmentDistance(const Vector3& a, const Vector3& b, const Vector3& point, Vector3& nearest);
// Signed (by the plane through third, second, first corner) when the nearest
// point lies inside the triangle, else the distance to the nearest of the
// three edges.
float PointTriangleDistance(const Vector3& point, const Vector3 triangle[3], Vector3& nearest);
// line: origin and unit direction. Never reports a negative distance.
bool LinePointContact(const Vector3& origin, const Vector3& direction, const Vector3& point, ContactRecord& out);
// plane: unit normal and constant. True when the point lies below the plane.
bool PlanePointContact(const Vector3& normal, float d, const Vector3& point, ContactRecord& out);
// Launch directions at the given speed that reach `to` from `from` under a
// vertical acceleration (negative z for gravity): the flatter one first.
int SolveLaunch(float speed, const Vector3& from, const Vector3& to, float gravity, LaunchSolution out[2]);

} // namespace Geometry
