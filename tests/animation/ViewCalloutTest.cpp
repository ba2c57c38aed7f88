// View walks whose views, called out, let their own bone go or hang more
// views on it.
#include "ActingViews.h"

#include <string>
#include <vector>

namespace {

using namespace ActingViews;
using CalloutView = ActingView;

CalloutView* Attach(eBone* bone, const std::string& name, float x = 0.0f)
{
    CalloutView* view = new CalloutView(name, x);
    bone->AttachView(view, 0);
    return view;
}

// The box the walk gave; x only (min, max).
std::pair<float, float> Boxes(eBone* root)
{
    Box3 box;
    if (!root->GetBoundingBox(box, false))
        return {-1.0f, -1.0f};
    return {box.min.x, box.max.x};
}

} // namespace

// A view whose call cuts its own bone away and lets it go (the last
// reference): the bone's other views and its subtree are not reached, the
// walk goes on without touching the freed bone (a use after free under
// ASan before), and every view is let go once.
TEST(ViewCallout, AViewThatLetsItsOwnBoneGoEndsThatBonesPartOfTheWalk)
{
    Bone::DrawState().level = 0;
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        // root [a, b [b1], c]: b's first view lets b go.
        eBone* a = ChildOf(root.Get());
        eBone* b = ChildOf(root.Get());
        eBone* b1 = ChildOf(b);
        eBone* c = ChildOf(root.Get());
        Attach(a, "a");
        Attach(b, "b0")->action = [b] {
            b->Detach();
            b->Release();
        };
        Attach(b, "b2");
        Attach(b1, "b1");
        Attach(c, "c");
        ProbeView::OwnersGone().clear();
        Met().clear();
        walk.run(root.Get());
        // The root's list moved up under the walk: as a call per level, it
        // goes on at the place after b's, past c.
        EXPECT_EQ(Met(), (std::vector<std::string>{"a", "b0", "b2"}));
        ASSERT_EQ(root->GetChildren().size(), 2u);
        EXPECT_EQ(ProbeView::OwnersGone(), (std::vector<std::string>{"b1", "b0", "b2"}));
        // The walk again over what is left.
        Met().clear();
        walk.run(root.Get());
        EXPECT_EQ(Met(), (std::vector<std::string>{"a", "c"}));
    }
}

// A view that hangs more views on its own bone while the walk reads the
// bone's list (enough of them to move the list in memory): each walk meets
// them in place after it, and the box holds theirs (the box walk read the
// moved list's old storage before).
TEST(ViewCallout, ViewsHungOnTheirOwnBoneDuringAWalkAreMetInPlace)
{
    Bone::DrawState().level = 0;
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        eBone* a = ChildOf(root.Get());
        Attach(a, "a0", 1.0f)->action = [a] {
            for (int i = 1; i <= 8; ++i)
                Attach(a, "a" + std::to_string(i), float(i + 1));
        };
        eBone* b = ChildOf(root.Get());
        Attach(b, "b", 0.5f);
        Met().clear();
        walk.run(root.Get());
        std::vector<std::string> expected;
        for (int i = 0; i <= 8; ++i)
            expected.push_back("a" + std::to_string(i));
        expected.push_back("b");
        EXPECT_EQ(Met(), expected);
    }
    // The box of them all, and of a plain tree (as it was before).
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    Attach(root.Get(), "r", 2.0f)->action = [&root] { Attach(root.Get(), "late", 7.0f); };
    Attach(root.Get(), "s", 3.0f);
    EXPECT_EQ(Boxes(root.Get()), std::make_pair(2.0f, 7.0f));
    EXPECT_EQ(Boxes(root.Get()), std::make_pair(2.0f, 7.0f));
}

// A view deep in a branch whose call cuts an ancestor of its bone away and
// lets it go: the bones the walk goes back up through live until it is done
// with them (a use after free under the address sanitizer before), and the
// walk goes on after the branch.
TEST(ViewCallout, AViewThatLetsABoneAboveItsOwnGoEndsThatBranchOfTheWalk)
{
    Bone::DrawState().level = 0;
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
        // root [a [a1 [a2 [a3]]], b, c]: a2's view lets a go.
        eBone* a = ChildOf(root.Get());
        eBone* a1 = ChildOf(a);
        eBone* a2 = ChildOf(a1);
        eBone* a3 = ChildOf(a2);
        eBone* b = ChildOf(root.Get());
        eBone* c = ChildOf(root.Get());
        Attach(a2, "a2")->action = [a] {
            a->Detach();
            a->Release();
        };
        Attach(a3, "a3");
        Attach(b, "b");
        Attach(c, "c");
        ProbeView::OwnersGone().clear();
        Met().clear();
        walk.run(root.Get());
        // The cut branch is walked to its end, then, as a call per level, the
        // root's list is read on at the place after a's: c's, once a went.
        EXPECT_EQ(Met(), (std::vector<std::string>{"a2", "a3", "c"}));
        ASSERT_EQ(root->GetChildren().size(), 2u);
        EXPECT_EQ(ProbeView::OwnersGone(), (std::vector<std::string>{"a3", "a2"}));
        Met().clear();
        walk.run(root.Get());
        EXPECT_EQ(Met(), (std::vector<std::string>{"b", "c"}));
    }
}
