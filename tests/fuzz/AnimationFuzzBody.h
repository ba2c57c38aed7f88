// What the ".anm" fuzz target does with one input; the regular tests replay
// the inputs a run found through the same function. The bytes are parsed as a
// binary animation; one that loads has every frame's keys, every action's
// mesh bytes and every bone's rotation touched, and its mesh data written
// into a mesh of a few vertices. Every bad file must end as the fatal
// handler's exception, never a crash, an overrun or a hang.
#pragma once

#include "animation/eBinaryAnimation.h"
#include "animation/eBoneStateAnimationAction.h"
#include "animation/eView.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace AnimationFuzz {

class eScratchMesh : public eAnimatedMesh
{
public:
    void Refresh() override {}
    int GetVertexCount() const override { return 8; }
    int GetVertexSize() const override { return 24; }
    bool HasPositionsOnly() const override { return false; }
    uint8_t* LockVertices(int first, int count) override
    {
        if (first < 0 || count < 0 || first + count > 8)
            __builtin_trap();
        return bytes.data() + first * 24;
    }
    void UnlockVertices() override {}
    void SetLocalBox(const Vector3&, const Vector3&) override {}
    void SetTextureShift(float, float) override {}

    std::vector<uint8_t> bytes = std::vector<uint8_t>(8 * 24);
};

// True when the file loaded; false when it was refused with an error.
inline bool Run(const uint8_t* data, size_t size)
{
    eRefPtr<eBinaryAnimation> animation = eRefPtr<eBinaryAnimation>::Adopt(new eBinaryAnimation("/fuzz/input.anm"));
    try {
        animation->Parse(data, size);
    } catch (const std::exception&) {
        return false;
    }
    float sum = 0.0f;
    for (const eBinaryAnimation::eFrame& frame : animation->GetFrames())
        for (int32_t slot = 0; slot < animation->GetSlotCount(); ++slot)
            sum += animation->GetKey(frame, slot).rotation.w;
    eScratchMesh mesh;
    for (const eBinaryAnimation::eAction& action : animation->GetActions()) {
        if (action.bone >= animation->GetBoneMap().size())
            __builtin_trap();
        if (action.meshSize >= 0)
            Bone::ApplyMeshData(mesh, animation->GetMeshData(action), size_t(action.meshSize));
    }
    for (const eBinaryAnimation::eBoneEntry& entry : animation->GetBoneMap())
        animation->RotateBone(entry.name, Vector3(0, 0, 1), 0.5f);
    // Kept, so the reads above are made.
    volatile float sink = sum;
    (void)sink;
    return true;
}

} // namespace AnimationFuzz
