// The "blend" animation: the skeleton moves from whatever pose it has into
// the first or the last frame of a binary animation file over a duration.
//
// A start command's value is the blend's duration in game milliseconds, not
// a speed. The animator captures the current local matrices and the target
// keys at the start and interpolates between them at elapsed / duration each
// quant; a pose already within 0.5 units and 0.1 radians of the target ends
// after one step. Bones of the file the skeleton lacks are skipped. Main
// thread only.
#pragma once

#include "animation/eBinaryAnimation.h"
#include "animation/eBoneAnimationSystem.h"

#include <string>
#include <vector>

namespace Bone {

class eBlendAnimation : public eAnimation
{
public:
    ~eBlendAnimation() override;

    eAnimator* CreateAnimator(eBone* owner) override;
    void Read(eSDLReader& reader) override;

    // Blends to a file without a text entry; begin: its first frame, else its last.
    void SetAnimation(eBinaryAnimation* animation, bool begin);
    eBinaryAnimation* GetAnimation() const { return m_animation; }
    bool TargetsFirstFrame() const { return m_begin != 0; }

private:
    eBinaryAnimation* m_animation = nullptr;
    uint8_t m_begin = 1;
};

class eBlendAnimator : public eAnimator
{
public:
    eBlendAnimator(eBlendAnimation* definition, eBone* owner);

    void Describe(std::string& text) const override;
    void OnHierarchyChanged() override { BuildBoneMap(); }
    bool Command(uint32_t flags, float value) override;
    int Step() override;
    bool IsPlaying() const override { return m_duration > 0; }
    float GetSpeed() const override { return 1.0f; }
    float GetPosition() const override { return float(m_elapsed); }
    eBlendState SaveBlend() const override;
    bool TakeUpBlend(const eBlendState& blend) override;

    int32_t GetElapsed() const { return m_elapsed; }
    int32_t GetDuration() const { return m_duration; }

private:
    struct eMapEntry
    {
        eBone* bone = nullptr;
        int32_t keySlot = -1;
        uint8_t mirrored = 0;
    };

    const eBlendAnimation& Definition() const { return *static_cast<const eBlendAnimation*>(m_definition); }
    void BuildBoneMap();
    void Capture();
    void Apply();

    eBone* m_owner;
    std::vector<eMapEntry> m_map;
    std::vector<eTransform> m_start;
    std::vector<eTransform> m_target;
    int32_t m_elapsed = 0;
    int32_t m_duration = 0;
};

} // namespace Bone
