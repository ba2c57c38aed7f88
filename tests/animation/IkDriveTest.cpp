// IkChain::Drive against the four calls it stands for: twin tanks, built
// alike and edited alike, one driven by SaveValues, ApplyChainTransform,
// RestoreValues and IK_ChainApply, the other by Drive, must agree in every
// bit after every quant: answers, joint values, flags, change counters,
// local and world matrices, and what their roots heard, in the same order.
#include "IkFixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

bool SameBits(const Matrix34& a, const Matrix34& b)
{
    return std::memcmp(a.Data(), b.Data(), sizeof(float) * 12) == 0;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A root that hears its tree's changes and logs them; as built, it then
// clears its flag again (so the next change is heard too), or also pokes
// the chain in the middle of a drive.
class HearingRoot : public eBone
{
public:
    enum eKind { Listens, Clears, Pokes };

    explicit HearingRoot(eKind kind) : kind(kind) { SetFlag(FlagNotifyRoot, true); }

    void OnTreeChanged() override
    {
        ++heard;
        if (kind != Listens)
            SetNotifyFlag(false);
        if (hook)
            hook(heard);
    }

    eKind kind;
    int heard = 0;
    std::function<void(int)> hook;
};

// What a twin is built from, drawn once for both.
struct TankShape
{
    int root = 0; // 0 plain, 1 listens, 2 clears its flag, 3 pokes
    bool hull = false, hullTerminator = false, ikBase = false;
    bool turretLimits = false, turretTerminator = false;
    int gunKind = 0; // 0 revolute, 1 prizmatic, 2 socket
    bool coax = false, hatch = false, effectorIsGun = false;
    float turretSpeed = 40.0f, gunSpeed = 20.0f;
    Matrix34 placement;
};

struct Tank
{
    eRefPtr<eBone> root;
    HearingRoot* hearing = nullptr;
    eBone* effector = nullptr;
    eBone* muzzle = nullptr;
    eParametricBone* turret = nullptr;
    eParametricBone* gun = nullptr;
    std::vector<eBone*> bones;
    std::vector<eParametricBone*> joints;
    std::vector<std::string> log; // what the root heard, with the bones' counters then
};

Tank Build(const TankShape& shape)
{
    Tank tank;
    eBone* root = shape.root == 0 ? new eBone() : new HearingRoot(HearingRoot::eKind(shape.root - 1));
    tank.root = eRefPtr<eBone>::Adopt(root);
    if (shape.root != 0)
        tank.hearing = static_cast<HearingRoot*>(root);
    root->SetLocalMatrix(shape.placement);
    tank.bones.push_back(root);
    eBone* parent = root;
    if (shape.hull) {
        eBone* hull = new eBone();
        Matrix34 local;
        local.T = Vector3(0.5f, -0.25f, 1.0f);
        hull->SetLocalMatrix(local);
        hull->SetTerminator(shape.hullTerminator);
        hull->SetParent(parent);
        tank.bones.push_back(hull);
        parent = hull;
    }
    if (shape.ikBase) {
        ePrizmaticBone* lift = new ePrizmaticBone();
        lift->SetLimits(-0.5f, 0.5f);
        lift->SetParent(parent);
        tank.bones.push_back(lift);
        tank.joints.push_back(lift);
        parent = lift;
    }
    eRevoluteBone* turret = new eRevoluteBone();
    Matrix34 local;
    local.T = Vector3(0.0f, 0.0f, 2.0f);
    turret->SetLocalMatrix(local);
    if (shape.turretLimits)
        turret->SetLimits(-120.0f, 100.0f);
    turret->SetTerminator(shape.turretTerminator);
    const auto attach = [&tank](eParametricBone* joint, float speed, eBone* to) {
        joint->SetSpeed(speed);
        joint->SetParent(to);
        tank.bones.push_back(joint);
        tank.joints.push_back(joint);
        return joint;
    };
    tank.turret = attach(turret, shape.turretSpeed, parent);
    if (shape.hatch) {
        eBone* hatch = new eBone();
        hatch->SetParent(turret);
        tank.bones.push_back(hatch);
    }
    eParametricBone* gun = nullptr;
    if (shape.gunKind == 1) {
        ePrizmaticBone* slide = new ePrizmaticBone();
        slide->SetLimits(-0.5f, 0.5f);
        gun = slide;
    } else if (shape.gunKind == 2) {
        eSocketBone* socket = new eSocketBone();
        socket->SetLimits(40.0f, 0.0f);
        gun = socket;
    } else {
        eRevoluteBone* barrel = new eRevoluteBone();
        barrel->SetLimits(-10.0f, 40.0f);
        gun = barrel;
    }
    gun->SetLocalMatrix(Matrix34(Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0), Vector3(1.0f, 0.0f, 0.5f)));
    tank.gun = attach(gun, shape.gunSpeed, turret);
    if (shape.coax) {
        eBone* coax = new eBone();
        local.T = Vector3(1.0f, 0.5f, 0.0f);
        coax->SetLocalMatrix(local);
        coax->SetParent(gun);
        tank.bones.push_back(coax);
    }
    eBone* muzzle = new eBone();
    local.T = Vector3(3.0f, 0.0f, 0.0f);
    muzzle->SetLocalMatrix(local);
    muzzle->SetParent(gun);
    tank.bones.push_back(muzzle);
    tank.muzzle = muzzle;
    tank.effector = shape.effectorIsGun ? static_cast<eBone*>(gun) : muzzle;
    return tank;
}

// What a root hears is logged with every bone's counter and flags then; a
// root that pokes then, by a draw of its own, reads the muzzle's
// world matrix, moves the muzzle, turns the turret, lifts the gun's level,
// makes the gun a terminator, undoes the last two, or does nothing.
void Listen(Tank& tank)
{
    if (!tank.hearing)
        return;
    Tank* self = &tank;
    const bool pokes = tank.hearing->kind == HearingRoot::Pokes;
    // The twins draw their pokes alike as long as they hear alike.
    auto draws = std::make_shared<std::mt19937>(uint32_t(tank.bones.size() * 31 + 7));
    tank.hearing->hook = [self, pokes, draws](int heard) {
        std::string entry = std::to_string(heard);
        for (eBone* bone : self->bones)
            entry += " " + std::to_string(bone->GetChangeCounter()) + ":" + std::to_string(bone->GetFlags());
        self->log.push_back(entry);
        if (!pokes)
            return;
        switch ((*draws)() % 8) {
        case 0:
            // Brought up to date, the bones are heard again when they next move.
            self->muzzle->GetWorldMatrix();
            break;
        case 2: {
            Matrix34 moved = self->muzzle->GetLocalMatrix();
            moved.T = moved.T + Vector3(0.0f, 0.01f, 0.0f);
            self->muzzle->SetLocalMatrix(moved);
            break;
        }
        case 4:
            if (eRevoluteBone* revolute = dynamic_cast<eRevoluteBone*>(self->turret))
                revolute->SetValue(revolute->GetValue() + 0.05f);
            break;
        case 5:
            self->gun->SetIkLevel(1);
            break;
        case 6:
            self->gun->SetIkLevel(0);
            self->gun->SetTerminator(true);
            break;
        case 7:
            self->gun->SetTerminator(false);
            break;
        default:
            break;
        }
    };
}

template <class T> void ExpectSameValues(const T& a, const T& b, const std::string& where)
{
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    EXPECT_TRUE(same(a.GetValue(), b.GetValue())) << where;
    EXPECT_TRUE(same(a.GetSavedValue(), b.GetSavedValue())) << where;
    EXPECT_TRUE(same(a.GetSolvedValue(), b.GetSolvedValue())) << where;
    EXPECT_TRUE(same(a.GetTargetValue(), b.GetTargetValue())) << where;
    EXPECT_TRUE(same(a.GetStepTarget(), b.GetStepTarget())) << where;
}

// Every bone of the twins alike; false at the first difference.
bool ExpectTwins(Tank& a, Tank& b, const std::string& where)
{
    bool same = true;
    for (size_t i = 0; i < a.bones.size(); ++i) {
        eBone& x = *a.bones[i];
        eBone& y = *b.bones[i];
        const std::string at = where + " bone " + std::to_string(i);
        same = same && x.GetFlags() == y.GetFlags() && x.GetChangeCounter() == y.GetChangeCounter() &&
               SameBits(x.GetLocalMatrix(), y.GetLocalMatrix());
        EXPECT_EQ(x.GetFlags(), y.GetFlags()) << at;
        EXPECT_EQ(x.GetChangeCounter(), y.GetChangeCounter()) << at;
        EXPECT_TRUE(SameBits(x.GetLocalMatrix(), y.GetLocalMatrix())) << at;
    }
    for (size_t i = 0; i < a.joints.size(); ++i) {
        const std::string at = where + " joint " + std::to_string(i);
        if (auto* single = dynamic_cast<eSingleParameterIkBone*>(a.joints[i])) {
            auto* other = dynamic_cast<eSingleParameterIkBone*>(b.joints[i]);
            same = same && SameBits(single->GetValue(), other->GetValue()) &&
                   SameBits(single->GetTargetValue(), other->GetTargetValue());
            ExpectSameValues(*single, *other, at);
        } else {
            ExpectSameValues(*dynamic_cast<eSocketBone*>(a.joints[i]), *dynamic_cast<eSocketBone*>(b.joints[i]), at);
        }
        EXPECT_EQ(a.joints[i]->GetController(), b.joints[i]->GetController()) << at;
        EXPECT_EQ(a.joints[i]->GetPriority(), b.joints[i]->GetPriority()) << at;
    }
    EXPECT_EQ(a.log, b.log) << where;
    same = same && a.log == b.log;
    return same;
}

class IkDrive : public IkBones
{
};

} // namespace

// Twin tanks of many shapes (the turret-and-gun chain the drive serves, and
// others it hands to the walks), under roots that do not listen, listen,
// clear their flag as they hear, or poke the chain as they hear, edited and
// read alike between quants and aimed in every request mode, level, claim
// and apply mode.
TEST_F(IkDrive, GivesTheBitsOfTheFourCallsItStandsFor)
{
    std::mt19937 random(4302);
    const auto unit = [&random] { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random); };
    const auto below = [&random](int n) { return int(random() % uint32_t(n)); };
    const auto chance = [&unit](float p) { return unit() < p; };
    const int tokens[2] = {1, 2};
    const auto controller = [&tokens](int i) { return reinterpret_cast<const Actor::Weapon::eAimer*>(&tokens[i]); };

    std::vector<Tank> fourCalls, driven;
    std::vector<TankShape> shapes;
    for (int i = 0; i < 40; ++i) {
        TankShape shape;
        shape.root = below(4);
        shape.hull = chance(0.3f);
        shape.hullTerminator = shape.hull && chance(0.5f);
        shape.ikBase = chance(0.1f);
        shape.turretLimits = chance(0.3f);
        shape.turretTerminator = chance(0.15f);
        shape.gunKind = chance(0.8f) ? 0 : 1 + below(2);
        shape.coax = chance(0.3f);
        shape.hatch = chance(0.3f);
        shape.effectorIsGun = chance(0.05f);
        shape.turretSpeed = 20.0f + 40.0f * unit();
        shape.gunSpeed = 10.0f + 20.0f * unit();
        Matrix34::SetRotationZ(shape.placement, 0.37f * float(i));
        shape.placement.T = Vector3(float(i % 6) * 30.0f, float(i / 6) * 30.0f, float(i % 7));
        shapes.push_back(shape);
    }
    // Built apart: each twin's bones in a tree of its own.
    for (const TankShape& shape : shapes)
        fourCalls.push_back(Build(shape));
    for (const TankShape& shape : shapes)
        driven.push_back(Build(shape));
    for (size_t i = 0; i < shapes.size(); ++i) {
        Listen(fourCalls[i]);
        Listen(driven[i]);
    }

    for (int quant = 1; quant <= 300; ++quant) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            Tank* twins[2] = {&fourCalls[i], &driven[i]};
            // The edits between quants, drawn once and made on both.
            const bool move = chance(0.03f);
            const Vector3 by(unit() - 0.5f, unit() - 0.5f, unit() - 0.5f);
            const bool clear = chance(0.3f);
            const bool readAll = chance(0.2f);
            const bool readMuzzle = chance(0.7f);
            const int claim = chance(0.05f) ? 1 + below(2) : 0;
            const int claimer = below(2);
            const uint32_t priority = uint32_t(below(10));
            const bool toggle = chance(0.02f);
            const bool rest = chance(0.01f);
            for (Tank* tank : twins) {
                if (move) {
                    Matrix34 moved = tank->root->GetLocalMatrix();
                    moved.T = moved.T + by;
                    tank->root->SetLocalMatrix(moved);
                }
                if (clear)
                    tank->root->SetNotifyFlag(false);
                if (readAll)
                    for (eBone* bone : tank->bones)
                        bone->GetWorldMatrix();
                else if (readMuzzle)
                    tank->muzzle->GetWorldMatrix();
                if (claim == 1)
                    IkChain::Acquire(tank->effector, controller(claimer), priority);
                if (claim == 2)
                    IkChain::Release(tank->effector, controller(claimer));
                if (toggle)
                    tank->gun->SetEnabled(!tank->gun->IsEnabled());
                if (rest)
                    IkChain::GoToRest(tank->effector, false);
            }
            const float a = 0.02f * float(quant) + 0.7f * float(i);
            const Vector3 target = shapes[i].placement.T + Vector3(60.0f * std::cos(a), 60.0f * std::sin(a),
                                                                  8.0f + 6.0f * std::sin(3.0f * a));
            const int mode = chance(0.8f) ? int(eIkRequest::ModeAimRay) : below(2);
            const eIkRequest request{mode == eIkRequest::ModeDirection ? target - shapes[i].placement.T : target, mode};
            const int level = chance(0.85f) ? 0 : below(5) - 1;
            const Actor::Weapon::eAimer* who = chance(0.7f) ? nullptr : controller(below(2));
            const int applyMode = below(3);

            Tank& a4 = fourCalls[i];
            IkChain::SaveValues(a4.effector);
            const bool four = eBone::ApplyChainTransform(a4.effector, request, who, level);
            IkChain::RestoreValues(a4.effector);
            eBone::IK_ChainApply(a4.effector, applyMode);
            const bool drove = IkChain::Drive(driven[i].effector, request, who, level, applyMode);

            const std::string where = "quant " + std::to_string(quant) + " tank " + std::to_string(i);
            EXPECT_EQ(four, drove) << where;
            ASSERT_TRUE(ExpectTwins(a4, driven[i], where));
            if (quant % 5 == 0) {
                for (size_t b = 0; b < a4.bones.size(); ++b)
                    ASSERT_TRUE(SameBits(a4.bones[b]->GetWorldMatrix(), driven[i].bones[b]->GetWorldMatrix()))
                        << where << " bone " << b;
            }
        }
    }
    // The drive's path was taken and heard: the roots heard alike, and often.
    size_t heard = 0;
    for (const Tank& tank : driven)
        heard += tank.log.size();
    EXPECT_GT(heard, 1000u);
}

namespace {

// Twins of one shape whose roots run the same hook as they hear (after the
// log entry Listen makes), driven for a number of quants toward targets the
// caller gives; every bone compared after every quant, world matrices too.
struct TwinRun
{
    TankShape shape;
    int quants = 30;
    int applyMode = 1;
    std::function<void(Tank&, int heard)> poke;              // on each hearing; may be empty
    std::function<eIkRequest(int quant)> request;            // the aim of a quant
    std::function<void(Tank&, int quant)> between;           // edits before a quant; may be empty
};

void RunTwins(const TwinRun& run, const std::string& name)
{
    Tank twins[2] = {Build(run.shape), Build(run.shape)};
    for (Tank& tank : twins) {
        if (!tank.hearing)
            continue;
        Tank* self = &tank;
        tank.hearing->hook = [self, &run](int heard) {
            std::string entry = std::to_string(heard);
            for (eBone* bone : self->bones)
                entry += " " + std::to_string(bone->GetChangeCounter()) + ":" + std::to_string(bone->GetFlags());
            self->log.push_back(entry);
            if (run.poke)
                run.poke(*self, heard);
        };
    }
    for (int quant = 1; quant <= run.quants; ++quant) {
        for (Tank& tank : twins)
            if (run.between)
                run.between(tank, quant);
        const eIkRequest request = run.request(quant);
        Tank& a = twins[0];
        IkChain::SaveValues(a.effector);
        const bool four = eBone::ApplyChainTransform(a.effector, request, nullptr, 0);
        IkChain::RestoreValues(a.effector);
        eBone::IK_ChainApply(a.effector, run.applyMode);
        const bool drove = IkChain::Drive(twins[1].effector, request, nullptr, 0, run.applyMode);
        const std::string where = name + " quant " + std::to_string(quant);
        EXPECT_EQ(four, drove) << where;
        ASSERT_TRUE(ExpectTwins(a, twins[1], where));
        for (size_t b = 0; b < a.bones.size(); ++b)
            ASSERT_TRUE(SameBits(a.bones[b]->GetWorldMatrix(), twins[1].bones[b]->GetWorldMatrix()))
                << where << " bone " << b;
        ASSERT_TRUE(ExpectTwins(a, twins[1], where + " after the reads"));
    }
}

eIkRequest Circling(int quant)
{
    const float a = 0.15f * float(quant);
    return {Vector3(40.0f * std::cos(a), 40.0f * std::sin(a), 5.0f + 4.0f * std::sin(2.0f * a)),
            eIkRequest::ModeAimRay};
}

} // namespace

// A root that clears its flag as it hears and then brings a chain bone up to
// date, so that each invalidation finds that bone clean again: after the
// turret's invalidation the root is left untold with clean bones, and the
// restore and the apply that follow must be heard as the four calls hear them.
TEST_F(IkDrive, RootLeftUntoldWithCleanBonesAfterTheTurretHearsTheRest)
{
    struct Case
    {
        const char* name;
        int read; // 0 the muzzle, 1 the turret, 2 the gun, 3 the muzzle on odd hearings only
        bool coax;
        int applyMode;
    };
    const Case cases[] = {
        {"muzzle", 0, false, 1}, {"turret", 1, false, 1},     {"gun", 2, false, 1},
        {"odd", 3, false, 1},    {"muzzle coax", 0, true, 1}, {"turret instantly", 1, false, 0},
        {"muzzle top down", 0, false, 2}, {"turret top down", 1, false, 2},
    };
    for (const Case& c : cases) {
        TwinRun run;
        run.shape.root = 2; // clears its flag as it hears
        run.shape.coax = c.coax;
        run.applyMode = c.applyMode;
        run.request = Circling;
        const int read = c.read;
        run.poke = [read](Tank& tank, int heard) {
            if (read == 0 || (read == 3 && heard % 2 == 1))
                tank.muzzle->GetWorldMatrix();
            else if (read == 1)
                tank.turret->GetWorldMatrix();
            else if (read == 2)
                tank.gun->GetWorldMatrix();
        };
        RunTwins(run, c.name);
        if (HasFatalFailure())
            return;
    }
}

// The drive marks a lone turret, gun and muzzle without the tree's order:
// on a root whose order was just dropped (a bone came and went) nothing the
// later edits show may differ, poses set through an order cache included.
TEST_F(IkDrive, UnkeptTreeOrderLeavesNothingBehind)
{
    for (int root = 0; root < 3; ++root) {
        for (int reshape = 0; reshape < 3; ++reshape) {
            TwinRun run;
            run.shape.root = root;
            run.shape.hull = true;
            run.quants = 24;
            run.request = Circling;
            auto caches = std::make_shared<std::map<const Tank*, eBone::ePoseOrder>>();
            run.between = [reshape, caches](Tank& tank, int quant) {
                // Every quant, every other, or every third: the order dropped
                // again before the order had been numbered, or after.
                if (quant % (reshape + 1) == 0) {
                    eBone* spare = new eBone();
                    spare->SetParent(tank.root.Get());
                    spare->Detach();
                    spare->Release();
                }
                if (quant % 4 == 1) {
                    // A pose of the hull and the muzzle through a cache of the twin's own.
                    eBone* bones[2] = {tank.bones[1], tank.muzzle};
                    Matrix34 matrices[2] = {bones[0]->GetLocalMatrix(), bones[1]->GetLocalMatrix()};
                    matrices[1].T = matrices[1].T + Vector3(0.0f, 0.001f, 0.0f);
                    eBone::SetPose(tank.root.Get(), bones, matrices, 2, (*caches)[&tank]);
                }
                if (quant % 4 == 2) {
                    eBone* bones[2] = {tank.bones[1], tank.muzzle};
                    Matrix34 matrices[2] = {bones[0]->GetLocalMatrix(), bones[1]->GetLocalMatrix()};
                    matrices[0].T = matrices[0].T + Vector3(0.0f, 0.0f, 0.001f * float(quant));
                    eBone::SetLocalMatrices(bones, matrices, 2);
                }
                if (quant % 6 == 3)
                    tank.root->SetNotifyFlag(false);
            };
            RunTwins(run, "root " + std::to_string(root) + " reshape " + std::to_string(reshape));
            if (HasFatalFailure())
                return;
        }
    }
}

// A root whose handler moves a chain bone to another tree, or out of the
// chain, in the middle of a drive: the drive hands over to the walks where
// the four calls would have gone on over the changed tree.
TEST_F(IkDrive, HandlerMovingAChainBoneMidDrive)
{
    struct Case
    {
        const char* name;
        // 0 the muzzle to another tree, 1 the gun onto the root, 2 the muzzle
        // onto the turret, 3 the turret out of every tree (kept by the test)
        int move;
        int at;   // on which hearing
    };
    const Case cases[] = {
        {"muzzle away first", 0, 1}, {"muzzle away later", 0, 4}, {"gun to the root", 1, 2},
        {"muzzle to the turret", 2, 3}, {"muzzle to the turret later", 2, 6},
        {"turret out", 3, 1}, {"turret out later", 3, 5},
    };
    for (const Case& c : cases) {
        TwinRun run;
        run.shape.root = 2;
        run.quants = 12;
        run.request = Circling;
        auto others = std::make_shared<std::vector<eRefPtr<eBone>>>();
        const Case k = c;
        run.poke = [k, others](Tank& tank, int heard) {
            tank.muzzle->GetWorldMatrix(); // clean again: the next invalidation is heard
            if (heard != k.at)
                return;
            if (k.move == 3) {
                others->push_back(eRefPtr<eBone>(tank.turret));
                tank.turret->Detach();
                tank.turret->Release(); // the tree's reference
                return;
            }
            eBone* moved = k.move == 1 ? static_cast<eBone*>(tank.gun) : tank.muzzle;
            moved->AddRef(); // the tree's reference goes with the detach
            moved->Detach();
            if (k.move == 0) {
                others->push_back(eRefPtr<eBone>::Adopt(new eBone()));
                moved->SetParent(others->back().Get());
            } else {
                moved->SetParent(k.move == 1 ? tank.root.Get() : static_cast<eBone*>(tank.turret));
            }
            moved->Release();
        };
        RunTwins(run, c.name);
        if (HasFatalFailure())
            return;
    }
}

// Targets no joint can face (NaN, infinite, the effector's own place, a
// zero direction) and limits of no width, turret and gun alike: the drive
// gives the four calls' bits, NaN payloads included.
TEST_F(IkDrive, OddTargetsAndLimitsOfNoWidth)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        Vector3 point;
        int mode;
        float low, high; // limits of both joints; low > high leaves them as built
    };
    const Case cases[] = {
        {"nan point", Vector3(nan, 1.0f, 2.0f), eIkRequest::ModeAimRay, 1.0f, 0.0f},
        {"nan direction", Vector3(1.0f, nan, 0.0f), eIkRequest::ModeDirection, 1.0f, 0.0f},
        {"infinite point", Vector3(inf, 0.0f, 3.0f), eIkRequest::ModePoint, 1.0f, 0.0f},
        {"zero direction", Vector3(0.0f, 0.0f, 0.0f), eIkRequest::ModeDirection, 1.0f, 0.0f},
        {"at the muzzle", Vector3(4.0f, 0.0f, 2.5f), eIkRequest::ModeAimRay, 1.0f, 0.0f},
        {"no width at 0", Vector3(10.0f, 20.0f, 3.0f), eIkRequest::ModeAimRay, 0.0f, 0.0f},
        {"no width at 30", Vector3(-10.0f, 20.0f, 3.0f), eIkRequest::ModeAimRay, 30.0f, 30.0f},
        {"no width, nan", Vector3(nan, nan, nan), eIkRequest::ModeAimRay, 30.0f, 30.0f},
    };
    for (const Case& c : cases) {
        for (int applyMode = 0; applyMode < 3; ++applyMode) {
            TwinRun run;
            run.shape.root = 1;
            run.quants = 8;
            run.applyMode = applyMode;
            const Case k = c;
            // Odd quants aim at the odd target, even ones at a plain one.
            run.request = [k](int quant) {
                return quant % 2 ? eIkRequest{k.point, k.mode} : Circling(quant);
            };
            run.between = [k](Tank& tank, int quant) {
                if (quant == 1 && k.low <= k.high) {
                    tank.turret->SetLimits(k.low, k.high);
                    tank.gun->SetLimits(k.low, k.high);
                }
                tank.muzzle->GetWorldMatrix();
            };
            RunTwins(run, std::string(c.name) + " mode " + std::to_string(applyMode));
            if (HasFatalFailure())
                return;
        }
    }
}

// A turret whose base frame has no inverse (axes of no size, too small, or
// NaNs): each joint takes the request as it stands, as the identity would
// carry it, signed zeros included, which an angle of two zeros shows (+0 or
// pi by the sign of the zero it divides by).
TEST_F(IkDrive, BaseFramesWithNoInverseTakeTheRequestAsItStands)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float scale; // of the turret's axes
        Vector3 point;
        int mode;
    };
    const Case cases[] = {
        {"no axes, point", 0.0f, Vector3(-0.0f, -0.0f, -1.0f), eIkRequest::ModePoint},
        {"small axes, point", 0.01f, Vector3(-0.0f, -0.0f, -1.0f), eIkRequest::ModePoint},
        {"nan axes, point", nan, Vector3(-0.0f, -0.0f, -1.0f), eIkRequest::ModePoint},
        {"small axes, direction", 0.01f, Vector3(-0.0f, -0.0f, -1.0f), eIkRequest::ModeDirection},
        {"small axes, plain point", 0.01f, Vector3(3.0f, -2.0f, 1.0f), eIkRequest::ModePoint},
        {"small axes, ray", 0.01f, Vector3(-0.0f, 0.0f, 0.0f), eIkRequest::ModeAimRay},
    };
    for (const Case& c : cases) {
        for (int root = 0; root < 2; ++root) {
            TwinRun run;
            run.shape.root = root;
            run.quants = 6;
            const Case k = c;
            run.request = [k](int quant) { return quant % 3 ? eIkRequest{k.point, k.mode} : Circling(quant); };
            run.between = [k](Tank& tank, int quant) {
                if (quant == 1) {
                    Matrix34 local = tank.turret->GetLocalMatrix();
                    local.X = Vector3(k.scale, 0.0f, 0.0f);
                    local.Y = Vector3(0.0f, k.scale, 0.0f);
                    local.Z = Vector3(0.0f, 0.0f, k.scale);
                    tank.turret->SetLocalMatrix(local);
                }
                tank.muzzle->GetWorldMatrix();
            };
            RunTwins(run, std::string(c.name) + " root " + std::to_string(root));
            if (HasFatalFailure())
                return;
        }
    }
}

// The batch invalidation against the calls it stands for, on trees whose
// order is kept or not, under roots that listen or not: zero calls change
// nothing, n calls count n on every bone of the subtree and dirty it.
TEST_F(IkDrive, BatchInvalidationIsThatManyCalls)
{
    for (int root = 0; root < 3; ++root) {
        for (int kept = 0; kept < 2; ++kept) {
            for (const uint16_t count : {uint16_t(0), uint16_t(1), uint16_t(3), uint16_t(65535)}) {
                TankShape shape;
                shape.root = root;
                shape.coax = true;
                Tank twins[2] = {Build(shape), Build(shape)};
                Listen(twins[0]);
                Listen(twins[1]);
                for (Tank& tank : twins) {
                    if (kept) {
                        // Two invalidations of a tree that holds still number its order.
                        tank.root->InvalidateWorldMatrix();
                        tank.root->InvalidateWorldMatrix();
                    }
                    for (eBone* bone : tank.bones)
                        bone->GetWorldMatrix();
                }
                for (uint16_t i = 0; i < count; ++i)
                    twins[0].gun->InvalidateWorldMatrix();
                twins[1].gun->InvalidateWorldMatrix(count);
                const std::string where =
                    "root " + std::to_string(root) + " kept " + std::to_string(kept) + " count " + std::to_string(count);
                ASSERT_TRUE(ExpectTwins(twins[0], twins[1], where));
            }
        }
    }
}

// A request of no known mode is a fatal error in the gun's solve. Where the
// handler returns (it throws here), the drive leaves the bones as the four
// calls do at that point: both values saved and the gun's solution pending,
// so that a restore then puts them back, and the quants after go alike.
TEST_F(IkDrive, AnUnknownModeStopsTheDriveWhereTheFourCallsStop)
{
    for (int root = 0; root < 3; ++root) {
        for (int applyMode = 0; applyMode < 3; ++applyMode) {
            TankShape shape;
            shape.root = root;
            Tank twins[2] = {Build(shape), Build(shape)};
            Listen(twins[0]);
            Listen(twins[1]);
            const std::string name = "root " + std::to_string(root) + " mode " + std::to_string(applyMode);
            for (int quant = 1; quant <= 6; ++quant) {
                const eIkRequest request =
                    quant == 3 ? eIkRequest{Vector3(10.0f, 20.0f, 3.0f), 7} : Circling(quant);
                Tank& a = twins[0];
                const auto fourCalls = [&] {
                    IkChain::SaveValues(a.effector);
                    const bool four = eBone::ApplyChainTransform(a.effector, request, nullptr, 0);
                    IkChain::RestoreValues(a.effector);
                    eBone::IK_ChainApply(a.effector, applyMode);
                    return four;
                };
                const std::string where = name + " quant " + std::to_string(quant);
                if (quant == 3) {
                    EXPECT_FATAL(fourCalls(), "undefined IK mode");
                    EXPECT_FATAL(IkChain::Drive(twins[1].effector, request, nullptr, 0, applyMode),
                                 "undefined IK mode");
                    EXPECT_TRUE(twins[1].gun->IsValueSaved()) << where;
                    EXPECT_TRUE(twins[1].gun->IsSolutionPending()) << where;
                    EXPECT_TRUE(twins[1].turret->IsValueSaved()) << where;
                    ASSERT_TRUE(ExpectTwins(a, twins[1], where));
                    IkChain::RestoreValues(a.effector);
                    IkChain::RestoreValues(twins[1].effector);
                } else {
                    const bool four = fourCalls();
                    EXPECT_EQ(four, IkChain::Drive(twins[1].effector, request, nullptr, 0, applyMode)) << where;
                }
                ASSERT_TRUE(ExpectTwins(a, twins[1], where));
                for (size_t b = 0; b < a.bones.size(); ++b)
                    ASSERT_TRUE(SameBits(a.bones[b]->GetWorldMatrix(), twins[1].bones[b]->GetWorldMatrix()))
                        << where << " bone " << b;
            }
        }
    }
}

// A save left open before a quant (a bracket another caller began), the
// joints moved after it: the drive keeps the values saved first, as the
// four calls' save does, and the restore puts those back.
TEST_F(IkDrive, AValueSavedBeforeTheDriveStaysTheSavedOne)
{
    for (int root = 0; root < 3; ++root) {
        for (int applyMode = 0; applyMode < 3; ++applyMode) {
            TwinRun run;
            run.shape.root = root;
            run.quants = 8;
            run.applyMode = applyMode;
            run.request = Circling;
            run.between = [](Tank& tank, int quant) {
                if (quant % 3 != 0)
                    return;
                IkChain::SaveValues(tank.effector);
                static_cast<eRevoluteBone*>(tank.turret)->SetValue(0.4f * float(quant));
                static_cast<eRevoluteBone*>(tank.gun)->SetValue(-0.1f * float(quant));
            };
            RunTwins(run, "root " + std::to_string(root) + " mode " + std::to_string(applyMode));
            if (HasFatalFailure())
                return;
        }
    }
}

namespace {

// Twin tanks whose turret sits at a zero where the sine's sign shows (the
// turret's X and the hull's X and Z have negative zeros), the first driven
// by the four calls, the second by the drive.
struct ZeroTurretTwins
{
    Tank twins[2];
    eIkRequest request{Vector3(0.0f, 40.0f, 5.0f), eIkRequest::ModeAimRay};

    explicit ZeroTurretTwins(const TankShape& shape) : twins{Build(shape), Build(shape)}
    {
        for (Tank& tank : twins) {
            Matrix34 local = tank.turret->GetLocalMatrix();
            local.X = Vector3(1.0f, -0.0f, 0.0f);
            tank.turret->SetLocalMatrix(local);
            Turret(tank)->SetValue(0.0f);
        }
    }
    static TankShape Shape()
    {
        TankShape shape;
        shape.placement.X = Vector3(1.0f, -0.0f, 0.0f);
        shape.placement.Z = Vector3(0.0f, -0.0f, 1.0f);
        return shape;
    }
    static eRevoluteBone* Turret(Tank& tank) { return static_cast<eRevoluteBone*>(tank.turret); }
    static void ReadAll(Tank& tank)
    {
        for (eBone* bone : tank.bones)
            bone->GetWorldMatrix();
    }
    void Quant()
    {
        Tank& a = twins[0];
        IkChain::SaveValues(a.effector);
        eBone::ApplyChainTransform(a.effector, request, nullptr, 0);
        IkChain::RestoreValues(a.effector);
        eBone::IK_ChainApply(a.effector, 1);
        IkChain::Drive(twins[1].effector, request, nullptr, 0, 1);
    }
    // Every value alike, then every world matrix read of both.
    void ExpectTheSame(const char* where)
    {
        ASSERT_TRUE(ExpectTwins(twins[0], twins[1], where));
        for (size_t b = 0; b < twins[0].bones.size(); ++b)
            EXPECT_TRUE(SameBits(twins[0].bones[b]->GetWorldMatrix(), twins[1].bones[b]->GetWorldMatrix()))
                << "bone " << b;
    }
};

} // namespace

// The drive works a turret's turn out ahead for the value its step will most
// likely give and keeps it for the reads after. A step onto a zero keeps
// nothing: a read of the other zero would take that turn as its own. Nothing
// is read between the drive and the edit, so the turn kept is the drive's.
TEST_F(IkDrive, AStepOntoZeroKeepsNoTurnTheOtherZeroWouldTake)
{
    ZeroTurretTwins run(ZeroTurretTwins::Shape());
    const auto turret = ZeroTurretTwins::Turret;
    // A step from zero is the step's size as it stands.
    run.Quant();
    const float step = turret(run.twins[1])->GetValue();
    ASSERT_GT(step, 0.0f);
    ASSERT_EQ(std::memcmp(&step, &static_cast<const float&>(turret(run.twins[0])->GetValue()), sizeof step), 0);
    for (Tank& tank : run.twins) {
        ZeroTurretTwins::ReadAll(tank);
        turret(tank)->SetValue(-step);
        ZeroTurretTwins::ReadAll(tank);
    }
    run.Quant();
    for (Tank& tank : run.twins) {
        const float zero = turret(tank)->GetValue();
        ASSERT_EQ(zero, 0.0f);
        ASSERT_FALSE(std::signbit(zero));
        turret(tank)->SetValue(-0.0f);
    }
    run.ExpectTheSame("onto zero");
}

// The other side of the same zero: a turn kept for a zero angle is the one a
// read of either zero takes, so the drive leaves it in place, even where its
// step gave the value worked out ahead. Replaced, a read of -0 after the
// drive, with nothing read between, would turn by its own sine.
TEST_F(IkDrive, AKeptTurnOfZeroStaysThroughADriveThatMovesOff)
{
    ZeroTurretTwins run(ZeroTurretTwins::Shape());
    const auto turret = ZeroTurretTwins::Turret;
    // The first step sets the way the next is guessed to go.
    run.Quant();
    const float step = turret(run.twins[1])->GetValue();
    ASSERT_GT(step, 0.0f);
    for (Tank& tank : run.twins) {
        ZeroTurretTwins::ReadAll(tank);
        turret(tank)->SetValue(0.0f);
        ZeroTurretTwins::ReadAll(tank); // the turn of +0 kept
    }
    run.Quant();
    for (Tank& tank : run.twins) {
        ASSERT_EQ(turret(tank)->GetValue(), step);
        turret(tank)->SetValue(-0.0f);
    }
    run.ExpectTheSame("off zero");
}
