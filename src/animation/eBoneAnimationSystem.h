// Every skeleton plays its animations through one animation system.
//
// A system holds the skeleton's animation set (definitions shared between a
// prototype tree and every tree copied from it) and the animators playing on
// it now, in creation order. Everything outside talks to it with one command
// protocol: (name, flags, value, listener); when an animation started with a
// listener ends, or cannot start, the entity owning the skeleton hears
// message 5 {listener, name}. The system is in the animation quant list
// exactly while one of its animators plays; the scene runs that list once per
// quant. Bones without animations point to one shared, empty system that is
// never stepped. The animation kinds (blend, sequence, texture shift) plug in
// through eAnimation and eAnimator. Main thread only; nothing is locked.
#pragma once

#include "animation/eBoneTransform.h"
#include "core/eQuantable.h"
#include "core/eReferenced.h"
#include "core/eTag.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eBone;
class eSDLReader;
class eSDLWriter;
struct Matrix34;
struct Vector3;

class eSDLKeyword;

namespace Bone {

// Command flags; the system reads only the start bits and ANM_STOP, the
// animator kinds read the rest.
enum eAnimationFlag : uint32_t {
    ANM_START = 0x0001,
    ANM_RESUME = 0x0002,
    ANM_TO_END = 0x0004,
    ANM_STOP = 0x0008,
    ANM_SPEED = 0x0010,
    ANM_POSITION = 0x0020,
    // With ANM_POSITION: a saved position as it stood, past an end included
    // (a clip stepped past its last frame ends or loops at its next step).
    ANM_SAVED_POSITION = 0x0040,
    ANM_LOOP = 0x0100,
    ANM_REVERSE = 0x0200,
    ANM_NO_MESH_ANIMATION = 0x0800,
    ANM_NO_POSE = 0x1000,
    ANM_NO_SMOOTH = 0x2000,
    ANM_IN_PLACE = 0x4000,
};

// Step answers of an animator.
enum eStepCode : int {
    StepFinished = 0,
    StepRunning = 1,
    StepLooped = 2, // finished one pass and started the next
    StepIdle = 3,
};

// The message an entity hears when an animation it listens to ends.
inline constexpr int kAnimationFinishedMessage = 5;

class eAnimator;

// A clip's blend as it stood: it blends from a captured pose over a span (a
// sequence's smoothing frames, a blend's duration), has got this far into it
// (a blend's elapsed time; a sequence counts by its position) and, for a
// blend, goes to a captured pose. Empty when the clip blends nothing. A
// loaded game needs it: the pose found at the load is already part blended.
struct eBlendState
{
    int32_t span = 0;
    int32_t elapsed = 0;
    std::vector<eTransform> from;
    std::vector<eTransform> to;

    bool IsEmpty() const { return span <= 0; }
    // Inline after a clip's record: the span, the elapsed, then each pose as
    // a count and seven floats a bone. Read only where an integer follows,
    // so records written without one still read.
    void Write(eSDLWriter& writer) const;
    void Read(eSDLReader& reader);
};

// One definition of a skeleton's animation set.
class eAnimation
{
public:
    enum eFlag : uint8_t {
        FlagResume = 0x01,    // a stopped animator stays for ANM_RESUME
        FlagAutostart = 0x02, // started looping with each new skeleton; never saved
        FlagStore = 0x04,     // a stopped animator is saved while its position is not 0
    };

    virtual ~eAnimation() = default;
    // A new animator of this definition on the owner bone; null makes none.
    virtual eAnimator* CreateAnimator(eBone* owner) = 0;
    // The definition's entry, just after its kind keyword, up to its '}'.
    virtual void Read(eSDLReader& reader) { (void)reader; }
    // Running time in game milliseconds at a command speed.
    virtual float GetDuration(float speed) const { (void)speed; return 0.0f; }
    // Where the animation leaves the entity whose skeleton root is the bone;
    // false when it does not move its entity.
    virtual bool GetFinalPlacement(Matrix34& out, eBone* bone) const { (void)out; (void)bone; return false; }

    const eTag& GetName() const { return m_name; }
    void SetName(const eTag& name) { m_name = name; }
    uint8_t GetFlags() const { return m_flags; }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_flags = uint8_t(on ? (m_flags | flag) : (m_flags & ~flag)); }

protected:
    eTag m_name;
    uint8_t m_flags = 0;
};

// One playing instance of a definition on one skeleton.
class eAnimator
{
public:
    explicit eAnimator(eAnimation* definition) : m_definition(definition) {}
    virtual ~eAnimator() = default;
    eAnimator(const eAnimator&) = delete;
    eAnimator& operator=(const eAnimator&) = delete;

    // A one-line debugging description; the base marks a playing animator "*".
    virtual void Describe(std::string& text) const;
    // The tree below the owner changed: look the bones up again.
    virtual void OnHierarchyChanged() {}
    // Asks for the memory the next Step reads beyond the animator's first
    // three lines (which the system's pass fetches before), in two rounds an
    // item apart: 1 what the animator points to, 0 what that points to. Only
    // fetches: a stale pointer does no harm.
    virtual void PrefetchStep(int round) const { (void)round; }
    // Re-applies the mesh actions of the frames up to a frame number.
    virtual void ReplayMeshActions(eBone* bone, int32_t frame) { (void)bone; (void)frame; }
    // Applies a command; answers whether the animator still plays.
    virtual bool Command(uint32_t flags, float value) { (void)flags; (void)value; return true; }
    // One quant; an eStepCode.
    virtual int Step() = 0;
    virtual bool IsPlaying() const { return true; }
    virtual bool ShouldSave() const { return IsPlaying(); }
    virtual void SetVerticalShift(float value) { (void)value; }
    virtual float GetSpeed() const { return 1.0f; }
    virtual bool IsLooping() const { return false; }
    virtual float GetPosition() const { return 0.0f; }
    // The blend under way, for a save.
    virtual eBlendState SaveBlend() const { return {}; }
    // Takes up a saved blend; true when the animator plays on from it (a
    // blend then needs no start command, which would capture anew).
    virtual bool TakeUpBlend(const eBlendState& blend) { (void)blend; return false; }

    eAnimation* GetDefinition() const { return m_definition; }
    uint32_t GetListener() const { return m_listener; }
    void SetListener(uint32_t listener) { m_listener = listener; }

protected:
    uint32_t m_listener = 0;
    eAnimation* m_definition;
};

// The definitions of one skeleton, in reading order; counted, shared by copies.
class eAnimations : public eReferenced
{
public:
    std::vector<std::unique_ptr<eAnimation>> list;
};

// One animator in saved state.
struct AnimationState
{
    eTag name;
    float position = 0.0f;
    float speed = 0.0f;
    uint8_t loop = 0;
    uint32_t listener = 0;
    eBlendState blend;
};

// What animations need of the entity that owns a skeleton and of the camera,
// installed by their owners; the argument is the skeleton's root bone. An
// operation not installed takes the default written beside it.
struct eAnimationServices
{
    // Message 5 {listener, name} to the root's entity. Default: nothing.
    void (*sendFinished)(eBone& root, uint32_t listener, const eTag& name) = nullptr;
    // The root's entity name for warnings. Default: "NULL!".
    std::string (*entityName)(eBone& root) = nullptr;
    // The entity's placement from a ground position and a heading. Default:
    // x axis the heading on the ground plane, z up, at the position.
    void (*placeEntity)(eBone& root, const Vector3& position, const Vector3& direction, Matrix34& out) = nullptr;
    // The entity takes the placement and updates what depends on it (reason
    // 3). Default: the root's local matrix becomes the placement.
    void (*applyPlacement)(eBone& root, const Matrix34& placement) = nullptr;
    // Whether the camera follows the root's entity; and following it again
    // (true) or no more (false). Default: never follows.
    bool (*isCameraFollowing)(eBone& root) = nullptr;
    void (*setCameraFollowing)(eBone& root, bool follow) = nullptr;
};
eAnimationServices& AnimationServices();

// The entity operations with their defaults.
std::string EntityNameOf(eBone& root);
void PlaceEntity(eBone& root, const Vector3& position, const Vector3& direction, Matrix34& out);
// Writes the placement, with a following camera let go and taken back around it.
void MoveEntity(eBone& root, const Matrix34& placement);

class eAnimationSystem : public eQuantable<eAnimationSystem>
{
public:
    explicit eAnimationSystem(eBone* owner = nullptr) : m_owner(owner) {}
    ~eAnimationSystem() override;

    // The shared empty system; never stepped, never destroyed.
    static eAnimationSystem& Empty();
    bool IsEmptySystem() const { return this == &Empty(); }
    // Whether the system holds a set of animation definitions.
    bool HasAnimations() const { return m_set != nullptr; }

    eAnimator* FindActive(const eTag& name) const;
    eAnimation* FindAnimation(const eTag& name) const;
    // The one entry of the command protocol: the animator the command reached, or null.
    eAnimator* Command(const eTag& name, uint32_t flags, float value, uint32_t listener);
    eAnimator* Play(const eTag& name, uint32_t flags, float value, uint32_t listener)
    {
        return Command(name, flags, value, listener);
    }
    eAnimator* SkipToEnd(const eTag& name, uint32_t flags) { return Command(name, flags | ANM_TO_END, 1.0f, 0); }
    eAnimator* Stop(const eTag& name) { return Command(name, ANM_STOP, 1.0f, 0); }
    eAnimator* SetSpeed(const eTag& name, float speed) { return Command(name, ANM_SPEED, speed, 0); }
    // The tree below the owner changed; every active animator hears it.
    void OnHierarchyChanged();
    // Message 5 to the owning entity, for a listener other than 0.
    void NotifyFinished(const eTag& name, uint32_t listener);

    // The entries of one "Animation" block.
    void ReadDefinitions(eSDLReader& reader);
    // Appends a definition to the set, which is made on first use.
    void AddDefinition(std::unique_ptr<eAnimation> definition);
    // A new system for a copied tree: shares this one's set, starts the
    // autostart definitions on the owner.
    eAnimationSystem* CreateInstance(eBone* owner) const;

    void SaveStates(std::vector<AnimationState>& list) const;
    void RestoreStates(const std::vector<AnimationState>& list);
    // One saved animator playing on where it stood, blend and all; a
    // positioned start poses at once. The animator, or null.
    eAnimator* RestoreState(const AnimationState& state);
    // Blocks of saved records until the enclosing block ends.
    static void ReadStates(std::vector<AnimationState>& list, eSDLReader& reader);
    static void WriteStates(const std::vector<AnimationState>& list, eSDLWriter& writer);

    // One quant of every animator (the quant list calls it).
    void Quant() override;

    eBone* GetOwner() const { return m_owner; }
    const std::vector<std::unique_ptr<eAnimator>>& GetAnimators() const { return m_animators; }
    eAnimations* GetAnimationSet() const { return m_set; }
    // Read-time smoothing of the "sequence" entries that follow.
    float GetDefaultSmooth() const { return m_defaultSmooth; }
    void SetDefaultSmooth(float smooth) { m_defaultSmooth = smooth; }

    // One stepping pass over the quant list of every animation system.
    static void RunQuantPass();
    // The pass's fetching ahead, a step deeper into each nearer system: its
    // object, its animator list, its animators, what their steps read.
    static void PrefetchQuant(eQuantable* const* items, size_t next, size_t end);

private:
    void UpdateRegistration();

    std::vector<std::unique_ptr<eAnimator>> m_animators;
    eAnimations* m_set = nullptr;
    eBone* m_owner;
    float m_defaultSmooth = 0.0f;
    // Set while Quant runs: a finish listener may delete the skeleton, and
    // with it this system, from inside the step.
    bool* m_destroyed = nullptr;
};

// The "Animation" block keywords ("sequence", "uv", "texture", "blend",
// "smooth"); part of the bone keyword registration.
void RegisterAnimationKeywords();
const eSDLKeyword* AnimationKeywords();
void ReleaseAnimationKeywords();
// Empties the animation quant list and the mesh-animation queue (tests).
void ResetAnimationState();

} // namespace Bone
