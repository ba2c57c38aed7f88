#include "animation/eBoneTransform.h"

namespace Bone {

eTransform eTransform::FromMatrix(const Matrix34& matrix, bool mirrored)
{
    Matrix3 axes = matrix.Axes();
    if (mirrored)
        axes.Z = -axes.Z;
    return {Quaternion::FromRotation(axes), matrix.T};
}

} // namespace Bone
