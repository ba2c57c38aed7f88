// The value steps every IK kind shares (take, restore, apply, reach, step),
// written once as templates over the bone's static type: instantiated on the
// template base they make virtual calls, on a kind whose operations are final
// (the chain walks' eIkKinds) none. Private to the IK sources.
#pragma once

#include "animation/eIkBone.h"
#include "core/eQuantControl.h"

#include <cmath>
#include <emmintrin.h>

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

inline float QuantPeriod()
{
    // The one instance, found once.
    static const eQuantControl& control = eQuantControl::Instance();
    return float(control.GetQuantPeriod());
}

inline float QuantStep(float speed)
{
    return QuantPeriod() * speed;
}

// The twelve floats' bits alike (memcmp's answer), three blocks of four
// compared as integers in registers instead of a call per matrix.
inline bool SameBits(const Matrix34& a, const Matrix34& b)
{
    const auto block = [](const Matrix34& m, int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.Data() + 4 * i));
    };
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(block(a, 0), block(b, 0)),
                                                     _mm_cmpeq_epi32(block(a, 1), block(b, 1))),
                                       _mm_cmpeq_epi32(block(a, 2), block(b, 2)));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

} // namespace Bone::IkSteps

// Inline: every reach takes it, and the common chains' walks are one function.
inline const Matrix34& eParametricBone::InverseBaseFrame()
{
    eBone* parent = GetParent();
    const Matrix34& parentWorld = parent ? parent->GetWorldMatrix() : Matrix34::Identity;
    eBaseInverse& kept = m_baseInverse;
    using Bone::IkSteps::SameBits;
    // The parent's world matrix first: under a joint that moved it differs,
    // and the local matrix, which seldom changes, is not compared.
    if (kept.valid && SameBits(kept.parentWorld, parentWorld) && SameBits(kept.local, m_local))
        return kept.inverse;
    Matrix34 base;
    Matrix34::Multiply(base, m_local, parentWorld);
    // A singular frame solves as if it were the identity instead of dividing by zero.
    if (!Matrix34::Invert(kept.inverse, base))
        kept.inverse = Matrix34::Identity;
    kept.local = m_local;
    kept.parentWorld = parentWorld;
    kept.valid = true;
    return kept.inverse;
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::TakeValueAs(K& bone, const T& value)
{
    // The root's handler may let the bone go while it is invalidated: it
    // lives until its value is written.
    eHoldIfCounted<eBone> hold(bone);
    bone.InvalidateWorldMatrix();
    bone.m_value = value;
    bone.Normalize(bone.m_value);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::SaveValueAs(K& bone)
{
    if (bone.IsValueSaved())
        return;
    bone.m_saved = bone.m_value;
    bone.SetFlag(FlagIkSaved, true);
}

template <class T, class L>
template <class K, class Take>
inline void eTemplateIkBone<T, L>::RestoreValueWith(K& bone, Take&& take)
{
    if (!bone.IsValueSaved())
        return;
    take(bone.m_saved);
    bone.SetFlag(FlagIkSaved, false);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::RestoreValueAs(K& bone)
{
    // Its flag is cleared after the taking, which may run the root's handler.
    eHoldIfCounted<eBone> hold(bone);
    RestoreValueWith(bone, [&bone](const T& value) { TakeValueAs(bone, value); });
}

template <class T, class L>
template <class K, class Take, class Step>
inline void eTemplateIkBone<T, L>::ApplySolutionWith(K& bone, bool instantly, Take&& take, Step&& step)
{
    if (!bone.IsSolutionPending())
        return;
    if (instantly)
        take(bone.m_target);
    else
        step(bone.m_target);
    bone.SetFlag(FlagIkPending, false);
}

template <class T, class L>
template <class K>
inline void eTemplateIkBone<T, L>::ApplySolutionAs(K& bone, bool instantly)
{
    eHoldIfCounted<eBone> hold(bone);
    ApplySolutionWith(
        bone, instantly, [&bone](const T& value) { TakeValueAs(bone, value); },
        [&bone](const T& value) { bone.StepToward(value); });
}

template <class T, class L>
template <class K>
inline bool eTemplateIkBone<T, L>::SolveAs(K& bone, const Matrix34& effector, const eIkRequest& request)
{
    bone.SetFlag(FlagIkPending, true);
    return SolveTargetAs(bone, effector, request);
}

template <class T, class L>
template <class K>
inline bool eTemplateIkBone<T, L>::SolveTargetAs(K& bone, const Matrix34& effector, const eIkRequest& request)
{
    bone.SolveValue(bone.m_solved, bone.InverseBaseFrame(), effector, request);
    bone.Normalize(bone.m_solved);
    bone.m_target = bone.m_solved;
    bone.Constrain(bone.m_target);
    return Bone::IkSteps::Same(bone.m_value, bone.m_target);
}

template <class T, class L>
template <class K>
inline bool eTemplateIkBone<T, L>::ReachAs(K& bone, const Matrix34& effector, const eIkRequest& request)
{
    if (!bone.IsEnabled()) {
        bone.SetFlag(FlagIkPending, false);
        return true;
    }
    const bool already = SolveAs(bone, effector, request);
    TakeValueAs(bone, bone.m_target);
    return already;
}

template <class K, class Take>
inline void eSingleParameterIkBone::StepTowardWith(K& bone, float value, Take&& take, float period)
{
    float step = value;
    bone.Constrain(step);
    bone.m_stepTarget = step;
    const float diff = step - bone.m_value;
    const float e = period * bone.m_speed;
    if (std::fabs(diff) < e)
        take(step);
    else if (diff > 0.0f)
        take(bone.m_value + e);
    else if (diff < 0.0f)
        take(bone.m_value - e);
}

template <class K> inline void eSingleParameterIkBone::StepTowardAs(K& bone, float value)
{
    StepTowardWith(bone, value, [&bone](float taken) { TakeValueAs(bone, taken); }, Bone::IkSteps::QuantPeriod());
}
