// The "sequence" animation: a binary animation file played frame by frame.
//
// The animator moves a position (in frames, 0 .. last frame) along the key
// frames of the file at the commanded speed, forwards or backwards, sets the
// bones' local matrices from the interpolated keys, runs the frames' actions
// (bone views shown and hidden, mesh data queued for the poly views), blends
// in from the pose it found over the definition's smooth share, and for
// "movement" definitions carries its entity along the file's placement bone
// ("pinback" keeps the top bones over a placement or body bone instead).
// Speeds are frames per game millisecond in memory, per 20 ms in text. Main
// thread only.
#pragma once

#include "animation/eBinaryAnimation.h"
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "geometry/eMatrix.h"

#include <string>
#include <vector>

namespace Bone {

class eStateAnimation : public eAnimation
{
public:
    // One point of the dynamic speed list: from this position on, this speed.
    struct eSpeedPoint
    {
        float position;
        float speed;
    };
    static constexpr float kNoParameter = 1e38f;

    explicit eStateAnimation(float smooth = 0.0f) : m_smooth(smooth) {}
    ~eStateAnimation() override;

    eAnimator* CreateAnimator(eBone* owner) override;
    void Read(eSDLReader& reader) override;
    // (last frame + 1) / (speed x factor).
    float GetDuration(float factor) const override;
    bool GetFinalPlacement(Matrix34& out, eBone* bone) const override;

    // Plays a file without a text entry (the file's reference is the caller's to keep).
    // A file given up stays held till the definition goes: an animator that
    // found its bones with it may still pose through its shared slots.
    void SetAnimation(eBinaryAnimation* animation);
    eBinaryAnimation* GetAnimation() const { return m_animation; }
    bool HasMovement() const { return m_movement != 0; }
    int32_t GetPinback() const { return m_pinback; }
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float framesPerMs) { m_speed = framesPerMs; }
    float GetSmooth() const { return m_smooth; }
    void SetSmooth(float smooth) { m_smooth = smooth; }
    const std::vector<eSpeedPoint>& GetDynamicSpeed() const { return m_dynamicSpeed; }
    const eTag& GetRotationBone() const { return m_rotationBone; }
    const Vector3& GetRotationAxis() const { return m_rotationAxis; }
    float GetRotationAngle() const { return m_rotationAngle; }

private:
    uint8_t m_movement = 0;
    int32_t m_pinback = 0;
    float m_speed = 1.0f * 50.0f / 1000.0f;
    float m_smooth;
    eBinaryAnimation* m_animation = nullptr;
    eTag m_rotationBone;
    Vector3 m_rotationAxis{0.0f, 0.0f, 0.0f};
    float m_rotationAngle = 0.0f;
    std::vector<eSpeedPoint> m_dynamicSpeed;
    std::vector<eRefPtr<eBinaryAnimation>> m_givenUp;
};

class eStateAnimator : public eAnimator
{
public:
    eStateAnimator(eStateAnimation* definition, eBone* owner);

    void Describe(std::string& text) const override;
    void OnHierarchyChanged() override;
    void PrefetchStep(int round) const override;
    void ReplayMeshActions(eBone* bone, int32_t frame) override;
    bool Command(uint32_t flags, float value) override;
    int Step() override;
    bool IsPlaying() const override { return m_speed != 0.0f; }
    bool ShouldSave() const override;
    void SetVerticalShift(float value) override { m_verticalShift = value; }
    float GetSpeed() const override { return m_speed; }
    bool IsLooping() const override { return m_loop != 0; }
    float GetPosition() const override { return m_position; }
    eBlendState SaveBlend() const override;
    // Only once started: the start is what sets up the rest of a play.
    bool TakeUpBlend(const eBlendState& blend) override;

    // The key frame record the position has reached (an index into the file's frames).
    int GetCurrentKeyFrame() const { return m_current; }
    bool IsSmoothing() const { return m_smoothing; }

private:
    const eStateAnimation& Definition() const { return *static_cast<const eStateAnimation*>(m_definition); }
    const eBinaryAnimation& File() const { return *Definition().GetAnimation(); }
    bool Backwards() const { return m_speed < 0.0f; }

    void FindBones();
    int FindKeyFrame(float position, bool forwards) const;
    void FollowPosition();
    void Advance();
    void ApplyPosition();
    void RunActions(int keyFrame);
    void RunMeshAction(const eBinaryAnimation::eAction& action, eBone& bone, int keyFrame, bool atOnce);
    // The placement bone's key between two key frames as a matrix.
    Matrix34 PlacementKey(const eBinaryAnimation::eFrame& a, const eBinaryAnimation::eFrame& b, float f) const;
    Matrix34 FirstChildMatrix() const;
    void SetUpMovement(bool forwards);
    void SetUpSmoothing(bool forwards);
    void MoveEntity(const eBinaryAnimation::eFrame& a, const eBinaryAnimation::eFrame& b, float f);
    void PinTopBones();
    bool MovesEntity() const;

    // What a step reads comes first, on the animator's first three lines
    // (the system's pass fetches them ahead).
    eBone* m_owner;
    uint8_t m_loop = 0;
    uint8_t m_noMeshAnimation = 0;
    uint8_t m_noPose = 0;
    uint8_t m_inPlace = 0;
    float m_position = 0.0f;
    float m_speed = 0.0f;
    float m_verticalShift = 0.0f;
    int m_current = 0;
    int m_lastActions = -1;
    bool m_smoothing = false;
    int m_smoothFrames = 0;
    // The bones a pose sets and their key slots, found with the bones: the
    // slots are the file's shared list where the tree has every bone it
    // keys (read by every figure, it stays at hand), else m_poseSlots. The
    // file is the definition's to keep: a reference of each animator's
    // would bound how many may play it by a count's limit.
    std::vector<eBone*> m_poseBones;
    const ePoseSlot* m_slots = nullptr;
    eBone::ePoseOrder m_poseOrder;
    // Animated bones whose parent's parent is the owner, each once.
    std::vector<eBone*> m_topBones;
    std::vector<eBone*> m_bones;
    std::vector<ePoseSlot> m_poseSlots;
    Matrix34 m_startPlacement;
    Matrix34 m_correction;
    eBone* m_placementBone = nullptr;
    eBone* m_bodyBone = nullptr;
    std::vector<eTransform> m_smoothStart;
};

} // namespace Bone
