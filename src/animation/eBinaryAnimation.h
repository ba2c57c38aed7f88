// A binary animation resource (".anm", tag "EANM"), as the resource layer
// makes it.
//
// The file is read in one piece and parsed from memory into a full pose per
// frame: every frame record owns slot-count keys (a unit quaternion and a
// position per key slot), so any frame's pose is read directly. Frames also
// carry actions that show or hide a bone's views and hold mesh-animation
// data. Every size, count and index is checked against the bytes that remain
// and the arrays it indexes; a bad file is a fatal data error whose report
// names the file. A key for a bone that got no key slot in the first frame is
// refused. The animation is read once ("Animation already loaded" after),
// then only read (RotateBone aside, which definitions call while loading).
// Shared through the repository. Main thread.
#pragma once

#include "animation/eBoneTransform.h"
#include "core/eTag.h"
#include "io/resource/eResource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class eBinaryAnimation : public eResource
{
public:
    struct eFrame
    {
        int32_t frame;       // 0 .. last frame
        int32_t keyBase;     // index of the frame's first key
        int32_t firstAction; // index of the frame's first action
        int32_t actionCount;
    };
    struct eBoneEntry
    {
        uint8_t mirrored = 0;
        eTag name;            // without its "_lod" suffix
        int32_t keySlot = -1; // -1 while the bone has no key
    };
    using eKey = Bone::eTransform;
    struct eAction
    {
        uint8_t bone;       // bone-map index
        uint8_t visibility; // 0 hide, 1 show, 2 unchanged
        uint8_t level;      // the bone-map entry's level
        int32_t meshSize;   // -1: no mesh data
        uint32_t meshOffset; // into the mesh byte store
    };

    static constexpr uint32_t kMinVersion = 0x30000;
    static constexpr int kMaxBones = 255;
    // Keys of all frames together; a larger pose table is refused.
    static constexpr size_t kMaxKeys = size_t(1) << 20;

    explicit eBinaryAnimation(const std::string& fileName = std::string());

    // Reads the rest of the stream and parses it.
    void Read(IO::eStream& stream) override;
    // Parses a whole file held in memory.
    void Parse(const uint8_t* data, size_t size);

    // Pre-multiplies the named bone's key in every frame by the turn of angle
    // (radians) about axis (normalised first). Nothing for an unknown name or
    // a bone without a key slot.
    void RotateBone(const eTag& name, const Vector3& axis, float angle);
    // Set by the first definition that rotates a bone of this file.
    bool IsRotated() const { return m_rotated; }
    void SetRotated() { m_rotated = true; }

    bool HasFrames() const { return !m_frames.empty(); }
    int32_t GetLastFrame() const { return m_lastFrame; }
    const std::vector<eFrame>& GetFrames() const { return m_frames; }
    const std::vector<eBoneEntry>& GetBoneMap() const { return m_boneMap; }
    const eBoneEntry& GetPlacementBone() const { return m_placement; }
    const std::vector<eKey>& GetKeys() const { return m_keys; }
    const std::vector<eAction>& GetActions() const { return m_actions; }
    int32_t GetSlotCount() const { return m_slotCount; }
    bool HasMeshData() const { return m_hasMeshData; }
    // The key of a slot in a frame record.
    const eKey& GetKey(const eFrame& frame, int32_t slot) const { return m_keys[size_t(frame.keyBase + slot)]; }
    // The blend's arcs between the keys of two neighbouring frame records,
    // by slot, in either direction; null for records that are not neighbours.
    const Bone::eArc* GetArcs(size_t a, size_t b) const
    {
        const size_t low = a < b ? a : b;
        if (a + 1 != b && b + 1 != a)
            return nullptr;
        return m_arcs.data() + low * size_t(m_slotCount);
    }
    // The slots of a pose of every mapped bone with a key, in map order:
    // the list of every tree that has all those bones, shared by their
    // animators.
    const std::vector<Bone::ePoseSlot>& GetPoseSlots() const { return m_poseSlots; }
    // An action's mesh-animation bytes; null without data.
    const uint8_t* GetMeshData(const eAction& action) const
    {
        return action.meshSize < 0 ? nullptr : m_meshBytes.data() + action.meshOffset;
    }
    const std::string& GetFileName() const { return m_fileName; }

private:
    class eParser;

    // The arcs of every pair of neighbouring frame records, from the keys.
    void WorkOutArcs();

    std::string m_fileName;
    int32_t m_lastFrame = -1;
    std::vector<eFrame> m_frames;
    std::vector<eBoneEntry> m_boneMap;
    eBoneEntry m_placement;
    std::vector<eKey> m_keys;
    std::vector<Bone::eArc> m_arcs; // slot-count arcs per record but the last
    std::vector<Bone::ePoseSlot> m_poseSlots;
    std::vector<eAction> m_actions;
    std::vector<uint8_t> m_meshBytes;
    int32_t m_slotCount = 0;
    bool m_hasMeshData = false;
    bool m_rotated = false;
};

class eSDLReader;

namespace Animation {

// The binary animation of a definition's file name (lower-cased, '/'
// separators) through the repository, with one reference for the caller; a
// file that is no binary animation is the reader's fatal "Invalid animation
// file" from the given source.
eBinaryAnimation* LoadAnimationFile(eSDLReader& reader, const std::string& fileName, const char* source);

// Installs the maker of ".anm" resources; the release drops it.
void RegisterAnimationResources();
void ReleaseAnimationResources();

} // namespace Animation
