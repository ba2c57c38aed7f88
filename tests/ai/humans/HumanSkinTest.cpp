// Skin views moved bone by bone: only bones matched from the roots down take
// part, a skin view replaces the human's views of its name and goes to the
// end of the list, views only one side has stay as they were, and applying
// a skin twice is the same as once.
#include "ai/humans/eHumanSkin.h"

#include "tests/animation/BoneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

eBone* Bone(const char* name, eBone* parent)
{
    eBone* bone = new eBone();
    bone->SetNameTag(eTag(name));
    if (parent)
        bone->SetParent(parent);
    return bone;
}

ProbeView* View(const char* name, eBone& bone)
{
    auto* view = new ProbeView();
    view->SetName(eTag(name));
    bone.AttachView(view);
    return view;
}

// The names of the bone's views in order, "*" marking one that is not from the list given.
std::string Names(const eBone& bone, const std::vector<const eView*>& own = {})
{
    std::string text;
    for (const eBone::eViewEntry& entry : bone.GetViews()) {
        text += text.empty() ? "" : " ";
        text += entry.view->GetName().Str();
        bool mine = false;
        for (const eView* view : own)
            mine = mine || view == entry.view;
        if (!own.empty() && !mine)
            text += "*";
        if (entry.view->GetOwner() != &bone)
            text += "!";
    }
    return text;
}

TEST(HumanSkin, OnlyBonesMatchedFromTheRootDownTakeTheSkinsViews)
{
    eBone* human = Bone("root", nullptr);
    eBone* a = Bone("a", human);
    eBone* b = Bone("b", a);
    const eView* own = View("coat", *b);
    eBone* skin = Bone("root", nullptr);
    eBone* skinB = Bone("b", skin);
    View("coat", *skinB);
    Human::TransferSkinViews(*human, *skin);
    EXPECT_EQ(Names(*b, {own}), "coat") << "the grandchild has no matched parent";
    human->Release();
    skin->Release();
}

TEST(HumanSkin, ViewsOfSharedNamesAreReplacedAndMoveToTheEnd)
{
    eBone* human = Bone("root", nullptr);
    eBone* arm = Bone("arm", human);
    const eView* p = View("p", *arm);
    View("q", *arm);
    eBone* skin = Bone("root", nullptr);
    eBone* skinArm = Bone("ARM", skin);
    View("q", *skinArm);
    View("r", *skinArm);
    Human::TransferSkinViews(*human, *skin);
    EXPECT_EQ(Names(*arm, {p}), "p q*") << "P stays, Q is the skin's copy, R is not added";
    EXPECT_NE(arm->GetViews()[1].view, skinArm->GetViews()[0].view) << "a private copy";

    Human::TransferSkinViews(*human, *skin);
    EXPECT_EQ(Names(*arm, {p}), "p q*") << "twice as once";
    EXPECT_EQ(arm->GetViews().size(), 2u);
    human->Release();
    skin->Release();
}

TEST(HumanSkin, TwoSkinViewsOfOneNameReplaceEveryViewOfIt)
{
    eBone* human = Bone("root", nullptr);
    const eView* keep = View("belt", *human);
    View("q", *human);
    View("q", *human);
    eBone* skin = Bone("root", nullptr);
    View("q", *skin);
    View("q", *skin);
    Human::TransferSkinViews(*human, *skin);
    EXPECT_EQ(Names(*human, {keep}), "belt q* q*");
    human->Release();
    skin->Release();
}

} // namespace
