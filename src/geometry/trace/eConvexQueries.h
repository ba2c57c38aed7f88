// Overlap tests of two placed trace volumes through the convex collision kit.
// The kit's tolerances are written before every query, so queries run on the
// main thread only. Nothing is allocated: transforms and placed shapes live on
// the stack. Volumes must not be null.
#pragma once

#include "geometry/eMatrix.h"

namespace TraceVolume {

class eConvex;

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

} // namespace TraceVolume
