/*
 * Turns a weapon's target into a pose of the bones that carry it, and judges what a shot from that
 * pose would meet. Aim is the live path: it adds lead to the target point, picks a straight ray or
 * a launch direction from Solve, drives the joint chain and returns a code. ComputeAim and
 * CheckAim try a pose for a question and put the joints back. While the barrel is held back, a
 * private copy of the skeleton is aimed and the actor's joints follow it. Bullets, throws and
 * bombs differ in speed, lead and direction, snipers also wait for a clear shot, and the factory
 * at the end picks by description.
 */
#include "units/weapons/eWeaponAimers.h"

#include "animation/eBone.h"
#include "animation/eBoneState.h"
#include "animation/eIkBone.h"
#include "animation/eIkChain.h"
#include "core/XRnd.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eQuantTimer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "render/sprites/eSprite.h"
#include "entity/interaction/eInteractionInfo.h"
#include "scene/eScenePlayers.h"
#include "geometry/eDistanceQueries.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffParts.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eTrajectoryProbe.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace Actor::Weapon {

namespace {

// A positive magnitude: LaunchSpeed and the trajectory probe take it as it stands, while
// SolveLaunch is handed it with the sign turned.
constexpr float kGravity = 0.0001962f;
constexpr float kDegree = 0.017453292f;

float Horizontal(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

Vector3 Unit(const Vector3& v)
{
    // A vector that cannot be normalized gives the X axis, so the line and angle formulas built on
    // the result still have a direction to work with.
    Vector3 u = v;
    return Vector3::Normalize(u) > 0.0f ? u : Vector3(1.0f, 0.0f, 0.0f);
}

float AngleBetween(const Vector3& a, const Vector3& b)
{
    const float la = a.Length(), lb = b.Length();
    // A direction without length counts as half a turn away, the largest possible error, so it
    // cannot pass an aiming tolerance. The negated tests catch NaN lengths as well.
    if (!(la > 0.0f) || !(lb > 0.0f))
        return 3.14159265f;
    // Rounding can push the quotient of two nearly parallel vectors just past 1, where acos would
    // give NaN; the clamp keeps it in range.
    return std::acos(std::clamp(Vector3::Dot(a, b) / (la * lb), -1.0f, 1.0f));
}

} // namespace

// The name given by the place wins over the one in the weapon's description. With neither, the tag
// is empty and Refresh goes on to the link bone.
eTag eSolvingAimer::GetForesightName() const
{
    if (!m_weapon.GetPlace().foresight.IsEmpty())
        return m_weapon.GetPlace().foresight;
    return m_weapon.GetDescription() ? m_weapon.GetDescription()->foresight : eTag();
}

// Looks the aim bone up by name in the actor's present skeleton, so it has to run again when the
// actor, his skeleton or the place's bone names change. With no bone found, Aim answers NotAimed,
// CheckAim NotAimedAtLimit and ComputeAim 0.
void eSolvingAimer::Refresh()
{
    eActor* actor = m_weapon.GetActor();
    eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
    eBone* bone = nullptr;
    if (skeleton) {
        const eTag name = GetForesightName();
        if (!name.IsEmpty())
            bone = skeleton->FindBone(name);
        // A mount without a foresight bone aims with its link bone.
        if (!bone && !m_weapon.GetPlace().linkBone.IsEmpty())
            bone = skeleton->FindBone(m_weapon.GetPlace().linkBone);
    }
    SetAimBone(bone);
    TakeBallistics();
}

eSolvingAimer::~eSolvingAimer()
{
    LeaveExternalMount();
    if (IsChainLocked())
        Core::LogWarning("eWeaponAimer", __LINE__,
                         Core::format("aimer chain in '%1%' still locked") % eEntity::GetDebugName(m_weapon.GetActor()));
}

void eSolvingAimer::Reset(int full)
{
    // Below 2 a reset keeps a held-back weapon held back, with its private skeleton; from 2 on
    // that pose is dropped too. The chain is unlocked at each level.
    if (full >= 2)
        LeaveExternalMount();
    UnlockChain();
    state = 2;
    relaxing = false;
}

namespace {

// The tree's bones, each before its children, in their order.
template <class Bone>
void CollectBones(Bone& root, std::vector<Bone*>& out)
{
    // The parent goes in first, then each subtree in child order. SaveState and TakeSavedChain
    // pair joints by their place in this list alone, so another order would give saved matrices to
    // the wrong bones.
    out.push_back(&root);
    for (eBone* child : root.GetChildren())
        if (child)
            CollectBones<Bone>(*child, out);
}

} // namespace

// The numbers carry no names, so LoadState must read them in just this order: the base part, the
// deadline and points, the hold-back flags, the subclass's numbers, then the joints. LoadState
// accepts an end after the points or after the subclass's numbers, which is why later additions
// stand behind earlier ones.
void eSolvingAimer::SaveState(eSDLWriter& writer) const
{
    eWeaponAimer::SaveState(writer);
    WriteTimeLeft(writer, relaxationDeadline);
    writer.WriteInteger(relaxing ? 1 : 0);
    WriteVector(writer, solved);
    WriteVector(writer, targetPoint);
    // The held-back pose and its timing.
    writer.WriteInteger(externalMount ? 1 : 0);
    writer.WriteInteger(holdBackRequested ? 1 : 0);
    writer.WriteInteger(stopHoldBackRequested ? 1 : 0);
    writer.WriteInteger(blockedTime);
    SaveKindState(writer);
    // The held-back chain keeps the joints of the pose it was taken at (a
    // load's pose is another): bone by bone, each local matrix and joint
    // value (a turned joint's turn is not in its matrix). A chain loaded and
    // not made again yet (no skeleton since the load) is still the one to keep.
    if (externalMount && !m_savedChain.empty()) {
        writer.WriteInteger(int32_t(m_savedChain.size()));
        for (const eSavedJoint& joint : m_savedChain) {
            for (const Vector3* row : {&joint.local.X, &joint.local.Y, &joint.local.Z, &joint.local.T})
                WriteVector(writer, *row);
            writer.WriteFloatExact(joint.value);
            writer.WriteFloatExact(joint.secondValue);
        }
        return;
    }
    std::vector<eBone*> bones;
    if (externalMount && m_external)
        CollectBones<eBone>(*m_external, bones);
    // The count is written even when it is zero, as it is for a weapon that is not held back;
    // LoadState then reads no joints and TakeSavedChain returns at once.
    writer.WriteInteger(int32_t(bones.size()));
    for (eBone* bone : bones) {
        const Matrix34& m = bone->GetLocalMatrix();
        for (const Vector3* row : {&m.X, &m.Y, &m.Z, &m.T})
            WriteVector(writer, *row);
        BoneState state;
        bone->SaveState(state, nullptr);
        // A bone without a joint value still writes two zeros, so each joint's record has the same
        // shape: four vectors and two floats.
        const bool valued = (state.marks & BoneState::MarkValue) != 0;
        writer.WriteFloatExact(valued ? state.value : 0.0f);
        writer.WriteFloatExact(valued && (state.marks & BoneState::MarkSecondValue) ? state.secondValue : 0.0f);
    }
}

void eSolvingAimer::LoadState(eSavedNumbers& saved)
{
    eWeaponAimer::LoadState(saved);
    relaxationDeadline = saved.Deadline();
    relaxing = saved.Bool();
    solved = saved.Vector();
    targetPoint = saved.Vector();
    // Older saves end here: the weapon forward.
    if (!saved.HasMore())
        return;
    const bool mount = saved.Bool();
    holdBackRequested = saved.Bool();
    stopHoldBackRequested = saved.Bool();
    blockedTime = saved.Int();
    // This marks the weapon as held back even if no skeleton is there yet. If there is one, the
    // copy is made in the present pose and TakeSavedChain then lays the saved joints over it.
    if (mount)
        EnterExternalMount();
    LoadKindState(saved);
    // Saves from before the held-back joints were kept end here.
    m_savedChain.clear();
    if (!saved.HasMore())
        return;
    const int32_t count = saved.Int();
    // SaveState writes the size of a list here, so a negative count means the numbers are damaged
    // or out of step, and loading stops instead of going on with them.
    if (count < 0)
        Core::RaiseFatalErrorFormat("eWeaponAimer", __LINE__,
                                    Core::format("%1%: a weapon's saved held-back chain has %2% joints") %
                                        saved.Where() % count);
    for (int32_t i = 0; i < count; ++i) {
        eSavedJoint joint;
        for (Vector3* row : {&joint.local.X, &joint.local.Y, &joint.local.Z, &joint.local.T})
            *row = saved.Vector();
        joint.value = saved.Float();
        joint.secondValue = saved.Float();
        m_savedChain.push_back(joint);
    }
    // The actor's skeleton may not be there yet: the chain is made when it is.
    TakeSavedChain();
}

// Lays the loaded joints onto the private skeleton once, then forgets them. It is called from
// LoadState and again at the start of Aim, IsBarrelBlocked and UpdateHoldBack, because the
// skeleton may turn up only after the load; until then the joints stay waiting. If the weapon is
// no longer held back they are thrown away.
void eSolvingAimer::TakeSavedChain()
{
    if (m_savedChain.empty())
        return;
    if (!externalMount) {
        m_savedChain.clear();
        return;
    }
    if (!m_external) {
        eBone* skeleton = OwnSkeleton();
        if (!skeleton)
            return;
        eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(skeleton->CreateEmpty());
        copy->CopyFrom(*skeleton, eBone::CopyWithoutViews);
        m_external = copy;
    }
    std::vector<eBone*> bones;
    CollectBones(*m_external, bones);
    // Only the number of bones is compared. With 40 saved joints and 38 bones nothing is applied,
    // since a pairing by position would be shifted from the first difference on.
    if (bones.size() == m_savedChain.size())
        for (size_t i = 0; i < bones.size(); ++i) {
            bones[i]->SetLocalMatrix(m_savedChain[i].local);
            // Both values given: a joint saved at rest goes to rest.
            BoneState state;
            state.marks = BoneState::MarkValue | BoneState::MarkSecondValue;
            state.value = m_savedChain[i].value;
            state.secondValue = m_savedChain[i].secondValue;
            bones[i]->LoadState(state, false);
        }
    else
        // Another skeleton than the saved one: the copy keeps its own pose.
        Core::LogWarning("eWeaponAimer", __LINE__,
                         Core::format("'%1%': a saved held-back chain of %2% joints for a skeleton of %3%") %
                             eEntity::GetDebugName(m_weapon.GetActor()) % m_savedChain.size() % bones.size());
    // The joints were set one at a time, so the world matrices are rebuilt from the root here,
    // before the muzzle position is read from them.
    m_external->UpdateSubtreeWorldMatrices();
    m_savedChain.clear();
}

Vector3 eSolvingAimer::AddLead(const Vector3& point) const
{
    eActor* target = m_weapon.GetTarget().GetActor();
    if (!target)
        return point;
    const Vector3 velocity = target->GetVelocity();
    if (velocity.LengthSq() <= 0.0f)
        return point;
    const Vector3 lead = GetLead(point, velocity);
    // A lead that comes out infinite or NaN would spoil the stored target point and each angle
    // made from it, so the point is then used without lead.
    if (!std::isfinite(lead.x) || !std::isfinite(lead.y) || !std::isfinite(lead.z))
        return point;
    return point + lead;
}

// The direction used when no trajectory is found: toward the target in the plane and 45 degrees
// up, whatever the target's height. From (0, 0) to (30, 40) the flat part is (0.6, 0.8) and the
// result about (0.424, 0.566, 0.707), of unit length. A target straight above or below is taken as
// lying along X.
Vector3 eSolvingAimer::Fallback(const Vector3& start, const Vector3& target, Vector3& direction)
{
    Vector3 flat(target.x - start.x, target.y - start.y, 0.0f);
    if (Vector3::Normalize(flat) <= 0.0f)
        flat = Vector3(1.0f, 0.0f, 0.0f);
    direction = Vector3(flat.x * 0.70710677f, flat.y * 0.70710677f, 0.70710677f);
    return direction;
}

// Keeps the aim point at least the ammunition's damage radius away from the start. With a radius
// of 100 and a target 30 units off in the plane, the point moves out to 100 units on the same
// heading and takes its height from origin, not from the target. Targets at or beyond the radius
// are returned unchanged.
Vector3 eSolvingAimer::AimPointFor(const Vector3& target, const Vector3& origin, const Vector3& start) const
{
    const eStuff* ammo = m_weapon.GetAmmo().GetStuff();
    const float radius = ammo ? ammo->possibleDamageRadius : 0.0f;
    const Vector3 flat(target.x - start.x, target.y - start.y, 0.0f);
    if (radius > Horizontal(flat)) {
        Vector3 unit = flat;
        if (Vector3::Normalize(unit) <= 0.0f)
            unit = Vector3(1.0f, 0.0f, 0.0f);
        Vector3 point = start + unit * radius;
        point.z = origin.z;
        return point;
    }
    return target;
}

int32_t eSolvingAimer::Aim()
{
    TakeSavedChain();
    eActor* actor = m_weapon.GetActor();
    if (!m_weapon.GetShooter().AllowsAiming() || (actor && actor->GetWeaponry().firingStationary))
        return NotAimed;
    relaxing = false;
    const eStuffWeapon* description = m_weapon.GetDescription();
    // A weapon that is not held back first asks the state machine for its aiming state, and leaves
    // the joints alone until the current state carries the can-aim tag. An empty tag skips its
    // half of this, and a held-back weapon skips both.
    if (!externalMount && actor && actor->HasFsm() && actor->GetFsm().IsLoaded() && description) {
        const eTag& aimState = description->states[eStuffWeapon::StateAim];
        if (!aimState.IsEmpty())
            actor->GetFsm().Request(1, aimState, 2, "none");
        const eTag& canAim = description->states[eStuffWeapon::StateCanAim];
        if (!canAim.IsEmpty() && !actor->GetFsm().CurrentStateHas(canAim))
            return NotAimed;
    }
    // Stored before the bone is looked at, so that GetTargetPoint has a current point even when
    // there is nothing to aim with.
    targetPoint = AddLead(m_weapon.GetTarget().GetAimPoint());
    if (!GetAimBone())
        return NotAimed;
    // While the chassis turns the actor for this weapon the chain holds its
    // pose on the hull: the point is aimed at as if already ahead.
    bool hullTurning = false;
    if (actor && actor->GetChassis().patherState == eChassis::PatherRotating &&
        actor->GetChassis().aimingPlace == &m_weapon.GetPlace()) {
        hullTurning = true;
        const Vector3& at = actor->GetPosition();
        const Vector3& forward = actor->GetPlacement().X;
        // Turns the point about the actor by the difference between his heading and its bearing,
        // which puts it straight ahead at the same distance and height. An actor at the origin
        // facing +X with the target at (0, 100) gets a turn of -90 degrees, so c is 0, s is -1 and
        // the point becomes (100, 0).
        const float turn = std::atan2(forward.y, forward.x) - std::atan2(targetPoint.y - at.y, targetPoint.x - at.x);
        const float c = std::cos(turn), s = std::sin(turn);
        const float dx = targetPoint.x - at.x, dy = targetPoint.y - at.y;
        targetPoint.x = at.x + c * dx - s * dy;
        targetPoint.y = at.y + s * dx + c * dy;
    }
    // Held back, the weapon aims on the private copy and the actor's chain
    // only follows it.
    eBone* working = WorkingBone(GetAimBone());
    working->UpdateWorldMatrix();
    const Vector3 from = working->GetWorldMatrix().T;
    eIkRequest goal;
    bool direct = false;
    if (IsDirect(Horizontal(targetPoint - from))) {
        direct = true;
        goal = {targetPoint, eIkRequest::ModeAimRay};
        solved = targetPoint - from;
        Vector3::Normalize(solved);
    } else {
        Vector3 direction;
        // The result is not asked for: the direction left behind becomes the goal either way, for
        // instance the 45 degrees of Fallback when no launch reaches the target.
        Solve(direction, targetPoint, GetAimPoint(), from);
        solved = direction;
        goal = {direction, eIkRequest::ModeDirection};
    }
    const int mode = m_weapon.GetPlace().HasFlag(ePlace::FlagSequentialAim) ? 2 : 1;
    DriveChainOf(working, goal, mode);
    const bool atLimit = GetLimitCode(working) != 0;
    // The chain has just moved, so the matrix is brought up to date before the error is measured.
    // For a direct ray the error is the angle between the barrel's X axis and the line from the
    // muzzle to the point as it ran before the chain moved.
    working->UpdateWorldMatrix();
    const float error = direct ? AngleBetween(working->GetWorldMatrix().X, solved) : IkChain::AimError(working, goal);
    // A held-back weapon never reports that it is aimed: its joints are passed on to the actor and
    // it asks for a turn or stays unaimed. A first joint of the copy that stands away from zero
    // means that the aim lies off the hull's heading, so the actor is asked to turn if he may.
    if (externalMount && m_external) {
        CopyExternalChain(working);
        eRevoluteBone* root = FirstRevolute(m_external.Get());
        if (MayTurnActor() && root && std::fabs(root->GetValue()) > 0.00001f)
            return MustTurn;
        return atLimit ? NotAimedAtLimit : NotAimed;
    }
    const float tolerance = description ? description->aimingTolerance : 0.17453292f;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    // Being on target is not enough: the time drawn when the aim was last off has to run out, the
    // hull must not be turning for this weapon, and the place's accuracy has to reach the
    // description's spreadTolerance.
    if (error < tolerance) {
        if (relaxationDeadline != 0 && now < relaxationDeadline) {
            relaxing = true;
            return NotAimed;
        }
        if (hullTurning)
            return NotAimed;
        if (description && description->spreadTolerance > m_weapon.GetPlace().GetAccuracy())
            return NotAimed;
        return atLimit ? AimedAtLimit : Aimed;
    }
    if (description) {
        const eFloatSpread& relax = description->relaxationTime;
        float delay = relax.centre;
        // Draws evenly around the centre. A step of 0 gives almost -1 and one of 16777215 almost
        // +1, so with centre 0.5 and spread 0.2 these steps give about 0.3 and 0.7 s, stored below
        // as 300 and 700. A delay below zero counts as none.
        if (relax.spread != 0.0f)
            delay = relax.centre +
                    relax.spread * (float(int32_t(XRnd::Current().Step()) - 8388608) + 0.5f) * (1.0f / 8388608.0f);
        // Moved on at each call that finds the aim off, so the wait is counted from the last time
        // the barrel was outside the tolerance and not from the first.
        relaxationDeadline = now + int32_t(std::max(delay, 0.0f) * 1000.0f);
    }
    if (MayTurnActor() && TurretTurning())
        return MustTurn;
    return atLimit ? NotAimedAtLimit : NotAimed;
}

// ---- the barrel, the reach and the held-back pose

namespace {

constexpr uint32_t kProbeFlags = 0x80800u;
constexpr int32_t kHoldBackDelay = 200;

bool FsmRuns(const eActor* actor)
{
    return actor && actor->HasFsm() && actor->GetFsm().IsLoaded();
}

bool StateHas(const eActor* actor, const char* tag)
{
    return FsmRuns(actor) && actor->GetFsm().CurrentStateHas(eTag(tag));
}

// The point of the line through origin along unit direction nearest to p.
Vector3 NearestOnLine(const Vector3& origin, const Vector3& direction, const Vector3& p)
{
    return origin + direction * Vector3::Dot(p - origin, direction);
}

} // namespace

// Gives the bone of the same name in the private skeleton while one is in use. When there is no
// copy yet, or it has no such bone, the actor's own bone is used, so a non-null argument never
// gives null.
eBone* eSolvingAimer::WorkingBone(eBone* bone) const
{
    if (!bone || !externalMount || !m_external)
        return bone;
    eBone* twin = m_external->FindBone(bone->GetNameTag());
    return twin ? twin : bone;
}

void eSolvingAimer::EnterExternalMount()
{
    if (externalMount)
        return;
    eBone* skeleton = OwnSkeleton();
    // Set before the skeleton is asked for, so a weapon counts as held back even without one.
    // Until a copy exists, WorkingBone hands out the actor's own bones.
    externalMount = true;
    if (!skeleton)
        return;
    eRefPtr<eBone> copy = eRefPtr<eBone>::Adopt(skeleton->CreateEmpty());
    copy->CopyFrom(*skeleton, eBone::CopyWithoutViews);
    copy->UpdateSubtreeWorldMatrices();
    m_external = copy;
}

void eSolvingAimer::LeaveExternalMount()
{
    externalMount = false;
    m_external = nullptr;
    // A loaded chain still waiting for its skeleton is not for a later mount.
    m_savedChain.clear();
}

// The place must have the rotate flag. An actor holding a cover place may then turn only if at
// least one of the two look bits tested here is set; a weapon without an actor is not held back by
// cover.
bool eSolvingAimer::MayTurnActor() const
{
    if (!m_weapon.GetPlace().HasFlag(ePlace::FlagRotate))
        return false;
    const eActor* actor = m_weapon.GetActor();
    if (!actor)
        return true;
    const Actor::eCover& cover = actor->GetCover();
    return !cover.HoldsPlace() || (cover.GetLookFlags() & 0x60u) != 0;
}

eRevoluteBone* eSolvingAimer::FirstRevolute(eBone* skeleton)
{
    // Only the first child of the root is looked at. A skeleton whose first child is another sort
    // of bone counts as having no turret, even if a revolute joint comes later.
    if (!skeleton || skeleton->GetChildren().empty())
        return nullptr;
    return dynamic_cast<eRevoluteBone*>(skeleton->GetChildren()[0]);
}

eBone* eSolvingAimer::OwnSkeleton() const
{
    const eActor* actor = m_weapon.GetActor();
    if (actor && actor->GetSkeleton())
        return actor->GetSkeleton();
    // A weapon on no actor: the tree of its aim bone is all it has.
    return GetAimBone() ? GetAimBone()->GetRoot() : nullptr;
}

// The first joint counts as turning while the value it has and the value it is to reach differ by
// more than a small rounding margin.
bool eSolvingAimer::TurretTurning() const
{
    const eRevoluteBone* turret = FirstRevolute(OwnSkeleton());
    return turret && std::fabs(turret->GetValue() - turret->GetTargetValue()) > 0.00001f;
}

void eSolvingAimer::CopyExternalChain(eBone* working)
{
    eBone* own = OwnSkeleton();
    if (!own || !working)
        return;
    // Walks from the aim bone toward the root and pairs bones by name; a joint without a twin of
    // the right kind is passed over. The terminator test comes last, so the terminator's own joint
    // is copied as well.
    for (eBone* bone = working; bone; bone = bone->GetParent()) {
        if (IkChain::AsIkBone(bone)) {
            eBone* twin = own->FindBone(bone->GetNameTag());
            // The joint's whole state goes across, where it is wanted as well
            // as where it stands: a value alone would leave the actor's turret
            // seeming to turn toward its old aim, and him turned for nothing.
            if (auto* socket = dynamic_cast<eSocketBone*>(bone)) {
                if (auto* to = dynamic_cast<eSocketBone*>(twin)) {
                    to->SetDirection(socket->GetValue());
                    to->RestoreSolve(socket->GetSolvedValue(), socket->GetTargetValue(), socket->GetStepTarget());
                }
            } else if (auto* one = dynamic_cast<eSingleParameterIkBone*>(bone)) {
                // Revolute and prizmatic alike: one value of the same kind.
                auto* to = dynamic_cast<eSingleParameterIkBone*>(twin);
                // Both sorts of joint share one base class, so the exact types are compared: an
                // angle must not end up as the length of a sliding joint of the same name.
                if (to && typeid(*to) == typeid(*one)) {
                    to->SetValue(one->GetValue());
                    to->RestoreSolve(one->GetSolvedValue(), one->GetTargetValue(), one->GetStepTarget());
                }
            }
        }
        if (bone->IsTerminator())
            break;
    }
}

// Traces the short stretch from a point behind the muzzle to the muzzle itself and reports whether
// something other than the actor's own shape is in it. It does not look beyond the muzzle; that is
// left to PredictHits. With breakWindows set, a single hit on a window raises its break event and
// counts as free.
bool eSolvingAimer::IsBarrelBlocked(bool breakWindows)
{
    // A brain asking before the weapons' step of a loaded game's first quant
    // looks at the held-back chain too.
    TakeSavedChain();
    eBone* aim = WorkingBone(GetAimBone());
    if (!aim)
        return false;
    const Matrix34& world = aim->GetWorldMatrix();
    const Vector3 muzzle = world.T;
    Vector3 from;
    eBone* link = nullptr;
    if (!m_weapon.GetPlace().linkBone.IsEmpty()) {
        eBone* root = externalMount && m_external ? m_external.Get() : aim->GetRoot();
        link = root ? root->FindBone(m_weapon.GetPlace().linkBone) : nullptr;
    }
    // A throw starts from the top of the joint chain, lifted or lowered to the muzzle's height, so
    // the traced stretch is level.
    if (m_weapon.IsThrowing()) {
        eBone* top = IkChain::FindTop(aim);
        from = top ? top->GetWorldPosition() : muzzle;
        from.z = muzzle.z;
    } else if (link && link != aim) {
        // Starts at the point of the barrel's line closest to the link bone, which makes the trace
        // run along the barrel. With the muzzle at (100, 0, 50) pointing along +X and the link
        // bone at (20, 5, 40), the trace starts at (20, 0, 50).
        from = NearestOnLine(muzzle, Unit(world.X), link->GetWorldPosition());
    } else if (aim->GetParent()) {
        from = aim->GetParent()->GetWorldPosition();
    } else {
        return false;
    }
    // With start and muzzle practically in one place there is no stretch to trace, and the barrel
    // counts as free.
    if ((muzzle - from).LengthSq() < 1e-8f)
        return false;
    static std::vector<eTraceRecord> hits;
    hits.clear();
    if (!TraceSegment(from, muzzle, breakWindows ? 1076738u : 1601026u, m_weapon.GetActor(), hits) || hits.empty())
        return false;
    if (breakWindows && hits.size() == 1 && hits[0].volume && hits[0].volume->HasFlag(Entity::eVolume::AbleWindow)) {
        if (hits[0].entity) {
            Interaction::eInfo info(hits[0].entity);
            info.SetPosition(hits[0].point);
            info.RaiseMappedEvent("break_window");
        }
        return false;
    }
    return true;
}

// One step per call of moving the weapon back from an obstacle and forward again. Requests still
// waiting for the state machine go first and stop all timing; then comes a weapon already held
// back, then the check at an actor's first aim, and last the ordinary watch for an obstacle.
void eSolvingAimer::UpdateHoldBack()
{
    eActor* actor = m_weapon.GetActor();
    if (!actor)
        return;
    TakeSavedChain();
    if (externalMount && m_external && actor->GetSkeleton()) {
        // The copy follows the actor's root each time, so the obstacle test is made where he
        // stands now and not where he stood when the weapon was pulled back.
        m_external->SetLocalMatrix(actor->GetSkeleton()->GetLocalMatrix());
        m_external->UpdateSubtreeWorldMatrices();
    }
    if (holdBackRequested || stopHoldBackRequested) {
        // Nobody could accept the requests without a loaded state machine, so they are dropped;
        // otherwise they would keep the code below from running.
        if (!FsmRuns(actor)) {
            holdBackRequested = stopHoldBackRequested = false;
            return;
        }
        if (holdBackRequested && actor->GetFsm().Request(3, eTag("hold-back"), 2, "none"))
            holdBackRequested = false;
        if (stopHoldBackRequested) {
            // The held state request holds the machine where it is: it is
            // let go, or the weapon would never come forward.
            actor->GetFsm().StopRequest(eTag("hold-back"));
            if (actor->GetFsm().Request(1, eTag("stop-hold-back"), 2, "none"))
                stopHoldBackRequested = false;
        }
        return;
    }
    const int32_t quant = eQuantControl::Instance().GetQuantPeriod();
    if (externalMount) {
        // Still blocked: the count of free time starts again. If the machine has left its
        // hold-back state meanwhile, the private skeleton goes too, so that the two do not
        // disagree.
        if (IsBarrelBlocked(false)) {
            blockedTime = 0;
            if (!StateHas(actor, "hold-back"))
                LeaveExternalMount();
            return;
        }
        blockedTime += quant;
        if (blockedTime > kHoldBackDelay) {
            stopHoldBackRequested = true;
            blockedTime = 0;
            LeaveExternalMount();
        }
        return;
    }
    Weapon::eWeaponry& weaponry = actor->GetWeaponry();
    // The first aim is used up here whatever the outcome. If the actor is just bringing the weapon
    // forward and is blocked, it is held back at once, without the usual delay.
    if (weaponry.firstAim) {
        weaponry.firstAim = 0;
        if (StateHas(actor, "stop-hold-back") && IsBarrelBlocked(false)) {
            holdBackRequested = true;
            EnterExternalMount();
        }
        return;
    }
    const eStuffWeapon* description = m_weapon.GetDescription();
    const eTag aimTag = description ? description->states[eStuffWeapon::StateAim] : eTag();
    // While the actor is in his aiming or looking state no new hold-back is started, and the
    // blocked time counted so far is kept.
    if ((!aimTag.IsEmpty() && FsmRuns(actor) && actor->GetFsm().CurrentStateHas(aimTag)) || StateHas(actor, "looking"))
        return;
    if (!IsBarrelBlocked(true)) {
        blockedTime = 0;
        return;
    }
    blockedTime += quant;
    // The blocked time has to pass the delay, not just reach it. With quants of 50 the fourth
    // blocked one gives 200 and the fifth 250, and only then is the weapon pulled back. A single
    // free quant starts the count again.
    if (blockedTime > kHoldBackDelay) {
        holdBackRequested = true;
        blockedTime = 0;
        EnterExternalMount();
    }
}

// Under manual control the point is what a shot along the present barrel would strike first; if it
// strikes nothing, or the actor is not under manual control, it is the point stored by the last
// Aim.
Vector3 eSolvingAimer::GetTargetPoint() const
{
    const eActor* actor = m_weapon.GetActor();
    if (!actor || !actor->GetWeaponry().IsManual())
        return targetPoint;
    static std::vector<eTraceRecord> hits;
    m_weapon.GetShooter().PredictHits(hits, nullptr, 1076738u);
    return hits.empty() ? targetPoint : hits[0].point;
}

// The order of the tests makes the answer. An operatable ally anywhere in the hits comes first,
// giving 4, or 3 if he is the one aimed at; then the target itself among the hits gives 3; then a
// path that passes within 10 units of the aim point gives 3. Otherwise no hits give 2, and
// anything else gives 5 with the last hit in out.
int32_t eSolvingAimer::EvaluateHits(const std::vector<eTraceRecord>& hits, const std::vector<Vector3>& path,
                                    const eTarget& target, eTraceRecord& out) const
{
    const eActor* own = m_weapon.GetActor();
    const eActor* aimed = target.GetActor();
    for (const eTraceRecord& hit : hits) {
        if (hit.kind != eTraceRecord::KindBox && hit.kind != eTraceRecord::KindVolume)
            continue;
        const eActor* actor = eActor::Cast(hit.entity);
        if (actor && own && actor->IsOperatable() &&
            Scene::GetPlayerRelation(own->GetPlayer(), actor->GetPlayer()) == Scene::RelationAlly) {
            out = hit;
            return actor == aimed ? 3 : 4;
        }
    }
    if (aimed)
        for (const eTraceRecord& hit : hits)
            if (hit.entity == aimed)
                return 3;
    const Vector3 point = target.GetAimPoint();
    for (size_t i = 1; i < path.size(); ++i)
        if (Vector3 nearest; Geometry::PointSegmentDistance(path[i - 1], path[i], point, nearest) <= 10.0f)
            return 3;
    if (hits.empty())
        return 2;
    out = hits.back();
    return 5;
}

// Judges the pose as it stands and moves no joint, unlike ComputeAim. A blocked barrel gives 5 and
// leaves hit as the caller passed it.
int32_t eSolvingAimer::CheckLineOfFire(const eTarget& target, eTraceRecord& hit)
{
    if (IsBarrelBlocked(false))
        return 5;
    static std::vector<eTraceRecord> hits;
    static std::vector<Vector3> path;
    path.clear();
    m_weapon.GetShooter().PredictHits(hits, &path, kProbeFlags);
    return EvaluateHits(hits, path, target, hit);
}

// Drives the chain several times, because moving the joints moves the muzzle and with it the ray
// to the point. It stops after five passes, at a very small error, or once a pass brings no gain:
// errors of 0.2, 0.05 and 0.05 end at the third. The joints stay where the last pass left them, so
// callers that only ask a question keep them in an ePoseKeeper.
bool eSolvingAimer::ReachPoint(const Vector3& point, float& error, int32_t& limit)
{
    limit = 0;
    const eIkRequest goal{point, eIkRequest::ModeAimRay};
    float best = 1e30f;
    bool reached = false;
    for (int pass = 0; pass < 5; ++pass) {
        reached = DriveChain(goal, 0);
        const float e = GetAimError(goal);
        if (!(e < best))
            break;
        best = e;
        if (e <= 0.001f)
            break;
    }
    error = best < 1e29f ? best : GetAimError(goal);
    limit = GetLimitCode();
    // A chain that stops short of the goal by more than the tolerance lies
    // out of reach.
    const eStuffWeapon* description = m_weapon.GetDescription();
    const float tolerance = description ? description->aimingTolerance : 0.17453292f;
    // Deliberately wide: with the default tolerance of 10 degrees, an error below 40 still counts
    // as within reach. Both callers then test the barrel's angle against the plain tolerance.
    return reached || error < tolerance * 4.0f;
}

namespace {

// The chain's IK bones and their values, put back after a hypothetical aim:
// the value, and what the last solve and step had left, so that a question
// leaves the turret neither turned nor seeming to turn.
class ePoseKeeper
{
public:
    // Takes down the joints from the aim bone up to and including the terminator, and the root's
    // matrix as well, since ComputeAim may set the actor elsewhere for its question.
    ePoseKeeper(eBone* aim, eBone* root) : m_root(root)
    {
        if (root)
            m_rootLocal = root->GetLocalMatrix();
        for (eBone* bone = aim; bone; bone = bone->GetParent()) {
            if (auto* one = dynamic_cast<eSingleParameterIkBone*>(bone))
                m_ones.push_back({one, one->GetValue(), one->GetSolvedValue(), one->GetTargetValue(),
                                  one->GetStepTarget()});
            else if (auto* socket = dynamic_cast<eSocketBone*>(bone))
                m_sockets.push_back({socket, socket->GetValue(), socket->GetSolvedValue(),
                                     socket->GetTargetValue(), socket->GetStepTarget()});
            if (bone->IsTerminator())
                break;
        }
    }
    ~ePoseKeeper()
    {
        // SetValue comes before RestoreSolve, so that the kept solved, target and step values are
        // the last ones written. The root follows the joints, and its update then rebuilds the
        // world matrices from both.
        for (const auto& kept : m_ones) {
            kept.bone->SetValue(kept.value);
            kept.bone->RestoreSolve(kept.solved, kept.target, kept.step);
        }
        for (const auto& kept : m_sockets) {
            kept.bone->SetDirection(kept.value);
            kept.bone->RestoreSolve(kept.solved, kept.target, kept.step);
        }
        if (m_root) {
            m_root->SetLocalMatrix(m_rootLocal);
            m_root->UpdateSubtreeWorldMatrices();
        }
    }
    ePoseKeeper(const ePoseKeeper&) = delete;
    ePoseKeeper& operator=(const ePoseKeeper&) = delete;

private:
    template <class B, class T> struct eKept
    {
        eRefPtr<B> bone;
        T value, solved, target, step;
    };
    eBone* m_root;
    Matrix34 m_rootLocal;
    std::vector<eKept<eSingleParameterIkBone, float>> m_ones;
    std::vector<eKept<eSocketBone, Vector3>> m_sockets;
};

} // namespace

// Answers for the present place or, if position is given, for the actor standing there. 0 means no
// aim bone, 1 out of reach, 2 barrel outside the tolerance or a shot that meets nothing, 5 a
// blocked barrel or another obstacle; 3 and 4 come from EvaluateHits. chainState is set only when
// the point is within reach.
int32_t eSolvingAimer::ComputeAim(const eTarget& target, int32_t& chainState, eTraceRecord& hit, const Vector3* position)
{
    chainState = 0;
    hit = eTraceRecord();
    eBone* aim = GetAimBone();
    if (!aim)
        return 0;
    eBone* skeleton = OwnSkeleton();
    const Vector3 point = target.GetAimPoint();
    int32_t result;
    {
        // Lives until the end of this block. The reach test, the barrel test and the predicted
        // hits all need the tried pose and so stay inside it; the world matrices below are rebuilt
        // after the joints are back.
        ePoseKeeper keeper(aim, skeleton);
        if (position && skeleton) {
            // Placed there facing the point.
            Matrix34 placed = skeleton->GetLocalMatrix();
            const float heading = std::atan2(point.y - position->y, point.x - position->x);
            // The rotation matrix has axes of unit length, so the skeleton's own scale is measured
            // first and multiplied back in; otherwise a scaled actor would be tested at another
            // size.
            const Vector3 scale(placed.X.Length(), placed.Y.Length(), placed.Z.Length());
            Matrix34 turn;
            Matrix34::SetRotationZ(turn, heading);
            placed.X = turn.X * scale.x;
            placed.Y = turn.Y * scale.y;
            placed.Z = turn.Z * scale.z;
            placed.T = *position;
            skeleton->SetLocalMatrix(placed);
            skeleton->UpdateSubtreeWorldMatrices();
        }
        // Read before the passes: they set the turret on its solution at once.
        const bool turning = !position && MayTurnActor() && TurretTurning();
        float error = 0.0f;
        int32_t limit = 0;
        bool reached = ReachPoint(point, error, limit);
        // An actor who is about to turn with his turret is judged as he will stand afterwards: he
        // is set facing the point and the reach is worked out again, which replaces the first
        // answer.
        if (turning && skeleton) {
            Matrix34 placed = skeleton->GetLocalMatrix();
            const Vector3 at = placed.T;
            const float heading = std::atan2(point.y - at.y, point.x - at.x);
            const Vector3 scale(placed.X.Length(), placed.Y.Length(), placed.Z.Length());
            Matrix34 turn;
            Matrix34::SetRotationZ(turn, heading);
            placed.X = turn.X * scale.x;
            placed.Y = turn.Y * scale.y;
            placed.Z = turn.Z * scale.z;
            skeleton->SetLocalMatrix(placed);
            skeleton->UpdateSubtreeWorldMatrices();
            reached = ReachPoint(point, error, limit);
        }
        const eStuffWeapon* description = m_weapon.GetDescription();
        const float tolerance = description ? description->aimingTolerance : 0.17453292f;
        if (!reached) {
            result = 1;
        } else {
            chainState = limit;
            const float angle = AngleBetween(GetAimDirection(), point - GetAimPoint());
            if (!(angle < tolerance)) {
                result = 2;
            } else if (IsBarrelBlocked(false)) {
                result = 5;
            } else {
                static std::vector<eTraceRecord> hits;
                static std::vector<Vector3> path;
                path.clear();
                m_weapon.GetShooter().PredictHits(hits, &path, kProbeFlags);
                result = EvaluateHits(hits, path, target, hit);
                // The overlay's variable lives with the scene's overlays.
                Core::eConsoleVar* traces = Core::eConsoleVar::FindAny("v_aimTraces");
                const int* on = traces ? traces->As<int>() : nullptr;
                if (on && *on != 0)
                    m_weapon.tracedPath = path;
            }
        }
    }
    if (aim->GetParent())
        aim->GetRoot()->UpdateSubtreeWorldMatrices();
    return result;
}

// The lighter question: it looks at joints and angle but traces no shot, so allies and obstacles
// do not affect the answer. A turret still turning on an actor who may turn gives MustTurn, even
// when the point was reached.
int32_t eSolvingAimer::CheckAim(const eTarget& target, int32_t& chainState, int flag)
{
    (void)flag;
    chainState = 0;
    eBone* aim = GetAimBone();
    if (!aim)
        return NotAimedAtLimit;
    const Vector3 point = target.GetAimPoint();
    int32_t result;
    {
        ePoseKeeper keeper(aim, OwnSkeleton());
        const bool turning = MayTurnActor() && TurretTurning();
        float error = 0.0f;
        int32_t limit = 0;
        const bool reached = ReachPoint(point, error, limit);
        const eStuffWeapon* description = m_weapon.GetDescription();
        const float tolerance = description ? description->aimingTolerance : 0.17453292f;
        if (turning)
            result = MustTurn;
        else if (!reached)
            result = NotAimedAtLimit;
        else {
            chainState = limit;
            result = AngleBetween(GetAimDirection(), point - GetAimPoint()) < tolerance ? Aimed : NotAimedAtLimit;
        }
    }
    if (aim->GetParent())
        aim->GetRoot()->UpdateSubtreeWorldMatrices();
    return result;
}

// ---- sniping

eSnipingAimer::eSnipingAimer(eWeapon& weapon) : eBulletAimer(weapon)
{
    const eStuffWeapon* description = m_weapon.GetDescription();
    const eSprite* cursor = description && description->special ? description->special->GetCursor() : nullptr;
    if (!cursor)
        return;
    // The marker is the aimer's own copy of the description's cursor, so restarting its animation
    // leaves the shared sprite alone. Without a cursor it stays null, which RestartMarker allows
    // for.
    m_marker = eRefPtr<eSprite>::Adopt(static_cast<eSprite*>(cursor->CreateEmpty()));
    m_marker->CopyFrom(*cursor, 0);
}

eSnipingAimer::~eSnipingAimer() = default;

void eSnipingAimer::RestartMarker(int flags)
{
    ++markerRestarts;
    if (m_marker)
        m_marker->ResetAnimation(flags);
}

void eSnipingAimer::Restart()
{
    eBulletAimer::Restart();
    markerShown = true;
}

void eSnipingAimer::Reset(int full)
{
    eBulletAimer::Reset(full);
    if (full != 0) {
        m_weapon.SetFlag(eWeapon::FlagSniperView, false);
        markerShown = false;
    }
}

// Adds conditions to the ordinary aim, in this order: the barrel is on target and the weapon
// ready, the target has kept its direction, and the shot is clear for the whole preparation time.
// snipingStart is the time the preparation began, and 0 means that it has not begun.
int32_t eSnipingAimer::Aim()
{
    const int32_t now = eQuantControl::Instance().GetGameTime();
    if (snipingStart == 0) {
        m_weapon.SetFlag(eWeapon::FlagSniperView, false);
        RestartMarker(64);
    }
    markerPosition = m_weapon.GetTarget().GetPosition();
    int32_t r = eBulletAimer::Aim();
    if ((r != Aimed && r != AimedAtLimit) || !m_weapon.IsReady()) {
        snipingStart = 0;
        return r;
    }
    const eActor* actor = m_weapon.GetActor();
    const Vector3 from = actor ? actor->GetPosition() : GetAimPoint();
    const Vector3 at = m_weapon.GetTarget().GetPosition();
    // The whole direction: a target that climbs or drops away by as much
    // has moved as far as one that went aside.
    Vector3 now3 = at - from, was = lastTargetPosition - from;
    // The dot product of 0.99 allows about 8 degrees, or roughly 142 units sideways at a distance
    // of 1000. The kept position changes only when this test fails, so slow steps add up until
    // they exceed the limit and the preparation starts again.
    if (Vector3::Normalize(now3) <= 0.0f || Vector3::Normalize(was) <= 0.0f || Vector3::Dot(now3, was) < 0.99f) {
        snipingStart = 0;
        lastTargetPosition = at;
        return NotAimed;
    }
    // Every 0.2 s, the first period at a drawn phase so that many snipers
    // do not check in the same quant.
    eQuantTimer timer(checkDeadline);
    const bool due = timer.TickPeriodic(0.2f);
    // The timer lives only for this call; its deadline is kept as a plain number, which
    // SaveKindState can then write.
    checkDeadline = timer.GetDeadline();
    if (due) {
        eTraceRecord hit;
        // A point is checked as an actor is: counting only actors, a point
        // attack with the weapon ready never had a clear shot and never fired.
        clearShot = m_weapon.GetRequester() == 1 || CheckLineOfFire(m_weapon.GetTarget(), hit) == Aimed;
    }
    const eStuffWeapon* description = m_weapon.GetDescription();
    const float prepare = description && description->special ? description->special->prepareTime : 0.0f;
    if (clearShot) {
        lastClearShot = now;
        if (snipingStart == 0) {
            snipingStart = now;
            markerReady = true;
            RestartMarker(80);
        }
        // The start is in game time and prepareTime in seconds: with 1.5 the shot is released once
        // 1500 have passed. Until then control falls through to the distance test at the end.
        if (float(now - snipingStart) >= prepare * 1000.0f) {
            m_weapon.SetFlag(eWeapon::FlagSniperView, true);
            return r;
        }
    } else {
        // Losing the clear shot throws away the preparation made so far, but the answer turns to
        // NotAimedAtLimit only after more than 500 without one, so a short cover does not count as
        // a lost position.
        snipingStart = 0;
        if (now - lastClearShot > 500)
            return NotAimedAtLimit;
    }
    // At close quarters the preparation is not waited for. With a range of 1000 a target 250 units
    // away gets the plain aim result at once, while one at 400 stays unaimed until the time is up.
    return (at - from).Length() < 0.3f * m_weapon.GetRange() ? r : NotAimed;
}

void eSnipingAimer::SaveKindState(eSDLWriter& writer) const
{
    WriteVector(writer, lastTargetPosition);
    writer.WriteInteger(markerShown ? 1 : 0);
    // Times as their age or what is left: the loaded clock goes on.
    const int32_t now = eQuantControl::Instance().GetGameTime();
    // One is added so that a preparation begun in this very quant, whose age is 0, is not taken
    // for none. Begun at 4200 and saved at 5000 it is written as 801, and loaded at a clock of
    // 9000 it becomes 8200.
    writer.WriteInteger(snipingStart != 0 ? now - snipingStart + 1 : 0);
    writer.WriteInteger(markerReady ? 1 : 0);
    // Armed, even when due in this very quant: a load that found it unarmed
    // would draw its phase again.
    writer.WriteInteger(checkDeadline != 0 ? std::max(checkDeadline - now, 0) + 1 : 0);
    writer.WriteInteger(clearShot ? 1 : 0);
    writer.WriteInteger(now - lastClearShot);
}

void eSnipingAimer::LoadKindState(eSavedNumbers& saved)
{
    if (!saved.HasMore())
        return;
    const int32_t now = eQuantControl::Instance().GetGameTime();
    lastTargetPosition = saved.Vector();
    markerShown = saved.Bool();
    const int32_t age = saved.Int();
    snipingStart = age > 0 ? now - (age - 1) : 0;
    markerReady = saved.Bool();
    const int32_t check = saved.Int();
    checkDeadline = check > 0 ? now + check - 1 : 0;
    // A deadline of 0 stands for an unarmed timer. A check of 1 loaded at a clock of 0 would come
    // out as just that, so it is moved to 1.
    if (check > 0 && checkDeadline == 0)
        checkDeadline = 1;
    clearShot = saved.Bool();
    lastClearShot = now - saved.Int();
}

// ---- bullets

bool eBulletAimer::IsDirect(float horizontal) const
{
    const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(m_weapon.GetDescription()));
    if (!description)
        return false;
    const bool kind = description->IsKind("weapon_bullet") || description->IsKind("weapon_flame");
    // Close targets are aimed at along a straight line, without a trajectory. The distance is
    // taken in the plane only, and curved weapons are left out because their barrel has to be
    // raised even at short range.
    return horizontal < 80.0f && kind && description->aimType != eStuffWeaponBullet::AimCurved;
}

void eBulletAimer::TakeBallistics()
{
    const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(m_weapon.GetDescription()));
    // Without a bullet description the earlier values stay. Solve may later change both numbers
    // for a lobbed shot, so they need not match the description.
    if (!description)
        return;
    speed = description->speed;
    gravityFactor = description->gravity;
}

// Finds the time at which a bullet of the present speed meets the target, from |d + v t| = speed
// t. For d (100, 0, 0), v (0, 3, 0) and speed 5, a is -16, b 0 and c 10000, so t is 25 and the
// lead (0, 75, 0): the bullet flies 125 units, which is 5 times 25.
Vector3 eBulletAimer::GetLead(const Vector3& point, const Vector3& v) const
{
    if (!GetAimBone() || v.LengthSq() <= 0.0f || !(speed > 0.0f))
        return Vector3();
    const Vector3 d = point - GetAimPoint();
    const float a = v.LengthSq() - speed * speed, b = 2.0f * Vector3::Dot(d, v), c = d.LengthSq();
    float t;
    // Target and bullet are equally fast, so the squared term vanishes and a linear equation is
    // left. If b vanishes too there is no meeting time to find.
    if (std::fabs(a) < 1e-12f) {
        if (std::fabs(b) < 1e-12f)
            return Vector3();
        t = -c / b;
    } else {
        const float disc = b * b - 4.0f * a * c;
        if (disc < 0.0f)
            return Vector3();
        const float root = std::sqrt(disc);
        // For a target slower than the bullet, a is negative and the two roots lie on either side
        // of zero, so the larger one is the time ahead.
        t = std::max((-b + root) / (2.0f * a), (-b - root) / (2.0f * a));
    }
    if (!(t > 0.0f))
        return Vector3();
    return v * t;
}

// Works in one of two ways. A direct weapon keeps its speed and looks for the angle; the others
// get an angle from the distance and look for the speed that reaches the point at that angle. The
// second way leaves speed and gravityFactor changed, and later calls of GetLead use that speed.
bool eBulletAimer::Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start)
{
    const eStuffWeaponBullet* description = eStuffWeaponBullet::FromStuff(static_cast<const eStuff*>(m_weapon.GetDescription()));
    if (!description) {
        Fallback(start, target, direction);
        return false;
    }
    const Vector3 A = AimPointFor(target, origin, start);
    if (speed <= 0.0f)
        TakeBallistics();
    if (description->aimType == eStuffWeaponBullet::AimDirect) {
        Geometry::LaunchSolution solutions[2];
        const float k = gravityFactor >= 0.0f ? gravityFactor : description->gravity;
        if (speed > 0.0f && Geometry::SolveLaunch(speed, start, A, -(k * kGravity), solutions) > 0) {
            direction = solutions[0].direction;
            return true;
        }
        Fallback(start, target, direction);
        return false;
    }
    const float aimRange = description->GetDefaultParams().aimRange;
    // No aiming range: the nearest lob.
    const float G = aimRange > 0.0f ? std::clamp((A - start).Length() / aimRange, 0.0f, 1.0f) : 0.0f;
    float alpha, multiplier;
    eActor* actor = m_weapon.GetActor();
    if (actor && (actor->GetKind() & eEntity::KindHuman)) {
        // A human raises the barrel by up to 30 degrees: 15 at half the range, and none right at
        // the muzzle.
        alpha = G * 0.5235988f;
        multiplier = 1.0f;
    } else if (description->aimType == eStuffWeaponBullet::AimAdaptive) {
        alpha = G * 0.7853982f;
        multiplier = 1.0f;
    } else {
        // The other lobs go the opposite way: 85 degrees with full gravity close by, down to 50
        // degrees with 0.3 of the gravity at full range.
        alpha = 0.87266463f + (1.0f - G) * 0.61086524f;
        multiplier = 0.3f + 0.7f * (1.0f - G);
    }
    gravityFactor = multiplier * description->gravity;
    Vector3 out;
    const float s = LaunchSpeed(A - start, alpha, gravityFactor * kGravity, out);
    if (s > 0.00001f) {
        speed = s;
        direction = out;
        return true;
    }
    // No speed fits this angle, so the description's speed is put back before falling to 45
    // degrees; a value from an earlier lob would otherwise remain.
    speed = description->speed;
    Fallback(start, target, direction);
    return false;
}

// ---- throws

void eThrowingAimer::TakeBallistics()
{
    const eStuff* ammo = m_weapon.GetAmmo().GetStuff();
    eActor* actor = m_weapon.GetActor();
    if (!ammo && actor)
        ammo = Inventory::GetRightHandStuff(actor);
    if (!ammo || !ammo->throwable)
        return;
    const Stuff::eThrowable& t = *ammo->throwable;
    Vector3 direction;
    // The greatest throwing speed is the one that carries the item over its full range on level
    // ground at its starting angle. Solve uses it as the upper limit for each throw without a
    // constant speed.
    const float s = LaunchSpeed(Vector3(t.range, 0.0f, 0.0f), t.startAngle, kGravity, direction);
    throwSpeed = maxThrowSpeed = s;
}

Vector3 eThrowingAimer::GetLead(const Vector3& point, const Vector3& v) const
{
    // Lead is worked out with the level part of a throw at 45 degrees, about 0.707 of the greatest
    // speed, since only that part closes the distance in the plane.
    const float s = 0.70710677f * maxThrowSpeed;
    if (!GetAimBone() || v.LengthSq() <= 0.0f || !(s > 0.0f))
        return Vector3();
    const Vector3 d = point - GetAimPoint();
    const float a = v.LengthSq() - s * s, b = 2.0f * Vector3::Dot(d, v), c = d.LengthSq();
    if (std::fabs(a) < 1e-12f)
        return Vector3();
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return Vector3();
    const float root = std::sqrt(disc);
    const float t = std::max((-b + root) / (2.0f * a), (-b - root) / (2.0f * a));
    return t > 0.0f ? v * t : Vector3();
}

// An item with a constant speed gets its angle from SolveLaunch and is not probed. For the others
// the angle is given, the speed is fitted to the distance, and ProbeThrow checks the flight and
// may make it steeper.
bool eThrowingAimer::Solve(Vector3& direction, const Vector3& target, const Vector3& origin, const Vector3& start)
{
    eActor* actor = m_weapon.GetActor();
    const eStuff* stuff = actor ? Inventory::GetRightHandStuff(actor) : nullptr;
    if (!stuff)
        stuff = m_weapon.GetAmmo().GetStuff();
    if (!stuff || !stuff->throwable) {
        Fallback(start, target, direction);
        return false;
    }
    const Stuff::eThrowable& t = *stuff->throwable;
    if (t.constantSpeed > 0.0f) {
        throwSpeed = t.constantSpeed;
        Geometry::LaunchSolution solutions[2];
        if (Geometry::SolveLaunch(throwSpeed, start, target, -kGravity, solutions) > 0) {
            direction = solutions[0].direction;
            return true;
        }
        Fallback(start, target, direction);
        return false;
    }
    Vector3 D = target - start;
    const float radius = stuff->possibleDamageRadius;
    // Keeps the throw from landing closer than the damage radius: with a radius of 80 and a target
    // 20 away, the offset becomes 80 units in the plane, with the target's height difference
    // unchanged.
    if (radius > Horizontal(D)) {
        Vector3 flat(target.x - origin.x, target.y - origin.y, 0.0f);
        if (Vector3::Normalize(flat) <= 0.0f)
            flat = Vector3(1.0f, 0.0f, 0.0f);
        D.x = flat.x * radius;
        D.y = flat.y * radius;
    }
    if (maxThrowSpeed <= 0.0f)
        TakeBallistics();
    float s = LaunchSpeed(D, t.startAngle, kGravity, direction);
    if (s < 0.0f)
        s = maxThrowSpeed;
    // A target beyond the greatest speed is still thrown at, but the throw falls short of it.
    if (maxThrowSpeed > 0.0f)
        s = std::min(s, maxThrowSpeed);
    throwSpeed = s;
    if (!(s > 0.0f))
        return false;
    // Kept for ClearObstacle, which has to fit steeper throws to this same offset, including a
    // distance widened above.
    m_offset = D;
    return ProbeThrow(direction, target, start, *stuff);
}

namespace {

// The farthest point of the entity's volumes from its position, in the plane.
float RadiusOf(eGameEntity* entity)
{
    // Without an item in the hand the radius is 0, and the side probes then run along the middle
    // one.
    if (!entity)
        return 0.0f;
    static std::vector<Vector3> points;
    float radius = 0.0f;
    const Vector3 at = entity->GetPosition();
    for (const auto& volume : entity->GetVolumes().Items()) {
        points.clear();
        volume->CollectPoints(points);
        for (const Vector3& p : points)
            radius = std::max(radius, std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y)));
    }
    return radius;
}

} // namespace

// Flies the throw along three parallel paths, through the middle and shifted by the item's radius
// to each side, so that its width is considered as well. The counter runs 2, 1, 0 for middle,
// first side and second side. An obstacle steepens the throw and some probes are repeated, with
// ten runs at most.
bool eThrowingAimer::ProbeThrow(Vector3& direction, const Vector3& target, const Vector3& start, const eStuff& stuff)
{
    (void)stuff;
    static std::vector<eTraceRecord> hits;
    eActor* actor = m_weapon.GetActor();
    const float r = RadiusOf(actor ? Inventory::GetRightHandEntity(actor) : nullptr);
    const eGameEntity* targetEntity = m_weapon.GetTarget().GetActor();
    uint32_t flags = 0x100000u;
    if (m_weapon.GetRequester() == 1)
        flags = 0x140000u;
    // Sideways: across the throw's heading, in the plane.
    Vector3 side(-direction.y, direction.x, 0.0f);
    if (Vector3::Normalize(side) <= 0.0f)
        side = Vector3(0.0f, 1.0f, 0.0f);
    int counter = 2;
    float remembered = 0.0f;
    for (int run = 0; run < 10; ++run) {
        const float shift = counter == 2 ? 0.0f : counter == 1 ? r : -r;
        eTrajectoryProbe probe;
        probe.Init(actor, hits, start + side * shift, direction * throwSpeed);
        probe.gravity = kGravity;
        probe.SetFlags(flags);
        probe.Run();
        size_t first = 0;
        // Enemy soldiers at the front are what the throw is for, not obstacles.
        for (; first < hits.size() && actor; ++first) {
            const eActor* other = eActor::Cast(hits[first].entity);
            if (!other || other == actor || !Entity::HasKindTag(other, eTag("human")) ||
                Scene::GetPlayerRelation(actor->GetPlayer(), other->GetPlayer()) != Scene::RelationEnemy)
                break;
        }
        // Reaching the target itself counts as coming through, and so does a flight with no hit
        // left after the enemies at the front are passed over.
        if (first < hits.size() && (!targetEntity || hits[first].entity != targetEntity)) {
            const eTraceRecord& hit = hits[first];
            bool passed = false;
            if (counter == 2)
                remembered = hit.distance;
            else if (hit.distance >= remembered - 2.0f)
                passed = true;
            // A hit this near the target is as good as an arrival. The middle probe gets 2 units;
            // a side probe gets the item's width more, so 12 for a radius of 5.
            const float tolerance = (counter == 2 ? 0.0f : 2.0f * r) + 2.0f;
            if (!passed && (hit.point - target).Length() > tolerance) {
                // Only a box can be thrown over by going steeper; a hit of another kind ends the
                // attempt.
                if (hit.kind != eTraceRecord::KindBox)
                    return false;
                const Vector3 was = direction;
                const float wasSpeed = throwSpeed;
                if (!ClearObstacle(direction, start, m_offset, hit)) {
                    direction = was;
                    throwSpeed = wasSpeed;
                    return false;
                }
                // The middle probe again; after the last side the first side again.
                if (counter == 2)
                    continue;
                if (counter == 0) {
                    counter = 1;
                    continue;
                }
            }
        }
        // Every probe of the ten came through: a throw whose last side probe
        // is its tenth run counts as clear, as when the runs end early.
        if (--counter < 0)
            return true;
    }
    return true;
}

// Raises the throw step by step until its height above the obstacle's place is at least the
// obstacle's top. Direction and throwSpeed change only on success. The flight is measured at the
// horizontal distance of the hit point, with the top taken from the highest point of the volume.
bool eThrowingAimer::ClearObstacle(Vector3& direction, const Vector3& start, const Vector3& offset,
                                   const eTraceRecord& hit)
{
    static std::vector<Vector3> points;
    Vector3 top = hit.point;
    if (hit.volume) {
        points.clear();
        hit.volume->CollectPoints(points);
        for (const Vector3& p : points)
            top.z = std::max(top.z, p.z);
    }
    // When the hit is already at the top, or there is no volume to measure, the throw is made to
    // pass 10 units above the hit.
    if (std::fabs(top.z - hit.point.z) < 0.00001f)
        top.z = hit.point.z + 10.0f;
    const float horizontal = Horizontal(top - start);
    float fromVertical = std::acos(std::clamp(Unit(direction).z, -1.0f, 1.0f));
    for (;;) {
        // Three degrees at a time, ending 10 degrees short of the vertical. A throw at 45 degrees
        // is tried at 48, 51 and so on, each with a new speed so that it still comes down at the
        // offset.
        fromVertical -= 0.05235988f;
        if (!(fromVertical > 0.17453292f))
            return false;
        const float elevation = 1.5707964f - fromVertical;
        Vector3 candidate;
        float s = LaunchSpeed(offset, elevation, kGravity, candidate);
        if (s < 0.0f)
            s = maxThrowSpeed;
        if (maxThrowSpeed > 0.0f)
            s = std::min(s, maxThrowSpeed);
        if (!(s > 0.0f))
            continue;
        const float vh = s * std::cos(elevation);
        if (!(vh > 0.0f))
            continue;
        // The time to get above the obstacle at the level part of the speed; the next line gives
        // the height reached by then, which falls with the square of this time.
        const float t = horizontal / vh;
        const float z = start.z + s * std::sin(elevation) * t - 0.5f * kGravity * t * t;
        if (z >= top.z) {
            direction = candidate;
            throwSpeed = s;
            return true;
        }
    }
}

// ---- bombs

bool eBombAimer::Solve(Vector3& direction, const Vector3& target, const Vector3&, const Vector3& start)
{
    // A straight line to the target, with no account of speed or gravity. Only when start and
    // target coincide does it point straight down.
    direction = target - start;
    if (Vector3::Normalize(direction) <= 0.0f)
        direction = Vector3(0.0f, 0.0f, -1.0f);
    return true;
}

// ---- the factory

namespace {

eWeaponAimer* MakeAimer(eWeapon& weapon)
{
    const eStuffWeapon* description = weapon.GetDescription();
    // A weapon without a description gets the plain base aimer, so the weapon still has one to
    // call.
    if (!description)
        return new eWeaponAimer(weapon);
    const std::string& kind = description->typeWord.Str();
    if (Core::AsciiEqualNoCase(kind.c_str(), "weapon_bullet") || Core::AsciiEqualNoCase(kind.c_str(), "weapon_flame")) {
        // The sniper tag is looked at only for bullet and flame weapons; on a throwing or bombing
        // weapon it has no effect.
        if (description->allTags.Contains(eTag("sniper")))
            return new eSnipingAimer(weapon);
        return new eBulletAimer(weapon);
    }
    if (Core::AsciiEqualNoCase(kind.c_str(), "weapon_throwing"))
        return new eThrowingAimer(weapon);
    if (Core::AsciiEqualNoCase(kind.c_str(), "weapon_bombing"))
        return new eBombAimer(weapon);
    // A new kind of weapon needs its own branch above, since an unknown kind word ends in a fatal
    // error here.
    Core::RaiseFatalErrorFormat("eWeaponAimer", __LINE__, Core::format("Unknown aimer %1%") % kind);
}

} // namespace

// Puts MakeAimer in place as the aimer factory, so it belongs before the first weapon that needs
// one of these aimers; ReleaseAimers takes it out again.
void RegisterAimers()
{
    SetAimerFactory(&MakeAimer);
}

void ReleaseAimers()
{
    SetAimerFactory(nullptr);
}

} // namespace Actor::Weapon
