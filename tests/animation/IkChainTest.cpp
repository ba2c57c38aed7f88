#include "IkFixture.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// A turret turning about Z, a gun on it turning about its own Z (laid
// horizontal, so it raises the barrel), and the muzzle 3 units along it.
const char* const kTank = R"({bone "root"
  {Bone revolute "turret" {Position 0 0 2}
    {Bone revolute "gun" {Orientation 1 0 0  0 0 1  0 -1 0} {Position 1 0 0.5} {Limits -10 40}
      {Bone "muzzle" {Position 3 0 0}}}}
})";

// Identities for claims: the bones only keep and compare the address.
const Actor::Weapon::eAimer* Controller(const int& token)
{
    return reinterpret_cast<const Actor::Weapon::eAimer*>(&token);
}

eIkRequest Direction(float headingDegrees, float elevationDegrees)
{
    const float h = headingDegrees * kDegree, e = elevationDegrees * kDegree;
    return {Vector3(std::cos(e) * std::cos(h), std::cos(e) * std::sin(h), std::sin(e)), eIkRequest::ModeDirection};
}

class IkChains : public IkBones
{
protected:
    void SetUp() override
    {
        IkBones::SetUp();
        tank = Load(kTank);
        turret = Find<eRevoluteBone>(tank.Get(), "turret");
        gun = Find<eRevoluteBone>(tank.Get(), "gun");
        muzzle = tank->FindBone(eTag("muzzle"));
    }

    // The controller's quant: solve from where the bones stand, then apply.
    bool Quant(const eIkRequest& request, int mode, const Actor::Weapon::eAimer* controller = nullptr, int level = 0)
    {
        IkChain::SaveValues(muzzle);
        const bool reached = eBone::ApplyChainTransform(muzzle, request, controller, level);
        IkChain::RestoreValues(muzzle);
        eBone::IK_ChainApply(muzzle, mode);
        return reached;
    }

    // A copy of the tank made now, which has kept nothing, and one stepped
    // quant of the tank and of the copy toward the request.
    eRefPtr<eBone> QuantWithFreshCopy(const eIkRequest& request)
    {
        eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(tank->CreateEmpty());
        copy->CopyFrom(*tank, 0);
        eBone* copyMuzzle = copy->FindBone(eTag("muzzle"));
        Quant(request, 1);
        IkChain::SaveValues(copyMuzzle);
        eBone::ApplyChainTransform(copyMuzzle, request, nullptr, 0);
        IkChain::RestoreValues(copyMuzzle);
        eBone::IK_ChainApply(copyMuzzle, 1);
        return copy;
    }

    eRefPtr<eBone> tank;
    eRevoluteBone* turret = nullptr;
    eRevoluteBone* gun = nullptr;
    eBone* muzzle = nullptr;
};

} // namespace

TEST_F(IkChains, AppliedAtOnceTheChainAimsWithinTwoQuants)
{
    const eIkRequest request = Direction(50, 20);
    // The first pass raises the gun before the turret has turned; the second
    // finds the turret there and the gun settles.
    EXPECT_FALSE(Quant(request, 0));
    EXPECT_NEAR(turret->GetValue(), 50 * kDegree, 1e-5f);
    EXPECT_FALSE(Quant(request, 0));
    EXPECT_LT(IkChain::AimError(muzzle, request), 1e-4f);
    EXPECT_NEAR(gun->GetValue(), 20 * kDegree, 1e-5f);
    EXPECT_TRUE(Quant(request, 0));
    // A target above the gun's limit leaves it at the limit.
    Quant(Direction(50, 70), 0);
    Quant(Direction(50, 70), 0);
    EXPECT_NEAR(gun->GetValue(), 40 * kDegree, 1e-5f);
    EXPECT_NEAR(IkChain::AimError(muzzle, Direction(50, 70)), 30 * kDegree, 1e-4f);
}

TEST_F(IkChains, SteppedEveryBoneMovesOneQuantAtItsSpeed)
{
    const eIkRequest request = Direction(50, 20);
    const float step = 0.6f * kDegree; // 30 degrees per second, 20 ms
    EXPECT_FALSE(Quant(request, 1));
    EXPECT_NEAR(turret->GetValue(), step, 1e-6f);
    EXPECT_NEAR(gun->GetValue(), step, 1e-6f);
    // Both head for the solution of their own pass (the gun's from the turret's
    // old angle) and keep going until the chain stands on the target.
    int quants = 1;
    while (!Quant(request, 1) && quants < 1000)
        ++quants;
    EXPECT_LT(IkChain::AimError(muzzle, request), 1e-4f);
    EXPECT_EQ(IkChain::TimeToStepTargets(muzzle), 0);
    EXPECT_GE(quants, 84); // 50 degrees at 0.6 a quant
    EXPECT_LT(quants, 100);
}

TEST_F(IkChains, FromTheTopDownABoneWaitsForTheBonesAboveIt)
{
    const eIkRequest request = Direction(50, 20);
    Quant(request, 2);
    // The turret still needs far more than 40 ms: the gun has not moved.
    EXPECT_NEAR(turret->GetValue(), 0.6f * kDegree, 1e-6f);
    EXPECT_GE(turret->TimeToStepTarget(), 40);
    EXPECT_EQ(gun->GetValue(), 0.0f);
    int quants = 1;
    while (turret->TimeToStepTarget() >= 1) {
        Quant(request, 2);
        ASSERT_LT(++quants, 1000);
        if (turret->TimeToStepTarget() >= 1) {
            EXPECT_EQ(gun->GetValue(), 0.0f) << quants;
        }
    }
    // In the quant the turret arrived the gun took its first step too.
    EXPECT_GT(gun->GetValue(), 0.0f);
    while (!Quant(request, 2))
        ASSERT_LT(++quants, 2000);
    EXPECT_LT(IkChain::AimError(muzzle, request), 1e-4f);
    EXPECT_FATAL(eBone::IK_ChainApply(muzzle, 3), "<eBone::IK_ChainApply> unknown mode");
}

TEST_F(IkChains, LevelsChooseWhichBonesTakePart)
{
    gun->SetIkLevel(1);
    gun->SetValue(30 * kDegree);
    // A level-1 bone carries the effector with its current value but stays.
    Quant(Direction(100, 30), 0);
    EXPECT_EQ(gun->GetValue(), 30 * kDegree);
    EXPECT_NEAR(turret->GetValue(), 100 * kDegree, 1e-5f);
    EXPECT_LT(IkChain::AimError(muzzle, Direction(100, 30)), 1e-4f);
    // Allowed at level 1 it reaches in the solve; the apply moves level 0 only.
    IkChain::SaveValues(muzzle);
    eBone::ApplyChainTransform(muzzle, Direction(100, 10), nullptr, 1);
    EXPECT_NEAR(gun->GetValue(), 10 * kDegree, 1e-5f);
    IkChain::RestoreValues(muzzle);
    EXPECT_EQ(gun->GetValue(), 30 * kDegree);
    eBone::IK_ChainApply(muzzle, 0);
    EXPECT_EQ(gun->GetValue(), 30 * kDegree);
    // Rest by level: level 0 leaves the level-1 gun.
    IkChain::GoToRestUpToLevel(muzzle, true, 0);
    EXPECT_EQ(turret->GetValue(), 0.0f);
    EXPECT_EQ(gun->GetValue(), 30 * kDegree);
    IkChain::GoToRest(muzzle, false);
    EXPECT_NEAR(gun->GetValue(), 29.4f * kDegree, 1e-5f);
    // A level other than 0 puts the step target on the bone's value.
    gun->SetIkLevel(2);
    EXPECT_EQ(gun->GetStepTarget(), gun->GetValue());
    EXPECT_EQ(gun->GetIkLevel(), 2);
    EXPECT_EQ(muzzle->GetIkLevel(), 3);
    // Plain bones keep no level: on a skeleton root those bits are its changed flag.
    const uint16_t flags = tank->GetFlags();
    tank->SetIkLevel(1);
    EXPECT_EQ(tank->GetFlags(), flags);
}

TEST_F(IkChains, WalksEndAfterATerminatorOrAtTheRoot)
{
    eRefPtr<eBone> tree = Load(R"({bone "root"
      {Bone revolute "a" {Bone revolute "b" {Terminator} {Bone revolute "c" {Bone "d" {Position 0 1 0}}}}}
      {Bone revolute "x" {Bone "y" {Bone revolute "z" {Limits -30 30} {Bone "e" {Position 0 1 0}}}}}
      {Bone "plain" {Bone "leaf"}}
    })");
    eBone* d = tree->FindBone(eTag("d"));
    eBone* e = tree->FindBone(eTag("e"));
    EXPECT_EQ(IkChain::FindTop(d), tree->FindBone(eTag("b")));
    EXPECT_EQ(IkChain::FindTop(e), tree->FindBone(eTag("x")));
    EXPECT_EQ(IkChain::FindTop(tree->FindBone(eTag("leaf"))), tree.Get());
    const int token = 0;
    IkChain::Acquire(d, Controller(token), 5);
    EXPECT_EQ(Find<eRevoluteBone>(tree.Get(), "c")->GetController(), Controller(token));
    EXPECT_EQ(Find<eRevoluteBone>(tree.Get(), "b")->GetController(), Controller(token));
    EXPECT_EQ(Find<eRevoluteBone>(tree.Get(), "a")->GetController(), nullptr);
    // The solve stops at the terminator too.
    const eIkRequest request = Direction(170, 0);
    eBone::ApplyChainTransform(d, request, nullptr, 0);
    EXPECT_NE(Find<eRevoluteBone>(tree.Get(), "c")->GetValue(), 0.0f);
    EXPECT_EQ(Find<eRevoluteBone>(tree.Get(), "a")->GetValue(), 0.0f);
    // No terminator: up to the root, through plain bones; the limited z
    // leaves the rest of the turn to x.
    eBone::ApplyChainTransform(e, request, nullptr, 0);
    EXPECT_NEAR(Find<eRevoluteBone>(tree.Get(), "z")->GetValue(), 30 * kDegree, 1e-5f);
    EXPECT_NEAR(Find<eRevoluteBone>(tree.Get(), "x")->GetValue(), 140 * kDegree, 1e-5f);
    EXPECT_LT(IkChain::AimError(e, request), 1e-4f);
    // An effector that is itself a plain terminator leaves nothing to solve.
    d->SetTerminator(true);
    Find<eRevoluteBone>(tree.Get(), "c")->SetValue(0.0f);
    EXPECT_TRUE(eBone::ApplyChainTransform(d, request, nullptr, 0));
    EXPECT_EQ(Find<eRevoluteBone>(tree.Get(), "c")->GetValue(), 0.0f);
    EXPECT_EQ(IkChain::TimeToStepTargets(tree->FindBone(eTag("leaf"))), 0);
}

TEST_F(IkChains, StrongerClaimsKeepTheirBones)
{
    const int strong = 0, mine = 0, weak = 0, other = 0;
    turret->SetClaim(Controller(strong), 3);
    gun->SetClaim(Controller(weak), 9);
    // Priority 5 takes 9 (and would take 5) but not 3.
    IkChain::Acquire(muzzle, Controller(mine), 5);
    EXPECT_EQ(turret->GetController(), Controller(strong));
    EXPECT_EQ(gun->GetController(), Controller(mine));
    EXPECT_EQ(gun->GetPriority(), 5u);
    IkChain::Acquire(muzzle, Controller(other), 5);
    EXPECT_EQ(gun->GetController(), Controller(other));
    IkChain::Acquire(muzzle, Controller(mine), 5);
    // Releasing with another controller changes nothing.
    IkChain::Release(muzzle, Controller(other));
    EXPECT_EQ(gun->GetController(), Controller(mine));
    // My solve moves my bone only; the strong one's turret keeps its angle.
    Quant(Direction(50, 20), 0, Controller(mine));
    EXPECT_EQ(turret->GetValue(), 0.0f);
    EXPECT_NE(gun->GetValue(), 0.0f);
    IkChain::Release(muzzle, Controller(mine));
    EXPECT_EQ(gun->GetController(), nullptr);
    EXPECT_EQ(gun->GetPriority(), eParametricBone::kNoPriority);
    EXPECT_EQ(turret->GetPriority(), 3u);
    // Detaching a subtree drops every claim in it.
    eRefPtr<eBone> keep(turret);
    turret->Detach();
    turret->Release();
    EXPECT_EQ(turret->GetController(), nullptr);
    EXPECT_EQ(turret->GetPriority(), eParametricBone::kNoPriority);
}

TEST_F(IkChains, AnswersWhetherTheChainAlreadyStoodOnItsSolution)
{
    const eIkRequest request = Direction(0, 0);
    EXPECT_TRUE(Quant(request, 0));
    gun->SetValue(1e-6f); // within the tolerance of the comparison
    EXPECT_TRUE(Quant(request, 0));
    turret->SetValue(0.01f);
    EXPECT_FALSE(Quant(request, 0));
    EXPECT_EQ(turret->GetValue(), 0.0f);
    // Without a pending solution the apply leaves the bones.
    turret->SetValue(0.2f);
    eBone::IK_ChainApply(muzzle, 0);
    EXPECT_EQ(turret->GetValue(), 0.2f);
    // A pose reset takes every IK bone of the tree back to rest.
    gun->SetValue(0.3f);
    tank->ResetPose(true);
    EXPECT_EQ(turret->GetValue(), 0.0f);
    EXPECT_EQ(gun->GetValue(), 0.0f);
    gun->SetValue(0.3f);
    IkChain::ResetStepTargets(muzzle);
    EXPECT_EQ(gun->GetStepTarget(), 0.3f);
    IkChain::SaveValues(muzzle);
    gun->SetValue(0.1f);
    EXPECT_NEAR(IkChain::TimeToSaved(muzzle), 0.2f / gun->GetRawSpeed(), 1.0f);
}

TEST_F(IkChains, AimErrorsMeasureFromTheEffector)
{
    // Far from the world's origin and turned, so that a point taken for a
    // direction would read as far off.
    Matrix34 placement;
    Matrix34::SetRotationZ(placement, 0.7f);
    placement.T = Vector3(400, -250, 3);
    tank->SetLocalMatrix(placement);
    const Vector3 target = placement.TransformPoint(Vector3(30, 20, 6));
    const eIkRequest ray{target, eIkRequest::ModeAimRay};
    int quants = 0;
    while (!Quant(ray, 0) && quants < 10)
        ++quants;
    ASSERT_LT(quants, 10);
    EXPECT_LT(IkChain::AimError(muzzle, ray), 1e-3f);

    // Off target, each mode against the effector's world matrix.
    const Matrix34 world = muzzle->GetWorldMatrix();
    const Vector3 elsewhere = placement.TransformPoint(Vector3(-10, 40, 2));
    auto angle = [](const Vector3& a, const Vector3& b) {
        return std::acos(std::clamp(Vector3::Dot(a, b) / (a.Length() * b.Length()), -1.0f, 1.0f));
    };
    const Vector3 up(0.0f, 0.0f, 1.0f);
    struct Case
    {
        const char* what;
        eIkRequest request;
        float expected;
    } cases[] = {
        {"a point on the aim ray", {elsewhere, eIkRequest::ModeAimRay}, angle(elsewhere - world.T, world.X)},
        {"a point to be at", {elsewhere, eIkRequest::ModePoint}, Vector3::Distance(world.T, elsewhere)},
        {"a direction", {up, eIkRequest::ModeDirection}, angle(up, world.X)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(IkChain::AimError(muzzle, c.request), c.expected, 1e-4f);
    }
    // The point at the effector itself lies on its ray.
    EXPECT_EQ(IkChain::AimError(muzzle, {world.T, eIkRequest::ModeAimRay}), 0.0f);
}

// A joint keeps the inverse of its base frame between solves: after a move of
// the joint's own local matrix, of its parent, or of nothing, the solve must
// give the bits of a copy that has kept nothing yet.
TEST_F(IkChains, AKeptBaseFrameFollowsMovesOfTheJointAndOfItsParent)
{
    const eIkRequest request{Vector3(20.0f, 35.0f, 9.0f), eIkRequest::ModeAimRay};
    Quant(request, 1);
    Matrix34 hull;
    Matrix34::SetRotationZ(hull, 0.4f);
    hull.T = Vector3(3.0f, -2.0f, 0.5f);
    Matrix34 pivot = turret->GetLocalMatrix();
    pivot.T = Vector3(0.2f, 0.1f, 2.3f);
    Matrix34 barrel = gun->GetLocalMatrix();
    barrel.T = Vector3(1.4f, 0.0f, 0.6f);
    const std::vector<std::function<void()>> moves = {
        [] {},
        [&] { turret->SetLocalMatrix(pivot); },
        [&] { tank->SetLocalMatrix(hull); },
        [&] {
            eBone* bones[] = {gun};
            eBone::SetLocalMatrices(bones, &barrel, 1);
        },
        [] {},
    };
    float lastTurret = turret->GetSolvedValue();
    int changed = 0;
    for (const auto& move : moves) {
        move();
        eRefPtr<eBone> copy = QuantWithFreshCopy(request);
        eBone* copyMuzzle = copy->FindBone(eTag("muzzle"));
        for (const char* name : {"turret", "gun"}) {
            const float kept = Find<eRevoluteBone>(tank.Get(), name)->GetSolvedValue();
            const float fresh = Find<eRevoluteBone>(copy.Get(), name)->GetSolvedValue();
            EXPECT_EQ(std::memcmp(&kept, &fresh, sizeof kept), 0) << name << ": " << kept << " for " << fresh;
        }
        EXPECT_EQ(std::memcmp(muzzle->GetWorldMatrix().Data(), copyMuzzle->GetWorldMatrix().Data(), 48), 0);
        changed += turret->GetSolvedValue() != lastTurret ? 1 : 0;
        lastTurret = turret->GetSolvedValue();
    }
    // The moves moved the solution: a kept frame that ignored them would show.
    EXPECT_GE(changed, 2);
}

namespace {

// A revolute joint of a class the chain walks do not know: each of its
// operations counts and forwards, so its solutions are the plain joint's.
class CountingRevolute : public eRevoluteBone
{
public:
    eBone* CreateEmpty() const override { return new CountingRevolute(); }
    void SaveValue() override { ++saves, eRevoluteBone::SaveValue(); }
    void RestoreValue() override { ++restores, eRevoluteBone::RestoreValue(); }
    bool Reach(const Matrix34& effector, const eIkRequest& request) override
    {
        ++reaches;
        return eRevoluteBone::Reach(effector, request);
    }
    void ApplySolution(bool instantly) override { ++applies, eRevoluteBone::ApplySolution(instantly); }
    int saves = 0, restores = 0, reaches = 0, applies = 0;
};

} // namespace

// A subclass of a joint the walks call directly still has its own overrides
// called, and solves bit for bit as the joint it derives from.
TEST_F(IkChains, AJointOfADerivedClassKeepsItsOverrides)
{
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    auto* derived = new CountingRevolute();
    derived->CopyFrom(*turret, 0);
    derived->SetParent(root.Get());
    eBone* derivedMuzzle = root->FindBone(eTag("muzzle"));
    ASSERT_NE(derivedMuzzle, nullptr);
    const eIkRequest request{Vector3(20.0f, 35.0f, 9.0f), eIkRequest::ModeAimRay};
    for (int mode : {0, 1, 1}) {
        Quant(request, mode);
        IkChain::SaveValues(derivedMuzzle);
        eBone::ApplyChainTransform(derivedMuzzle, request, nullptr, 0);
        IkChain::RestoreValues(derivedMuzzle);
        eBone::IK_ChainApply(derivedMuzzle, mode);
        const float mine = derived->GetValue(), plain = turret->GetValue();
        EXPECT_EQ(std::memcmp(&mine, &plain, sizeof mine), 0) << mine << " for " << plain;
        EXPECT_EQ(std::memcmp(muzzle->GetWorldMatrix().Data(), derivedMuzzle->GetWorldMatrix().Data(), 48), 0);
    }
    EXPECT_EQ(derived->saves, 3);
    EXPECT_EQ(derived->restores, 3);
    EXPECT_EQ(derived->reaches, 3);
    EXPECT_GE(derived->applies, 3);
}

// The kept base frame against a copy that kept nothing, on the moves a bit
// compare could get wrong: a move undone, NaN entries (equal in their bits,
// unequal as floats), a joint moved to another parent and back.
TEST_F(IkChains, AKeptBaseFrameFollowsUndoneMovesNaNsAndNewParents)
{
    const eIkRequest request{Vector3(20.0f, 35.0f, 9.0f), eIkRequest::ModeAimRay};
    Quant(request, 1);
    const Matrix34 pivot = turret->GetLocalMatrix();
    Matrix34 moved = pivot;
    moved.T = Vector3(0.2f, 0.1f, 2.3f);
    Matrix34 broken = pivot;
    broken.T.x = std::nanf("");
    Matrix34 negativeZero = pivot;
    negativeZero.T.y = -0.0f;
    const std::vector<std::function<void()>> moves = {
        [&] { turret->SetLocalMatrix(moved); },
        [&] { turret->SetLocalMatrix(pivot); },
        [&] { turret->SetLocalMatrix(negativeZero); },
        [&] { turret->SetLocalMatrix(broken); },
        [] {},
        [&] { turret->SetLocalMatrix(pivot); },
        [&] {
            gun->Detach();
            gun->SetParent(tank.Get());
        },
        [&] {
            gun->Detach();
            gun->SetParent(turret);
        },
        [] {},
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        moves[i]();
        eRefPtr<eBone> copy = QuantWithFreshCopy(request);
        eBone* copyMuzzle = copy->FindBone(eTag("muzzle"));
        // Values, not last solutions: a turret left out of the chain keeps the
        // solution of an earlier reach its copy never made.
        for (const char* name : {"turret", "gun"}) {
            const float kept = Find<eRevoluteBone>(tank.Get(), name)->GetValue();
            const float fresh = Find<eRevoluteBone>(copy.Get(), name)->GetValue();
            EXPECT_EQ(std::memcmp(&kept, &fresh, sizeof kept), 0) << "move " << i << " " << name << ": " << kept << " for " << fresh;
        }
        EXPECT_EQ(std::memcmp(muzzle->GetWorldMatrix().Data(), copyMuzzle->GetWorldMatrix().Data(), 48), 0) << "move " << i;
    }
}

// A zero of the base frame turned to a negative zero equals it as a float
// but not in its bits, and here the turret's solution follows its sign: a
// frame kept on a float compare would keep the inverse of the old one.
TEST_F(IkChains, AKeptBaseFrameFollowsTheSignOfAZero)
{
    const auto withNegativeZeros = [](Matrix34 m, std::initializer_list<int> entries) {
        for (int e : entries)
            m.Data()[e] = -0.0f;
        return m;
    };
    tank->SetLocalMatrix(withNegativeZeros(tank->GetLocalMatrix(), {2, 5, 7, 10, 11}));
    const Matrix34 pivot = withNegativeZeros(turret->GetLocalMatrix(), {2, 6, 9});
    const Matrix34 flipped = withNegativeZeros(pivot, {1});
    ASSERT_EQ(pivot.X.y, flipped.X.y);
    const eIkRequest request{Vector3(0.0f, -0.0f, -3.0f), eIkRequest::ModePoint};
    std::vector<uint32_t> solutions;
    for (const Matrix34* local : {&pivot, &flipped, &pivot}) {
        turret->SetLocalMatrix(*local);
        eRefPtr<eBone> copy = QuantWithFreshCopy(request);
        for (const char* name : {"turret", "gun"}) {
            const float kept = Find<eRevoluteBone>(tank.Get(), name)->GetSolvedValue();
            const float fresh = Find<eRevoluteBone>(copy.Get(), name)->GetSolvedValue();
            EXPECT_EQ(std::memcmp(&kept, &fresh, sizeof kept), 0) << name << ": " << kept << " for " << fresh;
        }
        const float solved = turret->GetSolvedValue();
        uint32_t bits;
        std::memcpy(&bits, &solved, sizeof bits);
        solutions.push_back(bits);
    }
    // The sign shows: a frame that missed the flip would solve as before it.
    EXPECT_NE(solutions[0], solutions[1]);
    EXPECT_EQ(solutions[0], solutions[2]);
}

// A cut drops the claims of its whole subtree without a call per level: a
// chain far deeper than a small stack holds (each joint with a leaf hung
// after the next joint) is cut next to its root on a 32 KB stack.
TEST(IkClaims, ACutOfAChainDeeperThanTheStackDropsEveryClaim)
{
    Bone::RegisterIkBones();
    const int token = 0;
    eRefPtr<eBone> root = eRefPtr<eBone>::Adopt(new eBone());
    std::vector<eRevoluteBone*> joints;
    eBone* end = root.Get();
    for (int i = 0; i < 4000; ++i) {
        auto* joint = new eRevoluteBone();
        joint->SetParent(end);
        joint->SetClaim(Controller(token), 1);
        joints.push_back(joint);
        auto* leaf = new eRevoluteBone();
        leaf->SetParent(end);
        leaf->SetClaim(Controller(token), 1);
        joints.push_back(leaf);
        end = joint;
    }
    eBone* cut = joints.front();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 32 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* bone) -> void* {
                      static_cast<eBone*>(bone)->Detach();
                      return nullptr;
                  },
                  cut),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(cut->GetParent(), nullptr);
    // All but the leaf beside the cut joint, which stays.
    EXPECT_NE(joints[1]->GetController(), nullptr);
    for (size_t i = 2; i < joints.size(); ++i)
        ASSERT_EQ(joints[i]->GetController(), nullptr) << i;
    EXPECT_EQ(joints[0]->GetController(), nullptr);
    // The chain goes on a small stack too.
    eRefPtr<eBone> held = eRefPtr<eBone>::Adopt(cut);
    root.Reset();
    OnSmallStack([](void* p) { static_cast<eRefPtr<eBone>*>(p)->Reset(); }, &held);
    Bone::ReleaseIkBones();
}
