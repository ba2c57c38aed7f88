// A bone transform as animations keep it: a unit quaternion {w, x, y, z}
// and a position, seven floats.
//
// Keys of binary animations, blend targets and smoothing starts are these;
// bones take them as local matrices. A mirrored bone keeps its matrix with
// the third axis row negated, so the rotation part stays a rotation. Plain
// values, pure functions (inline: they run for every animated bone each
// quant), callable from any thread.
#pragma once

#include "geometry/eQuaternion.h"

namespace Bone {

struct eTransform
{
    Quaternion rotation;
    Vector3 position;

    // A local matrix as a transform; mirrored negates its third row first.
    static eTransform FromMatrix(const Matrix34& matrix, bool mirrored);
    // The matrix of the transform; mirrored negates its third row.
    void ToMatrix(Matrix34& out, bool mirrored) const
    {
        rotation.ToMatrix(out);
        if (mirrored)
            out.Z = -out.Z;
        out.T = position;
    }
    // Rotation by the engine's quaternion blend, position linearly.
    static eTransform Interpolate(const eTransform& from, const eTransform& to, float t)
    {
        return {Quaternion::Slerp(from.rotation, to.rotation, t), from.position + (to.position - from.position) * t};
    }
};

} // namespace Bone
