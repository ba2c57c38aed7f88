// The turret-and-gun chain a drive keeps on its effector between quants:
// after every kind of edit a find reads, the kept answer is the one a fresh
// find gives. Each edit changes that answer, so an edit that failed to move
// its tree's stamp (or a cut that failed to forget) leaves the old one kept.
#include "IkFixture.h"

#include "animation/eIkTurretAndGun.h"

#include <functional>
#include <string>

namespace {

// A hull with a deck joint, a plain mount (a terminator: the deck is not
// part of the gun's chain), then the turret, the gun and the muzzle; a spare
// gun beside it, and a revolute bone that is a terminator to copy from.
const char* const kHull = R"({bone "hull"
  {Bone revolute "deck"
    {Bone "mount" {Terminator}
      {Bone revolute "turret" {Position 0 0 2}
        {Bone revolute "gun" {Orientation 1 0 0  0 0 1  0 -1 0} {Position 1 0 0.5} {Limits -10 40}
          {Bone "muzzle" {Position 3 0 0}}}}}}
  {Bone revolute "spareTurret"
    {Bone revolute "spareGun"}}
})";
// A turret with a hatch beside its gun.
const char* const kTurretWithHatch = R"({bone "hull"
  {Bone revolute "turret" {Position 0 0 2}
    {Bone "hatch"}
    {Bone revolute "gun" {Position 1 0 0.5} {Bone "muzzle" {Position 3 0 0}}}}
})";
const char* const kTerminatorJoint = R"({bone revolute "stop" {Terminator}})";
// A turret that is its tree's root: its level bits are the root's changed flag.
const char* const kRootTurret = R"({bone revolute "turret"
  {Bone revolute "gun" {Bone "muzzle" {Position 3 0 0}}}
})";

const Actor::Weapon::eAimer* Controller(const int& token)
{
    return reinterpret_cast<const Actor::Weapon::eAimer*>(&token);
}

const int kMine = 0, kOther = 0;

class IkKeptChains : public IkBones
{
protected:
    struct Tree
    {
        eRefPtr<eBone> root;
        eBone* Bone(const char* name) const { return root->FindBone(eTag(name)); }
        eParametricBone* Joint(const char* name) const { return IkChain::AsIkBone(Bone(name)); }
    };

    // The kept answer, which a find keeps when none holds, and a fresh one.
    struct Answers
    {
        bool kept = false, fresh = false;
        IkChain::eTurretAndGun keptChain, freshChain;
    };
    static Answers Ask(eBone* effector, const Actor::Weapon::eAimer* controller)
    {
        Answers a;
        a.kept = IkChain::KeptTurretAndGun(effector, controller, 0, a.keptChain);
        a.fresh = IkChain::FindTurretAndGun(effector, controller, 0, a.freshChain);
        return a;
    }
};

std::string Describe(bool found, const IkChain::eTurretAndGun& chain)
{
    if (!found)
        return "none";
    const auto name = [](eBone* bone) { return bone ? bone->GetNameTag().Str() : std::string("-"); };
    return name(chain.gun) + "/" + name(chain.turret) + "/" + name(chain.root) + (chain.alone ? " alone" : "");
}

} // namespace

TEST_F(IkKeptChains, AfterEachEditTheKeptChainIsTheOneFoundAnew)
{
    // Edits the tree (the extra tree, when the case uses one, is its to keep
    // alive or let go) and names the effector asked about afterwards.
    struct Case
    {
        const char* name;
        const char* text;
        std::function<eBone*(Tree&, Tree& extra)> edit;
        const Actor::Weapon::eAimer* controller = nullptr;
    };
    const auto muzzle = [](Tree& t) { return t.Bone("muzzle"); };
    const Case cases[] = {
        {"effector made a terminator", kHull, [&](Tree& t, Tree&) {
             t.Bone("muzzle")->SetTerminator(true);
             return muzzle(t);
         }},
        {"gun made a terminator", kHull, [&](Tree& t, Tree&) {
             t.Bone("gun")->SetTerminator(true);
             return muzzle(t);
         }},
        {"terminator above the turret cleared", kHull, [&](Tree& t, Tree&) {
             // The deck joint joins the chain: the drive serves it no more.
             t.Bone("mount")->SetTerminator(false);
             return muzzle(t);
         }},
        {"gun's level raised", kHull, [&](Tree& t, Tree&) {
             t.Bone("gun")->SetIkLevel(2);
             return muzzle(t);
         }},
        {"turret's level raised", kHull, [&](Tree& t, Tree&) {
             t.Bone("turret")->SetIkLevel(1);
             return muzzle(t);
         }},
        {"subtree disabled", kHull, [&](Tree& t, Tree&) {
             t.Bone("deck")->SetEnabled(false);
             return muzzle(t);
         }},
        {"claimed by another controller", kHull,
         [&](Tree& t, Tree&) {
             IkChain::Acquire(t.Bone("muzzle"), Controller(kOther), 5);
             return muzzle(t);
         },
         Controller(kMine)},
        {"one joint's claim set", kHull,
         [&](Tree& t, Tree&) {
             t.Joint("turret")->SetClaim(Controller(kOther), 1);
             return muzzle(t);
         },
         Controller(kMine)},
        {"gun copied over from a terminator joint", kHull, [&](Tree& t, Tree& extra) {
             extra.root = Load(kTerminatorJoint, "/test/stop.bone");
             t.Bone("gun")->CopyFrom(*extra.root, 0);
             return muzzle(t);
         }},
        {"root's changed flag on a turret that is the root", kRootTurret, [&](Tree& t, Tree&) {
             t.root->SetNotifyFlag(true);
             return muzzle(t);
         }},
        {"tree hung under another root", kHull, [&](Tree& t, Tree& extra) {
             extra.root = eRefPtr<eBone>::Adopt(new eBone());
             t.root->AddRef();
             t.root->SetParent(extra.root.Get());
             return muzzle(t);
         }},
        {"mount detached and kept", kHull, [&](Tree& t, Tree& extra) {
             eBone* mount = t.Bone("mount");
             mount->Detach();
             extra.root = eRefPtr<eBone>::Adopt(mount);
             return extra.Bone("muzzle");
         }},
        {"mount detached, the old tree let go", kHull, [&](Tree& t, Tree& extra) {
             eBone* mount = t.Bone("mount");
             mount->Detach();
             extra.root = eRefPtr<eBone>::Adopt(mount);
             t.root = nullptr;
             return extra.Bone("muzzle");
         }},
        {"mount outlives its tree's release", kHull, [&](Tree& t, Tree& extra) {
             extra.root = eRefPtr<eBone>(t.Bone("mount"));
             t.root = nullptr;
             return extra.Bone("muzzle");
         }},
        {"muzzle moved onto the spare gun", kHull, [&](Tree& t, Tree&) {
             eBone* m = t.Bone("muzzle");
             m->Detach();
             m->SetParent(t.Bone("spareGun"));
             return m;
         }},
        {"muzzle detached", kHull, [&](Tree& t, Tree& extra) {
             eBone* m = t.Bone("muzzle");
             m->Detach();
             extra.root = eRefPtr<eBone>::Adopt(m);
             return m;
         }},
        // Whether the three bones have children of their own is kept too.
        {"a bone hung on the gun", kHull, [&](Tree& t, Tree&) {
             (new eBone())->SetParent(t.Bone("gun"));
             return muzzle(t);
         }},
        {"a bone hung on the turret", kHull, [&](Tree& t, Tree&) {
             (new eBone())->SetParent(t.Bone("turret"), true);
             return muzzle(t);
         }},
        {"a bone hung on the effector", kHull, [&](Tree& t, Tree&) {
             (new eBone())->SetParent(t.Bone("muzzle"));
             return muzzle(t);
         }},
        {"the turret's other child taken off", kTurretWithHatch, [&](Tree& t, Tree& extra) {
             eBone* hatch = t.Bone("hatch");
             hatch->Detach();
             extra.root = eRefPtr<eBone>::Adopt(hatch);
             return muzzle(t);
         }},
        {"gun's children detached", kHull, [&](Tree& t, Tree& extra) {
             eRefPtr<eBone> m(t.Bone("muzzle"));
             t.Bone("gun")->DetachChildren();
             extra.root = m;
             return m.Get();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree{Load(c.text)};
        Tree extra;
        const Answers before = Ask(tree.Bone("muzzle"), c.controller);
        ASSERT_TRUE(before.fresh);
        ASSERT_TRUE(before.kept);
        ASSERT_EQ(before.keptChain, before.freshChain);
        // Kept now: asked again, the same answer comes back.
        ASSERT_EQ(Describe(Ask(tree.Bone("muzzle"), c.controller).kept, before.freshChain),
                  Describe(true, before.freshChain));
        // Named now: the edit may let the bones of the old answer go.
        const std::string beforeNames = Describe(before.fresh, before.freshChain);
        eBone* effector = c.edit(tree, extra);
        const Answers after = Ask(effector, c.controller);
        EXPECT_EQ(Describe(after.kept, after.keptChain), Describe(after.fresh, after.freshChain));
        EXPECT_EQ(after.kept, after.fresh);
        if (after.kept && after.fresh) {
            EXPECT_EQ(after.keptChain, after.freshChain);
        }
        // The case shows the edit only when the answer changed.
        EXPECT_NE(Describe(after.fresh, after.freshChain), beforeNames);
    }
}

TEST_F(IkKeptChains, EditsThatChangeNoAnswerKeepTheChainOrFindTheSameOne)
{
    // Priorities, limits, values and matrices are not read by the find; the
    // answer is the same whether it is kept or found again.
    Tree tree{Load(kHull)};
    eBone* m = tree.Bone("muzzle");
    IkChain::eTurretAndGun first;
    ASSERT_TRUE(IkChain::KeptTurretAndGun(m, nullptr, 0, first));
    tree.Joint("gun")->SetLimits(-5, 5);
    tree.Joint("turret")->SetSpeed(90);
    tree.Bone("deck")->SetLocalMatrix(Matrix34::Identity);
    tree.Bone("spareGun")->SetTerminator(true);
    IkChain::eTurretAndGun kept, fresh;
    ASSERT_TRUE(IkChain::KeptTurretAndGun(m, nullptr, 0, kept));
    ASSERT_TRUE(IkChain::FindTurretAndGun(m, nullptr, 0, fresh));
    EXPECT_EQ(kept, first);
    EXPECT_EQ(kept, fresh);
    // Another controller is another question: the bones are unclaimed, the
    // answer is the same, and it is kept for that controller.
    ASSERT_TRUE(IkChain::KeptTurretAndGun(m, Controller(kMine), 0, kept));
    EXPECT_EQ(kept, fresh);
    EXPECT_EQ(m->GetKeptChain().controller, Controller(kMine));
    // Below level 0 nothing is served, kept or not.
    EXPECT_FALSE(IkChain::KeptTurretAndGun(m, Controller(kMine), -1, kept));
}

TEST_F(IkKeptChains, ADriveAfterAnotherControllersClaimLeavesItsBones)
{
    // The drive's own view of an edit between two quants: the claimed turret
    // stays where it is, the free gun still aims.
    Tree tree{Load(kHull)};
    eBone* m = tree.Bone("muzzle");
    eRevoluteBone* turret = static_cast<eRevoluteBone*>(tree.Joint("turret"));
    const eIkRequest request{Vector3(10.0f, 20.0f, 8.0f), eIkRequest::ModeAimRay};
    IkChain::Drive(m, request, Controller(kMine), 0, 0);
    const float turned = turret->GetValue();
    ASSERT_NE(turned, 0.0f);
    turret->SetClaim(Controller(kOther), 1);
    IkChain::Drive(m, eIkRequest{Vector3(-10.0f, 20.0f, 8.0f), eIkRequest::ModeAimRay}, Controller(kMine), 0, 0);
    EXPECT_EQ(turret->GetValue(), turned);
}
