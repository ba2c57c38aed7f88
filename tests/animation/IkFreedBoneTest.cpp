// A root's change handler that lets an IK chain bone go while that bone is
// being invalidated by a chain step (a reach, a restore, a step toward the
// solution): the step and the walk must not touch the freed bone again. The
// four separate calls, IkChain::Drive and a revolute bone's SetValue are all
// driven into it; an address sanitizer build reports any write to the freed
// bone, a plain build checks what the survivors are left with.
#include "animation/eBoneState.h"
#include "animation/eIkBone.h"
#include "animation/eIkChain.h"
#include "core/eQuantControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Clears its flag as it hears, so that every change burst is heard, and on
// the chosen hearing cuts the chosen bone out of the tree and drops the
// tree's reference to it: nothing else holds that bone.
class DroppingRoot : public eBone
{
public:
    DroppingRoot() { SetFlag(FlagNotifyRoot, true); }

    void OnTreeChanged() override
    {
        ++heard;
        SetNotifyFlag(false);
        if (watched)
            watched->GetWorldMatrix(); // clean again: its next invalidation is heard
        if (onHeard)
            onHeard();
        if (heard != dropAt || !drop)
            return;
        eBone* gone = drop;
        drop = nullptr;
        gone->Detach();
        gone->Release();
    }

    int heard = 0;
    int dropAt = 0;
    eBone* drop = nullptr;
    eBone* watched = nullptr;
    std::function<void()> onHeard;
};

struct Chain
{
    eRefPtr<eBone> root;
    DroppingRoot* hearing = nullptr;
    eRevoluteBone* turret = nullptr;
    eRevoluteBone* gun = nullptr;
    eRefPtr<eBone> muzzle; // held as an aimer holds its aim bone
};

Chain Build(float turretSpeed = 40.0f)
{
    Chain chain;
    chain.hearing = new DroppingRoot();
    chain.root = eRefPtr<eBone>::Adopt(chain.hearing);
    chain.turret = new eRevoluteBone();
    Matrix34 local;
    local.T = Vector3(0.0f, 0.0f, 2.0f);
    chain.turret->SetLocalMatrix(local);
    chain.turret->SetSpeed(turretSpeed);
    chain.turret->SetParent(chain.root.Get());
    chain.gun = new eRevoluteBone();
    chain.gun->SetLocalMatrix(Matrix34(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1, 0, 0.5f)));
    chain.gun->SetSpeed(20.0f);
    chain.gun->SetLimits(-10.0f, 40.0f);
    chain.gun->SetParent(chain.turret);
    eBone* muzzle = new eBone();
    local.T = Vector3(3.0f, 0.0f, 0.0f);
    muzzle->SetLocalMatrix(local);
    muzzle->SetParent(chain.gun);
    chain.muzzle = eRefPtr<eBone>(muzzle);
    chain.hearing->watched = muzzle;
    muzzle->GetWorldMatrix();
    chain.hearing->heard = 0; // the building's hearings do not count
    return chain;
}

eIkRequest Aim(int quant)
{
    const float a = 0.3f * float(quant);
    return {Vector3(40.0f * std::cos(a), 40.0f * std::sin(a), 6.0f), eIkRequest::ModeAimRay};
}

// One quant of the chain's controller: through the four calls (way 0) or through Drive.
void Step(eBone* muzzle, int way, int applyMode, int quant)
{
    const eIkRequest request = Aim(quant);
    if (way == 0) {
        IkChain::SaveValues(muzzle);
        eBone::ApplyChainTransform(muzzle, request, nullptr, 0);
        IkChain::RestoreValues(muzzle);
        eBone::IK_ChainApply(muzzle, applyMode);
    } else {
        IkChain::Drive(muzzle, request, nullptr, 0, applyMode);
    }
    muzzle->GetWorldMatrix();
}

class IkFreedBone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eQuantControl::Instance().Reset();
        eQuantControl::Instance().SetQuantPeriod(20);
    }
    void TearDown() override { eQuantControl::Instance().Reset(); }
};

} // namespace

// Every hearing of the first quants, the gun or the turret let go, through
// the four calls and through the drive in each apply mode: the walks stop at
// the cut and the muzzle, still held, is left on its own, heading nothing.
TEST_F(IkFreedBone, HandlerDroppingAChainBoneMidStep)
{
    for (int way = 0; way < 2; ++way) {
        for (int applyMode = 0; applyMode < 3; ++applyMode) {
            for (int dropGun = 0; dropGun < 2; ++dropGun) {
                for (int at = 1; at <= 8; ++at) {
                    const std::string where = std::string(way ? "drive" : "four calls") + " mode " +
                                              std::to_string(applyMode) + (dropGun ? " gun" : " turret") +
                                              " at hearing " + std::to_string(at);
                    Chain chain = Build();
                    chain.hearing->dropAt = at;
                    chain.hearing->drop = dropGun ? static_cast<eBone*>(chain.gun) : chain.turret;
                    eBone* muzzle = chain.muzzle.Get();
                    for (int quant = 1; quant <= 6; ++quant)
                        Step(muzzle, way, applyMode, quant);
                    ASSERT_EQ(chain.hearing->drop, nullptr) << where << ": the bone was never dropped";
                    // The gun goes with the turret: the muzzle heads its own tree now.
                    EXPECT_EQ(muzzle->GetParent(), nullptr) << where;
                    EXPECT_EQ(muzzle->GetRoot(), muzzle) << where;
                    EXPECT_EQ(chain.root->GetChildren().size(), dropGun ? 1u : 0u) << where;
                    EXPECT_EQ(muzzle->GetRefCount(), 1) << where;
                    // Its own matrix is its world matrix from here on.
                    EXPECT_EQ(0, std::memcmp(muzzle->GetWorldMatrix().Data(), muzzle->GetLocalMatrix().Data(),
                                             sizeof(float) * 12))
                        << where;
                }
            }
        }
    }
}

// A bone's own value write (SetValue, as the bone rotator turns its items):
// the handler of the invalidation lets it go, and the write must not land.
TEST_F(IkFreedBone, HandlerDroppingTheBoneASetValueInvalidates)
{
    Chain chain = Build();
    chain.hearing->watched = nullptr;
    eRevoluteBone* gun = chain.gun;
    gun->GetWorldMatrix();
    chain.hearing->dropAt = 1;
    chain.hearing->drop = gun;
    gun->SetValue(0.25f);
    EXPECT_EQ(chain.hearing->drop, nullptr);
    EXPECT_EQ(chain.muzzle->GetParent(), nullptr);
    EXPECT_EQ(chain.turret->GetChildren().size(), 0u);
}

// A root's handler that, while a top-down apply moves the turret, drives
// another chain from the top down: the first apply goes on over its own
// bones, as its twin whose handler drives nothing does.
TEST_F(IkFreedBone, HandlerDrivingAnotherChainMidTopDownApply)
{
    // The twins' turrets arrive at once and their guns follow in the same
    // apply; the other chain's turret is still on its way.
    Chain other = Build(5.0f);
    Chain twins[2] = {Build(20000.0f), Build(20000.0f)};
    for (int quant = 1; quant <= 8; ++quant) {
        const eIkRequest request = Aim(quant);
        for (int t = 0; t < 2; ++t) {
            Chain& chain = twins[t];
            chain.hearing->heard = 0;
            IkChain::SaveValues(chain.muzzle.Get());
            eBone::ApplyChainTransform(chain.muzzle.Get(), request, nullptr, 0);
            IkChain::RestoreValues(chain.muzzle.Get());
            // Heard from the apply's first move on: the other chain is driven then.
            chain.hearing->dropAt = -1;
            if (t == 1) {
                eBone* muzzle = other.muzzle.Get();
                chain.hearing->onHeard = [muzzle, request] {
                    IkChain::SaveValues(muzzle);
                    eBone::ApplyChainTransform(muzzle, request, nullptr, 0);
                    IkChain::RestoreValues(muzzle);
                    eBone::IK_ChainApply(muzzle, 2);
                };
            }
            eBone::IK_ChainApply(chain.muzzle.Get(), 2);
            chain.hearing->onHeard = nullptr;
            chain.muzzle->GetWorldMatrix();
        }
        const std::string where = "quant " + std::to_string(quant);
        EXPECT_EQ(twins[0].turret->GetValue(), twins[1].turret->GetValue()) << where;
        EXPECT_EQ(twins[0].gun->GetValue(), twins[1].gun->GetValue()) << where;
        EXPECT_EQ(twins[0].turret->GetStepTarget(), twins[1].turret->GetStepTarget()) << where;
        EXPECT_EQ(twins[0].gun->GetStepTarget(), twins[1].gun->GetStepTarget()) << where;
    }
    // The nested drives moved the other chain.
    EXPECT_NE(other.turret->GetValue(), 0.0f);
}

// A pose reset walks the tree and moves every IK bone to rest on the way:
// each move may run the root's handler. It lets go of the bone whose child is
// being reset, or of the sibling still to come, and the walk goes on over
// the bones still there, each at rest.
TEST_F(IkFreedBone, HandlerDroppingBonesMidPoseReset)
{
    struct Case
    {
        const char* name;
        int dropAt;      // the hearing: 1 is the first gun's rest, 2 its turret's
        bool dropFirst;  // the first turret, else the second
    };
    const Case cases[] = {
        {"first turret during its gun's rest", 1, true},
        {"first turret during its own rest", 2, true},
        {"second turret during the first gun's rest", 1, false},
        {"second turret during the first turret's rest", 2, false},
    };
    for (const Case& c : cases) {
        Chain chain = Build();
        // A second turret and gun beside the first, heard the same way.
        Chain second = Build();
        eRevoluteBone* turret2 = second.turret;
        turret2->Detach(); // its reference is ours now
        turret2->SetParent(chain.root.Get());
        eBone* muzzles[2] = {chain.muzzle.Get(), second.muzzle.Get()};
        chain.hearing->watched = nullptr;
        chain.hearing->onHeard = [muzzles] {
            for (eBone* muzzle : muzzles)
                muzzle->GetWorldMatrix();
        };
        chain.turret->SetValue(0.5f);
        chain.gun->SetValue(0.25f);
        turret2->SetValue(0.5f);
        second.gun->SetValue(0.25f);
        for (eBone* muzzle : muzzles)
            muzzle->GetWorldMatrix();
        chain.hearing->heard = 0;
        chain.hearing->dropAt = c.dropAt;
        chain.hearing->drop = c.dropFirst ? static_cast<eBone*>(chain.turret) : turret2;
        eRevoluteBone* kept = c.dropFirst ? turret2 : chain.turret;
        eRevoluteBone* keptGun = c.dropFirst ? second.gun : chain.gun;
        chain.root->ResetPose(true);
        EXPECT_EQ(chain.hearing->drop, nullptr) << c.name << ": the bone was never dropped";
        ASSERT_EQ(chain.root->GetChildren().size(), 1u) << c.name;
        EXPECT_EQ(chain.root->GetChildren()[0], kept) << c.name;
        EXPECT_EQ(kept->GetValue(), 0.0f) << c.name;
        EXPECT_EQ(keptGun->GetValue(), 0.0f) << c.name;
        // The dropped turret's gun went with it: its muzzle heads its own tree.
        eBone* orphan = c.dropFirst ? chain.muzzle.Get() : second.muzzle.Get();
        EXPECT_EQ(orphan->GetParent(), nullptr) << c.name;
        chain.hearing->onHeard = nullptr;
    }
}

// The handler lets the whole tree go, its root with it, at each hearing of
// the first quants: the four calls and the drive in each apply mode stop at
// the cut and never read the old root again; the held muzzle is left alone.
TEST_F(IkFreedBone, HandlerDroppingTheWholeTreeMidStep)
{
    for (int way = 0; way < 2; ++way) {
        for (int applyMode = 0; applyMode < 3; ++applyMode) {
            for (int at = 1; at <= 8; ++at) {
                const std::string where = std::string(way ? "drive" : "four calls") + " mode " +
                                          std::to_string(applyMode) + " at hearing " + std::to_string(at);
                Chain chain = Build();
                bool dropped = false;
                chain.hearing->onHeard = [&chain, &dropped, at] {
                    if (chain.hearing->heard != at)
                        return;
                    dropped = true;
                    chain.hearing = nullptr;
                    chain.root.Reset(); // the last reference: it goes once its handler is done
                };
                eBone* muzzle = chain.muzzle.Get();
                for (int quant = 1; quant <= 6; ++quant)
                    Step(muzzle, way, applyMode, quant);
                ASSERT_TRUE(dropped) << where << ": the tree was never dropped";
                EXPECT_EQ(muzzle->GetParent(), nullptr) << where;
                EXPECT_EQ(muzzle->GetRefCount(), 1) << where;
                EXPECT_EQ(0, std::memcmp(muzzle->GetWorldMatrix().Data(), muzzle->GetLocalMatrix().Data(),
                                         sizeof(float) * 12))
                    << where;
            }
        }
    }
}

// A kept state loaded into a bone: its move runs the root's handler, which
// lets the bone go, and the rest of the state must not land on it. The plain
// bone and both kinds of IK bone, each with its own part of the state.
TEST_F(IkFreedBone, HandlerDroppingTheBoneAStateLoads)
{
    for (int kind = 0; kind < 3; ++kind) {
        Chain chain = Build();
        chain.hearing->watched = nullptr;
        eBone* bone = kind == 0 ? static_cast<eBone*>(new eBone()) : kind == 1 ? static_cast<eBone*>(new eRevoluteBone())
                                                                                : new eSocketBone();
        bone->SetParent(chain.muzzle.Get());
        eBone* child = new eBone();
        child->SetParent(bone);
        eRefPtr<eBone> kept(child);
        bone->GetWorldMatrix();
        chain.hearing->heard = 0;
        chain.hearing->dropAt = 1;
        chain.hearing->drop = bone;
        BoneState state;
        state.marks = BoneState::MarkPosition | BoneState::MarkVisible | BoneState::MarkEnabled |
                      BoneState::MarkValue | BoneState::MarkSecondValue;
        state.position = Vector3(1.0f, 2.0f, 3.0f);
        state.value = 0.5f;
        state.secondValue = 0.5f;
        bone->LoadState(state, false);
        EXPECT_EQ(chain.hearing->drop, nullptr) << kind << ": the bone was never dropped";
        EXPECT_TRUE(chain.muzzle->GetChildren().empty()) << kind;
        EXPECT_EQ(child->GetParent(), nullptr) << kind;
        EXPECT_EQ(child->GetRefCount(), 1) << kind;
    }
}

// The root's handler puts the whole tree under a new listening root as the
// drive makes its first move, and that root's handler lets the turret go in
// turn: the drive sees the chain changed, the walks stop at the cut, and the
// muzzle is left alone.
TEST_F(IkFreedBone, HandlerPuttingTheTreeUnderAnotherListeningRootMidDrive)
{
    for (int applyMode = 0; applyMode < 3; ++applyMode) {
        for (int at = 1; at <= 3; ++at) {
            const std::string where = "mode " + std::to_string(applyMode) + " at hearing " + std::to_string(at);
            Chain chain = Build();
            eRefPtr<eBone> above;
            DroppingRoot* other = new DroppingRoot();
            eRefPtr<eBone> otherRoot = eRefPtr<eBone>::Adopt(other);
            other->watched = chain.muzzle.Get();
            other->dropAt = 1;
            other->drop = chain.turret;
            chain.hearing->onHeard = [&chain, other, at] {
                if (chain.hearing->heard != at || chain.root->GetParent())
                    return;
                chain.root->SetParent(other); // the tree's first root is a bone under the new one now
                chain.root->AddRef();        // held by its new parent as well as by the test
                other->heard = 0;
            };
            eBone* muzzle = chain.muzzle.Get();
            for (int quant = 1; quant <= 4; ++quant) {
                IkChain::Drive(muzzle, Aim(quant), nullptr, 0, applyMode);
                muzzle->GetWorldMatrix();
            }
            ASSERT_NE(chain.root->GetParent(), nullptr) << where << ": never moved";
            EXPECT_EQ(other->drop, nullptr) << where << ": the turret was never dropped";
            EXPECT_EQ(muzzle->GetParent(), nullptr) << where;
            EXPECT_EQ(muzzle->GetRefCount(), 1) << where;
            EXPECT_TRUE(chain.root->GetChildren().empty()) << where;
            chain.hearing->onHeard = nullptr;
        }
    }
}

namespace {

// A revolute joint heading its tree and hearing of its changes itself: armed,
// it lets its owner go as it hears, and nobody has the tree after that.
class HearingJoint : public eRevoluteBone
{
public:
    HearingJoint(int& heard, eRefPtr<eBone>& owner) : m_heard(heard), m_owner(owner)
    {
        SetFlag(FlagNotifyRoot, true);
    }
    void OnTreeChanged() override
    {
        ++m_heard;
        SetNotifyFlag(false);
        if (letGo) {
            letGo = false;
            m_owner.Reset();
        }
    }
    bool letGo = false;

private:
    int& m_heard;
    eRefPtr<eBone>& m_owner;
};

} // namespace

// Each chain call that moves a joint heading its tree: the joint's handler
// lets the tree's owner go as the joint's move is marked, and it hears no
// more, neither of the bones below marked in the same move nor of later
// moves in the call. The chain calls held the joint the way the marking's
// test takes for an owner's, and the handler was told of every bone below.
TEST_F(IkFreedBone, AJointHeadingItsTreeLetGoByItsHandlerHearsNoMore)
{
    struct Case
    {
        const char* name;
        std::function<void(eRevoluteBone& joint, eBone& muzzle)> prepare, run;
    };
    const auto solve = [](eRevoluteBone&, eBone& muzzle) {
        eBone::ApplyChainTransform(&muzzle, Aim(2), nullptr, 0);
    };
    const auto none = [](eRevoluteBone&, eBone&) {};
    const Case cases[] = {
        {"a value", none, [](eRevoluteBone& joint, eBone&) { joint.SetValue(0.5f); }},
        {"a restore",
         [](eRevoluteBone& joint, eBone& muzzle) {
             IkChain::SaveValues(&muzzle);
             joint.SetValue(0.5f);
         },
         [](eRevoluteBone&, eBone& muzzle) { IkChain::RestoreValues(&muzzle); }},
        {"an instant apply", solve, [](eRevoluteBone&, eBone& muzzle) { eBone::IK_ChainApply(&muzzle, 0); }},
        {"a step", solve, [](eRevoluteBone&, eBone& muzzle) { eBone::IK_ChainApply(&muzzle, 1); }},
        {"a top-down apply", solve, [](eRevoluteBone&, eBone& muzzle) { eBone::IK_ChainApply(&muzzle, 2); }},
        {"a drive", none, [](eRevoluteBone&, eBone& muzzle) { IkChain::Drive(&muzzle, Aim(2), nullptr, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int heard = 0;
        eRefPtr<eBone> owner;
        HearingJoint* joint = new HearingJoint(heard, owner);
        owner = eRefPtr<eBone>::Adopt(joint);
        joint->SetSpeed(40.0f);
        // joint [muzzle [tip]]: the muzzle is held as an aimer holds its aim bone.
        eBone* muzzle = new eBone();
        Matrix34 local;
        local.T = Vector3(3.0f, 0.0f, 0.0f);
        muzzle->SetLocalMatrix(local);
        muzzle->SetParent(joint);
        eRefPtr<eBone> aim(muzzle);
        (new eBone())->SetParent(muzzle);
        c.prepare(*joint, *muzzle);
        joint->UpdateSubtreeWorldMatrices();
        joint->SetNotifyFlag(false);
        heard = 0;
        joint->letGo = true;
        c.run(*joint, *muzzle);
        EXPECT_EQ(owner.Get(), nullptr);
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(aim->GetParent(), nullptr);
        EXPECT_EQ(aim->GetRefCount(), 1);
    }
}
