#include "animation/eIkChain.h"

#include "animation/eIkBone.h"
#include "animation/eIkKinds.h"
#include "animation/eIkTurretAndGun.h"
#include "core/eErrors.h"

#include <typeinfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Visits the chain from the start bone up: after a terminator, or at the root, it ends.
template <class F> void ForEachInChain(eBone* start, const F& visit)
{
    for (eBone* bone = start; bone; bone = bone->GetParent()) {
        visit(bone);
        if (bone->IsTerminator())
            return;
    }
}

template <class F> void ForEachIkBone(eBone* start, const F& visit)
{
    ForEachInChain(start, [&visit](eBone* bone) {
        if (eParametricBone* ik = IkChain::AsIkBone(bone))
            visit(*ik);
    });
}

// The same for visits that move the bones. A move may run the root's
// handler, which may let the bone go: it lives until its parent is read, and
// a bone cut out of its tree has none, which ends the walk. The holds here
// are the known kind: one on a root its owner let go is not an owner's.
template <class F> void ForEachMovedIkBone(eBone* start, const F& visit)
{
    for (eBone* bone = start; bone;) {
        eParametricBone* ik = IkChain::AsIkBone(bone);
        if (!ik) {
            bone = bone->IsTerminator() ? nullptr : bone->GetParent();
            continue;
        }
        Bone::eHold hold(*ik);
        visit(*ik);
        bone = ik->IsTerminator() ? nullptr : ik->GetParent();
    }
}

bool Allowed(const eBone& bone, int level)
{
    return bone.GetIkLevel() <= level;
}

// Whether a solve for the controller moves the bone: none given ignores claims.
bool Free(const eParametricBone& bone, const Actor::Weapon::eAimer* controller)
{
    return !controller || bone.GetController() == controller || !bone.GetController();
}

// The level-0 bones of a top-down apply; kept between calls so that a quant
// allocates nothing once it has grown.
std::vector<eParametricBone*>& TopDownList()
{
    static std::vector<eParametricBone*> list;
    return list;
}

// The subtree with a list of bones still to visit, not a call per level: a
// chain cut away may be deeper than the stack. A cut's walk: the chains kept
// below name a root that may go.
void ClearClaims(eBone& start)
{
    start.KeepChain({});
    if (eParametricBone* ik = IkChain::AsIkBone(&start))
        ik->SetClaim(nullptr, eParametricBone::kNoPriority);
    if (start.GetChildren().empty())
        return;
    std::vector<eBone*> pending(start.GetChildren().rbegin(), start.GetChildren().rend());
    while (!pending.empty()) {
        eBone* bone = pending.back();
        pending.pop_back();
        bone->KeepChain({});
        if (eParametricBone* ik = IkChain::AsIkBone(bone))
            ik->SetClaim(nullptr, eParametricBone::kNoPriority);
        pending.insert(pending.end(), bone->GetChildren().rbegin(), bone->GetChildren().rend());
    }
}

} // namespace

namespace IkChain {

// Only the IK classes set the IK flag, and copies keep their own class's bit.
eParametricBone* AsIkBone(eBone* bone)
{
    return bone && bone->IsIkBone() ? static_cast<eParametricBone*>(bone) : nullptr;
}

void ResetStepTargets(eBone* start)
{
    ForEachIkBone(start, [](eParametricBone& ik) { ik.ResetStepTarget(); });
}

void GoToRest(eBone* start, bool instantly)
{
    ForEachMovedIkBone(start, [instantly](eParametricBone& ik) { ik.GoToRest(instantly); });
}

void GoToRestUpToLevel(eBone* start, bool instantly, int level)
{
    ForEachMovedIkBone(start, [instantly, level](eParametricBone& ik) {
        if (Allowed(ik, level))
            ik.GoToRest(instantly);
    });
}

void SaveValues(eBone* start)
{
    ForEachIkBone(start, [](eParametricBone& ik) { Bone::eIkKinds::SaveValue(ik); });
}

void RestoreValues(eBone* start)
{
    ForEachMovedIkBone(start, [](eParametricBone& ik) { Bone::eIkKinds::RestoreValue(ik); });
}

void Acquire(eBone* start, const Actor::Weapon::eAimer* controller, uint32_t priority)
{
    ForEachIkBone(start, [controller, priority](eParametricBone& ik) {
        if (ik.GetPriority() >= priority)
            ik.SetClaim(controller, priority);
    });
}

void Release(eBone* start, const Actor::Weapon::eAimer* controller)
{
    ForEachIkBone(start, [controller](eParametricBone& ik) {
        if (ik.GetController() == controller)
            ik.SetClaim(nullptr, eParametricBone::kNoPriority);
    });
}

eBone* FindTop(eBone* start)
{
    eBone* top = nullptr;
    ForEachIkBone(start, [&top](eParametricBone& ik) { top = &ik; });
    return top ? top : (start ? start->GetRoot() : nullptr);
}

int32_t TimeToStepTargets(eBone* start)
{
    int32_t longest = 0;
    ForEachIkBone(start, [&longest](eParametricBone& ik) { longest = std::max(longest, ik.TimeToStepTarget()); });
    return longest;
}

int32_t TimeToSaved(eBone* start)
{
    int32_t longest = 0;
    ForEachIkBone(start, [&longest](eParametricBone& ik) { longest = std::max(longest, ik.TimeToSaved()); });
    return longest;
}

// Drive is beside the turret-and-gun drive (eIkSolve.cpp), which it takes in
// one function.
bool DriveByTheWalks(eBone* effector, const eIkRequest& request, const Actor::Weapon::eAimer* controller, int level,
                     int applyMode)
{
    // The four calls start at the effector each: a handler that lets it go
    // in one must not leave the next starting at a freed bone.
    Bone::eHold hold(*effector);
    SaveValues(effector);
    const bool answer = eBone::ApplyChainTransform(effector, request, controller, level);
    RestoreValues(effector);
    eBone::IK_ChainApply(effector, applyMode);
    return answer;
}

namespace {

// A revolute joint of its exact class the drive moves as the walks would.
eRevoluteBone* TakingPart(eBone* bone, const Actor::Weapon::eAimer* controller)
{
    if (!bone || &typeid(*bone) != &typeid(eRevoluteBone))
        return nullptr;
    eRevoluteBone* joint = static_cast<eRevoluteBone*>(bone);
    if (joint->GetIkLevel() != 0 || !joint->IsEnabled())
        return nullptr;
    if (controller && joint->GetController() != controller && joint->GetController())
        return nullptr;
    return joint;
}

} // namespace

// What the find reads moves the root's stamp when edited: see
// eIkTurretAndGun.h.
bool FindTurretAndGun(eBone* effector, const Actor::Weapon::eAimer* controller, int level, eTurretAndGun& out)
{
    if (level < 0 || !effector || &typeid(*effector) != &typeid(eBone) || effector->IsTerminator())
        return false;
    eRevoluteBone* gun = TakingPart(effector->GetParent(), controller);
    if (!gun || gun->IsTerminator())
        return false;
    eRevoluteBone* turret = TakingPart(gun->GetParent(), controller);
    if (!turret)
        return false;
    bool inChain = !turret->IsTerminator();
    eBone* root = turret;
    for (eBone* bone = turret->GetParent(); bone; bone = bone->GetParent()) {
        if (inChain) {
            if (bone->IsIkBone())
                return false;
            inChain = !bone->IsTerminator();
        }
        root = bone;
    }
    out = {gun, turret, root,
           turret->GetChildren().size() == 1 && gun->GetChildren().size() == 1 && effector->GetChildren().empty()};
    return true;
}

bool FindAndKeepTurretAndGun(eBone* effector, const Actor::Weapon::eAimer* controller, int level,
                             eTurretAndGun& out)
{
    if (!FindTurretAndGun(effector, controller, level, out))
        return false;
    effector->KeepChain({out.root, controller, out.root->GetShapeStamp(), out.alone});
    return true;
}

float AimError(eBone* effector, const eIkRequest& request)
{
    const Matrix34& world = effector->GetWorldMatrix();
    if (request.mode == eIkRequest::ModePoint)
        return Vector3::Distance(world.T, request.point);
    // A point on the aim ray is seen from the effector; taken as a direction
    // from the world's origin it would read as off target wherever the
    // effector stands.
    Vector3 wanted = request.point;
    if (request.mode == eIkRequest::ModeAimRay) {
        wanted -= world.T;
        if (!(wanted.LengthSq() > 0.0f))
            return 0.0f;
    }
    Vector3 axis;
    Vector3::NormalizeFrom(wanted, wanted, 1.0f);
    Vector3::NormalizeFrom(axis, world.X, 1.0f);
    float dot = Vector3::Dot(wanted, axis);
    dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
    return std::acos(dot);
}

// Whether the last solve's constrained target is not its solution. A
// revolute joint without limits takes the turn nearest its current angle,
// which may lie a full turn from the solution: only the wrapped difference counts.
static bool HeldByLimit(eParametricBone& ik)
{
    if (const auto* one = dynamic_cast<const eSingleParameterIkBone*>(&ik)) {
        float d = one->GetTargetValue() - one->GetSolvedValue();
        if (dynamic_cast<const eRevoluteBone*>(one)) {
            constexpr float kTurn = 6.2831853f;
            d = std::fmod(d, kTurn);
            if (d > kTurn * 0.5f)
                d -= kTurn;
            else if (d < -kTurn * 0.5f)
                d += kTurn;
        }
        return std::fabs(d) > 0.00001f;
    }
    if (const auto* socket = dynamic_cast<const eSocketBone*>(&ik)) {
        const Vector3 d = socket->GetTargetValue() - socket->GetSolvedValue();
        return std::fabs(d.x) > 0.00001f || std::fabs(d.y) > 0.00001f || std::fabs(d.z) > 0.00001f;
    }
    return false;
}

int32_t HighestLimit(eBone* effector, const Actor::Weapon::eAimer* controller, int level)
{
    int32_t rank = 0, highest = 0;
    ForEachIkBone(effector, [&](eParametricBone& ik) {
        ++rank;
        if (ik.IsEnabled() && Allowed(ik, level) && Free(ik, controller) && HeldByLimit(ik))
            highest = rank;
    });
    return highest;
}

} // namespace IkChain

// ---- the eBone side

void eBone::SetIkLevel(int level)
{
    // Plain bones count as level 3 whatever they hold, and on a root the
    // bits are the changed flag: only IK bones store a level.
    eParametricBone* ik = IkChain::AsIkBone(this);
    if (!ik)
        return;
    const uint16_t before = m_flags;
    m_flags = uint16_t((m_flags & ~FlagIkLevel) | ((level & 3) << 5));
    if (m_flags != before)
        ChainShapeChanged();
    if (level != 0)
        ik->ResetStepTarget();
}

void eBone::ClearIkControllers()
{
    ClearClaims(*this);
}

bool Bone::SolveChainFrom(eBone* bone, eBone* carried, Matrix34& frame, const eIkRequest& request,
                          const Actor::Weapon::eAimer* controller, int level, bool result)
{
    Matrix34 joint;
    for (eBone* next = nullptr; bone; bone = next) {
        eParametricBone* ik = IkChain::AsIkBone(bone);
        if (ik && Allowed(*ik, level) && Free(*ik, controller)) {
            for (; carried != bone; carried = carried->GetParent()) {
                Bone::eIkKinds::JointLocal(*carried, joint);
                Matrix34::Multiply(frame, frame, joint);
            }
            // The reach's invalidation may run the root's handler, which may
            // let the bone go: it lives until its parent is read, and one cut
            // out of its tree has none, which ends the walk.
            Bone::eHold hold(*ik);
            result = Bone::eIkKinds::Reach(*ik, frame, request) && result;
            next = bone->IsTerminator() ? nullptr : bone->GetParent();
            continue;
        }
        next = bone->IsTerminator() ? nullptr : bone->GetParent();
    }
    return result;
}

bool eBone::ApplyChainTransform(eBone* effector, const eIkRequest& request, const Actor::Weapon::eAimer* controller,
                                int level)
{
    // The effector's frame in the joint frame of the bone being solved: the
    // joint-adjusted local matrices from the effector up, each taken just
    // before the next reach that needs it (nothing moves them in between),
    // so none is worked out above the last bone that reaches.
    Matrix34 frame;
    eBone* bone = effector;
    // The bones below the first allowed one only carry the effector.
    while (bone && !Allowed(*bone, level)) {
        if (bone->IsTerminator())
            return true;
        bone = bone->GetParent();
    }
    return Bone::SolveChainFrom(bone, effector, frame, request, controller, level, true);
}

void eBone::IK_ChainApply(eBone* start, int mode)
{
    switch (mode) {
    case 0:
    case 1:
        ForEachMovedIkBone(start, [mode](eParametricBone& ik) {
            if (ik.GetIkLevel() == 0)
                Bone::eIkKinds::ApplySolution(ik, mode == 0);
        });
        return;
    case 2: {
        // From the top down: a bone moves only once every bone above it has
        // arrived. A bone's move may run the root's handler, which may let the
        // bones below go or drive another chain: the listed bones are held
        // and the list is this call's own while it runs.
        std::vector<eParametricBone*> list;
        list.swap(TopDownList());
        list.clear();
        ForEachIkBone(start, [&list](eParametricBone& ik) {
            if (ik.GetIkLevel() == 0)
                list.push_back(&ik);
        });
        // Every bone but a root is counted by its parent: the counted ones
        // are the list's start. A root among them, the list's last, is held
        // the known way, as its handler may let its owner go.
        size_t held = 0;
        while (held < list.size() && list[held]->GetRefCount() > 0)
            ++held;
        const bool rootHeld = held > 0 && held == list.size() && !list.back()->GetParent();
        {
            Bone::eHold root(rootHeld ? list.back() : nullptr);
            const size_t plain = rootHeld ? held - 1 : held;
            for (size_t i = 0; i < plain; ++i)
                list[i]->AddRef();
            for (size_t i = list.size(); i-- > 0;) {
                Bone::eIkKinds::ApplySolution(*list[i], false);
                if (list[i]->TimeToStepTarget() >= 1)
                    break;
            }
            // A bone let go here may run a handler in turn: the list is still
            // this call's own, and kept for the next only afterwards.
            for (size_t i = plain; i-- > 0;)
                list[i]->Release();
        }
        TopDownList().swap(list);
        return;
    }
    default:
        Core::RaiseFatalError("eBoneIK", __LINE__, "<eBone::IK_ChainApply> unknown mode");
    }
}
