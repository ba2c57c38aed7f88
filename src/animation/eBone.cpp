#include "animation/eBone.h"

#include "animation/eBoneAnimationSystem.h"
#include "animation/eBoneArena.h"
#include "animation/eBoneViewCommands.h"
#include "animation/eIkBone.h"
#include "animation/eIkKinds.h"
#include "animation/eView.h"
#include "core/eConsoleVar.h"
#include "data/eSDLText.h"
#include "geometry/eBoundingVolumes.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

namespace {

Core::eConsoleVarInt v_bones("v_bones", 0, "bone overlay: draws the axes of the bones");
Core::eConsoleVarInt v_bonesIk("v_bonesIk", 0, "bone overlay: IK bones add their IK marks to their names");

constexpr uint32_t kAxisX = 0xFFFF0000u;
constexpr uint32_t kAxisY = 0xFF00FF00u;
constexpr uint32_t kAxisZ = 0xFF0000F0u;
constexpr float kAxisLength = 10.0f;

// Case-insensitive: the name starts with the pattern.
bool StartsWithNoCase(const std::string& name, const std::string& pattern)
{
    if (name.size() < pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (SDL::LowerAnsi(name[i]) != SDL::LowerAnsi(pattern[i]))
            return false;
    return true;
}

// Shape changes of any tree on this thread: a change handler that runs in
// the middle of an invalidation is seen to have reshaped a tree.
thread_local uint64_t t_reshapes = 0;
// A root whose handler let its last reference go in the middle of an
// invalidation went with its tree; the invalidation stops and marks nothing.
thread_local bool t_rootGone = false;

// Bones still to visit in a walk of a tree, on the stack up to a size: a
// chain may be deeper than the stack would hold a call per level, and a walk
// of a small tree allocates nothing.
template <class T>
class ePendingList
{
public:
    ePendingList() = default;
    ePendingList(const ePendingList&) = delete;
    ePendingList& operator=(const ePendingList&) = delete;

    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T Pop() { return m_data[--m_size]; }
    T& Top() { return m_data[m_size - 1]; }
    void Push(T item)
    {
        if (m_size == m_capacity)
            Grow();
        m_data[m_size++] = item;
    }
    // The same, inline in a caller that pushes in its inner loop (inline
    // everywhere, it cost the search by name more instructions).
    [[gnu::always_inline]] void PushInline(T item)
    {
        if (m_size == m_capacity) [[unlikely]]
            Grow();
        m_data[m_size++] = item;
    }

private:
    void Grow()
    {
        if (m_data == m_local)
            m_spill.assign(m_local, m_local + m_size);
        m_capacity *= 2;
        m_spill.resize(m_capacity);
        m_data = m_spill.data();
    }

    T m_local[32];
    std::vector<T> m_spill;
    T* m_data = m_local;
    size_t m_size = 0;
    size_t m_capacity = std::size(m_local);
};

// A bone of a walk that reads child lists as it goes, and the next child.
struct eWalkFrame
{
    eBone* bone;
    size_t next;
};

// The bones a walk whose steps may let bones go will go back up through, one
// reference each (none for a bone nobody counts, which no release frees),
// the newest last; what is left goes with the walk, however it ends. The
// walks holding bones on this thread are known: a root whose owner let it go
// in the middle of one still has the walk's references.
class ePathHolds
{
public:
    ePathHolds() : m_above(t_holdingWalks) { t_holdingWalks = this; }
    ePathHolds(const ePathHolds&) = delete;
    ePathHolds& operator=(const ePathHolds&) = delete;
    ~ePathHolds()
    {
        t_holdingWalks = m_above;
        while (!m_bones.Empty())
            Drop();
    }
    void Hold(eBone& bone)
    {
        const bool counted = bone.GetRefCount() > 0;
        if (counted)
            bone.AddRef();
        m_bones.Push(counted ? &bone : nullptr);
    }
    // The newest hold; the bone goes here when it was the last reference.
    void Drop()
    {
        if (eBone* bone = m_bones.Pop())
            bone->Release();
    }
    // Whether the newest hold is all that is left of the bone.
    bool NewestIsLast() const
    {
        const eBone* bone = m_bones[m_bones.Size() - 1];
        return bone && (bone->GetRefFlags() & eReferenced::FlagHeapMade) && bone->GetRefCount() == 1;
    }
    // The references the walks running on this thread hold on the bone.
    static int HeldByWalks(const eBone* bone)
    {
        int held = 0;
        for (const ePathHolds* walk = t_holdingWalks; walk; walk = walk->m_above)
            for (size_t i = 0; i < walk->m_bones.Size(); ++i)
                held += walk->m_bones[i] == bone;
        return held;
    }

private:
    static inline thread_local const ePathHolds* t_holdingWalks = nullptr;
    ePendingList<eBone*> m_bones;
    const ePathHolds* m_above;
};

// The children a pose reset holds as it goes down, known as a walk's are.
struct eHeldChildren
{
    eHeldChildren() : above(t_heldChildren) { t_heldChildren = this; }
    ~eHeldChildren() { t_heldChildren = above; }
    eHeldChildren(const eHeldChildren&) = delete;
    eHeldChildren& operator=(const eHeldChildren&) = delete;
    // Lets the children from a place on go, the first first.
    void DropFrom(size_t first)
    {
        for (size_t i = first; i < bones.size(); ++i)
            bones[i].Reset();
        bones.resize(first);
    }

    static inline thread_local const eHeldChildren* t_heldChildren = nullptr;
    std::vector<eRefPtr<eBone>> bones;
    const eHeldChildren* above;
};

// The references held on the bone on this thread by the calls that may run a
// root's handler (walks, holds, a pose reset's children): none an owner's.
int HeldOnThisThread(const eBone* bone)
{
    int held = ePathHolds::HeldByWalks(bone) + Bone::eHold::Count(bone);
    for (const eHeldChildren* reset = eHeldChildren::t_heldChildren; reset; reset = reset->above)
        for (const eRefPtr<eBone>& child : reset->bones)
            held += child.Get() == bone;
    return held;
}

// Whether the root's owner let it go: only such references keep it now.
bool LetGoByItsOwner(const eBone& root)
{
    return (root.GetRefFlags() & eReferenced::FlagHeapMade) && root.GetRefCount() == HeldOnThisThread(&root);
}

bool MatchesNameFilter(const std::string& name)
{
    for (const std::string& pattern : Bone::BoneNameFilter())
        if (pattern == "*" || StartsWithNoCase(name, pattern))
            return true;
    return false;
}

} // namespace

namespace Bone {

struct eTreeOrder
{
    std::vector<eBone*> bones;
    uint64_t generation = 0; // unique to each numbering
};

eDrawState& DrawState()
{
    static eDrawState state;
    return state;
}

eServices& Services()
{
    static eServices services;
    return services;
}

void RegisterBoneConsoleVars()
{
    v_bones.Register();
    v_bonesIk.Register();
}

bool ShowIkMarks()
{
    return v_bonesIk.value != 0;
}

int eHold::Count(const eBone* bone)
{
    int held = 0;
    for (const eHold* hold = t_holds; hold; hold = hold->m_above)
        held += hold->m_bone == bone;
    return held;
}

bool eHold::OwnerLetGo() const
{
    return m_bone && LetGoByItsOwner(*m_bone);
}

} // namespace Bone

// An odd number of lines a bone: bones one after another meet every cache set.
static_assert(sizeof(eBone) % 64 == 0 && sizeof(eBone) / 64 % 2 == 1);

eBone::eBone() : m_animation(&Bone::eAnimationSystem::Empty())
{
    // A bone made in a tree's block is counted as one made on the heap.
    if (Bone::TakeArenaMark(this)) {
        SetRefFlag(FlagHeapMade, true);
        AddRef();
    }
}

eBone::~eBone()
{
    delete m_order;
    m_order = nullptr;
    Bone::eAnimationSystem* empty = &Bone::eAnimationSystem::Empty();
    if (m_animation != empty)
        delete m_animation;
    m_animation = empty;
    if (!m_children.empty())
        ReleaseChildren(empty);
    for (eViewEntry& entry : m_views) {
        eView* view = entry.view;
        if (!view)
            continue;
        if (view->GetType() == eView::TypePoly &&
            view->HasFlag(eView::FlagDecalTarget | eView::FlagDecalTargetDynamic) &&
            Bone::Services().refitDecalsInArea)
            Bone::Services().refitDecalsInArea(*view);
        // A view shared with a copy may already hang on the copy's bone.
        if (view->GetOwner() == this) {
            view->SetOwner(nullptr);
            view->OnOwnerChanged();
        }
        view->Release();
        entry.view = nullptr;
    }
    if (m_params)
        m_params->Release();
}

// A child that goes with this release (its last reference, no animation
// system, a class whose destructor does nothing before eBone's) loses its
// children in the parent's loop before its own destructor runs, each child
// with its subtree before the next, as a call per level would release them:
// a chain may be deeper than the stack. Its destructor then finds no children.
[[gnu::always_inline]] inline bool eBone::GoesInLine(const eBone& child, const Bone::eAnimationSystem* empty)
{
    if (child.m_children.empty() || child.GetRefCount() != 1 || !(child.GetRefFlags() & FlagHeapMade) ||
        child.m_animation != empty)
        return false;
    const std::type_info& type = typeid(child);
    if (&type == &typeid(eBone)) [[likely]]
        return true;
    // The IK kinds add no destructor of their own (a class derived from
    // one may, and goes by its own destructor).
    return &type == &typeid(eRevoluteBone) || &type == &typeid(eSocketBone) || &type == &typeid(ePrizmaticBone) ||
           &type == &typeid(ePlanarSocketBone);
}

namespace {

// Releases of subtrees running on this thread, one inside the other (a bone
// that goes by its own destructor releases its children from there). Past
// this many, the children that would go wait in a list until the outermost
// release is done with its own, then go one after another: a chain of such
// bones is not a destructor per bone on the stack (a few kilobytes a level
// under the address sanitizer: 64 fit a small thread's stack).
constexpr int kReleaseNesting = 64;
thread_local int t_releaseNesting = 0;
thread_local bool t_releasingWaiting = false;
thread_local std::vector<eBone*> t_waitingRelease;

// One child that does not go in line: it goes by its own destructor, or
// outlives its parent and heads its branch from now on (its world matrix is
// its own again). The entry is cleared once it is released.
[[gnu::always_inline]] inline void ReleaseChild(eBone*& child)
{
    eBone* survivor = child->GetRefCount() > 1 ? child : nullptr;
    if (!survivor && t_releaseNesting > kReleaseNesting && (child->GetRefFlags() & eReferenced::FlagHeapMade))
        [[unlikely]] {
        t_waitingRelease.push_back(child);
        child = nullptr;
        return;
    }
    child->Release();
    child = nullptr;
    if (survivor) [[unlikely]] {
        survivor->ForgetKeptChains();
        survivor->InvalidateWorldMatrix();
    }
}

// One release of a subtree. The bones a release from the top (the outermost,
// or one of a waiting bone) left waiting go before those waiting already,
// in the order their turns came, and the outermost release lets every
// waiting bone go at its end.
class eReleaseNesting
{
public:
    eReleaseNesting()
        : m_fromTop(t_releaseNesting == 0), m_outermost(m_fromTop && !t_releasingWaiting),
          m_mark(t_waitingRelease.size())
    {
        ++t_releaseNesting;
    }
    ~eReleaseNesting()
    {
        --t_releaseNesting;
        if (m_fromTop && t_waitingRelease.size() > m_mark) [[unlikely]]
            std::reverse(t_waitingRelease.begin() + std::ptrdiff_t(m_mark), t_waitingRelease.end());
        if (!m_outermost || t_waitingRelease.empty()) [[likely]]
            return;
        t_releasingWaiting = true;
        while (!t_waitingRelease.empty()) {
            eBone* bone = t_waitingRelease.back();
            t_waitingRelease.pop_back();
            // One given a reference while it waited outlives its parent, as
            // a child released in its parent's loop would.
            eBone* survivor = bone->GetRefCount() > 1 ? bone : nullptr;
            bone->Release();
            if (survivor) {
                survivor->ForgetKeptChains();
                survivor->InvalidateWorldMatrix();
            }
        }
        t_releasingWaiting = false;
    }
    eReleaseNesting(const eReleaseNesting&) = delete;
    eReleaseNesting& operator=(const eReleaseNesting&) = delete;

private:
    bool m_fromTop;
    bool m_outermost;
    size_t m_mark;
};

} // namespace

// A child that outlives its parent must not reach it again: each link is cut
// before the child goes or is walked into. A plain loop over this bone's
// children until one goes in line; the list of frames only from there, the
// bone being emptied and its place kept in locals.
void eBone::ReleaseChildren(const Bone::eAnimationSystem* empty)
{
    eReleaseNesting nesting;
    size_t next = 0;
    eBone* walked = nullptr;
    while (next < m_children.size()) {
        eBone*& child = m_children[next++];
        if (!child)
            continue;
        child->m_parent = nullptr;
        if (GoesInLine(*child, empty)) {
            walked = child;
            break;
        }
        ReleaseChild(child);
    }
    if (!walked)
        return;
    ePendingList<eWalkFrame> frames;
    frames.PushInline({this, next});
    eBone* bone = walked;
    next = 0;
    for (;;) {
        std::vector<eBone*>& list = bone->m_children;
        if (next < list.size()) {
            eBone*& child = list[next++];
            if (!child)
                continue;
            child->m_parent = nullptr;
            if (GoesInLine(*child, empty)) {
                frames.PushInline({bone, next});
                bone = child;
                next = 0;
                continue;
            }
            ReleaseChild(child);
            continue;
        }
        if (bone == this)
            return;
        const eWalkFrame above = frames.Pop();
        bone->m_children.clear();
        bone->Release();
        above.bone->m_children[above.next - 1] = nullptr;
        bone = above.bone;
        next = above.next;
    }
}

eBone* eBone::CreateEmpty() const
{
    return new eBone();
}

void eBone::RefreshPooling()
{
    const Bone::eServices& services = Bone::Services();
    if (!services.isSceneRunning || !services.isSceneRunning())
        return;
    const eBone* root = this;
    while (root->m_parent)
        root = root->m_parent;
    if (services.poolBoneMeshes && !(services.forbidsMeshPooling && services.forbidsMeshPooling(*root))) {
        services.poolBoneMeshes(*this, 2);
        services.poolBoneMeshes(*this, 0);
    }
    if (!services.invalidateDecal)
        return;
    // A decal tells the root of its change, whose handler may let this bone
    // go or change its views: it lives to the end, and they are read by place.
    const Bone::eHold hold(*this);
    for (size_t i = 0; i < m_views.size(); ++i) {
        eView* view = m_views[i].view;
        if (view && view->GetType() == eView::TypeSprite)
            services.invalidateDecal(*view);
    }
}

void eBone::ApplyJointTransform(Matrix34&) const
{
}

void eBone::ResetOwnPose(bool)
{
}

// In the order of a call per level, each bone's share after its subtree's.
// The root's handler, which a share may run, may cut bones away and let them
// go: each bone and its children as they were when its turn came live until
// it is done (the children let go first, then its own share), and a child no
// longer below it is passed over.
void eBone::ResetPose(bool instantly)
{
    struct eResetFrame
    {
        eBone* bone;
        size_t first; // its children's place in the list of held bones
        size_t next;
    };
    Bone::eHold hold(*this);
    eHeldChildren held;
    ePendingList<eResetFrame> frames;
    const auto open = [&](eBone* bone) {
        const size_t first = held.bones.size();
        held.bones.insert(held.bones.end(), bone->m_children.begin(), bone->m_children.end());
        frames.Push({bone, first, first});
    };
    open(this);
    while (!frames.Empty()) {
        eResetFrame& frame = frames.Top();
        if (frame.next < held.bones.size()) {
            eBone* child = held.bones[frame.next++].Get();
            if (child->m_parent == frame.bone)
                open(child);
            continue;
        }
        eBone* bone = frame.bone;
        const size_t first = frame.first;
        frames.Pop();
        held.DropFrom(first);
        bone->ResetOwnPose(instantly);
    }
}

std::string eBone::GetName() const
{
    return m_name.Str();
}

void eBone::OnTreeChanged()
{
}

// ---- parameters

const char* const* eBone::GetParamsValue(const eTag& name) const
{
    if (!m_params)
        return nullptr;
    return m_params->Find(name);
}

void eBone::SetParameters(const char* text)
{
    // The bone keeps the reference a new record comes with.
    if (!m_params)
        m_params = new Bone::eParams();
    m_params->Parse(text);
    RebindViews();
}

// ---- tree

void eBone::SetParent(eBone* parent, bool first)
{
    // The new root's handler, run as the subtree is marked, may let go of
    // the tree or cut the parent away: the parent lives until it has told
    // its tree (while held, the root is not one the handler let go of).
    ePathHolds hold;
    hold.Hold(*parent);
    // A root's order of its own tree goes with its being a root.
    delete m_order;
    m_order = nullptr;
    m_orderValid = false;
    if (first)
        parent->m_children.insert(parent->m_children.begin(), this);
    else
        parent->m_children.push_back(this);
    m_parent = parent;
    // Chains found with this bone as their root end there no more.
    ++m_shapeStamp;
    parent->GetRoot()->Reshaped();
    InvalidateWorldMatrix();
    // A parent let go of meanwhile goes with the bone: nobody is left to hear.
    if (hold.NewestIsLast())
        return;
    parent->NotifyRootChanged(true);
    parent->NotifyAnimationSystems();
}

// The old tree's animation systems and root hear of the cut once it is
// whole: the bone out of its parent's list and heading its own tree, free of
// the old tree's aimers, and its subtree marked changed. A handler then sees
// one tree or the other, never a bone that still names a parent it left.
void eBone::Detach()
{
    eBone* parent = m_parent;
    if (!parent)
        return;
    // The cut bone's own handler, run as its subtree is marked, may let the
    // old tree go: the parent lives until its tree has heard, and the hold
    // is known, so it does not pass for an owner's.
    Bone::eHold hold(*parent);
    parent->m_children.erase(std::remove(parent->m_children.begin(), parent->m_children.end(), this),
                             parent->m_children.end());
    m_parent = nullptr;
    parent->GetRoot()->Reshaped();
    // An aimer of the old tree must not keep driving bones that left it.
    ClearIkControllers();
    InvalidateWorldMatrix();
    // A parent let go of meanwhile goes with the hold: nobody is left to hear.
    if (hold.IsLast())
        return;
    // Its systems still drop the cut bones from their maps: a call holding
    // the tree may go on animating it.
    parent->NotifyAnimationSystems();
    // A root whose owner let it go hears no more (its handler would reach an
    // owner that is gone), now or later in a call that holds it.
    eBone* root = parent->GetRoot();
    if (LetGoByItsOwner(*root)) {
        root->SetFlag(FlagNotifyRoot, false);
        return;
    }
    parent->NotifyRootChanged(true);
}

void eBone::DetachChildren()
{
    // A cut's handler may let this bone go: it lives until every child is
    // cut, and its hold does not pass for an owner's.
    Bone::eHold hold(*this);
    while (!m_children.empty()) {
        eBone* child = m_children.front();
        child->Detach();
        child->Release();
    }
}

eBone* eBone::GetRoot()
{
    eBone* bone = this;
    while (bone->m_parent)
        bone = bone->m_parent;
    return bone;
}

// In pre-order, each child list read as it goes, as a call per level read
// it (a step may change a list the walk has not finished), with a list of
// the bones above rather than a call per level; the bone whose children are
// being visited and its place are kept in locals. The step's answer tells
// whether the walk goes below its bone (true or Below), passes over its
// subtree (false or Over) or ends (Stop); the walk's whether it went to the
// end. A walk whose steps change no child list keeps no place in a list it
// has finished: going into a last child, it goes on from there alone, and a
// chain needs no list at all.
template <bool kListsHoldStill, bool kHoldsPath, class Step>
bool eBone::WalkSubtree(Step&& step)
{
    static_assert(!(kListsHoldStill && kHoldsPath), "a walk that lets bones go changes child lists");
    const auto answer = [&step](eBone& bone) {
        if constexpr (std::is_same_v<decltype(step(bone)), bool>)
            return step(bone) ? eWalkStep::Below : eWalkStep::Over;
        else
            return step(bone);
    };
    const eWalkStep first = answer(*this);
    if (first != eWalkStep::Below)
        return first != eWalkStep::Stop;
    ePendingList<eWalkFrame> frames;
    eBone* bone = this;
    size_t next = 0;
    [[maybe_unused]] std::conditional_t<kHoldsPath, ePathHolds, char> holds{};
    if constexpr (kHoldsPath)
        holds.Hold(*this);
    for (;;) {
        const std::vector<eBone*>& children = bone->m_children;
        if (next < children.size()) {
            eBone* child = children[next++];
            const eWalkStep step = answer(*child);
            if (step == eWalkStep::Stop) [[unlikely]]
                return false;
            if (step == eWalkStep::Below && !child->m_children.empty()) {
                if (!kListsHoldStill || next < children.size())
                    frames.PushInline({bone, next});
                bone = child;
                next = 0;
                if constexpr (kHoldsPath)
                    holds.Hold(*child);
            }
            continue;
        }
        if constexpr (kHoldsPath)
            holds.Drop();
        if (frames.Empty())
            return true;
        const eWalkFrame above = frames.Pop();
        bone = above.bone;
        next = above.next;
    }
}

eBone* eBone::FindBone(const eTag& name)
{
    eBone* found = nullptr;
    WalkSubtree<true>([&](eBone& bone) {
        if (bone.m_name != name)
            return eWalkStep::Below;
        found = &bone;
        return eWalkStep::Stop;
    });
    return found;
}

// ---- transforms

void eBone::SetLocalMatrix(const Matrix34& matrix)
{
    m_local = matrix;
    InvalidateWorldMatrix();
}

void eBone::SetLocalMatrices(eBone* const* bones, const Matrix34* matrices, size_t count)
{
    if (count == 0)
        return;
    // Bones of one tree whose order is known: the changed ranges in tree
    // order, each bone of their union reached once.
    eBone* root = bones[0]->GetRoot();
    if (const Bone::eTreeOrder* order = root->CurrentOrder()) {
        const size_t size = order->bones.size();
        bool ours = true;
        for (size_t i = 0; i < count && ours; ++i)
            ours = bones[i]->m_orderIndex < size && order->bones[bones[i]->m_orderIndex] == bones[i];
        if (ours) {
            for (size_t i = 0; i < count; ++i)
                bones[i]->m_local = matrices[i];
            // Poses list their bones in tree order as a rule; the sort is
            // for the rest. On the stack up to a size, so that a quant
            // allocates nothing and a change handler may set a pose of its own.
            ePoseRange local[256];
            std::vector<ePoseRange> spill;
            ePoseRange* ranges = local;
            if (count > std::size(local)) {
                spill.resize(count);
                ranges = spill.data();
            }
            bool sorted = true;
            for (size_t i = 0; i < count; ++i) {
                ranges[i] = {bones[i]->m_orderIndex, bones[i]->m_orderEnd};
                sorted = sorted && (i == 0 || ranges[i - 1].start <= ranges[i].start);
            }
            if (!sorted)
                std::stable_sort(ranges, ranges + count);
            MarkPose(root, *order, ranges, count);
            return;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        bones[i]->m_local = matrices[i];
        bones[i]->m_flags |= FlagBatchMark;
    }
    // A bone below another changed one is reached by that one's walk. Which
    // those are, and the roots of the rest, is settled before any walk: a
    // change handler may reshape the tree, or set a batch of its own.
    eBone* localRoots[64];
    std::vector<eBone*> spill;
    eBone** roots = localRoots;
    if (count > std::size(localRoots)) {
        spill.resize(count);
        roots = spill.data();
    }
    for (size_t i = 0; i < count; ++i) {
        eBone* root = bones[i];
        bool covered = false;
        for (eBone* up = root->m_parent; up && !covered; up = up->m_parent) {
            covered = (up->m_flags & FlagBatchMark) != 0;
            root = up;
        }
        roots[i] = covered ? nullptr : root;
    }
    for (size_t i = 0; i < count; ++i)
        bones[i]->m_flags = uint16_t(bones[i]->m_flags & ~FlagBatchMark);
    eBone* remarked = nullptr;
    for (size_t i = 0; i < count; ++i) {
        // A tree marked anew as a whole holds the rest of its bones' changes.
        if (!roots[i] || roots[i] == remarked)
            continue;
        if (bones[i]->InvalidateSubtree(roots[i])) {
            remarked = roots[i];
            RemarkTree(remarked);
        }
    }
}

// A bone below another changed one is in that one's range; a bone listed
// twice has no changed ancestor and is counted twice.
void eBone::MarkPose(eBone* root, const Bone::eTreeOrder& order, const ePoseRange* ranges, size_t count)
{
    eBone* const* bones = order.bones.data();
    uint32_t coveredFrom = 0, coveredEnd = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t start = ranges[i].start;
        if (start > coveredFrom && start < coveredEnd)
            continue;
        const uint32_t end = ranges[i].end;
        // The handler that reshaped the tree left the order and the ranges stale.
        if (MarkRange(root, bones, start, end)) {
            RemarkTree(root);
            return;
        }
        if (start >= coveredEnd) {
            coveredFrom = start;
            coveredEnd = end;
        }
    }
}

void eBone::ListMarked(const Bone::eTreeOrder& order, ePoseOrder& cache)
{
    cache.marked.clear();
    uint32_t coveredFrom = 0, coveredEnd = 0;
    for (const ePoseRange& range : cache.ranges) {
        if (range.start > coveredFrom && range.start < coveredEnd)
            continue;
        cache.marked.insert(cache.marked.end(), order.bones.begin() + range.start, order.bones.begin() + range.end);
        if (range.start >= coveredEnd) {
            coveredFrom = range.start;
            coveredEnd = range.end;
        }
    }
}

void eBone::SetPose(eBone* root, eBone* const* bones, const Matrix34* matrices, size_t count, ePoseOrder& cache)
{
    // The tree keeps the shape its places were read from: the bones they
    // mark are listed, and neither the order nor the places are read. (Only
    // a root has a valid order: a bone gives its own up as it takes a parent.)
    if (root->m_orderValid && cache.generation != 0 && cache.generation == root->m_orderGeneration &&
        cache.ranges.size() == count) {
        for (size_t i = 0; i < count; ++i)
            bones[i]->m_local = matrices[i];
        if (cache.marksOwnList ? MarkListed(root, bones, count)
                               : MarkListed(root, cache.marked.data(), cache.marked.size()))
            RemarkTree(root);
        return;
    }
    // A bone given for the root that has a parent stands for its tree's
    // root: an order of its own would renumber its subtree under the real
    // root's, and its handler is not the one to hear of the pose.
    if (root->m_parent) [[unlikely]]
        root = root->GetRoot();
    const Bone::eTreeOrder* order = root->CurrentOrder();
    if (order && (cache.generation != order->generation || cache.ranges.size() != count)) {
        // Placed once per shape of the tree: a list that is not all of it walks.
        cache.generation = 0;
        cache.ranges.clear();
        cache.marksOwnList = false;
        const size_t size = order->bones.size();
        for (size_t i = 0; i < count; ++i) {
            const uint32_t at = bones[i]->m_orderIndex;
            if (at >= size || order->bones[at] != bones[i]) {
                order = nullptr;
                break;
            }
            cache.ranges.push_back({at, bones[i]->m_orderEnd});
        }
        if (order) {
            std::stable_sort(cache.ranges.begin(), cache.ranges.end());
            cache.generation = order->generation;
            ListMarked(*order, cache);
            cache.marksOwnList = std::equal(cache.marked.begin(), cache.marked.end(), bones, bones + count);
        }
    }
    if (!order) {
        SetLocalMatrices(bones, matrices, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        bones[i]->m_local = matrices[i];
    MarkPose(root, *order, cache.ranges.data(), count);
}

void eBone::SetWorldMatrix(const Matrix34& world)
{
    Matrix34 joint;
    ApplyJointTransform(joint);
    Matrix34 jointInverse, parentInverse;
    if (!Matrix34::Invert(jointInverse, joint))
        jointInverse = Matrix34::Identity;
    if (!Matrix34::Invert(parentInverse, GetParentWorldMatrix()))
        parentInverse = Matrix34::Identity;
    Matrix34 partial, local;
    Matrix34::Multiply(partial, jointInverse, world);
    Matrix34::Multiply(local, partial, parentInverse);
    SetLocalMatrix(local);
}

// The joint-adjusted local matrix times the parent's world matrix, which is up to date.
[[gnu::always_inline]] inline void eBone::TakeWorldMatrix(const Matrix34& local)
{
    TakeWorldRows(m_parent ? Matrix34::MultiplyRows(local, m_parent->WorldRows()) : RootRows(local));
}

void eBone::RenewWorldRows()
{
    m_worldStore.rows = RootRows(m_worldStore.matrix);
    m_flags = uint16_t(m_flags & ~FlagRowsStale);
}

[[gnu::always_inline]] inline void eBone::TakeOwnWorldMatrix()
{
    // A revolute joint under a parent is turned in registers (eIkKinds.h).
    if (!HasJoint())
        TakeWorldMatrix(m_local);
    else if (Matrix34::Rows turned; m_parent && Bone::eIkKinds::TurnedLocalRows(*this, turned))
        TakeWorldRows(Matrix34::MultiplyRows(turned, m_parent->WorldRows()));
    else
        TakeJointWorldMatrix();
}

void eBone::TakeJointWorldMatrix()
{
    if (Matrix34::Rows turned; m_parent && Bone::eIkKinds::TurnedLocalRows(*this, turned)) {
        TakeWorldRows(Matrix34::MultiplyRows(turned, m_parent->WorldRows()));
        return;
    }
    // Copied a block of four at a time: a cold function's plain copy is a
    // string move, slow to start, which the joint's reads then wait on.
    Matrix34 local;
    for (int i = 0; i < 12; i += 4)
        _mm_storeu_ps(local.Data() + i, _mm_loadu_ps(m_local.Data() + i));
    ApplyJointTransform(local);
    // A revolute joint writes part of the second block alone (see there).
    Bone::RejoinSecondBlock(local);
    TakeWorldMatrix(local);
}

[[gnu::always_inline]] inline Matrix34::Rows eBone::TakeRowsUnder(const Matrix34::Rows& parent)
{
    Matrix34::Rows rows;
    if (!HasJoint()) {
        rows = Matrix34::MultiplyRows(m_local, parent);
    } else if (!Bone::eIkKinds::TurnedWorldRows(*this, parent, rows)) {
        TakeJointWorldMatrix();
        return m_worldStore.rows;
    }
    TakeWorldMatrixOnly(rows);
    return rows;
}

void eBone::UpdateWorldMatrixSlowly()
{
    // One or two stale ancestors under an up-to-date one (a joint's, or a
    // gun's on its turret) are brought up to date here, from the top down,
    // each product handed on to the next in registers; a longer run apart.
    eBone* parent = m_parent;
    if (!parent || !(parent->m_flags & FlagWorldDirty)) {
        TakeOwnWorldMatrix();
        return;
    }
    // The chain stores its matrices alone (their rows go on in registers)
    // and starts from the matrix above it, which the drive of an IK chain
    // has just read: no bone's rows line is fetched. Each joint is turned
    // ahead of its product, the lower ones once the top product is under
    // way: a turn's sine and cosine call would otherwise stand in the way
    // of the product everything below waits for (the turret's, whose value
    // a drive gives last).
    using Bone::eIkKinds;
    Matrix34::Rows rows;
    eBone* above = parent->m_parent;
    if (!above) {
        eIkKinds::UpdateTurn(*this);
        parent->TakeOwnWorldMatrix();
        rows = parent->m_worldStore.rows;
    } else {
        if (above->m_flags & FlagWorldDirty) {
            const eBone* top = above->m_parent;
            if (top) {
                eIkKinds::UpdateTurn(*above);
                if (top->m_flags & FlagWorldDirty) [[unlikely]]
                    above->UpdateStaleAncestors();
                rows = above->TakeRowsUnder(Matrix34::LoadRows(top->m_worldStore.matrix));
            } else {
                above->TakeOwnWorldMatrix();
                rows = above->m_worldStore.rows;
            }
        } else {
            rows = Matrix34::LoadRows(above->m_worldStore.matrix);
        }
        eIkKinds::UpdateTurn(*parent);
        eIkKinds::UpdateTurn(*this);
        rows = parent->TakeRowsUnder(rows);
    }
    TakeRowsUnder(rows);
}

void eBone::UpdateStaleAncestors()
{
    // From the top down, listed first rather than reached by a call per
    // level: a chain may be deeper than the stack.
    ePendingList<eBone*> stale;
    for (eBone* up = m_parent; up && (up->m_flags & FlagWorldDirty); up = up->m_parent)
        stale.Push(up);
    while (!stale.Empty())
        stale.Pop()->TakeOwnWorldMatrix();
}

void eBone::UpdateSubtreeWorldMatrices()
{
    GetWorldMatrix();
    // A tree whose shape is changing has no order to follow: it walks, in
    // pre-order, without a call per level (a chain may be deeper than the stack).
    const eBone* root = GetRoot();
    if (!root->m_orderValid) {
        WalkSubtree<true>([](eBone& bone) {
            bone.GetWorldMatrix();
            return true;
        });
        return;
    }
    eBone* const* bones = root->m_order->bones.data();
    // The bone whose world matrix the rows hold; null when none does.
    const eBone* held = nullptr;
    Matrix34::Rows rows{};
    // Every parent the walk reads is this bone or one it passed: each passed
    // dirty takes its rows, and this one and each passed clean have theirs
    // renewed where a read's chain left them stale.
    WorldRows();
    for (uint32_t k = m_orderIndex + 1; k < m_orderEnd; ++k) {
        eBone* bone = bones[k];
        // A clean bone's subtree may still hold dirty bones of its own.
        if (!(bone->m_flags & FlagWorldDirty)) {
            bone->WorldRows();
            held = nullptr;
            continue;
        }
        // Parents come first: this one is up to date.
        const eBone* parent = bone->m_parent;
        if (bone->HasJoint()) [[unlikely]] {
            bone->TakeJointWorldMatrix();
            held = nullptr;
            continue;
        }
        // Loaded into the rows themselves: a choice between the rows and the
        // parent's would be made a choice of addresses, the rows kept in memory.
        if (parent != held)
            rows = parent->m_worldStore.rows;
        rows = Matrix34::MultiplyRows(bone->m_local, rows);
        bone->TakeWorldRows(rows);
        held = bone;
    }
}

Matrix34 eBone::GetParentWorldMatrix()
{
    return m_parent ? m_parent->GetWorldMatrix() : Matrix34::Identity;
}

void eBone::GetJointLocalMatrix(Matrix34& out) const
{
    out = m_local;
    ApplyJointTransform(out);
}

void eBone::InvalidateWorldMatrix()
{
    eBone* root = GetRoot();
    const Bone::eTreeOrder* order = root->CurrentOrder();
    if (order ? MarkRange(root, order->bones.data(), m_orderIndex, m_orderEnd) : InvalidateSubtree(root))
        RemarkTree(root);
}

void eBone::InvalidateWorldMatrix(uint16_t count)
{
    // No calls dirty nothing.
    if (count == 0)
        return;
    eBone* root = GetRoot();
    if (!root->m_orderValid || (root->m_flags & (FlagNotifyRoot | FlagRootChanged)) == FlagNotifyRoot) {
        // The root's handler may let the tree go, this bone with it.
        Bone::eHold hold(*this);
        for (uint16_t i = 0; i < count; ++i)
            InvalidateWorldMatrix();
        return;
    }
    eBone* const* bones = root->m_order->bones.data();
    for (uint32_t k = m_orderIndex; k < m_orderEnd; ++k) {
        bones[k]->m_flags |= FlagWorldDirty;
        bones[k]->m_changeCounter = uint16_t(bones[k]->m_changeCounter + count);
    }
}

// The root is found once for the whole walk; the notification it gets is the
// one each newly dirty bone would send.
bool eBone::InvalidateSubtree(eBone* root)
{
    // In pre-order, without a call per level. A bone marked without the
    // handler reshaping anything leaves every child list as it was; one that
    // reshaped ends the walk.
    return !WalkSubtree<true>(
        [root](eBone& bone) { return bone.MarkChanged(root) ? eWalkStep::Stop : eWalkStep::Below; });
}

bool eBone::TellRoot(eBone* root)
{
    const uint64_t before = t_reshapes;
    // The handler may cut this bone out and let it go: it lives until counted.
    // Both holds are known ones: a change the handler makes after letting the
    // root's owner go is told from in here and must see the root as let go.
    Bone::eHold hold(*this);
    // It may let the root itself go: the root lives until the handler is
    // done, then goes here, and the caller stops without reading it again.
    Bone::eHold holdRoot(*root);
    // Let go already, by a handler still running that changes its tree now:
    // nobody is left to hear, and the change is marked plainly.
    if (LetGoByItsOwner(*root)) {
        root->SetFlag(FlagNotifyRoot, false);
        ++m_changeCounter;
        return false;
    }
    root->SetNotifyFlag(true);
    ++m_changeCounter;
    // A walk or a reparent may hold the root too: it lives on till that is
    // done, and its handler, whose owner let it go, hears nothing more.
    if (LetGoByItsOwner(*root)) {
        root->SetFlag(FlagNotifyRoot, false);
        t_rootGone = true;
        return true;
    }
    return t_reshapes != before;
}

void eBone::RemarkTree(eBone* root)
{
    if (t_rootGone) {
        t_rootGone = false;
        return;
    }
    // Bones the handler cut away were marked by the cut.
    root->InvalidateWorldMatrix();
}

Bone::eTreeOrder* eBone::NumberOrder()
{
    // A tree being built changes shape between its invalidations: numbering
    // it each time would cost more than the walks.
    if (m_steadyChanges < 1) {
        ++m_steadyChanges;
        return nullptr;
    }
    if (!m_order)
        m_order = new Bone::eTreeOrder();
    static uint64_t generations = 0;
    m_order->bones.clear();
    NumberSubtree(m_order->bones);
    m_orderValid = true;
    m_order->generation = ++generations;
    m_orderGeneration = m_order->generation;
    return m_order;
}

void eBone::Reshaped()
{
    ++t_reshapes;
    // A kept chain holds whether its bones have children of their own.
    ++m_shapeStamp;
    m_orderValid = false;
    m_steadyChanges = 0;
}

void eBone::NumberSubtree(std::vector<eBone*>& order)
{
    // Placed in pre-order with a list of bones still to visit, not a call
    // per level; then each range ends where its last child's does, the
    // children's ends known first when read backwards.
    const size_t first = order.size();
    WalkSubtree<true>([&order](eBone& bone) {
        bone.m_orderIndex = uint32_t(order.size());
        order.push_back(&bone);
        return true;
    });
    for (size_t k = order.size(); k-- > first;) {
        eBone* bone = order[k];
        bone->m_orderEnd = bone->m_children.empty() ? bone->m_orderIndex + 1 : bone->m_children.back()->m_orderEnd;
    }
}

// ---- visibility and flags

void eBone::SetVisibilityRecursive(bool on)
{
    WalkSubtree<true>([on](eBone& bone) {
        bone.SetVisibility(on);
        return true;
    });
}

void eBone::SetEnabled(bool on)
{
    // A bone that has the value already keeps its subtree as it is. The
    // walk stays in one tree: its root's stamp moves once.
    bool changed = false;
    WalkSubtree<true>([on, &changed](eBone& bone) {
        if (bone.IsEnabled() == on)
            return false;
        bone.m_flags = uint16_t(on ? (bone.m_flags | FlagEnabled) : (bone.m_flags & ~FlagEnabled));
        changed = true;
        return true;
    });
    if (changed)
        ChainShapeChanged();
}

void eBone::ChainShapeChanged()
{
    ++GetRoot()->m_shapeStamp;
}

void eBone::ForgetKeptChains()
{
    WalkSubtree<true>([](eBone& bone) {
        bone.m_keptChain.root = nullptr;
        return true;
    });
}

void eBone::SetNotifyFlag(bool on)
{
    const bool was = (m_flags & FlagRootChanged) != 0;
    SetFlag(FlagRootChanged, on);
    // Once per change burst: the owner clears the flag when it has dealt with it.
    if (on && !was)
        OnTreeChanged();
}

void eBone::NotifyRootChanged(bool on)
{
    eBone* root = GetRoot();
    if (!(root->m_flags & FlagNotifyRoot))
        return;
    // One whose owner let it go in a handler still running (only calls hold
    // it now) hears nothing of what that handler goes on to change.
    if (on && !(root->m_flags & FlagRootChanged) && LetGoByItsOwner(*root)) {
        root->SetFlag(FlagNotifyRoot, false);
        return;
    }
    root->SetNotifyFlag(on);
}

// ---- views

void eBone::AttachView(eView* view, uint8_t level, uint8_t fallback)
{
    if (!view)
        return;
    m_views.push_back({view, level, fallback});
    if (view->GetOwner() != this) {
        view->SetOwner(this);
        view->OnOwnerChanged();
    }
    if (view->GetType() == eView::TypePoly && view->GetName().IsEmpty() && !m_name.IsEmpty())
        view->SetName(m_name);
}

void eBone::CompactViews()
{
    m_views.erase(std::remove_if(m_views.begin(), m_views.end(), [](const eViewEntry& e) { return !e.view; }),
                  m_views.end());
}

void eBone::RebindViews()
{
    for (size_t i = 0; i < m_views.size(); ++i)
        if (m_views[i].view)
            m_views[i].view->UpdateFromOwner();
}

void eBone::ForEachViewRefresh()
{
    ForEachViewOfType(-1);
}

void eBone::ForEachViewOfType(int type)
{
    WalkSubtree<false, true>([type](eBone& bone) {
        // A view may let its own bone go: the bone lives to the end of its
        // views, and the walk passes over what went.
        Bone::eHold hold(bone);
        for (size_t i = 0; i < bone.m_views.size(); ++i) {
            eView* view = bone.m_views[i].view;
            if (view && (type < 0 || view->GetType() == type))
                view->Refresh();
        }
        return !hold.IsLast();
    });
}

bool eBone::GatherBoxes(Box3& box, bool valid, bool meshesOnly)
{
    const Bone::eServices& services = Bone::Services();
    WalkSubtree<false, true>([&](eBone& bone) {
        // A view asked for its box may let its own bone go: the bone lives
        // to the end of its views, and the walk passes over what went.
        Bone::eHold hold(bone);
        bone.GatherOwnBoxes(box, valid, meshesOnly, services);
        return !hold.IsLast();
    });
    return valid;
}

void eBone::GatherOwnBoxes(Box3& box, bool& valid, bool meshesOnly, const Bone::eServices& services)
{
    // A view may attach views here: they are read by place (the list may move).
    for (size_t i = 0; i < m_views.size(); ++i) {
        const eView* view = m_views[i].view;
        if (!view || !view->HasFlag(eView::FlagHasBox) || view->HasFlag(eView::FlagHidden))
            continue;
        if (meshesOnly &&
            (view->GetType() != eView::TypePoly || (services.isBigView && services.isBigView(*view))))
            continue;
        const Matrix34& world = GetWorldMatrix();
        Box3 part;
        const int answer = view->GetBoundingBox(part, world);
        if (answer == eView::BoxNone)
            continue;
        if (answer == eView::BoxLocal) {
            eBoundingBox3 moved;
            moved.SetTransformed(part, world);
            part = moved;
        }
        if (valid) {
            box.AddBox(part);
        } else {
            box = part;
            valid = true;
        }
    }
}

bool eBone::GetBoundingBox(Box3& box, bool valid)
{
    return GatherBoxes(box, valid, false);
}

void eBone::GetMeshBoundingBox(Box3& box)
{
    GatherBoxes(box, true, true);
}

void eBone::ProjectOntoPolyViews(eDecalTargets& targets)
{
    const Bone::eServices& services = Bone::Services();
    if (!services.collectDecalTargets)
        return;
    WalkSubtree<false, true>([&](eBone& bone) {
        // A collector may take itself away, at any view: the views after it
        // see none. It may attach views as well: they are read by place. It
        // may let the bone go: the bone lives to the end of its views.
        Bone::eHold hold(bone);
        for (size_t i = 0; i < bone.m_views.size(); ++i) {
            eView* view = bone.m_views[i].view;
            if (view && view->GetType() == eView::TypePoly) {
                if (!services.collectDecalTargets)
                    return eWalkStep::Stop;
                services.collectDecalTargets(*view, targets, bone.GetWorldMatrix());
            }
        }
        if (!services.collectDecalTargets)
            return eWalkStep::Stop;
        return hold.IsLast() ? eWalkStep::Over : eWalkStep::Below;
    });
}

// ---- animation system

void eBone::SetAnimationSystem(const Bone::eAnimationSystem& source)
{
    if (!m_animation->IsEmptySystem()) {
        delete m_animation;
        m_animation = &Bone::eAnimationSystem::Empty();
    }
    if (source.HasAnimations())
        m_animation = source.CreateInstance(this);
}

void eBone::NotifyAnimationSystems()
{
    for (eBone* bone = this; bone; bone = bone->m_parent)
        bone->m_animation->OnHierarchyChanged();
}

// ---- copying

[[gnu::always_inline]] inline void eBone::BeginCopy(const eBone& from, int flags)
{
    eResource::CopyFrom(from, flags);
    eRefPtr<Bone::eParams>::Assign(m_params, from.m_params);
    m_name = from.m_name;
    m_local = from.m_local;
    m_worldStore = from.m_worldStore;
    // A root that hears of changes (a skeleton) keeps hearing of them, and a
    // change still pending in the source is not one the copy has dealt with.
    const bool notifies = (m_flags & FlagNotifyRoot) != 0;
    // The IK bit tells the class: a plain bone made a copy of an IK bone
    // (a skeleton over an IK prototype root) stays a plain bone.
    const uint16_t ikClass = uint16_t(m_flags & FlagIkBone);
    const uint16_t before = m_flags;
    m_flags = uint16_t((from.m_flags & ~FlagIkBone) | ikClass);
    if (notifies)
        m_flags = uint16_t((m_flags & ~FlagRootChanged) | FlagNotifyRoot);
    if (ChangesChain(before, m_flags))
        ChainShapeChanged();
    m_tint = from.m_tint;
}

// Bones are always duplicated (by the walk): a copy that shared a bone with
// its prototype would move the prototype's bone under itself.
[[gnu::always_inline]] inline void eBone::FinishCopy(const eBone& from, int flags)
{
    if (!(flags & CopyWithoutViews)) {
        for (const eViewEntry& entry : from.m_views) {
            if (!entry.view)
                continue;
            eView* view = static_cast<eView*>(entry.view->Acquire(entry.view->GetCopyMode()));
            AttachView(view, entry.level, entry.fallback);
        }
        SetAnimationSystem(*from.m_animation);
    }
    CopyClassFields(from, flags);
}

// In the order of a call per level: a bone's fields, then each child made,
// copied with its subtree and hung on in turn, then the bone's views, its
// animation system and its class's fields. The source's child lists are read
// as the copy goes.
eResource* eBone::CopyFrom(const eResource& source, int flags)
{
    // The bones above the one being copied, each with its next child.
    struct eCopyFrame
    {
        eBone* copy;
        const eBone* from;
        size_t next;
    };
    // The copy's bones in one block, in pre-order.
    Bone::eArenaScope block;
    eBone* copy = this;
    const eBone* from = static_cast<const eBone*>(&source);
    BeginCopy(*from, flags);
    ePendingList<eCopyFrame> frames;
    size_t next = 0;
    for (;;) {
        if (next < from->m_children.size()) {
            const eBone* child = from->m_children[next++];
            eBone* made = child->CreateEmpty();
            made->BeginCopy(*child, flags);
            frames.PushInline({copy, from, next});
            copy = made;
            from = child;
            next = 0;
            continue;
        }
        copy->FinishCopy(*from, flags);
        if (frames.Empty())
            return this;
        const eCopyFrame above = frames.Pop();
        copy->SetParent(above.copy);
        copy = above.copy;
        from = above.from;
        next = above.next;
    }
}

void eBone::CopyClassFields(const eBone&, int)
{
}

// ---- drawing

void eBone::DrawOverlay(Render::ePipeline* pipeline)
{
    const Bone::eServices& services = Bone::Services();
    bool matches = true;
    if (!Bone::BoneNameFilter().empty()) {
        const std::string name = GetName();
        matches = MatchesNameFilter(name);
        if (matches && services.drawLabel)
            services.drawLabel(pipeline, *this, name, GetWorldPosition());
    }
    if (v_bones.value == 0 || !matches || !services.drawLine)
        return;
    const Matrix34& world = GetWorldMatrix();
    services.drawLine(pipeline, world.T, world.TransformPoint(Vector3(kAxisLength, 0.0f, 0.0f)), kAxisX);
    services.drawLine(pipeline, world.T, world.TransformPoint(Vector3(0.0f, kAxisLength, 0.0f)), kAxisY);
    services.drawLine(pipeline, world.T, world.TransformPoint(Vector3(0.0f, 0.0f, kAxisLength)), kAxisZ);
}

void eBone::Draw(Render::ePipeline* pipeline)
{
    // A disabled bone is drawn, its subtree is not.
    WalkSubtree<false, true>([pipeline](eBone& bone) {
        // A view's draw may let its own bone go: the bone lives to the end
        // of its views, and the walk passes over what went.
        Bone::eHold hold(bone);
        bone.DrawOwn(pipeline);
        return !hold.IsLast() && bone.IsEnabled();
    });
}

void eBone::DrawOwn(Render::ePipeline* pipeline)
{
    Bone::eDrawState& state = Bone::DrawState();
    if (!state.depthPass)
        DrawOverlay(pipeline);
    if (IsShown()) {
        const Matrix34& world = GetWorldMatrix();
        state.currentBone = this;
        const int savedMode = state.highlightMode;
        if (savedMode != -1 && !state.highlightId.empty()) {
            const char* const* id = GetParamsValue(eTag("ID"));
            state.highlightMode = (id && *id && SDL::EqualsNoCase(*id, state.highlightId.c_str())) ? 2 : -1;
        }
        for (size_t i = 0; i < m_views.size(); ++i) {
            const eViewEntry entry = m_views[i];
            if (!entry.view)
                continue;
            const bool counts = entry.view->GetType() < eView::TypePoly || entry.level == state.level ||
                                (entry.fallback && state.level > entry.level);
            if (counts && !entry.view->HasFlag(eView::FlagHidden)) {
                static const eTag kHighlight("highlight");
                state.viewHighlight = entry.view->GetRenderState(kHighlight);
                entry.view->Render(pipeline, world);
                state.viewHighlight = 0;
            }
        }
        state.highlightMode = savedMode;
        state.currentBone = nullptr;
    }
}

void eBone::MatchPose(eBone* source, eBone* reference)
{
    // The root's handler, run as a bone moves, may let go of bones the walk
    // goes back up through, or of the trees it reads the matches from.
    Bone::eHold holdSource(source), holdReference(reference);
    WalkSubtree<false, true>([source, reference](eBone& bone) {
        if (bone.m_name.IsEmpty())
            return true;
        // The root's handler may cut the bone away and let it go: the walk
        // then passes over what went.
        Bone::eHold hold(bone);
        if (eBone* match = source ? source->FindBone(bone.m_name) : nullptr)
            bone.SetWorldMatrix(match->GetWorldMatrix());
        else if (reference && reference->FindBone(bone.m_name))
            bone.SetEnabled(false);
        return !hold.IsLast();
    });
}
