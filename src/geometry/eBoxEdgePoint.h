// The box edge point of the throwing aimer: for a point near a face of a
// placed box, the point where the world's up direction, projected into that
// face, leaves the face, so a throw can aim over the obstacle's edge. A point
// near no face, or a direction that crosses no wall ahead, comes back
// unchanged. Pure function; any thread. The form for a placed trace box is
// declared with the trace shapes.
#pragma once

#include "geometry/eMatrix.h"

namespace CSG {

// For a box of the given half sizes placed by world and its inverse.
Vector3 ComputeVolumePoint(const Vector3& half, const Matrix34& world, const Matrix34& inverse,
                           const Vector3& worldPoint);

} // namespace CSG
