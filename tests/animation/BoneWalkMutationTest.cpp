// Walks whose steps reach outside code (views, services, the root's
// handler) while the tree changes under them.
#include "ActingRoot.h"
#include "ActingViews.h"
#include "animation/eBoneState.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ActingViews;

ActingView* Attach(eBone* bone, const char* name)
{
    ActingView* view = new ActingView(name);
    bone->AttachView(view, 0);
    return view;
}

} // namespace

// A view that adds a child to its own leaf, and one met in the last child's
// subtree that adds a child to the root: the walk reads each list as it
// goes, as a call per level would, and meets the new children too.
TEST(BoneWalkMutation, AChildAddedBehindTheLastOneIsMetByEveryViewWalk)
{
    Bone::DrawState().level = 0;
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        // root [a [a1], b [b1]]
        eBone* a = ChildOf(root.Get());
        eBone* a1 = ChildOf(a);
        eBone* b = ChildOf(root.Get());
        eBone* b1 = ChildOf(b);
        Attach(a1, "a1")->action = [a1] {
            eBone* below = ChildOf(a1);
            Attach(below, "a11");
        };
        Attach(b1, "b1")->action = [&root] {
            eBone* c = ChildOf(root.Get());
            Attach(c, "c");
        };
        Met().clear();
        walk.run(root.Get());
        EXPECT_EQ(Met(), (std::vector<std::string>{"a1", "a11", "b1", "c"}));
    }
}

// A view that cuts bones away and lets them go in the middle of a walk: the
// walk goes on from what is left without touching what went.
TEST(BoneWalkMutation, BonesCutAwayInTheMiddleOfAViewWalkAreNotTouched)
{
    Bone::DrawState().level = 0;
    for (const Walk& walk : kWalks)
        for (int cut = 0; cut < 3; ++cut) {
            SCOPED_TRACE(std::string(walk.name) + " " + std::to_string(cut));
            eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
            // root [a [a1], b [b1 [b11]], c [c1]]
            eBone* a = ChildOf(root.Get());
            eBone* a1 = ChildOf(a);
            eBone* b = ChildOf(root.Get());
            eBone* b1 = ChildOf(b);
            eBone* b11 = ChildOf(b1);
            eBone* c = ChildOf(root.Get());
            eBone* c1 = ChildOf(c);
            Attach(a1, "a1");
            Attach(c1, "c1");
            Attach(b11, "b11");
            // Cut from b's view: the earlier branch (the root's list moves
            // up under the walk, which passes over c as a call per level
            // would), the later one, or b's own child, not reached yet.
            eBone* gone = cut == 0 ? a : cut == 1 ? c : b1;
            Attach(b, "b")->action = [gone] {
                gone->Detach();
                gone->Release();
            };
            Met().clear();
            walk.run(root.Get());
            const std::vector<std::vector<std::string>> expected = {
                {"a1", "b", "b11"}, {"a1", "b", "b11"}, {"a1", "b", "c1"}};
            EXPECT_EQ(Met(), expected[size_t(cut)]);
        }
}

// The search by name goes in pre-order and ends at the first match: twins
// in two branches, twins both in the last child's subtree, and every bone
// reached past early branches and into last children.
TEST(BoneWalkMutation, FindBoneGivesTheFirstMatchInPreOrder)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    root->SetNameTag(eTag("r"));
    // r [a [a1 [a11]], b, c [c1 [c11], c2 [c21]]]
    const char* shape[][3] = {{"a", "r", "a"},     {"a1", "a", "a1"},   {"a11", "a1", "twin"}, {"b", "r", "b"},
                              {"c", "r", "c"},     {"c1", "c", "c1"},   {"c11", "c1", "late"}, {"c2", "c", "c2"},
                              {"c21", "c2", "late"}};
    std::map<std::string, eBone*> bones{{"r", root.Get()}};
    for (const auto& s : shape) {
        eBone* bone = new eBone();
        bone->SetNameTag(eTag(s[2]));
        bone->SetParent(bones.at(s[1]));
        bones[s[0]] = bone;
    }
    eBone* twin = new eBone();
    twin->SetNameTag(eTag("twin"));
    twin->SetParent(bones.at("c21"));
    for (const char* name : {"r", "a", "a1", "b", "c", "c1", "c2"})
        EXPECT_EQ(root->FindBone(eTag(name)), bones.at(name)) << name;
    EXPECT_EQ(root->FindBone(eTag("twin")), bones.at("a11"));
    EXPECT_EQ(root->FindBone(eTag("late")), bones.at("c11"));
    EXPECT_EQ(bones.at("c")->FindBone(eTag("twin")), twin);
    EXPECT_EQ(bones.at("c2")->FindBone(eTag("late")), bones.at("c21"));
    EXPECT_EQ(bones.at("b")->FindBone(eTag("late")), nullptr);
}

// A collector that takes itself away at a bone with two poly views: the
// second view is not handed to a collector that is gone.
TEST(BoneWalkMutation, ACollectorTakenAwayAtABoneOfTwoViewsIsNotCalledAgain)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    eBone* a = ChildOf(root.Get());
    Attach(root.Get(), "r0")->action = [] { Bone::Services().collectDecalTargets = nullptr; };
    Attach(root.Get(), "r1");
    Attach(a, "a");
    Met().clear();
    Bone::Services().collectDecalTargets = &CollectInto;
    alignas(64) unsigned char storage[64] = {};
    root->ProjectOntoPolyViews(*reinterpret_cast<eDecalTargets*>(storage));
    Bone::Services().collectDecalTargets = nullptr;
    EXPECT_EQ(Met(), (std::vector<std::string>{"r0"}));
}

// A pose match whose move of a bone makes the root's handler cut that bone
// (or its child) away and let it go: the walk passes over what went and
// matches the rest (a use after free under a checker before).
TEST(BoneWalkMutation, APoseMatchGoesOnPastABoneItsHandlerLetGo)
{
    for (bool cutChild : {false, true}) {
        SCOPED_TRACE(cutChild);
        eRefPtr<ActingRoot> root = eRefPtr<ActingRoot>::Adopt(new ActingRoot());
        const auto add = [](eBone* parent, const char* name) {
            eBone* bone = new eBone();
            bone->SetNameTag(eTag(name));
            bone->SetParent(parent);
            return bone;
        };
        // root [a [a1], b, c]
        eBone* a = add(root.Get(), "a");
        eBone* a1 = add(a, "a1");
        add(root.Get(), "b");
        eBone* c = add(root.Get(), "c");
        eRefPtr<eBone> source = eRefPtr<eBone>::Adopt(new eBone());
        Matrix34 moved = Matrix34::Identity;
        moved.T = Vector3(1.0f, 2.0f, 3.0f);
        for (const char* name : {"a", "a1", "c"})
            add(source.Get(), name)->SetLocalMatrix(moved);
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        eBone* gone = cutChild ? a1 : a;
        root->action = [gone] {
            gone->Detach();
            gone->Release();
        };
        root->MatchPose(source.Get(), nullptr);
        EXPECT_EQ(root->GetChildren().size(), cutChild ? 3u : 2u);
        // The root's list moved up under the walk: as a call per level, it
        // goes on at the place after a's, c's when a went.
        EXPECT_TRUE(Vector3::Equals(c->GetWorldMatrix().T, moved.T));
    }
}

// A pose match whose move of a bone deep in a branch makes the root's handler
// let go of a bone above it (an ancestor cut away, or the root itself): the
// bones the walk goes back up through live until it is done with them, and
// the rest is matched (a use after free under the address sanitizer before).
TEST(BoneWalkMutation, APoseMatchGoesOnWhenItsHandlerLetsABoneAboveGo)
{
    enum class eGone { Ancestor, Root };
    for (eGone gone : {eGone::Ancestor, eGone::Root}) {
        SCOPED_TRACE(int(gone));
        eRefPtr<ActingRoot> root = eRefPtr<ActingRoot>::Adopt(new ActingRoot());
        const auto add = [](eBone* parent, const char* name) {
            eBone* bone = new eBone();
            bone->SetNameTag(eTag(name));
            bone->SetParent(parent);
            return bone;
        };
        // root [a [a1 [a2 [a3]]], b, c]; only a2, a3 and c have a match.
        eBone* a = add(root.Get(), "a");
        eBone* a1 = add(a, "a1");
        eBone* a2 = add(a1, "a2");
        add(a2, "a3");
        add(root.Get(), "b");
        eRefPtr<eBone> c(add(root.Get(), "c"));
        eRefPtr<eBone> source = eRefPtr<eBone>::Adopt(new eBone());
        Matrix34 moved = Matrix34::Identity;
        moved.T = Vector3(1.0f, 2.0f, 3.0f);
        for (const char* name : {"a2", "a3", "c"})
            add(source.Get(), name)->SetLocalMatrix(moved);
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        ActingRoot* walked = root.Get();
        if (gone == eGone::Ancestor)
            root->action = [a] {
                a->Detach();
                a->Release();
            };
        else
            root->action = [&root] { root.Reset(); };
        walked->MatchPose(source.Get(), nullptr);
        if (gone == eGone::Ancestor) {
            ASSERT_EQ(root->GetChildren().size(), 2u);
            EXPECT_EQ(root->GetChildren()[1], c.Get());
        } else {
            EXPECT_EQ(root.Get(), nullptr);
            EXPECT_EQ(c->GetParent(), nullptr);
        }
        // As a call per level, the root's list is read on at the place after
        // a's: c's, once a went.
        EXPECT_TRUE(Vector3::Equals(c->GetWorldMatrix().T, moved.T));
    }
}

// A bone hung on whose move makes the new root's handler let go of the new
// parent (the root itself, or a bone cut away), of the root above it, or of
// the bone itself: the rest of the reparent reaches no bone that went, and
// what the handler let go of goes once it is done (a use after free under
// the address sanitizer before).
TEST(BoneWalkMutation, AReparentWhoseHandlerLetsItsBonesGoEndsSoundly)
{
    enum class eGone { ParentRoot, RootAbove, ParentCut, Itself };
    for (eGone gone : {eGone::ParentRoot, eGone::RootAbove, eGone::ParentCut, eGone::Itself}) {
        SCOPED_TRACE(int(gone));
        eRefPtr<ActingRoot> root = eRefPtr<ActingRoot>::Adopt(new ActingRoot());
        eBone* mid = ChildOf(root.Get());
        eRefPtr<eBone> other(ChildOf(root.Get()));
        eBone* parent = gone == eGone::ParentRoot ? root.Get() : mid;
        eBone* bone = new eBone();
        eRefPtr<eBone> below(ChildOf(bone));
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        switch (gone) {
        case eGone::ParentRoot:
        case eGone::RootAbove:
            root->action = [&root] { root.Reset(); };
            break;
        case eGone::ParentCut:
            root->action = [mid] {
                mid->Detach();
                mid->Release();
            };
            break;
        case eGone::Itself:
            root->action = [bone] {
                bone->Detach();
                bone->Release();
            };
            break;
        }
        bone->SetParent(parent);
        // The bone below went with its parent, or heads what is left.
        EXPECT_EQ(below->GetParent(), nullptr);
        EXPECT_TRUE(below->GetChildren().empty());
        if (gone == eGone::ParentRoot || gone == eGone::RootAbove) {
            EXPECT_EQ(root.Get(), nullptr);
            EXPECT_EQ(other->GetParent(), nullptr);
        } else {
            ASSERT_NE(root.Get(), nullptr);
            EXPECT_EQ(root->GetChildren().size(), gone == eGone::ParentCut ? 1u : 2u);
            if (gone == eGone::Itself) {
                EXPECT_TRUE(mid->GetChildren().empty());
            }
        }
    }
}

// A bone letting its children go whose root's handler, told of the first
// cut, lets go of the bone itself: every child is still cut, and the bone
// goes once it is done (a use after free under the address sanitizer before).
TEST(BoneWalkMutation, ABoneLettingItsChildrenGoMayBeLetGoByItsHandler)
{
    eRefPtr<ActingRoot> root = eRefPtr<ActingRoot>::Adopt(new ActingRoot());
    eRefPtr<eBone> first(ChildOf(root.Get()));
    eRefPtr<eBone> second(ChildOf(root.Get()));
    root->UpdateSubtreeWorldMatrices();
    root->SetNotifyFlag(false);
    ActingRoot* letting = root.Get();
    root->action = [&root] { root.Reset(); };
    letting->DetachChildren();
    EXPECT_EQ(root.Get(), nullptr);
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(second->GetParent(), nullptr);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
}

namespace {

// An acting root that counts every time it is told, in a count that outlives it.
class HearingRoot : public ActingRoot
{
public:
    explicit HearingRoot(int& heard) : m_heard(heard) {}
    void OnTreeChanged() override
    {
        ++m_heard;
        ActingRoot::OnTreeChanged();
    }

private:
    int& m_heard;
};

} // namespace

// A root whose handler, told as a bone is hung on it or as a pose match moves
// a bone, lets its last reference go hears nothing more: the reparent or the
// match holds it to its end, and that hold no longer passes for an owner's
// (it was told again for each bone marked after, on a tree nobody had).
TEST(BoneWalkMutation, ARootItsHandlerLetGoHearsNoMoreWhileHeld)
{
    for (bool match : {false, true}) {
        SCOPED_TRACE(match);
        int heard = 0;
        eRefPtr<HearingRoot> root = eRefPtr<HearingRoot>::Adopt(new HearingRoot(heard));
        // root [a, b, c] matched from a source whose a, b and c moved, or a
        // bone with two below it hung on the bare root.
        eRefPtr<eBone> source = eRefPtr<eBone>::Adopt(new eBone());
        Matrix34 moved = Matrix34::Identity;
        moved.T = Vector3(1.0f, 2.0f, 3.0f);
        eRefPtr<eBone> last;
        eBone* bone = nullptr;
        eRefPtr<eBone> below;
        if (match) {
            for (const char* name : {"a", "b", "c"}) {
                last = ChildOf(root.Get());
                last->SetNameTag(eTag(name));
                eBone* theirs = ChildOf(source.Get());
                theirs->SetNameTag(eTag(name));
                theirs->SetLocalMatrix(moved);
            }
        } else {
            bone = new eBone();
            below = ChildOf(ChildOf(bone));
            bone->UpdateSubtreeWorldMatrices();
        }
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        root->action = [&root] { root.Reset(); };
        HearingRoot* held = root.Get();
        heard = 0;
        if (match)
            held->MatchPose(source.Get(), nullptr);
        else
            bone->SetParent(held);
        EXPECT_EQ(root.Get(), nullptr);
        EXPECT_EQ(heard, 1);
        if (match) {
            EXPECT_TRUE(Vector3::Equals(last->GetWorldMatrix().T, moved.T));
        } else {
            EXPECT_EQ(below->GetParent(), nullptr);
        }
    }
}

// A cut whose handler lets the old tree's last owner go: the old tree's root
// hears nothing after that (it was told of the cut, on a tree nobody had).
// The cut bone's own handler lets it go with the cut bone's parent the root,
// or below it while a call holds the root; or the root letting its children
// go lets itself go as it hears of the first cut, and hears of no other.
TEST(BoneWalkMutation, ACutWhoseHandlerLetsTheOldTreeGoTellsItNothingMore)
{
    enum class eWay { ParentIsRoot, RootHeldByACall, AllChildren };
    for (eWay way : {eWay::ParentIsRoot, eWay::RootHeldByACall, eWay::AllChildren}) {
        SCOPED_TRACE(int(way));
        int heard = 0;
        eRefPtr<HearingRoot> root = eRefPtr<HearingRoot>::Adopt(new HearingRoot(heard));
        // root [mid [cut [below]], other]
        eBone* mid = ChildOf(root.Get());
        ActingRoot* cut = new ActingRoot();
        cut->SetParent(way == eWay::ParentIsRoot ? root.Get() : mid);
        eRefPtr<eBone> below(ChildOf(cut));
        eRefPtr<eBone> other(ChildOf(root.Get()));
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        cut->SetNotifyFlag(false);
        HearingRoot* held = root.Get();
        heard = 0;
        eRefPtr<ActingRoot> owner;
        if (way == eWay::AllChildren) {
            root->action = [&root] { root.Reset(); };
            held->DetachChildren();
            EXPECT_EQ(heard, 1);
            EXPECT_EQ(root.Get(), nullptr);
            EXPECT_EQ(other->GetParent(), nullptr);
            EXPECT_EQ(other->GetRefCount(), 1);
            continue;
        }
        cut->action = [&root] { root.Reset(); };
        {
            Bone::eHold call(way == eWay::RootHeldByACall ? held : nullptr);
            cut->Detach();
            owner = eRefPtr<ActingRoot>::Adopt(cut); // the parent's reference
            EXPECT_EQ(heard, 0);
        }
        EXPECT_EQ(heard, 0);
        EXPECT_EQ(root.Get(), nullptr);
        EXPECT_EQ(cut->GetParent(), nullptr);
        EXPECT_EQ(below->GetParent(), cut);
        EXPECT_EQ(other->GetParent(), nullptr);
    }
}

// A root whose handler lets its owner go and then, in the same handler,
// changes its tree (cuts a bone out, hangs one on, moves one): it hears no
// more. The call that told it holds it to its end, and that hold is not an
// owner's (the change told it again, on a tree nobody had).
TEST(BoneWalkMutation, ARootThatLetItselfGoInItsHandlerHearsNothingOfItsOwnChanges)
{
    enum class eChange { Cut, Hang, Move };
    for (eChange change : {eChange::Cut, eChange::Hang, eChange::Move}) {
        SCOPED_TRACE(int(change));
        int heard = 0;
        eRefPtr<HearingRoot> root = eRefPtr<HearingRoot>::Adopt(new HearingRoot(heard));
        // root [moved, changed [below]]
        eRefPtr<eBone> moved(ChildOf(root.Get()));
        eBone* changed = ChildOf(root.Get());
        eRefPtr<eBone> below(ChildOf(changed));
        eRefPtr<eBone> cut;
        eRefPtr<eBone> hung = eRefPtr<eBone>::Adopt(new eBone());
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        HearingRoot* held = root.Get();
        Matrix34 local = Matrix34::Identity;
        local.T = Vector3(1.0f, 2.0f, 3.0f);
        root->action = [&] {
            root.Reset();
            if (change == eChange::Cut) {
                changed->Detach();
                cut = eRefPtr<eBone>::Adopt(changed); // the parent's reference
            } else if (change == eChange::Hang) {
                hung->AddRef(); // the parent's, from now on
                hung->SetParent(held);
            } else {
                below->SetLocalMatrix(local);
            }
        };
        heard = 0;
        moved->SetLocalMatrix(local);
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(root.Get(), nullptr);
        EXPECT_EQ(moved->GetParent(), nullptr);
        EXPECT_EQ(moved->GetRefCount(), 1);
        EXPECT_EQ(hung->GetParent(), nullptr);
        EXPECT_EQ(hung->GetRefCount(), 1);
        EXPECT_EQ(below->GetParent(), change == eChange::Cut ? cut.Get() : nullptr);
    }
}

namespace {

// A hearing root that also counts the looks it is told of changing.
class LookingRoot : public HearingRoot
{
public:
    LookingRoot(int& heard, int& looked) : HearingRoot(heard), m_looked(looked) {}
    void OnLookChanged() override { ++m_looked; }

private:
    int& m_looked;
};

} // namespace

// A view whose look changes tells its root of the change, then of the look;
// the first handler may let the root go (held by a call, or the view on the
// root itself, nobody else holding it) or cut the view's bone out and let it
// go. The view and its bone live until the telling is done, and a root let
// go (or the cut bone, a tree nobody has) hears nothing of the look (before,
// the look went to a root let go, or through an owner that had gone).
TEST(BoneWalkMutation, ALookChangeWhoseHandlerLetsTheTreeGoTellsItNothingMore)
{
    enum class eWay { Kept, RootHeldByACall, ViewOnTheRoot, BoneCut };
    for (eWay way : {eWay::Kept, eWay::RootHeldByACall, eWay::ViewOnTheRoot, eWay::BoneCut})
        for (bool keepView : {true, false}) {
            SCOPED_TRACE(std::to_string(int(way)) + (keepView ? " kept" : ""));
            int heard = 0;
            int looked = 0;
            eRefPtr<LookingRoot> root = eRefPtr<LookingRoot>::Adopt(new LookingRoot(heard, looked));
            // root [bone], the view on bone, or on the root.
            eBone* bone = way == eWay::ViewOnTheRoot ? root.Get() : ChildOf(root.Get());
            ProbeView* view = new ProbeView();
            bone->AttachView(view, 0);
            eRefPtr<ProbeView> kept(keepView ? view : nullptr);
            root->UpdateSubtreeWorldMatrices();
            root->SetNotifyFlag(false);
            LookingRoot* held = root.Get();
            heard = 0;
            if (way == eWay::BoneCut)
                root->action = [bone] {
                    bone->Detach();
                    bone->Release(); // the parent's reference
                };
            else if (way != eWay::Kept)
                root->action = [&root] { root.Reset(); };
            {
                Bone::eHold call(way == eWay::RootHeldByACall ? held : nullptr);
                view->MarkLookChanged();
            }
            // The root that keeps its tree hears of the cut too.
            EXPECT_EQ(heard, way == eWay::BoneCut ? 2 : 1);
            EXPECT_EQ(looked, way == eWay::Kept ? 1 : 0);
            EXPECT_EQ(root.Get() != nullptr, way == eWay::Kept || way == eWay::BoneCut);
            if (keepView) {
                EXPECT_EQ(view->GetOwner(), way == eWay::Kept ? bone : nullptr);
                EXPECT_FALSE(view->HasFlag(eView::FlagLookCached));
            }
        }
}

// The first handler of a look change may also take the view off its bone
// (as a part's view swap does), hang the view's bone on another tree, or
// change the look of another view of the tree. The look goes to the tree
// the view's bone is in once the handler is done, through the bone it was
// on (it read the view's owner again, which the view no longer had).
TEST(BoneWalkMutation, ALookChangeWhoseHandlerMovesTheViewOrItsBoneTellsTheBonesTree)
{
    enum class eWay { ViewTakenOff, ViewMoved, BoneHungElsewhere, OtherViewChanged };
    for (eWay way : {eWay::ViewTakenOff, eWay::ViewMoved, eWay::BoneHungElsewhere, eWay::OtherViewChanged})
        for (bool keepView : {true, false}) {
            SCOPED_TRACE(std::to_string(int(way)) + (keepView ? " kept" : ""));
            int heard = 0, looked = 0, otherHeard = 0, otherLooked = 0;
            eRefPtr<LookingRoot> root = eRefPtr<LookingRoot>::Adopt(new LookingRoot(heard, looked));
            eRefPtr<LookingRoot> other = eRefPtr<LookingRoot>::Adopt(new LookingRoot(otherHeard, otherLooked));
            // root [bone [the view], sibling [another view]], other [elsewhere]
            eBone* bone = ChildOf(root.Get());
            eBone* sibling = ChildOf(root.Get());
            eBone* elsewhere = ChildOf(other.Get());
            ProbeView* view = new ProbeView();
            bone->AttachView(view, 0);
            ProbeView* another = new ProbeView();
            sibling->AttachView(another, 0);
            eRefPtr<ProbeView> kept(keepView ? view : nullptr);
            for (LookingRoot* r : {root.Get(), other.Get()}) {
                r->UpdateSubtreeWorldMatrices();
                r->SetNotifyFlag(false);
            }
            heard = otherHeard = 0;
            const auto takeOff = [bone, view] {
                for (eBone::eViewEntry& entry : bone->GetViews())
                    if (entry.view == view) {
                        view->SetOwner(nullptr);
                        view->OnOwnerChanged();
                        entry.view = nullptr;
                    }
                bone->CompactViews();
            };
            switch (way) {
            case eWay::ViewTakenOff:
                root->action = [takeOff, view] {
                    takeOff();
                    view->Release(); // the bone's reference
                };
                break;
            case eWay::ViewMoved:
                root->action = [takeOff, view, elsewhere] {
                    takeOff();
                    elsewhere->AttachView(view, 0); // the bone's reference goes with it
                };
                break;
            case eWay::BoneHungElsewhere:
                root->action = [bone, elsewhere] {
                    bone->Detach();
                    bone->SetParent(elsewhere); // the reference Detach handed back
                };
                break;
            case eWay::OtherViewChanged:
                root->action = [another] { another->MarkLookChanged(); };
                break;
            }
            view->MarkLookChanged();
            EXPECT_EQ(heard, way == eWay::BoneHungElsewhere || way == eWay::OtherViewChanged ? 2 : 1);
            // The tree the view's bone is in hears of the look: the root it
            // was in, or the other one it was hung on.
            EXPECT_EQ(looked, way == eWay::BoneHungElsewhere ? 0 : way == eWay::OtherViewChanged ? 2 : 1);
            EXPECT_EQ(otherLooked, way == eWay::BoneHungElsewhere ? 1 : 0);
            if (keepView) {
                EXPECT_EQ(view->GetOwner(), way == eWay::ViewTakenOff ? nullptr
                                            : way == eWay::ViewMoved  ? elsewhere
                                                                      : bone);
                EXPECT_FALSE(view->HasFlag(eView::FlagLookCached));
            }
        }
}

// A pose match whose first move makes the root's handler let go of the tree
// the match reads from and of the reference tree: the match reads on from
// them to its end (a use after free under the address sanitizer without the
// match's hold on them). Only a has a match; b and c are in the reference.
TEST(BoneWalkMutation, APoseMatchReadsOnFromTreesItsHandlerLetGo)
{
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference);
        eRefPtr<ActingRoot> root = eRefPtr<ActingRoot>::Adopt(new ActingRoot());
        eRefPtr<eBone> source = eRefPtr<eBone>::Adopt(new eBone());
        eRefPtr<eBone> other = eRefPtr<eBone>::Adopt(new eBone());
        Matrix34 moved = Matrix34::Identity;
        moved.T = Vector3(1.0f, 2.0f, 3.0f);
        std::vector<eBone*> mine;
        for (const char* name : {"a", "b", "c"}) {
            mine.push_back(ChildOf(root.Get()));
            mine.back()->SetNameTag(eTag(name));
            ChildOf(other.Get())->SetNameTag(eTag(name));
        }
        eBone* theirs = ChildOf(source.Get());
        theirs->SetNameTag(eTag("a"));
        theirs->SetLocalMatrix(moved);
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        root->action = [&source, &other] {
            source.Reset();
            other.Reset();
        };
        root->MatchPose(source.Get(), reference ? other.Get() : nullptr);
        EXPECT_EQ(source.Get(), nullptr);
        EXPECT_TRUE(Vector3::Equals(mine[0]->GetWorldMatrix().T, moved.T));
        EXPECT_TRUE(mine[0]->IsEnabled());
        EXPECT_EQ(mine[1]->IsEnabled(), !reference);
        EXPECT_EQ(mine[2]->IsEnabled(), !reference);
    }
}

namespace {

// A bone whose own share of a pose reset moves it.
class MovedByResetBone : public eBone
{
protected:
    void ResetOwnPose(bool) override
    {
        Matrix34 moved = Matrix34::Identity;
        moved.T = Vector3(1.0f, 2.0f, 3.0f);
        SetLocalMatrix(moved);
    }
};

} // namespace

// The same for the calls that hold the root themselves while it hears: a
// pose reset (its children's shares move them), an invalidation counted
// twice, a state loaded into the root, and each view walk whose view on the
// root moves the bones below. Their holds passed for an owner's: the handler
// was told again for each bone marked after, on a tree nobody had.
TEST(BoneWalkMutation, ARootItsHandlerLetGoInTheMiddleOfACallHoldingItHearsNoMore)
{
    Bone::DrawState().level = 0;
    struct Case
    {
        std::string name;
        std::function<void(eBone* root, const std::vector<eBone*>& below)> run;
    };
    std::vector<Case> cases = {
        {"reset", [](eBone* root, const std::vector<eBone*>&) { root->ResetPose(false); }},
        {"invalidate", [](eBone* root, const std::vector<eBone*>&) { root->InvalidateWorldMatrix(uint16_t(2)); }},
        {"load",
         [](eBone* root, const std::vector<eBone*>&) {
             BoneState state;
             state.position = Vector3(1.0f, 2.0f, 3.0f);
             state.marks = BoneState::MarkPosition;
             root->LoadState(state, false);
         }},
    };
    for (const Walk& walk : kWalks)
        cases.push_back({walk.name, [&walk](eBone* root, const std::vector<eBone*>& below) {
                             ActingView* view = new ActingView("root");
                             root->AttachView(view, 0);
                             view->action = [below] {
                                 Matrix34 moved = Matrix34::Identity;
                                 moved.T = Vector3(1.0f, 2.0f, 3.0f);
                                 for (eBone* bone : below)
                                     bone->SetLocalMatrix(moved);
                             };
                             walk.run(root);
                         }});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        int heard = 0;
        eRefPtr<HearingRoot> root = eRefPtr<HearingRoot>::Adopt(new HearingRoot(heard));
        // root [a, b, c]
        std::vector<eBone*> below;
        for (int i = 0; i < 3; ++i) {
            below.push_back(new MovedByResetBone());
            below.back()->SetParent(root.Get());
        }
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        root->action = [&root] { root.Reset(); };
        heard = 0;
        test.run(root.Get(), below);
        EXPECT_EQ(root.Get(), nullptr);
        EXPECT_EQ(heard, 1);
    }
}

// A child a pose reset holds as it goes down may head a tree of its own by
// then: the root's handler, told as the first bone below it moves, cuts it
// out and hands it to an owner whose handler lets it go. The reset's hold on
// it is no owner's: it hears of the next bone's move, not of the one after.
TEST(BoneWalkMutation, ABoneAResetHoldsAndCutsAwayHearsNoMoreOnceItsOwnerLetItGo)
{
    int heard = 0;
    eRefPtr<ActingRoot> root = eRefPtr<ActingRoot>::Adopt(new ActingRoot());
    // root [cut [a, b, c]]
    HearingRoot* cut = new HearingRoot(heard);
    cut->SetParent(root.Get());
    for (int i = 0; i < 3; ++i)
        (new MovedByResetBone())->SetParent(cut);
    root->UpdateSubtreeWorldMatrices();
    root->SetNotifyFlag(false);
    eRefPtr<HearingRoot> owner;
    root->action = [&] {
        cut->Detach(); // its parent's reference is the owner's now
        owner = eRefPtr<HearingRoot>::Adopt(cut);
        cut->UpdateSubtreeWorldMatrices();
        cut->SetNotifyFlag(false);
        heard = 0;
        cut->action = [&owner] { owner.Reset(); };
    };
    root->ResetPose(false);
    EXPECT_EQ(owner.Get(), nullptr);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(root->GetChildren().empty());
}
