// Bone hierarchies: every visible or movable thing hangs on a tree of bones.
//
// A bone is a named 3x4 transform relative to its parent. Its world matrix
// is computed lazily: an invalidation reaches the subtree once, marking it
// dirty and counting a change, and each world matrix is recomputed at most
// once per change, on first use. A root whose shape holds still keeps its
// tree in pre-order, so that a subtree is a range of it, marked in one loop.
// Views hang on bones with a level-of-detail index and are drawn with the
// bone's world matrix; parameters ("ID=tank_1; commonmesh") give bones roles. A root with the notify flag (the entity's
// skeleton) hears once per change burst that something in its tree moved.
//
// Ownership: a parent holds one reference to each child, a view entry one to
// its view, a bone one to its parameters (shared between copies). SetParent
// and AttachView take over a reference the caller holds; Detach hands the
// parent's back. Copies of a tree always get bones of their own; views are
// copied or shared by their copy test. Trees are read from "bone" files
// (ReadBone, LoadBoneFile). Main thread only; nothing is locked.
#pragma once

#include "core/eParameters.h"
#include "core/eReferenced.h"
#include "core/eTag.h"
#include "geometry/eMatrix.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

class eView;
struct BoneState;
struct Box3;
struct eIkRequest;
struct eDecalTargets;
namespace Render {
class ePipeline;
}
namespace Actor::Weapon {
class eAimer;
}

namespace Bone {

class eAnimationSystem;
struct eTreeOrder;
struct eServices;
struct ePoseKeys;

// A bone's parameters: counted, shared between a prototype and its copies.
class eParams : public eParameters, public eReferenced
{
};

} // namespace Bone

class alignas(64) eBone : public eResource
{
public:
    enum eFlag : uint16_t {
        FlagWorldDirty = 0x0001,
        FlagVisible = 0x0002,
        FlagEnabled = 0x0004,
        FlagTerminator = 0x0008,
        FlagIkBone = 0x0010,
        FlagIkLevel = 0x0060,   // two bits on IK bones
        FlagRootChanged = 0x0020, // on roots with FlagNotifyRoot
        FlagIkPending = 0x0080,
        FlagIkSaved = 0x0100,
        FlagIkLimits = 0x0200,
        FlagNotifyRoot = 0x1000,
        // The world matrix is up to date but its rows form is not (the IK
        // read's chain stores the matrix alone); never shown by GetFlags.
        FlagRowsStale = 0x2000,
        FlagBatchMark = 0x8000, // only while SetLocalMatrices runs
    };

    // Copy flag that leaves views and animations out of a copy.
    static constexpr int CopyWithoutViews = 0x4;

    struct eViewEntry
    {
        eView* view;
        uint8_t level;
        uint8_t fallback;
    };

    enum eKeyword : int32_t {
        KW_Bone = 603,
        KW_View,
        KW_SpriteView,
        KW_VolumeView,
        KW_ParticleView,
        KW_Name,
        KW_Matrix34,
        KW_Position,
        KW_Orientation,
        KW_Visibility,
        KW_Parameters,
        KW_Terminator,
        KW_Animation,
        KW_DecalView,
        KW_State,
        KW_LODView,
        KW_OFF,
        KW_ControlBone,
        KW_Color,
    };

    // Bones made while a tree is read or copied come from shared blocks in
    // the order made (pre-order), so that a pose walks memory in step; the
    // rest, and bones added later, come from the heap. A block lives while
    // any bone made in it does (eBoneArena.cpp).
    static void* operator new(size_t size);
    static void* operator new(size_t size, std::align_val_t alignment);
    static void operator delete(void* memory, size_t size) noexcept;
    static void operator delete(void* memory, size_t size, std::align_val_t alignment) noexcept;
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    eBone();
    ~eBone() override;
    eBone(const eBone&) = delete;
    eBone& operator=(const eBone&) = delete;

    void LoadBlock(int phase, eSDLReader& reader) override;
    // A new, empty bone of the same class.
    eBone* CreateEmpty() const override;
    // Copies the source bone and its subtree into this one, without a call
    // per level: a class adds its own fields in CopyClassFields.
    eResource* CopyFrom(const eResource& source, int flags) final;

    // Re-registers the subtree's poly views with the group-mesh pool.
    virtual void RefreshPooling();
    // Turns a copy of the local matrix into the joint-adjusted one.
    virtual void ApplyJointTransform(Matrix34& matrix) const;
    // The subtree back to rest, without a call per level: each bone's own
    // share (ResetOwnPose) after its subtree's, children in their order.
    void ResetPose(bool instantly);
    // The name's text; IK bones add marks.
    virtual std::string GetName() const;
    // The saved-game state: applies a record, or fills one with what differs
    // from the bone of the same path below the reference root (eBoneState.cpp).
    virtual void LoadState(const BoneState& state, bool restoreAnimators);
    virtual void SaveState(BoneState& state, eBone* referenceRoot);
    // The root's changed handler; the skeleton's replaces it.
    virtual void OnTreeChanged();
    // The root's handler of a view whose look changed (its box must be
    // measured anew, not moved along); nothing for a plain bone.
    virtual void OnLookChanged() {}

    // ---- parameters
    // The value slot of the named parameter (holding null for a name without
    // value), or null when the bone has no such parameter.
    const char* const* GetParamsValue(const eTag& name) const;
    Bone::eParams* GetParams() const { return m_params; }
    // The "Parameters" keyword: replaces all parameters, then rebinds the views.
    void SetParameters(const char* text);

    // ---- tree
    // Appends the bone to the parent's children, or puts it first.
    void SetParent(eBone* parent, bool first = false);
    void Detach();
    void DetachChildren();
    eBone* GetParent() const { return m_parent; }
    eBone* GetRoot();
    // Depth-first pre-order from this bone; null when none.
    eBone* FindBone(const eTag& name);
    const std::vector<eBone*>& GetChildren() const { return m_children; }
    const eTag& GetNameTag() const { return m_name; }
    void SetNameTag(const eTag& name) { m_name = name; }

    // ---- transforms
    const Matrix34& GetLocalMatrix() const { return m_local; }
    void SetLocalMatrix(const Matrix34& matrix);
    // The local matrices of several bones at once (animation poses): every
    // changed bone and its subtree go dirty and count one change, with one
    // invalidation walk per bone that has no ancestor in the list.
    static void SetLocalMatrices(eBone* const* bones, const Matrix34* matrices, size_t count);
    // Where a pose's bones stand in their root's tree order, kept by the
    // caller for one list of bones between poses (cleared when the list
    // changes), so that a pose need not read each bone to place it.
    struct ePoseRange
    {
        uint32_t start; // the bone's place
        uint32_t end;   // the end of its subtree's places
        friend bool operator<(const ePoseRange& a, const ePoseRange& b) { return a.start < b.start; }
    };
    struct ePoseOrder
    {
        uint64_t generation = 0; // of the tree order the ranges were read from; 0 none
        std::vector<ePoseRange> ranges; // sorted by place
        // The bones the ranges mark, in marking order: a pose reaches them
        // without the tree order.
        std::vector<eBone*> marked;
        // Whether those are the pose's own bones in the pose's order (none
        // below another, given in tree order, as a whole skeleton's pose
        // is): the pose then marks through its own list, not this one.
        bool marksOwnList = false;
    };
    // SetLocalMatrices for bones that all lie in the tree of the given root.
    static void SetPose(eBone* root, eBone* const* bones, const Matrix34* matrices, size_t count, ePoseOrder& order);
    // The same for the matrices PoseMatrices makes of the keys, one per bone.
    // Where the places hold, each goes straight into its bone as it is made,
    // so a bone's line is fetched once, while the next ones are worked out
    // (eBonePose.cpp).
    static void SetPose(eBone* root, eBone* const* bones, const Bone::ePoseKeys& keys, ePoseOrder& order);
    // Asks for the memory a pose writes of the bone, ahead of SetPose.
    static void PrefetchPose(const eBone* bone) { __builtin_prefetch(&bone->m_flags, 1); }
    // The same for what SetPose reads of the tree's root (given the root,
    // or the bone its parent link leads up from): flags, parent, order.
    static void PrefetchPoseRoot(const eBone* root)
    {
        __builtin_prefetch(&root->m_flags);
        __builtin_prefetch(&root->m_parent);
        __builtin_prefetch(&root->m_orderGeneration);
    }
    // The same for every bone a pose with these places marks (none before
    // its first pose); a stale entry is only fetched, never read.
    static void PrefetchPose(const ePoseOrder& order)
    {
        for (const eBone* bone : order.marked)
            PrefetchPose(bone);
    }
    // Sets the local matrix so that the world matrix becomes the given one.
    void SetWorldMatrix(const Matrix34& world);
    // The cached world matrix, brought up to date first. The product is
    // taken inline: a call per read would make a caller's loop keep its
    // floating-point values in memory across it.
    [[gnu::always_inline]] const Matrix34& GetWorldMatrix()
    {
        if (m_flags & FlagWorldDirty)
            UpdateWorldMatrix();
        return m_worldStore.matrix;
    }
    const Vector3& GetWorldPosition() { return GetWorldMatrix().T; }
    // Recomputes the world matrix (the parent's first when it is stale). A
    // plain bone under an up-to-date parent takes the product here, inline:
    // a tree brought up to date top-down makes no call per bone.
    [[gnu::always_inline]] void UpdateWorldMatrix()
    {
        const eBone* parent = m_parent;
        if ((parent && (parent->m_flags & (FlagWorldDirty | FlagRowsStale))) || HasJoint()) [[unlikely]] {
            UpdateWorldMatrixSlowly();
            return;
        }
        TakeWorldRows(parent ? Matrix34::MultiplyRows(m_local, parent->m_worldStore.rows) : RootRows(m_local));
    }
    // Brings the world matrices of the bone and its subtree up to date at
    // once, top-down, as reading each would: a product hands its result on
    // to the child that follows in tree order, with no store and read back
    // between them.
    void UpdateSubtreeWorldMatrices();
    Matrix34 GetParentWorldMatrix();
    void GetJointLocalMatrix(Matrix34& out) const;
    void InvalidateWorldMatrix();
    // Count invalidations at once, leaving the subtree as that many calls
    // would: each bone dirty and counted count times (one pass while the
    // root hears nothing more and keeps its tree order, else the calls).
    void InvalidateWorldMatrix(uint16_t count);
    // This bone's share of count invalidations, for a caller that makes them
    // over a whole subtree bone by bone knowing the root hears nothing.
    void MarkChangedQuietly(uint16_t count)
    {
        m_flags |= FlagWorldDirty;
        m_changeCounter = uint16_t(m_changeCounter + count);
    }
    uint16_t GetChangeCounter() const { return m_changeCounter; }

    // ---- visibility and flags
    void SetVisibility(bool on) { SetFlag(FlagVisible, on); }
    void SetVisibilityRecursive(bool on);
    // Stops at bones that already have the wanted value.
    void SetEnabled(bool on);
    bool IsShown() const { return (m_flags & (FlagVisible | FlagEnabled)) == (FlagVisible | FlagEnabled); }
    bool IsVisible() const { return (m_flags & FlagVisible) != 0; }
    bool IsEnabled() const { return (m_flags & FlagEnabled) != 0; }
    bool IsTerminator() const { return (m_flags & FlagTerminator) != 0; }
    bool IsIkBone() const { return (m_flags & FlagIkBone) != 0; }
    bool IsWorldDirty() const { return (m_flags & FlagWorldDirty) != 0; }
    void SetTerminator(bool on) { SetFlag(FlagTerminator, on); }
    // Flag 0x20 on roots; the changed handler runs when it goes from clear to set.
    void SetNotifyFlag(bool on);
    uint16_t GetFlags() const { return uint16_t(m_flags & ~FlagRowsStale); }
    uint32_t GetTintColor() const { return m_tint; }
    void SetTintColor(uint32_t colour) { m_tint = colour; }

    // ---- views
    // Null is ignored; the entry takes over the caller's reference.
    void AttachView(eView* view, uint8_t level = 0, uint8_t fallback = 1);
    // Drops entries whose view was taken out (null).
    void CompactViews();
    void RebindViews();
    void ForEachViewRefresh();
    // Refresh of the subtree's views of one type; negative means all.
    void ForEachViewOfType(int type);
    std::vector<eViewEntry>& GetViews() { return m_views; }
    const std::vector<eViewEntry>& GetViews() const { return m_views; }
    // Extends the box by every shown, not hidden view's box in the subtree;
    // returns whether the box is valid afterwards.
    bool GetBoundingBox(Box3& box, bool valid);
    // The same over poly views (not big ones); always extends the box.
    void GetMeshBoundingBox(Box3& box);
    // Lets every poly view of the subtree add itself to a decal's targets.
    void ProjectOntoPolyViews(eDecalTargets& targets);

    // ---- animation system
    Bone::eAnimationSystem* GetAnimationSystem() const { return m_animation; }
    void SetAnimationSystem(const Bone::eAnimationSystem& source);
    void NotifyAnimationSystems();
    // Sets the root's changed flag when the root wants to hear of changes.
    void NotifyRootChanged(bool on);

    // ---- drawing and poses
    // The subtree's views under the draw state (level of detail, highlight).
    void Draw(Render::ePipeline* pipeline);
    // World matrices from the same-named bones of the source tree; bones only
    // the reference tree knows are disabled.
    void MatchPose(eBone* source, eBone* reference);

    // ---- IK chains (eIkChain.cpp): the run of bones from an effector up to
    // the first terminator, or to the root.
    // IK level 0..3 of an IK bone; every other bone counts as level 3.
    int GetIkLevel() const { return IsIkBone() ? (m_flags & FlagIkLevel) >> 5 : 3; }
    void SetIkLevel(int level);
    // Drops every IK claim in the subtree, and the chains kept in it.
    void ClearIkControllers();
    // The turret-and-gun chain found above this bone as its effector, kept
    // between drives (eIkTurretAndGun.h): it holds while the root it names
    // has the same shape stamp and the controller is the same one.
    struct eKeptChain
    {
        eBone* root = nullptr; // none kept
        const Actor::Weapon::eAimer* controller = nullptr;
        uint32_t stamp = 0;
        bool alone = false; // the chain's bones are a subtree of their own
    };
    const eKeptChain& GetKeptChain() const { return m_keptChain; }
    void KeepChain(const eKeptChain& kept) { m_keptChain = kept; }
    // On a root: moves whenever an edit in its tree may change a chain found
    // there (a flag or IK level or claim a find reads, a bone hung on or
    // taken off anywhere in the tree).
    uint32_t GetShapeStamp() const { return m_shapeStamp; }
    // Such an edit of this bone: its root's stamp moves.
    void ChainShapeChanged();
    // A cut: the subtree forgets its kept chains, whose root may go.
    void ForgetKeptChains();
    // One solve pass from the effector up: each IK bone allowed at the level,
    // and unclaimed or claimed by the controller (none ignores claims),
    // reaches for the request. True when no bone had to move.
    static bool ApplyChainTransform(eBone* effector, const eIkRequest& request,
                                    const Actor::Weapon::eAimer* controller, int level);
    // Moves the chain's level-0 IK bones onto their solutions: 0 at once,
    // 1 a step each, 2 a step from the top down while the bones above have arrived.
    static void IK_ChainApply(eBone* start, int mode);

    static eSDLKeywordList Keywords();

protected:
    void SetFlag(uint16_t flag, bool on)
    {
        const uint16_t flags = uint16_t(on ? (m_flags | flag) : (m_flags & ~flag));
        // Folded away for the flags no chain find reads.
        if ((flag & kChainFlags) && ChangesChain(m_flags, flags))
            ChainShapeChanged();
        m_flags = flags;
    }
    // The flags a chain find reads: the level's bits only on IK bones (on a
    // root the lower one is the changed flag).
    static constexpr uint16_t kChainFlags = FlagEnabled | FlagTerminator | FlagIkBone | FlagIkLevel;
    static bool ChangesChain(uint16_t before, uint16_t after)
    {
        const uint16_t changed = uint16_t(before ^ after);
        return (changed & (FlagEnabled | FlagTerminator | FlagIkBone)) ||
               ((changed & FlagIkLevel) && ((before | after) & FlagIkBone));
    }
    // A class's own part of a copy, once the bone's fields, its subtree, its
    // views and its animation system are copied: an override calls its
    // base's first, as a call of the base's copy would have.
    virtual void CopyClassFields(const eBone& source, int flags);
    // A class's own part of a reset, once the subtree below is reset.
    virtual void ResetOwnPose(bool instantly);

private:
    // Bones start on a cache line, and what a pose writes fills the first
    // beside the reference count: the flags, the change counter and the
    // local matrix. What a world matrix reads and writes follows on the
    // second and third. The five lines a bone takes spread a tree's bones
    // over every cache set (four would leave three sets in four unused by
    // the lines a pose writes).
    uint16_t m_flags = FlagVisible | FlagEnabled;
    uint16_t m_changeCounter = 0;

protected:
    Matrix34 m_local;

private:
    eBone* m_parent = nullptr;
    // Where the bone stands in its root's pre-order: its index and the end
    // of its subtree's range; valid while the root's order is.
    uint32_t m_orderIndex = 0;
    uint32_t m_orderEnd = 0;

    // The world matrix, and again in the form a product works in (its
    // fourth lanes 0 from the root down): a child's product reads it as it
    // was written, with no shuffles between its parent's product and its
    // own. The rows follow the matrix with no gap between (TakeWorldRows).
    struct eWorldStore
    {
        Matrix34 matrix;
        Matrix34::Rows rows = RootRows(Matrix34::Identity);
    };
    static_assert(sizeof(eWorldStore) == sizeof(Matrix34) + sizeof(Matrix34::Rows));
    eWorldStore m_worldStore;
    std::vector<eBone*> m_children;

    // Every world matrix is written here, and leaves the bone clean. Inline
    // even in the cold update: a call there would cost as much as the stores.
    // The matrix goes as its four rows of four floats, each but the last
    // overlapped by the next one's store, the last one's fourth by the rows'
    // form stored after it: no shuffles.
    [[gnu::always_inline]] void TakeWorldRows(const Matrix34::Rows& rows)
    {
        float* at = reinterpret_cast<float*>(&m_worldStore);
        _mm_storeu_ps(at, rows.x);
        _mm_storeu_ps(at + 3, rows.y);
        _mm_storeu_ps(at + 6, rows.z);
        _mm_storeu_ps(at + 9, rows.t);
        m_worldStore.rows = rows;
        m_flags = uint16_t(m_flags & ~(FlagWorldDirty | FlagRowsStale));
    }
    // The same with the matrix alone, the rows marked stale: the rows' line
    // is neither fetched nor written. T goes with Z's last float, so that no
    // store reaches past the matrix.
    [[gnu::always_inline]] void TakeWorldMatrixOnly(const Matrix34::Rows& rows)
    {
        float* at = reinterpret_cast<float*>(&m_worldStore);
        _mm_storeu_ps(at, rows.x);
        _mm_storeu_ps(at + 3, rows.y);
        _mm_storeu_ps(at + 6, rows.z);
        const __m128 zt = _mm_shuffle_ps(rows.z, rows.t, _MM_SHUFFLE(0, 0, 2, 2)); // Z.z Z.z T.x T.x
        _mm_storeu_ps(at + 8, _mm_shuffle_ps(zt, rows.t, _MM_SHUFFLE(2, 1, 2, 0)));
        m_flags = uint16_t((m_flags & ~(FlagWorldDirty | FlagRowsStale)) | FlagRowsStale);
    }
    // The rows of an up-to-date world matrix, made again from the matrix
    // (and kept) when they are stale.
    [[gnu::always_inline]] const Matrix34::Rows& WorldRows()
    {
        if (m_flags & FlagRowsStale) [[unlikely]]
            RenewWorldRows();
        return m_worldStore.rows;
    }
    [[gnu::cold]] void RenewWorldRows();
    static Matrix34::Rows RootRows(const Matrix34& m)
    {
        const Matrix34::Rows rows = Matrix34::LoadRows(m);
        const __m128 three = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        return {_mm_and_ps(rows.x, three), _mm_and_ps(rows.y, three), _mm_and_ps(rows.z, three),
                _mm_and_ps(rows.t, three)};
    }

    // Whether the bone's class may have a joint: any but eBone itself (type
    // records are compared by address: a copy of eBone's record elsewhere
    // would only send its bones the joint's way, to the empty joint).
    bool HasJoint() const { return &typeid(*this) != &typeid(eBone); }
    // Stale ancestors first, then the joint.
    [[gnu::cold]] void UpdateWorldMatrixSlowly();
    // The stale ancestors above this bone, from the top down.
    [[gnu::noinline]] void UpdateStaleAncestors();
    // The bone's own share of that, its parent up to date.
    void TakeOwnWorldMatrix();
    // The same for a bone with a joint.
    [[gnu::noinline]] void TakeJointWorldMatrix();
    // TakeOwnWorldMatrix under a parent (it has one) whose world rows are
    // given as well, the rows taken returned: a chain brought up to date
    // hands each product on to the next in registers.
    Matrix34::Rows TakeRowsUnder(const Matrix34::Rows& parent);
    void TakeWorldMatrix(const Matrix34& local);
    // The walk's answer is MarkChanged's.
    bool InvalidateSubtree(eBone* root);
    // One bone's share of an invalidation: dirty (telling the root once per
    // burst) and counted. True when the root's handler changed the shape of
    // a tree meanwhile: the caller's list or walk of the tree may be stale,
    // and it stops (RemarkTree finishes the job).
    bool MarkChanged(eBone* root)
    {
        if (!(m_flags & FlagWorldDirty)) {
            m_flags |= FlagWorldDirty;
            // A root already told of this burst would only set its flag again.
            if ((root->m_flags & (FlagNotifyRoot | FlagRootChanged)) == FlagNotifyRoot)
                return TellRoot(root);
        }
        ++m_changeCounter;
        return false;
    }
    [[gnu::cold]] bool TellRoot(eBone* root);
    // After a handler reshaped the tree in the middle of an invalidation:
    // the root's whole tree as it now stands is marked and counted again.
    static void RemarkTree(eBone* root);
    // MarkChanged over places [start, end) of a root's tree order. Once the
    // root has nothing more to hear (told already, or not listening), no bone
    // of the range can call it: the rest are marked and counted plainly.
    static bool MarkRange(eBone* root, eBone* const* bones, uint32_t start, uint32_t end)
    {
        return MarkListed(root, bones + start, end - start);
    }
    // The same over a list of bones (a pose keeps the list of those it marks).
    static bool MarkListed(eBone* root, eBone* const* bones, size_t count)
    {
        size_t k = 0;
        for (; k < count && (root->m_flags & (FlagNotifyRoot | FlagRootChanged)) == FlagNotifyRoot; ++k)
            if (bones[k]->MarkChanged(root))
                return true;
        for (; k < count; ++k) {
            eBone* bone = bones[k];
            bone->m_flags |= FlagWorldDirty;
            ++bone->m_changeCounter;
        }
        return false;
    }
    // The tree in pre-order, which a root keeps once its shape holds still:
    // a subtree is then a range, invalidated without a walk. Null while the
    // shape is changing (a tree being built or copied walks instead).
    Bone::eTreeOrder* CurrentOrder() { return m_orderValid ? m_order : NumberOrder(); }
    Bone::eTreeOrder* NumberOrder();
    // A child came or went below this root.
    void Reshaped();
    void NumberSubtree(std::vector<eBone*>& order);
    // The changed ranges of a pose whose places are known, in tree order.
    static void MarkPose(eBone* root, const Bone::eTreeOrder& order, const ePoseRange* ranges, size_t count);
    // MarkPose's bones, in its order, into the pose's places.
    static void ListMarked(const Bone::eTreeOrder& order, ePoseOrder& cache);
    // The destructor's release of the subtree below (given the empty system).
    void ReleaseChildren(const Bone::eAnimationSystem* empty);
    // Whether a child that goes with its parent may lose its children in
    // the parent's release, ahead of its own destructor.
    static bool GoesInLine(const eBone& child, const Bone::eAnimationSystem* empty);
    // A copy's fields ahead of its children, and its views, animation
    // system and class fields after them.
    void BeginCopy(const eBone& from, int flags);
    void FinishCopy(const eBone& from, int flags);
    // The subtree in pre-order; the step's answer tells whether to go below,
    // pass over the bone's subtree or stop; false when the walk stopped.
    // A walk told its steps change no child list keeps fewer places; one
    // told they may let bones go holds the bones it will go back up through.
    enum class eWalkStep : uint8_t { Over, Below, Stop };
    template <bool kListsHoldStill = false, bool kHoldsPath = false, class Step>
    bool WalkSubtree(Step&& step);
    void DrawOverlay(Render::ePipeline* pipeline);
    // The bone's own part of a draw, without its children.
    void DrawOwn(Render::ePipeline* pipeline);
    void ReadLodViews(eSDLReader& reader);
    bool GatherBoxes(Box3& box, bool valid, bool meshesOnly);
    void GatherOwnBoxes(Box3& box, bool& valid, bool meshesOnly, const Bone::eServices& services);

    Bone::eParams* m_params = nullptr;
    Bone::eAnimationSystem* m_animation;
    std::vector<eViewEntry> m_views;
    eTag m_name;
    uint32_t m_tint = 0xFFFFFFFFu;
    uint32_t m_shapeStamp = 0;           // roots' is read
    Bone::eTreeOrder* m_order = nullptr; // roots only
    uint64_t m_orderGeneration = 0;      // m_order's, kept beside the flag
    // Invalidations since the shape last changed (roots only); the order is
    // numbered at the second.
    uint8_t m_steadyChanges = 0;
    bool m_orderValid = false; // m_order holds the tree as it is
    eKeptChain m_keptChain;
};

namespace Bone {

// The process-wide state of a tree's draw: the entity's draw sets the level of
// detail and the highlight, the renderer the depth-only pass switch; the draw
// publishes the bone whose views it is drawing and the highlight mode for them.
struct eDrawState
{
    int level = 0;          // the level-of-detail record's level; 0 without one
    int highlightMode = -1; // -1 none
    std::string highlightId;
    bool depthPass = false; // depth-only and shadow-caster passes: no overlay
    const eBone* currentBone = nullptr;
    // The scene's draw request of the entity being drawn: 0x1 shadow-caster
    // marking, 0x2 fog-of-war copy, 0x4 main pass, 0x8 water reflection.
    uint32_t passFlags = 0;
    // The level-of-detail record's flags (0x400 no shadows received, 0x800
    // none cast); -1 without a record.
    int32_t lodFlags = -1;
    uint8_t opacity = 255;  // the entity's; 255 when not drawing one
    bool rawEntity = false; // the entity was made without a definition
    // The "highlight" render state of the view being drawn; 0 for none.
    int32_t viewHighlight = 0;
};
eDrawState& DrawState();

// What bones need of the modules above them, each installed by its owner at
// start-up; an operation not installed does nothing.
struct eServices
{
    // The view factory: makes the view whose block keyword the reader just read.
    eView* (*createView)(eSDLReader& reader) = nullptr;
    // Poly views: whether a view is a big poly view.
    bool (*isBigView)(const eView& view) = nullptr;
    // Poly views that are decal targets rebuild the decals around them.
    void (*refitDecalsInArea)(eView& view) = nullptr;
    // A poly view adds itself to a decal's targets.
    void (*collectDecalTargets)(eView& view, eDecalTargets& targets, const Matrix34& world) = nullptr;
    // Decal views (type 1) rebuild at their next draw.
    void (*invalidateDecal)(eView& view) = nullptr;
    // The group-mesh pool over a subtree: mode 0 adds, 2 removes.
    void (*poolBoneMeshes)(eBone& bone, int mode) = nullptr;
    // Whether a mission is being played (pooling happens only then).
    bool (*isSceneRunning)() = nullptr;
    // Whether the entity owning a root forbids pooling its meshes.
    bool (*forbidsMeshPooling)(const eBone& root) = nullptr;
    // The overlay: a bone's name label and a debug line, submitted to the frame.
    void (*drawLabel)(Render::ePipeline* pipeline, const eBone& bone, const std::string& text,
                      const Vector3& at) = nullptr;
    void (*drawLine)(Render::ePipeline* pipeline, const Vector3& from, const Vector3& to,
                     uint32_t colour) = nullptr;
};
eServices& Services();

// Bone classes chosen by the word before a bone's name ("wild" is a plain
// bone); the IK module installs its four.
using eBoneMaker = eBone* (*)();
void SetBoneMaker(const char* classWord, eBoneMaker maker);

// A reference to a bone held across a call that may run its root's change
// handler, which may let the bone go: it then goes when the hold ends (one
// nobody counts is not held). The holds on a thread are known, and the test
// of a root whose owner let it go does not take them for an owner's.
class eHold
{
public:
    explicit eHold(eBone& bone) : eHold(&bone) {}
    // None for no bone.
    explicit eHold(eBone* bone) : m_bone(bone && bone->GetRefCount() > 0 ? bone : nullptr), m_above(t_holds)
    {
        if (m_bone)
            m_bone->AddRef();
        t_holds = this;
    }
    ~eHold()
    {
        t_holds = m_above;
        if (m_bone)
            m_bone->Release();
    }
    eHold(const eHold&) = delete;
    eHold& operator=(const eHold&) = delete;
    // Whether this is the last reference left.
    bool IsLast() const
    {
        return m_bone && (m_bone->GetRefFlags() & eReferenced::FlagHeapMade) && m_bone->GetRefCount() == 1;
    }
    // The references these holds keep on the bone on this thread.
    static int Count(const eBone* bone);
    // Whether the bone's owner let it go: only the calls holding it on this
    // thread (this hold among them) keep it now. A root in that state hears
    // nothing more.
    bool OwnerLetGo() const;

private:
    static inline thread_local const eHold* t_holds = nullptr;
    eBone* m_bone;
    const eHold* m_above;
};

// Nested bones, counting bone files, deeper than this are a data error.
inline constexpr int kMaxBoneDepth = 128;
// Whether the tree keeps to kMaxBoneDepth levels with the bone's subtree hung
// below the parent: code that hangs a loaded tree below another bone at run
// time (armour, a preview's model, a slicer's copy) asks first, and refuses
// what a file read from the tree's root would.
bool FitsBelow(const eBone& parent, const eBone& bone);

// Makes and loads the bone of a "Bone" block whose keyword was just read
// (or the body of a bone file); one reference for the caller.
eBone* ReadBone(eSDLReader& reader);
// A tree from a file whose first block is "bone".
eBone* LoadBoneFile(const std::string& path);

// Whether IK bones add their marks to their names (v_bonesIk).
bool ShowIkMarks();
// Links v_bones and v_bonesIk (part of RegisterBoneKeywords).
void RegisterBoneConsoleVars();

// The keyword lists of bones, views, "Animation" blocks and bone states,
// v_bones, v_bonesIk and r_ignoreNoGroupMesh.
void RegisterBoneKeywords();
void ReleaseBoneKeywords();
// The draw state, services and class makers back to their start (tests).
void ResetBoneState();

} // namespace Bone
