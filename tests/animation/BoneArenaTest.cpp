// Bones made in blocks (copies and reads of whole trees) keep the ownership
// of heap bones: cut, moved to another tree and destroyed in any order; and
// an invalidation whose root's handler reshapes the tree finishes soundly.
// Run under the address sanitizer, a bone or order read after its end fails.
#include "BoneFixture.h"

#include "animation/eBoneArena.h"

#include <functional>
#include <string>
#include <vector>

namespace {

Matrix34 Placement(float angle, const Vector3& at)
{
    Matrix34 m;
    Matrix34::SetRotationZ(m, angle);
    m.T = at;
    return m;
}

void PreOrder(eBone* bone, std::vector<eBone*>& out)
{
    out.push_back(bone);
    for (eBone* child : bone->GetChildren())
        PreOrder(child, out);
}

// The world matrix from the local ones, without the caches.
Matrix34 Product(const eBone* bone)
{
    if (!bone->GetParent())
        return bone->GetLocalMatrix();
    Matrix34 out;
    Matrix34::Multiply(out, bone->GetLocalMatrix(), Product(bone->GetParent()));
    return out;
}

void ExpectWorldsFresh(eBone* root, const std::string& what)
{
    std::vector<eBone*> bones;
    PreOrder(root, bones);
    for (eBone* bone : bones) {
        const Matrix34 expected = Product(bone);
        EXPECT_EQ(std::memcmp(bone->GetWorldMatrix().Data(), expected.Data(), sizeof(float) * 12), 0)
            << what << ": " << bone->GetNameTag().Str();
    }
}

// A prototype of branches of chains, named by pre-order place.
eRefPtr<eBone> Prototype(int bones)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    root->SetNameTag(eTag("b0"));
    eBone* parent = root.Get();
    for (int i = 1; i < bones; ++i) {
        eBone* bone = new eBone();
        bone->SetNameTag(eTag("b" + std::to_string(i)));
        bone->SetLocalMatrix(Placement(0.1f * float(i), Vector3(float(i % 3), 1.0f, 0.5f)));
        bone->SetParent(i % 4 == 1 ? root.Get() : parent);
        parent = bone;
    }
    return root;
}

// Bones made one after another in one go follow one another in their block,
// all made in blocks. What earlier trees left of the current block may not
// hold a whole tree: it then goes on in a new block, anywhere.
void ExpectMadeInOrder(const std::vector<eBone*>& bones, size_t first)
{
    int blocksOpened = 0;
    for (size_t i = first; i < bones.size(); ++i) {
        const void* block = Bone::ArenaBlockOf(bones[i]);
        EXPECT_NE(block, nullptr) << i;
        if (i == first)
            continue;
        if (block != Bone::ArenaBlockOf(bones[i - 1])) {
            ++blocksOpened;
            continue;
        }
        EXPECT_GT(reinterpret_cast<uintptr_t>(bones[i]), reinterpret_cast<uintptr_t>(bones[i - 1])) << i;
        EXPECT_LE(reinterpret_cast<uintptr_t>(bones[i]) - reinterpret_cast<uintptr_t>(bones[i - 1]), 1024u) << i;
    }
    // Smaller than a block, a tree spans two at most.
    EXPECT_LE(blocksOpened, 1);
}

eRefPtr<eBone> CopyOf(const eBone& source)
{
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(source.CreateEmpty());
    copy->CopyFrom(source, 0);
    return copy;
}

} // namespace

TEST(BoneArena, ACopyLiesInPreOrderAndCountsLikeHeapBones)
{
    eRefPtr<eBone> prototype = Prototype(40);
    eRefPtr<eBone> copy = CopyOf(*prototype);
    std::vector<eBone*> bones;
    PreOrder(copy.Get(), bones);
    ASSERT_EQ(bones.size(), 40u);
    // The root is the caller's; the rest follow one another.
    ExpectMadeInOrder(bones, 1);
    for (size_t i = 1; i < bones.size(); ++i) {
        EXPECT_EQ(bones[i]->GetRefCount(), 1) << i;
        EXPECT_TRUE(bones[i]->GetRefFlags() & eReferenced::FlagHeapMade) << i;
        EXPECT_EQ(bones[i]->GetNameTag().Str(), "b" + std::to_string(i));
    }
    ExpectWorldsFresh(copy.Get(), "copy");
}

// Cuts, moves and releases in several orders; the blocks all go at the end.
TEST(BoneArena, CutAndMovedBonesOutliveTheirTreeAndTheBlocksGoWithTheLast)
{
    eRefPtr<eBone> prototype = Prototype(30);
    const size_t blocksBefore = Bone::ArenaBlockCount();
    struct eCase
    {
        const char* name;
        std::function<void(eRefPtr<eBone>&, eRefPtr<eBone>&)> run;
    };
    const eCase cases[] = {
        {"cut and kept past the tree",
         [](eRefPtr<eBone>& a, eRefPtr<eBone>&) {
             eBone* cut = a->GetChildren()[1];
             eRefPtr<eBone> kept(cut);
             cut->Detach();
             cut->Release(); // the parent's reference
             a.Reset();
             cut->SetLocalMatrix(Placement(0.5f, Vector3(1, 2, 3)));
             ExpectWorldsFresh(cut, "cut");
         }},
        {"moved to another tree, the first destroyed",
         [](eRefPtr<eBone>& a, eRefPtr<eBone>& b) {
             eBone* moved = a->GetChildren()[0];
             moved->AddRef();
             moved->Detach();
             moved->Release();
             moved->SetParent(b->GetChildren()[2]);
             a.Reset();
             b->SetLocalMatrix(Placement(0.2f, Vector3(4, 0, 0)));
             ExpectWorldsFresh(b.Get(), "moved");
         }},
        {"children let go of before their tree",
         [](eRefPtr<eBone>& a, eRefPtr<eBone>& b) {
             a->GetChildren()[0]->DetachChildren();
             b->DetachChildren();
             ExpectWorldsFresh(a.Get(), "left");
         }},
        {"a copy of a copy, the middle one destroyed first",
         [](eRefPtr<eBone>& a, eRefPtr<eBone>& b) {
             eRefPtr<eBone> c = CopyOf(*a);
             a.Reset();
             b = CopyOf(*c);
             ExpectWorldsFresh(b.Get(), "copy of copy");
         }},
        {"a bone added later, from the heap",
         [](eRefPtr<eBone>& a, eRefPtr<eBone>&) {
             eBone* later = new eBone();
             later->SetLocalMatrix(Placement(1.0f, Vector3(0, 0, 1)));
             later->SetParent(a->GetChildren()[3]);
             ExpectWorldsFresh(a.Get(), "later");
         }},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        eRefPtr<eBone> a = CopyOf(*prototype);
        eRefPtr<eBone> b = CopyOf(*prototype);
        a->GetWorldMatrix();
        c.run(a, b);
    }
    // A new current block may stay for the next tree; no other outlives its bones.
    EXPECT_LE(Bone::ArenaBlockCount(), blocksBefore + 1);
}

TEST_F(BoneFiles, ATreeReadFromTextLiesInOneStretch)
{
    eRefPtr<eBone> root = Load(R"({bone "root" {Bone "a" {Bone "b"} {Bone "c"}} {Bone "d"}})");
    std::vector<eBone*> bones;
    PreOrder(root.Get(), bones);
    ASSERT_EQ(bones.size(), 5u);
    ExpectMadeInOrder(bones, 0);
    root.Reset();
}

namespace {

// A listening root whose handler, the first time it is told, cuts a bone out
// of the tree and lets it go, grows the tree (its order is numbered anew,
// larger) and moves a bone: whatever the invalidation that told it held of
// the old order is stale by then.
class ReshapingRoot : public eBone
{
public:
    ReshapingRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override
    {
        if (!victim)
            return;
        eBone* cut = victim;
        victim = nullptr;
        cut->Detach();
        cut->Release();
        for (int i = 0; i < 40; ++i) {
            eBone* grown = new eBone();
            grown->SetLocalMatrix(Placement(0.01f * float(i), Vector3(0, 0, 1)));
            grown->SetParent(GetChildren()[0]);
        }
        GetChildren()[0]->SetLocalMatrix(Placement(0.3f, Vector3(1, 1, 0)));
        GetChildren()[0]->SetLocalMatrix(Placement(0.4f, Vector3(1, 1, 0)));
    }
    eBone* victim = nullptr;
};

} // namespace

TEST(BoneArena, AHandlerThatReshapesTheTreeMidInvalidationLeavesItSound)
{
    enum class eHow { Single, Batch, Pose, Walk };
    for (eHow how : {eHow::Single, eHow::Batch, eHow::Pose, eHow::Walk}) {
        SCOPED_TRACE(int(how));
        eRefPtr<ReshapingRoot> root = eRefPtr<ReshapingRoot>::Adopt(new ReshapingRoot());
        std::vector<eBone*> bones;
        eBone* parent = root.Get();
        for (int i = 0; i < 12; ++i) {
            eBone* bone = new eBone();
            bone->SetLocalMatrix(Placement(0.2f * float(i), Vector3(1, 0, 0)));
            bone->SetParent(i % 3 == 0 ? root.Get() : parent);
            parent = bone;
            bones.push_back(bone);
        }
        // Two moves with a still shape number the tree's order (unless the walk is wanted).
        if (how != eHow::Walk) {
            root->SetLocalMatrix(Placement(0.1f, Vector3()));
            root->SetLocalMatrix(Placement(0.2f, Vector3()));
        }
        for (eBone* bone : bones)
            bone->GetWorldMatrix();
        root->SetNotifyFlag(false);
        // A bone the invalidation reaches after the one that tells the root.
        root->victim = bones[7];
        std::vector<Matrix34> matrices(4, Placement(0.7f, Vector3(0, 2, 0)));
        eBone* posed[] = {bones[0], bones[3], bones[6], bones[9]};
        eBone::ePoseOrder places;
        switch (how) {
        case eHow::Single:
        case eHow::Walk:
            bones[6]->SetLocalMatrix(matrices[0]);
            break;
        case eHow::Batch:
            eBone::SetLocalMatrices(posed, matrices.data(), 4);
            break;
        case eHow::Pose:
            // Placed by a first pose, told by the second.
            root->victim = nullptr;
            eBone::SetPose(root.Get(), posed, matrices.data(), 4, places);
            for (eBone* bone : bones)
                bone->GetWorldMatrix();
            root->SetNotifyFlag(false);
            root->victim = bones[7];
            eBone::SetPose(root.Get(), posed, matrices.data(), 4, places);
            break;
        }
        EXPECT_EQ(root->victim, nullptr);
        ExpectWorldsFresh(root.Get(), "after the handler");
    }
}

namespace {

// A listening root whose handler lets the last reference to it go (the
// entity dropping its skeleton on the first move): the tree ends in the
// middle of the invalidation that told it.
class SelfReleasingRoot : public eBone
{
public:
    SelfReleasingRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override
    {
        if (armed) {
            armed = false;
            Release();
        }
    }
    bool armed = false;
};

} // namespace

TEST(BoneArena, AHandlerThatLetsItsRootGoMidInvalidationEndsTheTreeSoundly)
{
    enum class eHow { Single, Counted, Batch, Pose, Walk };
    for (eHow how : {eHow::Single, eHow::Counted, eHow::Batch, eHow::Pose, eHow::Walk}) {
        SCOPED_TRACE(int(how));
        SelfReleasingRoot* root = new SelfReleasingRoot();
        std::vector<eBone*> bones;
        eBone* parent = root;
        for (int i = 0; i < 12; ++i) {
            eBone* bone = new eBone();
            bone->SetLocalMatrix(Placement(0.2f * float(i), Vector3(1, 0, 0)));
            bone->SetParent(i % 3 == 0 ? root : parent);
            parent = bone;
            bones.push_back(bone);
        }
        if (how != eHow::Walk) {
            root->SetLocalMatrix(Placement(0.1f, Vector3()));
            root->SetLocalMatrix(Placement(0.2f, Vector3()));
        }
        std::vector<Matrix34> matrices(4, Placement(0.7f, Vector3(0, 2, 0)));
        eBone* posed[] = {bones[0], bones[3], bones[6], bones[9]};
        eBone::ePoseOrder places;
        if (how == eHow::Pose) {
            eBone::SetPose(root, posed, matrices.data(), 4, places);
            eBone::SetPose(root, posed, matrices.data(), 4, places);
        }
        for (eBone* bone : bones)
            bone->GetWorldMatrix();
        root->SetNotifyFlag(false);
        // The posed bones outlive the tree; the root's reference is the handler's.
        std::vector<eRefPtr<eBone>> kept(std::begin(posed), std::end(posed));
        root->armed = true;
        switch (how) {
        case eHow::Single:
        case eHow::Walk:
            bones[6]->SetLocalMatrix(matrices[0]);
            break;
        case eHow::Counted:
            bones[6]->InvalidateWorldMatrix(3);
            break;
        case eHow::Batch:
            eBone::SetLocalMatrices(posed, matrices.data(), 4);
            break;
        case eHow::Pose:
            eBone::SetPose(root, posed, matrices.data(), 4, places);
            break;
        }
        // Each kept bone now heads what is left of its branch.
        for (const eRefPtr<eBone>& bone : kept) {
            EXPECT_EQ(bone->GetParent(), nullptr);
            ExpectWorldsFresh(bone.Get(), "a kept branch");
        }
    }
}
