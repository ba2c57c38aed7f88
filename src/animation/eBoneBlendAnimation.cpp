/*
 * Moves a skeleton from the pose it has into one end frame of an animation file. The definition
 * holds the file and which end to aim for; the animator looks the file's bones up on its owner,
 * captures a start and a target pose per key slot when a command starts it, and writes the
 * interpolated matrices at each step. The duration doubles as the playing state: above zero the
 * blend runs, at zero it is stopped, while the elapsed time and both poses stay for a resume.
 */
#include "animation/eBoneBlendAnimation.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Bone {

namespace {
// A pose this close to the target counts as reached.
constexpr float kReachedDistance = 0.5f;
constexpr float kReachedAngle = 0.1f;
} // namespace

eBlendAnimation::~eBlendAnimation()
{
    if (m_animation)
        m_animation->Release();
}

void eBlendAnimation::SetAnimation(eBinaryAnimation* animation, bool begin)
{
    eRefPtr<eBinaryAnimation>::Assign(m_animation, animation);
    m_begin = begin ? 1 : 0;
}

eAnimator* eBlendAnimation::CreateAnimator(eBone* owner)
{
    // Without a file there is no animator, so the animator's methods use the definition's
    // animation unchecked.
    return m_animation ? new eBlendAnimator(this, owner) : nullptr;
}

void eBlendAnimation::Read(eSDLReader& reader)
{
    m_name = eTag(reader.ReadString());
    std::string file;
    // Blocks may repeat; the last one decides both the file and the end.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (reader.ReadIdentifier(true) != "pose")
            reader.RaiseError("eBoneBlendAnimation", __LINE__, "unexpected token");
        const std::string name = reader.ReadString();
        file = name + ".anm";
        const std::string end = reader.ReadIdentifier(true);
        if (end == "begin")
            m_begin = 1;
        else if (end == "end")
            m_begin = 0;
        else
            reader.RaiseError("eBoneBlendAnimation", __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
    // Lets go of the animation held before, because the next line overwrites the pointer directly;
    // the end just read is passed back in to keep it.
    SetAnimation(nullptr, m_begin != 0);
    m_animation = Animation::LoadAnimationFile(reader, file, "eBoneBlendAnimation");
}

eBlendAnimator::eBlendAnimator(eBlendAnimation* definition, eBone* owner) : eAnimator(definition), m_owner(owner)
{
    BuildBoneMap();
}

// The poses are indexed by key slot, not by map entry, so a rebuild in the middle of a blend
// leaves them alone. Without an owner, or for a name it lacks, the bone stays null and Capture and
// Apply pass the entry over.
void eBlendAnimator::BuildBoneMap()
{
    const std::vector<eBinaryAnimation::eBoneEntry>& map = Definition().GetAnimation()->GetBoneMap();
    m_map.assign(map.size(), eMapEntry());
    for (size_t i = map.size(); i-- > 0;) {
        m_map[i].bone = m_owner ? m_owner->FindBone(map[i].name) : nullptr;
        m_map[i].keySlot = map[i].keySlot;
        m_map[i].mirrored = map[i].mirrored;
    }
}

void eBlendAnimator::Describe(std::string& text) const
{
    eAnimator::Describe(text);
    char line[64];
    std::snprintf(line, sizeof line, " frame %d / %d", int(m_elapsed), int(m_duration));
    text += line;
}

void eBlendAnimator::Capture()
{
    const eBinaryAnimation& file = *Definition().GetAnimation();
    const eBinaryAnimation::eFrame& frame = Definition().TargetsFirstFrame() ? file.GetFrames().front()
                                                                               : file.GetFrames().back();
    m_start.assign(size_t(file.GetSlotCount()), eTransform());
    m_target.assign(size_t(file.GetSlotCount()), eTransform());
    float distance = 0.0f, angle = 0.0f;
    for (const eMapEntry& entry : m_map) {
        if (!entry.bone || entry.keySlot < 0)
            continue;
        const size_t t = size_t(entry.keySlot);
        m_target[t] = file.GetKey(frame, entry.keySlot);
        m_start[t] = eTransform::FromMatrix(entry.bone->GetLocalMatrix(), entry.mirrored != 0);
        distance = std::max(distance, (m_target[t].position - m_start[t].position).Length());
        // A quaternion and its negative are the same rotation, hence the absolute value; the cap
        // at 1 keeps rounding from pushing acos out of its domain.
        const float dot = std::fabs(Quaternion::Dot(m_start[t].rotation, m_target[t].rotation));
        angle = std::max(angle, std::acos(std::min(1.0f, dot)));
    }
    // One millisecond is left rather than zero, so that a step still runs and puts the bones
    // exactly on the target.
    if ((distance < kReachedDistance && angle < kReachedAngle) || m_map.empty())
        m_duration = 1;
}

void eBlendAnimator::Apply()
{
    // Needs a duration above zero, which each caller sees to first. With 150 of 200 elapsed t is
    // 0.75; a step that overshoots to 250 is held at 1.
    const float t = std::clamp(float(m_elapsed) / float(m_duration), 0.0f, 1.0f);
    std::vector<eBone*> bones;
    std::vector<Matrix34> matrices;
    for (const eMapEntry& entry : m_map) {
        if (!entry.bone || entry.keySlot < 0)
            continue;
        const size_t slot = size_t(entry.keySlot);
        bones.push_back(entry.bone);
        matrices.emplace_back();
        eTransform::Interpolate(m_start[slot], m_target[slot], t).ToMatrix(matrices.back(), entry.mirrored != 0);
    }
    eBone::SetLocalMatrices(bones.data(), matrices.data(), bones.size());
}

bool eBlendAnimator::Command(uint32_t flags, float value)
{
    if (flags & ANM_TO_END) {
        // One of one makes t exactly 1, so Apply writes the target itself; the zero afterwards
        // marks the blend as stopped.
        m_elapsed = 1;
        m_duration = 1;
        Capture();
        Apply();
        m_duration = 0;
    }
    if (flags & (ANM_START | ANM_RESUME)) {
        // Truncated toward zero, and far beyond any game time before the cast.
        m_duration = std::fabs(value) < 2147483647.0f ? int32_t(value) : (value > 0.0f ? INT32_MAX : INT32_MIN);
        // A value of 0.9 truncates to 0 and is refused here, as is NaN, which fails both
        // comparisons above and becomes INT32_MIN.
        if (m_duration < 1) {
            LOG_WARNING("Blend duration is invalid!");
            m_duration = 0;
            return false;
        }
        if (flags & ANM_RESUME) {
            if (!Definition().HasFlag(eAnimation::FlagResume))
                LOG_WARNING(Core::format("calling ANM_RESUME for unresumable blend \"%1%\"") %
                            Definition().GetName().Str());
            m_elapsed = std::clamp(m_elapsed, 0, m_duration);
            // A resume that reaches a fresh animator has no poses to blend between yet.
            if (m_target.size() != size_t(Definition().GetAnimation()->GetSlotCount()))
                Capture();
        } else {
            m_elapsed = 0;
            Capture();
            // The first step is taken at once, so a blend no longer than one quant ends inside
            // this command, which then answers false.
            Step();
        }
    }
    if (flags & ANM_STOP)
        m_duration = 0;
    return m_duration > 0;
}

eBlendState eBlendAnimator::SaveBlend() const
{
    eBlendState blend;
    if (m_duration > 0) {
        blend.span = m_duration;
        blend.elapsed = m_elapsed;
        blend.from = m_start;
        blend.to = m_target;
    }
    return blend;
}

bool eBlendAnimator::TakeUpBlend(const eBlendState& blend)
{
    const size_t slots = size_t(Definition().GetAnimation()->GetSlotCount());
    if (blend.IsEmpty() || blend.from.size() != slots || blend.to.size() != slots)
        return false;
    m_duration = blend.span;
    m_elapsed = std::min(blend.elapsed, blend.span);
    m_start = blend.from;
    m_target = blend.to;
    Apply();
    return true;
}

int eBlendAnimator::Step()
{
    if (m_duration <= 0)
        return StepIdle;
    m_elapsed += eQuantControl::Instance().GetQuantPeriod();
    // Must come before the stop below, which zeroes the duration Apply divides by.
    Apply();
    if (m_elapsed >= m_duration)
        Command(ANM_STOP, 1.0f);
    return m_duration > 0 ? StepRunning : StepFinished;
}

} // namespace Bone
