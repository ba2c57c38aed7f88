// The copy, the reset, the release and the detach of bone trees: the order
// in which classes of their own, IK bones, views and the root's handler see
// them (as a call per level showed it), and chains deeper than a call per
// level would fit on a small stack.
#include "BoneFixture.h"

#include "animation/eBoneArena.h"
#include "animation/eIkBone.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// The tree below a bone: names, revolute values, children in brackets (a
// few levels of them).
std::string Shape(const eBone& bone, int levels = 4)
{
    std::string text = bone.GetNameTag().Str();
    if (const auto* revolute = dynamic_cast<const eRevoluteBone*>(&bone))
        text += "=" + std::to_string(revolute->GetValue());
    if (!bone.GetChildren().empty() && levels > 0) {
        text += "(";
        for (size_t i = 0; i < bone.GetChildren().size(); ++i)
            text += (i ? " " : "") + Shape(*bone.GetChildren()[i], levels - 1);
        text += ")";
    }
    return text;
}

// A class with fields and a reset of its own; a copy is made of its class.
class MarkedBone : public eBone
{
public:
    eBone* CreateEmpty() const override
    {
        Log().push_back("make " + GetNameTag().Str());
        return new MarkedBone();
    }
    std::string mark;

protected:
    void CopyClassFields(const eBone& source, int flags) override
    {
        eBone::CopyClassFields(source, flags);
        mark = static_cast<const MarkedBone&>(source).mark;
        Log().push_back("fields " + Shape(*this) + " " + mark);
    }
    void ResetOwnPose(bool instantly) override
    {
        eBone::ResetOwnPose(instantly);
        Log().push_back("reset " + GetNameTag().Str());
    }
};

// A view that tells when it gets an owner and when it loses one.
class OwnedView : public ProbeView
{
public:
    eResource* CreateEmpty() const override { return new OwnedView(); }
    void OnOwnerChanged() override
    {
        eView::OnOwnerChanged();
        Log().push_back((m_owner ? "owned " : "gone ") + m_name.Str());
    }
};

// A root that hears every change burst (it clears its flag as it hears) and
// notes its tree as it stands.
class ShapeRoot : public eBone
{
public:
    ShapeRoot() { SetFlag(FlagNotifyRoot, true); }
    void OnTreeChanged() override
    {
        SetNotifyFlag(false);
        Log().push_back("heard " + Shape(*this));
    }
};

// r: a [a1 (revolute), a2 (marked) [a21 (revolute)]], b (revolute) [b1
// (marked) [b11]], and c [c1] made in a block; views on a, a2, b1 and c1.
struct MixedTree
{
    MixedTree()
    {
        root = eRefPtr<eBone>::Adopt(new eBone());
        root->SetNameTag(eTag("r"));
        bones["r"] = root.Get();
        const char* shape[][3] = {{"a", "r", "p"},  {"a1", "a", "i"}, {"a2", "a", "m"},
                                  {"a21", "a2", "i"}, {"b", "r", "i"}, {"b1", "b", "m"}, {"b11", "b1", "p"}};
        for (const auto& s : shape)
            Add(s[0], s[1], s[2][0] == 'm' ? new MarkedBone() : s[2][0] == 'i' ? new eRevoluteBone() : new eBone());
        {
            Bone::eArenaScope block;
            Add("c", "r", new eBone());
            Add("c1", "c", new eBone());
        }
        for (const char* name : {"a", "a2", "b1", "c1"}) {
            OwnedView* view = new OwnedView();
            view->SetName(eTag((std::string("v") + name).c_str()));
            bones.at(name)->AttachView(view, 0);
        }
        float value = 0.25f;
        for (const char* name : {"a1", "a21", "b"}) {
            static_cast<eRevoluteBone*>(bones.at(name))->SetValue(value);
            value += 0.25f;
        }
        static_cast<MarkedBone*>(bones.at("a2"))->mark = "x";
        static_cast<MarkedBone*>(bones.at("b1"))->mark = "y";
        for (const auto& [name, bone] : bones)
            bone->GetWorldMatrix();
    }
    void Add(const char* name, const char* parent, eBone* bone)
    {
        bone->SetNameTag(eTag(name));
        bone->SetParent(bones.at(parent));
        bones[name] = bone;
    }

    eRefPtr<eBone> root;
    std::map<std::string, eBone*> bones;
};

} // namespace

// A copy goes as the calls a level each made it: a bone's fields, then each
// child made, copied with its subtree and hung on in turn (the root hears
// each), then the bone's views, then its class's fields; a reset goes bone
// by bone after the subtree below, children in their order; the copy's
// release lets the views go from the bottom of each branch up.
TEST(BoneWalkOrder, AMixedTreeIsCopiedResetAndReleasedInTheOrderOfACallPerLevel)
{
    MixedTree source;
    Log().clear();
    eRefPtr<ShapeRoot> copy = eRefPtr<ShapeRoot>::Adopt(new ShapeRoot());
    copy->CopyFrom(*source.root, 0);
    const std::vector<std::string> copied = {
        "make a2",
        "owned va2",
        "fields a2(a21=0.500000) x",
        "owned va",
        "heard r(a(a1=0.250000 a2(a21=0.500000)))",
        "heard r(a(a1=0.250000 a2(a21=0.500000)))",
        "make b1",
        "owned vb1",
        "fields b1(b11) y",
        "heard r(a(a1=0.250000 a2(a21=0.500000)) b=0.750000(b1(b11)))",
        "heard r(a(a1=0.250000 a2(a21=0.500000)) b=0.750000(b1(b11)))",
        "owned vc1",
        "heard r(a(a1=0.250000 a2(a21=0.500000)) b=0.750000(b1(b11)) c(c1))",
        "heard r(a(a1=0.250000 a2(a21=0.500000)) b=0.750000(b1(b11)) c(c1))",
    };
    EXPECT_EQ(Log(), copied);

    // Each joint's move is heard (its bones were brought up to date), each
    // before the joint takes its value.
    copy->UpdateSubtreeWorldMatrices();
    Log().clear();
    copy->ResetPose(true);
    const std::vector<std::string> reset = {
        "heard r(a(a1=0.250000 a2(a21=0.500000)) b=0.750000(b1(b11)) c(c1))",
        "heard r(a(a1=0.000000 a2(a21=0.500000)) b=0.750000(b1(b11)) c(c1))",
        "reset a2",
        "reset b1",
        "heard r(a(a1=0.000000 a2(a21=0.000000)) b=0.750000(b1(b11)) c(c1))",
        "heard r(a(a1=0.000000 a2(a21=0.000000)) b=0.750000(b1(b11)) c(c1))",
        "heard r(a(a1=0.000000 a2(a21=0.000000)) b=0.750000(b1(b11)) c(c1))",
    };
    EXPECT_EQ(Log(), reset);

    Log().clear();
    copy.Reset();
    const std::vector<std::string> released = {"gone va2", "gone va", "gone vb1", "gone vc1"};
    EXPECT_EQ(Log(), released);
}

// The root's handler, run by a cut, sees the tree as it is after the cut:
// the bone out of its parent's list and heading its own tree, its subtree
// marked changed. A handler that lets go of a bone still hanging in the
// tree lets the cut one be, the caller's reference its only one.
TEST(BoneWalkOrder, TheRootHearsOfACutOnceItIsWhole)
{
    struct Seen
    {
        eBone* parent;
        bool listed;
        bool dirty;
    };
    class CuttingRoot : public eBone
    {
    public:
        CuttingRoot() { SetFlag(FlagNotifyRoot, true); }
        void OnTreeChanged() override
        {
            SetNotifyFlag(false);
            if (!watched)
                return;
            const auto& list = GetChildren();
            seen.push_back({watched->GetParent(), std::find(list.begin(), list.end(), watched) != list.end(),
                            watched->GetChildren()[0]->IsWorldDirty()});
            // Whatever still hangs here is dropped.
            if (watched->GetParent() == this) {
                eBone* gone = watched;
                watched = nullptr;
                gone->Detach();
                gone->Release();
            }
        }
        eBone* watched = nullptr;
        std::vector<Seen> seen;
    };
    eRefPtr<CuttingRoot> root = eRefPtr<CuttingRoot>::Adopt(new CuttingRoot());
    eBone* cut = new eBone();
    cut->SetParent(root.Get());
    eBone* below = new eBone();
    below->SetParent(cut);
    below->GetWorldMatrix();
    root->SetNotifyFlag(false);
    root->watched = cut;
    cut->Detach();
    ASSERT_EQ(root->seen.size(), 1u);
    EXPECT_EQ(root->seen[0].parent, nullptr);
    EXPECT_FALSE(root->seen[0].listed);
    EXPECT_TRUE(root->seen[0].dirty);
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_EQ(cut->GetRefCount(), 1);
    EXPECT_EQ(below->GetParent(), cut);
    cut->Release();
}

namespace {

// A chain of the IK kinds in turn (a plain bone and a marked one now and
// then), a revolute value and a view on every bone a thousandth.
struct DeepIkChain
{
    static constexpr int kDepth = 4000;

    DeepIkChain()
    {
        root = eRefPtr<eBone>::Adopt(new eBone());
        chain.push_back(root.Get());
        for (int i = 1; i < kDepth; ++i) {
            eBone* bone = i % 1000 == 0  ? new MarkedBone()
                          : i % 5 == 0   ? new eBone()
                          : i % 5 == 1   ? static_cast<eBone*>(new eRevoluteBone())
                          : i % 5 == 2   ? static_cast<eBone*>(new eSocketBone())
                          : i % 5 == 3   ? static_cast<eBone*>(new ePrizmaticBone())
                                         : static_cast<eBone*>(new ePlanarSocketBone());
            bone->SetNameTag(eTag(("b" + std::to_string(i)).c_str()));
            Matrix34 local = Matrix34::Identity;
            local.T = Vector3(0.0f, 0.001f, 0.01f);
            bone->SetLocalMatrix(local);
            bone->SetParent(chain.back());
            chain.push_back(bone);
            if (auto* revolute = dynamic_cast<eRevoluteBone*>(bone))
                revolute->SetValue(0.001f * float(i % 7));
            if (i % 1000 == 999) {
                OwnedView* view = new OwnedView();
                view->SetName(eTag(("v" + std::to_string(i)).c_str()));
                bone->AttachView(view, 0);
            }
        }
    }

    eRefPtr<eBone> root;
    std::vector<eBone*> chain;
    eRefPtr<eBone> copy;
};

} // namespace

// A chain of IK bones far deeper than a small stack would hold a call per
// level is reset, copied and let go: every joint at rest, a copy whose end
// stands bit for bit where the source's does, the views going from the
// bottom up.
TEST(BoneWalkOrder, ADeepChainOfIkBonesIsResetCopiedAndReleasedWithoutACallPerBone)
{
    struct Case
    {
        const char* walk;
        void (*run)(DeepIkChain&);
        void (*check)(DeepIkChain&);
    };
    const Case cases[] = {
        {"reset", [](DeepIkChain& t) { t.root->ResetPose(true); },
         [](DeepIkChain& t) {
             for (eBone* bone : t.chain)
                 if (auto* revolute = dynamic_cast<eRevoluteBone*>(bone)) {
                     ASSERT_EQ(revolute->GetValue(), 0.0f) << bone->GetNameTag().Str();
                 }
         }},
        {"copy",
         [](DeepIkChain& t) {
             t.copy = eRefPtr<eBone>::Adopt(new eBone());
             t.copy->CopyFrom(*t.root, 0);
         },
         [](DeepIkChain& t) {
             eBone* end = t.copy.Get();
             for (size_t i = 1; i < t.chain.size(); ++i) {
                 ASSERT_EQ(end->GetChildren().size(), 1u) << i;
                 end = end->GetChildren()[0];
                 ASSERT_EQ(&typeid(*end), &typeid(*t.chain[i])) << i;
             }
             EXPECT_EQ(std::memcmp(end->GetWorldMatrix().Data(), t.chain.back()->GetWorldMatrix().Data(), 48), 0);
             EXPECT_EQ(end->GetViews().size(), 1u);
         }},
        {"release",
         [](DeepIkChain& t) {
             Log().clear();
             t.root.Reset();
         },
         [](DeepIkChain&) {
             EXPECT_EQ(Log(), (std::vector<std::string>{"gone v3999", "gone v2999", "gone v1999", "gone v999"}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walk);
        DeepIkChain tree;
        struct Job
        {
            const Case* c;
            DeepIkChain* tree;
        } job{&c, &tree};
        OnSmallStack([](void* p) { static_cast<Job*>(p)->c->run(*static_cast<Job*>(p)->tree); }, &job);
        c.check(tree);
        // Let go on the small stack too.
        OnSmallStack([](void* p) { static_cast<Job*>(p)->tree->copy.Reset(); }, &job);
        OnSmallStack([](void* p) { static_cast<Job*>(p)->tree->root.Reset(); }, &job);
    }
}

// A cut bone that hears of changes itself hears of its cut first, as its
// subtree is marked: its handler may let go of the tree it was cut from.
// The old root, held until the cut is done, hears no more: nobody has it.
TEST(BoneWalkOrder, ACutBonesHandlerMayLetGoOfTheTreeItWasCutFrom)
{
    class DroppingCut : public eBone
    {
    public:
        DroppingCut() { SetFlag(FlagNotifyRoot, true); }
        void OnTreeChanged() override
        {
            SetNotifyFlag(false);
            Log().push_back(std::string("cut heard, ") + (GetParent() ? "still hanging" : "on its own"));
            if (old)
                old->Reset();
        }
        eRefPtr<ShapeRoot>* old = nullptr;
    };
    Log().clear();
    eRefPtr<ShapeRoot> root = eRefPtr<ShapeRoot>::Adopt(new ShapeRoot());
    root->SetNameTag(eTag("r"));
    auto* cut = new DroppingCut();
    cut->SetNameTag(eTag("c"));
    cut->SetParent(root.Get());
    eRefPtr<eBone> caller(cut);
    cut->GetWorldMatrix();
    root->SetNotifyFlag(false);
    cut->SetNotifyFlag(false);
    Log().clear();
    cut->old = &root;
    cut->Detach();
    cut->old = nullptr;
    EXPECT_EQ(root.Get(), nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"cut heard, on its own"}));
    EXPECT_EQ(cut->GetParent(), nullptr);
    cut->Release(); // the parent's reference Detach handed back
}
