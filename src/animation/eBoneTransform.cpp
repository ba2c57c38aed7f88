#include "animation/eBoneTransform.h"

namespace Bone {

eTransform eTransform::FromMatrix(const Matrix34& matrix, bool mirrored)
{
    Matrix3 axes = matrix.Axes();
    if (mirrored)
        axes.Z = -axes.Z;
    return {Quaternion::FromRotation(axes), matrix.T};
}

void eTransform::ToMatrix(Matrix34& out, bool mirrored) const
{
    rotation.ToMatrix(out);
    if (mirrored)
        out.Z = -out.Z;
    out.T = position;
}

eTransform eTransform::Interpolate(const eTransform& from, const eTransform& to, float t)
{
    return {Quaternion::Slerp(from.rotation, to.rotation, t), from.position + (to.position - from.position) * t};
}

} // namespace Bone
