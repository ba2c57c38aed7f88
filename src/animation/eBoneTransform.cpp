#include "animation/eBoneTransform.h"

#include "animation/ePoseLanes.h"

namespace Bone {

eTransform eTransform::FromMatrix(const Matrix34& matrix, bool mirrored)
{
    Matrix3 axes = matrix.Axes();
    if (mirrored)
        axes.Z = -axes.Z;
    return {Quaternion::FromRotation(axes), matrix.T};
}

eArc ArcBetween(const Quaternion& a, const Quaternion& b)
{
    const float d = Quaternion::Dot(a, b);
    return Lanes::ArcOfDot(d < 0.0f ? -d : d);
}

void PoseMatrices(const ePoseSlot* slots, size_t count, const eTransform* from, const eTransform* to,
                  const eArc* arcs, float t, const eTransform* start, float s, Matrix34* out)
{
    // The lanes' steps are the ones a pose made into its bones takes
    // (ePoseLanes.h), so both give the same bits, NaNs included.
    size_t i = Lanes::PoseGroups({slots, count, from, to, arcs, t, start, s},
                                 [out](size_t k) -> Matrix34& { return out[k]; });
    for (; i < count; ++i) {
        eTransform pose = eTransform::Interpolate(from[slots[i].slot], to[slots[i].slot], t);
        if (start)
            pose = eTransform::Interpolate(start[slots[i].slot], pose, s);
        pose.ToMatrix(out[i], slots[i].mirrored != 0);
    }
}

} // namespace Bone
