// IK bones read from in-memory bone files, with the game's 20 ms quant, and
// the geometry a test needs to check a solve by recomputing where the
// effector ended up.
#pragma once

#include "BoneFixture.h"

#include "animation/eIkBone.h"
#include "animation/eIkChain.h"
#include "core/eQuantControl.h"

#include <cmath>
#include <string>

constexpr float kDegree = 3.14159265f / 180.0f;

class IkBones : public BoneFiles
{
protected:
    void SetUp() override
    {
        BoneFiles::SetUp();
        Bone::RegisterIkBones();
        eQuantControl::Instance().Reset();
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    void TearDown() override
    {
        eQuantControl::Instance().Reset();
        Bone::ReleaseIkBones();
        BoneFiles::TearDown();
    }

    template <class T> static T* Find(eBone* root, const char* name)
    {
        T* bone = dynamic_cast<T*>(root->FindBone(eTag(name)));
        EXPECT_NE(bone, nullptr) << name;
        return bone;
    }
};

// Where a world point or direction lies in the frame of a joint before its
// own joint motion (its local matrix times its parent's world matrix).
struct BaseFrame
{
    explicit BaseFrame(eBone& joint)
    {
        const Matrix34 parent = joint.GetParent() ? joint.GetParent()->GetWorldMatrix() : Matrix34::Identity;
        Matrix34::Multiply(base, joint.GetLocalMatrix(), parent);
        Matrix34::Invert(inverse, base);
    }
    Vector3 Point(const Vector3& world) const { return inverse.TransformPoint(world); }
    Vector3 Direction(const Vector3& world) const { return inverse.RotateVector(world); }
    Vector3 ToWorldPoint(const Vector3& local) const { return base.TransformPoint(local); }
    Vector3 ToWorldDirection(const Vector3& local) const { return base.RotateVector(local); }

    Matrix34 base, inverse;
};

// Through atan2: an acos of a float near 1 cannot tell angles below 3e-4 apart.
inline float AngleBetween(const Vector3& a, const Vector3& b)
{
    return std::atan2(Vector3::Cross(a, b).Length(), Vector3::Dot(a, b));
}

// How far the point is from the ray through the origin along the direction;
// a point behind the origin counts by its distance to the origin.
inline float DistanceFromRay(const Vector3& point, const Vector3& origin, const Vector3& direction)
{
    Vector3 d;
    Vector3::NormalizeFrom(d, direction, 1.0f);
    const float along = Vector3::Dot(point - origin, d);
    if (along < 0.0f)
        return Vector3::Distance(point, origin);
    return Vector3::Distance(point, origin + d * along);
}

inline bool IsFinite(const Matrix34& m)
{
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m.Data()[i]))
            return false;
    return std::isfinite(m.T.x) && std::isfinite(m.T.y) && std::isfinite(m.T.z);
}
