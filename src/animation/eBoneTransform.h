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

#include <cstddef>
#include <cstdint>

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

// The arc the blend takes between two keys further apart than its linear
// limit: half the angle between them and that half angle's sine, worked out
// as the blend does. A file keeps them for its neighbouring key frames, where
// every pose between the two would work them out again.
struct eArc
{
    float half;
    float sine;
};
// The arc of two rotations: from the dot of the blend, turned positive.
eArc ArcBetween(const Quaternion& a, const Quaternion& b);

// One bone of a pose: its key slot and whether its matrix is mirrored.
struct ePoseSlot
{
    int32_t slot;
    uint8_t mirrored;
};

// The local matrices of a pose, bone by bone exactly as Interpolate(from,
// to, t) gives them, then, with a start, Interpolate(start, that, s), turned
// into matrices by ToMatrix: out[i] for slots[i]. Four bones at a time, one
// per SSE lane, every lane doing the float operations of the plain code in
// their order, so the bits are the same. Arcs, when given, are those of from
// and to by slot (ArcBetween), taken instead of being worked out.
void PoseMatrices(const ePoseSlot* slots, size_t count, const eTransform* from, const eTransform* to,
                  const eArc* arcs, float t, const eTransform* start, float s, Matrix34* out);

// PoseMatrices' inputs as one value, for a pose its bones take as it is made
// (eBone::SetPose).
struct ePoseKeys
{
    const ePoseSlot* slots;
    size_t count;
    const eTransform* from;
    const eTransform* to;
    const eArc* arcs;
    float t;
    const eTransform* start;
    float s;
};

} // namespace Bone
