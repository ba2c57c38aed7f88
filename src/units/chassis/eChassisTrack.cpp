/*
 * Turns path tasks, manual key bits and tow or carrier positions into motion of the body.
 * Following a path and driving by keys share the speed and end in MoveTo, while turning on the
 * spot shares turnSpeed with keyed driving and ends in TurnInPlace; a positive turnSpeed is
 * clockwise throughout. Swerving steers by writing the same key bits that DriveQuant reads. Each
 * quant runs the base class first, then the roller and the tow, and the carrier kind last puts its
 * carriers back if the body moved. Drive state is appended class by class, so loading relies on
 * that same order.
 */
#include "units/chassis/eChassisTrack.h"
#include "units/chassis/eTracks.h"

#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "core/eQuantControl.h"
#include "core/eTextHelpers.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eSkeleton.h"
#include "entity/physics/ePlacement.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisMath.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/ePathBuilders.h"
#include "units/eActorParts.h"
#include "geometry/eSignedZeros.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Actor {

namespace {

using Core::kPi;
constexpr float kTwoPi = 6.2831855f;

// The ids must stay consecutive and in the order of the name table: registration computes them as
// KW_CarrierPlace plus the index, so index 1 gives 214, KW_CarrierBone.
enum : int32_t { KW_CarrierPlace = 213, KW_CarrierBone };
constexpr const char* kCarrierKeywordNames[] = {"CarrierPlace", "CarrierBone"};
eSDLKeyword* g_carrierKeywords = nullptr;
eSDLKeyword g_carrierNodes[std::size(kCarrierKeywordNames)];
eChassisRegistration g_trackKind;
eChassisRegistration g_carrierKind;

int32_t Period()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

float WrapPi(float a)
{
    // One correction is enough for the difference of two atan2 results, which stays within a full
    // turn either way: 3.0 - (-3.0) = 6.0 becomes about -0.283.
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    return a;
}

float SignWithTolerance(float x)
{
    return x > 0.00001f ? 1.0f : (x < -0.00001f ? -1.0f : 0.0f);
}

Vector2 Rotate(const Vector2& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector2(v.x * c - v.y * s, v.x * s + v.y * c);
}

Vector2 Unit2(const Vector2& v, const Vector2& fallback)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A vector too short to have a usable direction gives the fallback, which also avoids dividing
    // by zero.
    return length > 0.00001f ? Vector2(v.x / length, v.y / length) : fallback;
}

// Rows of an upright frame facing the heading.
void Frame(Matrix34& out, const Vector3& forward, const Vector3& up, const Vector3& at)
{
    // X is rebuilt from side and up, so it is the part of forward at right angles to up and the
    // rows stay orthogonal even if forward leans. If forward is parallel to up the cross product
    // vanishes and the Y axis stands in as side.
    const Vector3 side = UnitOr(Vector3::Cross(up, forward), Vector3(0.0f, 1.0f, 0.0f));
    out.X = Vector3::Cross(side, up);
    out.Y = side;
    out.Z = up;
    out.T = at;
    ClearNegativeZeros(out);
}

} // namespace

// ---- track

eChassisTrack::eChassisTrack()
{
    vehicleFlags = uint8_t((vehicleFlags | SwerveWithBudget) & ~ManualModeSpeed);
}

eChassis* eChassisTrack::CopyFrom(const eChassis& prototype, int mode)
{
    eChassisVehicle::CopyFrom(prototype, mode);
    if (const eChassisTrack* from = dynamic_cast<const eChassisTrack*>(&prototype)) {
        // Just the tuning values are taken over here; the bones and the last seen tow points
        // belong to one body and are not copied by this override.
        turnAcceleration = from->turnAcceleration;
        turnDeceleration = from->turnDeceleration;
    }
    return this;
}

void eChassisTrack::ApplyLocomotion(const eLocomotionParams& raw)
{
    eChassisVehicle::ApplyLocomotion(raw);
    // The base call has to come first, because turnRate is read after it. Dividing by the start
    // and stop times gives the change per time unit that takes the turn speed from zero to the
    // full rate, or back, in that time.
    turnAcceleration = turnRate / raw.turnStart;
    turnDeceleration = turnRate / raw.turnStop;
}

namespace {

// The gun's "cannon" extender when its module answers for it.
const Entity::eExtender* CrewedGun(const eGameEntity* owner)
{
    const Entity::eGameEntityServices& services = Entity::GameEntityServices();
    // Both callbacks are required together, since the callers invoke them without a check of their
    // own. With either one absent the gun counts as having no cannon, and the base class rules
    // apply.
    if (!owner || !services.cannonCanMove || !services.cannonState)
        return nullptr;
    return owner->FindExtender(eTag("cannon"));
}

} // namespace

bool eChassisTrack::CanCrewDrive() const
{
    const Entity::eExtender* cannon = CrewedGun(owner);
    if (!cannon)
        return eChassisVehicle::CanCrewDrive();
    return Entity::GameEntityServices().cannonCanMove(*cannon) && CanMove();
}

bool eChassisTrack::CanMoveNow() const
{
    const Entity::eExtender* cannon = CrewedGun(owner);
    if (!cannon)
        return eChassisVehicle::CanMoveNow();
    // The cannon branch replaces the base class test entirely, so the general conditions,
    // including a place link and a movement mode limit of -1, are checked again here.
    if (!CanMove() || owner->IsLinked() || movementModeLimit == -1)
        return false;
    if (Entity::GameEntityServices().cannonState(*cannon) != 1)
        return false;
    // Folded for moving, the gun goes only while its pushers are at their
    // places: the cannon hands them to the chassis as its driver places.
    if (!AreDriverPlacesManned())
        return false;
    return !((flags & FlagDisableMoveWhileFiring) && owner->IsFiringStationary());
}

float eChassisTrack::GetPathCost(const Locomotion::PathStatistics& statistics) const
{
    // Lengths are scaled by 0.05, so 400 units forward cost 400 * 0.05 * 0.15 = 3.0 and 400 in
    // reverse 3.8. A change of direction adds 2.0, so a plain reverse of that length beats driving
    // it forward with one extra switch (5.0).
    return statistics.forwardLength * 0.05f * 0.15f + statistics.reverseLength * 0.05f * 0.19f +
           2.0f * float(statistics.switches) + 0.42971835f * statistics.kinkAngle;
}

void eChassisTrack::CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag)
{
    if (route.size() < 2 || !owner)
        return;
    // The route comes with its destination first; the builders want the starting point at index 0,
    // hence the reversed copy.
    const std::vector<Vector2> points(route.rbegin(), route.rend());
    const bool backward = (flags & FlagDisableForward) != 0;
    // A chassis barred from going forward leads with its tail, so the start direction is compared
    // with the reversed facing.
    const Vector2 heading = backward ? Vector2(-facing.x, -facing.y) : facing;
    if (points.size() == 2) {
        std::vector<Locomotion::Path> candidates;
        // With a single leg there is no corner to round. Complete candidates are built from the
        // true facing and one is chosen, so the mode reversal at the end of this method does not
        // apply to them.
        Locomotion::BuildTwoPointCandidates(points[0], points[1], facing, turnRadius, candidates);
        ChooseLocomotionPath(path, candidates, facing, flag != 0);
        return;
    }
    Locomotion::eTurnCircleBuilder builder;
    builder.Init(points, turnRadius, 2.0f * turnRadius);
    const Vector2 first(points[1].x - points[0].x, points[1].y - points[0].y);
    // The present heading constrains the start only when the first leg lies less than 90 degrees
    // off it. Otherwise no start direction is given to the builder.
    if (first.x * heading.x + first.y * heading.y > 0.0f)
        builder.SetStartDirection(heading);
    // These steps depend on each other: circles are built, their conflicts resolved and their
    // passability checked before the tangents that join them are computed.
    builder.BuildCircles();
    builder.ResolveConflicts();
    const eActor* actor = owner;
    // The callback captures the actor pointer by value and prices a piece of trajectory for this
    // particular actor.
    builder.CheckPassability([actor](const Trajectory::Basic& piece, float from, float to) {
        return Pather::PieceCost(*actor, piece, from, to);
    });
    builder.ComputeTangents();
    Locomotion::AppendTurnCircles(path, builder);
    // The path was laid out as if the tail were the front, so its drive modes are swapped once it
    // is complete.
    if (backward)
        path.ReverseModes();
}

bool eChassisTrack::TurnToward(const Vector2& direction)
{
    const float d = WrapPi(std::atan2(direction.y, direction.x) - std::atan2(facing.y, facing.x));
    const float dt = float(Period());
    if (std::fabs(d) <= 0.005f) {
        // Within 0.005 rad, about 0.3 degrees, the turn counts as finished. Clearing the speed
        // keeps a leftover from carrying the body on in a later quant.
        turnSpeed = 0.0f;
        return true;
    }
    const float w = std::fabs(turnSpeed);
    const float decel = turnDeceleration;
    // The angle still covered while braking, which reduces to w * w / (2 * decel). At the default
    // deceleration a turn speed of 0.0005236 needs 1000 time units to stop and covers about 0.262
    // rad, or 15 degrees.
    const float stopping = decel > 0.0f ? w / decel * (w - (w / decel) * decel * 0.5f) : 0.0f;
    // Braking starts when the remaining angle is no longer than the stopping angle, or when the
    // body turns the wrong way. Since d is counter-clockwise and turnSpeed clockwise, equal signs
    // mean the wrong way; the speed then has to die down to zero before it can build up on the
    // other side.
    if (stopping >= std::fabs(d) || -d * turnSpeed < 0.0f) {
        const float step = dt * decel;
        turnSpeed = turnSpeed > 0.0f ? std::max(turnSpeed - step, 0.0f) : std::min(turnSpeed + step, 0.0f);
    } else {
        const float rate = GetTurnRate();
        turnSpeed = std::clamp(turnSpeed + SignWithTolerance(-d) * turnAcceleration * dt, -rate, rate);
    }
    // Limiting the step to the remaining angle keeps a long quant from swinging past the target.
    // The next call finds the error within tolerance and reports completion.
    TurnInPlace(std::clamp(turnSpeed * dt, -std::fabs(d), std::fabs(d)));
    return false;
}

int eChassisTrack::ExecuteRotate(eRotateTask& order, int phase)
{
    if (phase == PhaseEnd || !CanCrewDrive() || !owner || owner->IsSimulating())
        return StatusRefused;
    const Vector3& p = owner->GetPosition();
    return TurnToward(Vector2(order.aimPoint.x - p.x, order.aimPoint.y - p.y)) ? StatusDone : StatusRunning;
}

int eChassisTrack::ExecuteMove(eMoveTask& order, int phase)
{
    if (phase == PhaseEnd || !order.cursor || !order.path || !owner)
        return StatusRefused;
    Locomotion::PathCursor& cursor = *order.cursor;
    const int prepared = PrepareMove(cursor, phase == PhaseWait ? 2 : 0);
    // StatusRunning7 is the one result that lets the move go on; whatever else PrepareMove returns
    // is passed straight to the caller.
    if (prepared != StatusRunning7)
        return prepared;
    const Locomotion::Task* task = cursor.CurrentTask();
    // What is left to the stopping point of the current task. Without a task it falls to zero or
    // below, as nothing remains to drive.
    const float stop = (task ? task->stopDistance : 0.0f) - cursor.travelled;
    // A blocked mover first brakes with a stop distance of zero, and once at rest it just waits,
    // still reporting that it is running.
    if (phase == PhaseBlocked && speed == 0.0f)
        return StatusRunning;
    UpdateSpeedOnPath(phase == PhaseBlocked ? 0.0f : stop);
    if (UpdateBlockedTime())
        return StatusRefused;
    const Vector3& f = owner->GetPlacement().X;
    // Speed runs along the body's axis while the path is measured on the map, so only the
    // horizontal share counts: with f.z = 0.6 the factor is sqrt(1 - 0.36) = 0.8. While pushing,
    // the body makes no headway at all.
    const float travel = (flags & FlagPushing) ? 0.0f
                                               : speed * std::sqrt(std::max(1.0f - f.z * f.z, 0.0f)) * float(Period());
    float moved = travel;
    cursor.Step(moved);
    // Both start from the present position and facing, so they hold usable values even if the
    // cursor leaves one of them unset.
    Vector2 at(owner->GetPosition().x, owner->GetPosition().y), heading = facing;
    cursor.GetPoint(at);
    cursor.GetDirection(heading);
    // At either end of a path piece where the cursor has to stop, the remaining speed is dropped
    // so that it is not carried into the next piece.
    if ((cursor.t == 0.0f || cursor.t == 1.0f) && cursor.IsAtStop())
        speed = 0.0f;
    MoveTo(at, heading, float(directionSign) * travel);
    return cursor.IsAtEnd() ? StatusDone : StatusRunning;
}

void eChassisTrack::DriveQuant()
{
    if (!owner || CheckSlopeFall() || owner->IsSimulating())
        return;
    const float dt = float(Period());
    const uint32_t move = manualBits & (ManualForward | ManualBackward);
    const uint32_t turnKeys = manualBits & (ManualTurnA | ManualTurnB);
    // Opposite keys held together match neither comparison and so count as no command. A body that
    // still has speed goes on being handled without one, which lets it coast to a halt.
    const bool driveCommand = move == ManualForward || move == ManualBackward;
    const bool turnCommand = turnKeys == ManualTurnA || turnKeys == ManualTurnB;
    const bool driving = speed != 0.0f || driveCommand;
    const bool turning = turnSpeed != 0.0f || turnCommand;
    if (!driving && (flags & FlagCollisionTrack))
        RemoveCollisionTrack();
    const float rate = GetTurnRate();
    if (turning) {
        // Swerving builds up turn speed regardless of the manual mode, because UpdateSwerve
        // supplies the key bits. Otherwise it takes manual mode, a chassis able to move and a
        // single turn key, or the turn speed decays towards zero.
        if (IsSwerving() || (IsManual() && eChassis::CanMove() && turnCommand)) {
            turnSpeed += ((manualBits & ManualTurnA) ? 1.0f : -1.0f) * turnAcceleration * dt;
        } else {
            const float step = turnDeceleration * dt;
            turnSpeed = turnSpeed > 0.0f ? std::max(turnSpeed - step, 0.0f) : std::min(turnSpeed + step, 0.0f);
        }
        turnSpeed = std::clamp(turnSpeed, -rate, rate);
    }
    if (driving) {
        // The second argument is the signed share of the full turn rate in use, from -1 to 1, and
        // zero when the rate itself is zero.
        UpdateSpeedManual(driveCommand, rate > 0.0f ? turnSpeed / rate : 0.0f);
        if (speed == 0.0f)
            return;
        const float s = float(directionSign) * speed * dt;
        if (directionSign < 0)
            signals |= SignalBackward;
        signals |= SignalMoving;
        const Vector3& p = owner->GetPosition();
        const Vector3& x = owner->GetPlacement().X;
        const float along = (flags & FlagPushing) ? 0.0f : s;
        Vector2 target(p.x + x.x * along, p.y + x.y * along);
        Vector2 heading = facing;
        const float angle = dt * turnSpeed;
        // An arc needs a real step and a real angle, since the radius is their quotient. For s =
        // 10 and angle = 0.1 the radius is 10 / tan(0.1), about 99.7, and turning 0.1 rad around
        // it covers roughly 10 units again.
        if (turning && std::fabs(turnSpeed) > 0.00001f && std::fabs(s) > 0.00001f && std::tan(angle) != 0.0f) {
            // A positive turn speed turns clockwise: the centre on the right.
            const float radius = std::fabs(s / std::tan(angle));
            const float side = turnSpeed > 0.0f ? -1.0f : 1.0f;
            // (-facing.y, facing.x) points to the left of the body, so a side of -1 puts the
            // centre on the right.
            const Vector2 centre(p.x - facing.y * radius * side, p.y + facing.x * radius * side);
            // In reverse the position goes round the centre the other way, while the heading below
            // still turns by the same -angle.
            const float turn = -angle * (s > 0.0f ? 1.0f : -1.0f);
            const Vector2 around = Rotate(Vector2(p.x - centre.x, p.y - centre.y), turn);
            target = Vector2(centre.x + around.x, centre.y + around.y);
            heading = Rotate(facing, -angle);
            InsertArcTrack(float(directionSign) * speed, centre, radius * side);
        } else {
            InsertStraightTrack(float(directionSign) * speed);
        }
        // The target is corrected before the move, with the old position at hand, so MoveTo
        // receives the limited point.
        KeepInsideMapLimits(target, Vector2(p.x, p.y));
        MoveTo(target, heading, s);
    } else if (turning && turnSpeed != 0.0f) {
        // No headway and no drive command: the whole angle goes into a turn on the spot.
        TurnInPlace(turnSpeed * dt);
    }
}

void eChassisTrack::UpdateSwerve()
{
    // Swerving needs more than half the mode speed; slower than that, it ends at once and the key
    // bits are left as they are.
    if (std::fabs(speed) <= 0.5f * GetModeSpeed(0, 0)) {
        swerveState &= ~uint32_t(SwerveActive);
        return;
    }
    const uint32_t clock = swerveClock[1];
    const uint32_t duration = SwerveDuration();
    // The side is settled while the clock still reads zero and then kept for the rest of the
    // swerve.
    if (clock == 0) {
        swerveState &= ~uint32_t(SwerveSide1 | SwerveSide2);
        if (IsBroken()) {
            static const eTag kLeft("trackleft"), kRight("trackright");
            const bool left = IsComponentWhole(kLeft), right = IsComponentWhole(kRight);
            // Damage decides the side: only the right track broken gives SwerveSide2, while a
            // broken left one gives SwerveSide1 whether or not the right is whole. If neither is
            // broken no side bit is set, and the steering below falls to ManualTurnB.
            if (left && !right)
                swerveState |= SwerveSide2;
            else if (!left)
                swerveState |= SwerveSide1;
        } else {
            swerveState |= float(XRnd::Draw("rnd:a.sst.dq")) / 16777216.0f > 0.5f ? SwerveSide1 : SwerveSide2;
        }
    }
    // The clock splits the swerve into stages. With a duration of 500 the body is driven on up to
    // 500 with its turn bits untouched, driven and turned from 501 to 999, and from 1000 on only
    // turned, with the drive bits cleared.
    manualBits &= ~uint32_t(ManualForward | ManualBackward);
    if (clock < 2 * duration)
        manualBits |= speed < 0.0f ? ManualBackward : ManualForward;
    if (clock > duration)
        manualBits = (manualBits & ~uint32_t(ManualTurnA | ManualTurnB)) |
                     ((swerveState & SwerveSide1) ? ManualTurnA : ManualTurnB);
}

void eChassisTrack::Quant()
{
    eChassisVehicle::Quant();
    if (!owner || owner->IsSimulating())
        return;
    // The roller and the tow work from the body as the base quant leaves it, so they come after
    // it.
    RollerQuant();
    TowQuant();
}

void eChassisTrack::RollerQuant()
{
    auto* joint = dynamic_cast<eSingleParameterIkBone*>(rollerJoint);
    if (!roller || !joint)
        return;
    const Vector3& at = roller->GetWorldPosition();
    // The gap between the bottom of the roller and the ground, negative when the roller is sunk
    // in.
    const float h = at.z - GroundHeight(at.x, at.y) - rollerRadius;
    if (std::fabs(h) >= 0.5f) {
        // The joint closes the gap gradually: a gap of 5 changes it by 0.05, while a gap of 30 is
        // held to 0.1. Gaps under 0.5 are ignored, so the roller does not jitter around its
        // resting height.
        float value = joint->GetValue() - std::clamp(0.01f * h, -0.1f, 0.1f);
        joint->Constrain(value);
        joint->SetValue(value);
    }
}

bool eChassisTrack::TowQuant()
{
    if (!owner || !owner->IsLinked())
        return false;
    Entity::ePlaceLink& link = owner->GetPlaceLink();
    eGameEntity* carrier = link.GetCarrier();
    eBone* hookBone = link.GetBone();
    if (link.GetKind() != Entity::ePlaceLink::KindTowed || !carrier || !hookBone)
        return false;
    const Vector3 hook = hookBone->GetWorldPosition();
    const Vector3 anchor = carrier->GetPosition();
    // An exact comparison is intended: while neither the hook nor the tower has moved, the body
    // stays where it is and no tracks or wheel turns are added.
    if (hook.x == towHook.x && hook.y == towHook.y && hook.z == towHook.z && anchor.x == towAnchor.x &&
        anchor.y == towAnchor.y && anchor.z == towAnchor.z)
        return false;
    towHook = hook;
    towAnchor = anchor;
    // A copy taken before SetPlacement, needed afterwards to measure how far the body was dragged.
    const Vector3 from = owner->GetPosition();
    // The trail's length: from the body's origin to its own eye on the hook.
    float length = 0.0f;
    if (eBone* eye = link.GetOwnBone()) {
        const Vector3& e = eye->GetWorldPosition();
        length = std::hypot(e.x - from.x, e.y - from.y);
    }
    // The tower's line behind the hook: the body swings at most 45 degrees off it.
    const Vector3& ax = carrier->GetPlacement().X;
    // Each direction has its fallback: a tower whose axis has no horizontal part leaves the body's
    // own tail direction, and a body standing right on the hook takes the line behind the tower.
    const Vector2 behind = Unit2(Vector2(-ax.x, -ax.y), Vector2(-facing.x, -facing.y));
    Vector2 direction = Unit2(Vector2(from.x - hook.x, from.y - hook.y), behind);
    const float off = WrapPi(std::atan2(direction.y, direction.x) - std::atan2(behind.y, behind.x));
    // A body 60 degrees off the line is put at 45 on the same side, as the sign of the angle is
    // kept.
    if (std::fabs(off) > kPi * 0.25f)
        direction = Rotate(behind, off > 0.0f ? kPi * 0.25f : -kPi * 0.25f);
    // The body faces its hook, the trail end toward the tower.
    SetPlacement(Vector2(hook.x + direction.x * length, hook.y + direction.y * length), Vector2(-direction.x, -direction.y));
    const Vector3 to = owner->GetPosition();
    const Vector3& x = owner->GetPlacement().X;
    // The displacement projected on the new forward axis, so wheels and belts run backwards when
    // the body is pushed back.
    const float along = (to.x - from.x) * x.x + (to.y - from.y) * x.y + (to.z - from.z) * x.z;
    RotateWheels(along);
    // Dragged along, it prints and its belts turn as if it drove.
    if (tracks) {
        tracks->Mark(true);
        tracks->ScrollSides(along, along);
    }
    // A hook torn more than 1.5 m from the eye lets go when its place says so.
    eBone* eye = link.GetOwnBone();
    Entity::ePlacer& placer = carrier->GetPlacer();
    if (eye && !placer.IsShared())
        for (const Entity::ePlacer::ePlace& place : placer.GetPlaces())
            if (place.linkBone == hookBone && (place.flags & 0x10)) {
                const Vector3& e = eye->GetWorldPosition();
                if (std::hypot(e.x - hook.x, e.y - hook.y) > 30.0f)
                    link.Unlink();
                // The first flagged place on this hook decides. Leaving the loop here also means
                // the places are not walked any further after an unlink.
                break;
            }
    return true;
}

void eChassisTrack::GetDriveState(eDriveState& state) const
{
    eChassisVehicle::GetDriveState(state);
    // Six values go after those of the base class; SetDriveState finds them by that position.
    state.values.insert(state.values.end(),
                        {towHook.x, towHook.y, towHook.z, towAnchor.x, towAnchor.y, towAnchor.z});
}

void eChassisTrack::SetDriveState(const eDriveState& state)
{
    eChassisVehicle::SetDriveState(state);
    eDriveState own;
    // Asking the base class for its own state gives the number of values it writes. If that is 10,
    // the tow points are read from indices 10 to 15; a shorter state leaves them unchanged.
    eChassisVehicle::GetDriveState(own);
    const size_t v = own.values.size();
    if (state.values.size() >= v + 6) {
        towHook = Vector3(state.values[v], state.values[v + 1], state.values[v + 2]);
        towAnchor = Vector3(state.values[v + 3], state.values[v + 4], state.values[v + 5]);
    }
}

void eChassisTrack::SetupWheels()
{
    eChassisVehicle::SetupWheels();
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    // Cleared before the lookup, so a new or absent skeleton cannot leave pointers to old bones,
    // and RollerQuant does nothing without both of them.
    roller = rollerJoint = nullptr;
    if (!skeleton)
        return;
    roller = skeleton->FindBone(eTag("roller"));
    if (!roller)
        return;
    // The parameter is in metres, at 20 world units each: "0.5" gives 10. Without it the earlier
    // radius stays.
    if (const char* const* value = roller->GetParamsValue(eTag("radius")))
        if (*value)
            rollerRadius = Core::StringToFloat(*value) * 20.0f;
    eBone* joint = skeleton->FindBone(eTag("roller_joint"));
    rollerJoint = dynamic_cast<eRevoluteBone*>(joint) ? joint : nullptr;
}

// ---- human carrier

eChassis* eChassisHumanCarrier::CopyFrom(const eChassis& prototype, int mode)
{
    eChassisTrack::CopyFrom(prototype, mode);
    if (const eChassisHumanCarrier* from = dynamic_cast<const eChassisHumanCarrier*>(&prototype)) {
        carrierPlaces = from->carrierPlaces;
        carrierBones = from->carrierBones;
    }
    return this;
}

bool eChassisHumanCarrier::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        // The carrier keywords are in force only inside this block, so the scope has ended by the
        // time the base class reads.
        eSDLKeywordScope scope(reader, g_carrierKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            const int32_t keyword = reader.ReadKeyword();
            if (keyword == KW_CarrierPlace || keyword == KW_CarrierBone) {
                (keyword == KW_CarrierPlace ? carrierPlaces : carrierBones).Read(reader);
                return true;
            }
            // A keyword of another kind is put back, for the base class to read as if it had not
            // been touched.
            reader.UngetToken();
        }
    }
    return eChassisTrack::LoadBlock(phase, reader);
}

std::vector<eChassisHumanCarrier::eCarrier> eChassisHumanCarrier::Carriers() const
{
    std::vector<eCarrier> pairs;
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    if (!skeleton || owner->GetPlacer().IsShared())
        return pairs;
    // Places and bones are matched by index, so entries beyond the shorter list have no partner
    // and are ignored.
    const size_t n = std::min(carrierPlaces.Size(), carrierBones.Size());
    for (size_t i = 0; i < n; ++i) {
        Entity::ePlacer::ePlace* place = owner->GetPlacer().FindPlace(carrierPlaces[i]);
        eBone* carry = skeleton->FindBone(carrierBones[i]);
        eGameEntity* occupant = place ? place->occupant.Get() : nullptr;
        // Pairs that lack an occupant or a bone are left out, so the result may be shorter than
        // the lists and its indices need not match theirs.
        if (occupant && carry && place->linkBone)
            pairs.push_back({occupant, place->linkBone, carry});
    }
    return pairs;
}

bool eChassisHumanCarrier::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    const Vector3 p = position ? *position : owner->GetPosition();
    const Vector2 heading = direction ? Unit2(Vector2(direction->x, direction->y), facing) : facing;
    const Vector3 forward(heading.x, heading.y, 0.0f);
    const float ground = GroundHeight(p.x, p.y);
    // The level frame is both the starting point and the answer whenever the carriers cannot
    // define a slope, for instance when one of the two is gone.
    Frame(out, forward, Vector3(0.0f, 0.0f, 1.0f), Vector3(p.x, p.y, ground));
    const std::vector<eCarrier> pairs = Carriers();
    if (pairs.size() != 2)
        return true;
    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, owner->GetPlacement()))
        return true;
    // Each carrier's place in the level frame, and the ground under it.
    Vector3 at[2];
    float along[2];
    for (int i = 0; i < 2; ++i) {
        // The place is taken into body space through the current placement and out again through
        // the candidate frame, which tells where the carrier would stand at the requested position
        // and heading.
        const Vector3 local = inverse.TransformPoint(pairs[size_t(i)].placeBone->GetWorldPosition());
        along[i] = local.x;
        const Vector3 world = out.TransformPoint(local);
        at[i] = Vector3(world.x, world.y, GroundHeight(world.x, world.y));
    }
    const float d0 = std::fabs(along[0]), d1 = std::fabs(along[1]);
    // Two carriers at the body's origin give no line: it stays level.
    if (d0 + d1 < 0.00001f || std::fabs(along[1] - along[0]) < 0.00001f)
        return true;
    // The height at the origin is weighted by the distances to the carriers. With them at -10 and
    // 30 along the body, on ground at 100 and 108, it is 100 + 8 * 10 / 40 = 102.
    const float z = at[0].z + (at[1].z - at[0].z) * d0 / (d0 + d1);
    // The line runs from the rear carrier to the front one whatever their order in the list;
    // otherwise the body could face backwards.
    Vector3 line = along[1] > along[0] ? Vector3(at[1].x - at[0].x, at[1].y - at[0].y, at[1].z - at[0].z)
                                       : Vector3(at[0].x - at[1].x, at[0].y - at[1].y, at[0].z - at[1].z);
    line = UnitOr(line, forward);
    // Side is kept horizontal, so the body pitches with its carriers but does not roll.
    const Vector3 side(-heading.y, heading.x, 0.0f);
    const Vector3 up = UnitOr(Vector3::Cross(line, side), Vector3(0.0f, 0.0f, 1.0f));
    out.X = line;
    out.Y = side;
    out.Z = up;
    out.T = Vector3(p.x, p.y, z);
    return true;
}

void eChassisHumanCarrier::UpdateSlopeAngles()
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!owner || !territory || !territory->HasHeightmap() || (vehicleFlags & DontUseSlope)) {
        slope = slopeHeading = 0.0f;
        return;
    }
    const Vector3& p = owner->GetPosition();
    const Vector3 a = territory->GetNormal(p.x, p.y);
    // A second normal is taken 20 units ahead and added to the first, which evens out the slope
    // under the front and the origin.
    const Vector3 b = territory->GetNormal(p.x + facing.x * 20.0f, p.y + facing.y * 20.0f);
    const Vector3 up = UnitOr(Vector3(a.x + b.x, a.y + b.y, a.z + b.z), Vector3(0.0f, 0.0f, 1.0f));
    slope = std::acos(std::clamp(up.z, -1.0f, 1.0f));
    // The vertical with its part along the normal removed, so it points up the slope and its
    // length is the sine of the slope angle. On level ground it vanishes, which the length test
    // below catches.
    const Vector3 uphill(-up.x * up.z, -up.y * up.z, 1.0f - up.z * up.z);
    const float length = std::sqrt(Vector3::Dot(uphill, uphill));
    // Facing is flat while uphill climbs, so heading straight up gives the slope angle rather than
    // zero: with up = (-0.6, 0, 0.8) and facing (1, 0) it is acos(0.48 / 0.6), about 0.64 rad.
    // Facing across the slope gives a right angle.
    slopeHeading = length < 0.00001f
                       ? 0.0f
                       : std::acos(std::clamp((facing.x * uphill.x + facing.y * uphill.y) / length, -1.0f, 1.0f));
}

void eChassisHumanCarrier::GetDriveState(eDriveState& state) const
{
    eChassisTrack::GetDriveState(state);
    // The stamp and the six values follow what the track chassis wrote, tow points included, and
    // are read back from the same offsets.
    state.counters.push_back(int32_t(placementStamp));
    state.values.insert(state.values.end(),
                        {placedAt.x, placedAt.y, placedAt.z, placedFacing.x, placedFacing.y, placedFacing.z});
}

void eChassisHumanCarrier::SetDriveState(const eDriveState& state)
{
    eChassisTrack::SetDriveState(state);
    eDriveState own;
    eChassisTrack::GetDriveState(own);
    const size_t c = own.counters.size(), v = own.values.size();
    if (state.counters.size() > c)
        placementStamp = uint16_t(state.counters[c]);
    if (state.values.size() >= v + 6) {
        placedAt = Vector3(state.values[v], state.values[v + 1], state.values[v + 2]);
        placedFacing = Vector3(state.values[v + 3], state.values[v + 4], state.values[v + 5]);
    }
}

void eChassisHumanCarrier::Quant()
{
    eChassisTrack::Quant();
    if (!owner || owner->IsSimulating())
        return;
    const Vector3& p = owner->GetPosition();
    const Vector3& x = owner->GetPlacement().X;
    // Unchanged position and forward axis mean the carriers still stand right. The initial
    // placedAt.x of 1e38 matches no real position, so the first quant places them.
    if (p.x == placedAt.x && p.y == placedAt.y && p.z == placedAt.z && x.x == placedFacing.x && x.y == placedFacing.y &&
        x.z == placedFacing.z)
        return;
    placedAt = p;
    placedFacing = x;
    ++placementStamp;
    PlaceCarriers();
}

void eChassisHumanCarrier::PlaceCarriers()
{
    Matrix34 inverse;
    if (!owner || !Matrix34::Invert(inverse, owner->GetPlacement()))
        return;
    const float angle = std::atan2(facing.y, facing.x);
    for (const eCarrier& pair : Carriers()) {
        const Vector3 place = inverse.TransformPoint(pair.placeBone->GetWorldPosition());
        const Vector3 carry = inverse.TransformPoint(pair.carryBone->GetWorldPosition());
        // The offset from carrying bone to place is measured in body space and turned by the
        // heading alone, so the pitch of the body does not tilt it. An offset of (-4, 0) with the
        // body facing +Y becomes (0, -4), four units behind the hands.
        const Vector2 offset = Rotate(Vector2(place.x - carry.x, place.y - carry.y), angle);
        const Vector3& hands = pair.carryBone->GetWorldPosition();
        Matrix34& m = pair.occupant->Placement();
        const Vector3 at(hands.x + offset.x, hands.y + offset.y, GroundHeight(hands.x + offset.x, hands.y + offset.y));
        // The occupant's matrix is written in place, upright and on the ground below it, and
        // UpdatePlacement follows once it is complete.
        Frame(m, Vector3(facing.x, facing.y, 0.0f), Vector3(0.0f, 0.0f, 1.0f), at);
        pair.occupant->UpdatePlacement(3, 1);
    }
}

void RegisterTrackChassis()
{
    for (size_t i = 0; i < std::size(kCarrierKeywordNames); ++i)
        eSDLKeyword::Register(g_carrierNodes[i], g_carrierKeywords, kCarrierKeywordNames[i], KW_CarrierPlace + int32_t(i));
    RegisterChassis(g_trackKind, "track", []() -> eChassis* { return new eChassisTrack(); });
    RegisterChassis(g_carrierKind, "human_carrier", []() -> eChassis* { return new eChassisHumanCarrier(); });
}

void ReleaseTrackChassis()
{
    eSDLKeyword::Release(g_carrierKeywords);
}

} // namespace Actor
