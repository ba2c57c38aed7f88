// What a saved game keeps of one bone: the parts of its local transform and
// visibility that differ from the prototype skeleton, its IK joint value,
// the mesh animation last shown on it, and the animators running on its
// animation system. The skeleton wraps each record in a block of its own
// text and finds the bone again by the record's path, the names from just
// below the skeleton's root down to the bone. A record is a plain value made
// empty, filled, written or read, applied and dropped. Main thread only.
#pragma once

#include "animation/eBoneAnimationSystem.h"
#include "core/eTag.h"
#include "data/eSDLKeyword.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
class eSDLReader;
class eSDLWriter;

struct BoneState
{
    // Which fields are valid.
    enum eMark : uint8_t {
        MarkOrientation = 0x01,
        MarkPosition = 0x02,
        MarkEnabled = 0x04,
        MarkVisible = 0x08,
        MarkValue = 0x10,
        MarkSecondValue = 0x20,
    };
    // Bits of the visibility byte.
    enum eVisibility : uint8_t { VisibleBit = 0x01, EnabledBit = 0x02 };

    enum eKeyword : int32_t {
        KW_Value = 17,
        KW_Matrix34,
        KW_Visible,
        KW_Enabled,
        KW_LastMeshAnimator,
        KW_Orientation,
        KW_Position,
        KW_Animations,
    };

    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Vector3 position;
    // An IK joint value in radians or engine units, or a socket direction's x.
    float value = 0.0f;
    // A socket direction's y.
    float secondValue = 0.0f;
    eTag lastMeshAnimation;
    int32_t lastMeshFrame = -1;
    std::vector<Bone::AnimationState> animators;
    uint8_t marks = 0;
    uint8_t visibility = 0;
    std::string path;

    // The names from just below the root down to the bone, one blank apart.
    void BuildPath(const eBone& bone, const eBone* root);
    // Follows the path from the root, child by child (first match); the root
    // itself for an empty path, null when a name is missing.
    static eBone* FindBone(const BoneState& state, eBone* root);

    // The record's text: the path as a quoted string, then its blocks until
    // the enclosing block ends.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

    static eSDLKeywordList Keywords();
};

namespace Bone {

// The keyword list of bone states; part of the bone keyword registration.
void RegisterBoneStateKeywords();
void ReleaseBoneStateKeywords();

} // namespace Bone
