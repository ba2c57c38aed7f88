// Overlap tests of two placed trace volumes through the convex collision kit.
// The kit's tolerances are written before every query, so queries run on the
// main thread only. Nothing is allocated: transforms and placed shapes live on
// the stack. Volumes must not be null.
#pragma once

#include "geometry/eMatrix.h"

namespace TraceVolume {

class eConvex;
class eBox;

struct ContactResult
{
    Vector3 point;     // on the first volume, world
    Vector3 direction; // unit, from the first volume's witness toward the second's
    float distance = 0.0f;
};

bool Intersect(const eConvex* first, const eConvex* second, const Matrix34& firstWorld, const Matrix34& secondWorld);
// False when apart. Moving the first volume by direction * distance brings the
// two to touching.
bool CommonPoint(const eConvex* first, const eConvex* second, const Matrix34& firstWorld, const Matrix34& secondWorld,
                 ContactResult& result);

// The witness points of the last CommonPoint that found an overlap, kept
// for the penetration debug view while KeepCollisionDebugLines is on
// (valid false before the first; turning it off forgets them). Main thread.
struct eCollisionDebugLines
{
    bool valid = false;
    Vector3 first;
    Vector3 second;
};
const eCollisionDebugLines& CollisionDebugLines();
void KeepCollisionDebugLines(bool on);

// One point of a face contact between two boxes.
struct ManifoldPoint
{
    Vector3 point; // on the first box's surface, world
    float depth = 0.0f;
};

// The face-on-face contact of two overlapping boxes along a separating
// direction (as CommonPoint gives it, from the second toward the first): the
// face of either box that best faces the other is clipped by the other's
// nearest face, and every clipped corner that lies inside is a point. The
// normal of that reference face (again from the second toward the first) is
// written to normal. 0 points when neither box has a face within about 37
// degrees of the direction, or when the boxes overlap along that face's
// normal well past their overlap along the direction (two edges cross at a
// slant): then the common point stands.
int BoxManifold(const eBox& first, const eBox& second, const Matrix34& firstWorld, const Matrix34& secondWorld,
                const Vector3& direction, Vector3& normal, ManifoldPoint (&points)[8]);

} // namespace TraceVolume
