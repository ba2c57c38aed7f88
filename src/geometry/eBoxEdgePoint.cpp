/*
 * Slides a point near a box face along world up, within that face, to the first wall of the face
 * outline. The work is done in box space, where faces are axis planes, and the result goes back
 * through world, so the two matrices must be inverses of each other.
 */
#include "geometry/eBoxEdgePoint.h"

#include "geometry/eCSG.h"
#include "geometry/eDistanceQueries.h"

#include <cmath>

namespace CSG {

Vector3 ComputeVolumePoint(const Vector3& h, const Matrix34& world, const Matrix34& inverse, const Vector3& worldPoint)
{
    const Vector3 q = inverse.TransformPoint(worldPoint);
    Vector3 v = inverse.RotateVector(Vector3::UnitZ);
    // The four walls of the face outline, as half-spaces facing into the box.
    eCSGPlane3 walls[4];
    // Within one unit of either x face; dropping v.x keeps the motion in that face. Near an edge,
    // x wins over y and y over z.
    if (std::fabs(q.x - h.x) <= 1.0f || std::fabs(q.x + h.x) <= 1.0f) {
        v.x = 0.0f;
        walls[0] = eCSGPlane3({0, 0, h.z}, {0, 0, -1});
        walls[1] = eCSGPlane3({0, 0, -h.z}, {0, 0, 1});
        walls[2] = eCSGPlane3({0, h.y, 0}, {0, -1, 0});
        walls[3] = eCSGPlane3({0, -h.y, 0}, {0, 1, 0});
    } else if (std::fabs(q.y - h.y) <= 1.0f || std::fabs(q.y + h.y) <= 1.0f) {
        v.y = 0.0f;
        walls[0] = eCSGPlane3({h.x, 0, 0}, {-1, 0, 0});
        walls[1] = eCSGPlane3({-h.x, 0, 0}, {1, 0, 0});
        walls[2] = eCSGPlane3({0, 0, h.z}, {0, 0, -1});
        walls[3] = eCSGPlane3({0, 0, -h.z}, {0, 0, 1});
    } else if (std::fabs(q.z - h.z) <= 1.0f || std::fabs(q.z + h.z) <= 1.0f) {
        v.z = 0.0f;
        walls[0] = eCSGPlane3({0, h.y, 0}, {0, -1, 0});
        walls[1] = eCSGPlane3({0, -h.y, 0}, {0, 1, 0});
        walls[2] = eCSGPlane3({h.x, 0, 0}, {-1, 0, 0});
        walls[3] = eCSGPlane3({-h.x, 0, 0}, {1, 0, 0});
    } else {
        return worldPoint;
    }
    float best = 1e38f;
    for (int i = 3; i >= 0; --i) {
        const float t = Geometry::LinePlaneParameter(q, v, walls[i]);
        // Only walls ahead count, nearest first: from height 1 in an upright box of half height 5,
        // the top gives 4 and the bottom -6, so 4 is used.
        if (t > 0.0f && t < 1e38f && t < best)
            best = t;
    }
    if (!(best < 1e38f))
        return worldPoint;
    return world.TransformPoint(q + v * best);
}

} // namespace CSG
