// The value steps every IK kind shares (take, restore, apply, reach, step),
// written once as templates over the bone's static type: instantiated on the
// template base they make virtual calls, on a kind whose operations are final
// (the chain walks' eIkKinds) none. Private to the IK sources.
#pragma once

#include "animation/eIkBone.h"
#include "core/eQuantControl.h"

#include <cmath>

namespace Bone::IkSteps {

inline constexpr float kSameValue = 0.00001f;

inline bool Same(float a, float b)
{
    return std::fabs(a - b) <= kSameValue;
}

inline bool Same(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= kSameValue && std::fabs(a.y - b.y) <= kSameValue &&
           std::fabs(a.z - b.z) <= kSameValue;
}

inline float QuantStep(float speed)
{
    return float(eQuantControl::Instance().GetQuantPeriod()) * speed;
}

} // namespace Bone::IkSteps

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::TakeValueAs(K& bone, const T& value)
{
    bone.InvalidateWorldMatrix();
    bone.m_value = value;
    bone.Normalize(bone.m_value);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::RestoreValueAs(K& bone)
{
    if (!bone.IsValueSaved())
        return;
    TakeValueAs(bone, bone.m_saved);
    bone.SetFlag(FlagIkSaved, false);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::ApplySolutionAs(K& bone, bool instantly)
{
    if (!bone.IsSolutionPending())
        return;
    if (instantly)
        TakeValueAs(bone, bone.m_target);
    else
        bone.StepToward(bone.m_target);
    bone.SetFlag(FlagIkPending, false);
}

template <class T, class L>
template <class K>
inline bool eTemplateIkBone<T, L>::ReachAs(K& bone, const Matrix34& effector, const eIkRequest& request)
{
    if (!bone.IsEnabled()) {
        bone.SetFlag(FlagIkPending, false);
        return true;
    }
    bone.SetFlag(FlagIkPending, true);
    bone.SolveValue(bone.m_solved, bone.InverseBaseFrame(), effector, request);
    bone.Normalize(bone.m_solved);
    bone.m_target = bone.m_solved;
    bone.Constrain(bone.m_target);
    const bool already = Bone::IkSteps::Same(bone.m_value, bone.m_target);
    TakeValueAs(bone, bone.m_target);
    return already;
}

template <class K> inline void eSingleParameterIkBone::StepTowardAs(K& bone, float value)
{
    float step = value;
    bone.Constrain(step);
    bone.m_stepTarget = step;
    const float diff = step - bone.m_value;
    const float e = Bone::IkSteps::QuantStep(bone.m_speed);
    if (std::fabs(diff) < e)
        TakeValueAs(bone, step);
    else if (diff > 0.0f)
        TakeValueAs(bone, bone.m_value + e);
    else if (diff < 0.0f)
        TakeValueAs(bone, bone.m_value - e);
}

