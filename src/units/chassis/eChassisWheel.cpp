/*
 * Moves a unit that turns by steering wheels about a fixed axle. Motion has three sources:
 * ExecuteMove follows a path cursor, DriveQuant integrates the manual keys, and
 * FollowAnimationQuant reads speed and steering back from a body already placed. All three share
 * steerAngle and speed and pose the bones through SetSteerAngle. UpdateSwerve takes no step
 * itself; it rewrites the manual keys that DriveQuant reads and can hand the unit to physics.
 * SetupWheels measures the wheelbase, axle offsets and steering lock from the skeleton and fills
 * the bone list that SetSteerAngle needs.
 */
#include "units/chassis/eChassisWheel.h"

#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/eTextHelpers.h"
#include "core/eWorldScale.h"
#include "entity/eEntityFunctions.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/eBodySimulator.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/ePathBuilders.h"
#include "units/eActorParts.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace Actor {

namespace {

Core::eConsoleVarFloat g_carFollowTurnKoef("g_carFollowTurnKoef", 0.5f,
                                           "steering a car shows while an animation turns it");
eChassisRegistration g_wheelKind;

using Core::kPi;
constexpr float kTwoPi = 6.2831855f;

int32_t Period()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// Values within 0.00001 of zero give 0, so rounding noise in a nearly straight heading does not
// flip the steering from side to side.
float SignWithTolerance(float x)
{
    return x > 0.00001f ? 1.0f : (x < -0.00001f ? -1.0f : 0.0f);
}

Vector2 Rotate(const Vector2& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return Vector2(v.x * c - v.y * s, v.x * s + v.y * c);
}

float WrapPi(float a)
{
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    return a;
}

float Distance3(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

eChassisWheel::eChassisWheel()
{
    vehicleFlags = uint8_t((vehicleFlags & ~SwerveWithBudget) | ManualModeSpeed);
}

eChassis* eChassisWheel::CopyFrom(const eChassis& prototype, int mode)
{
    eChassisVehicle::CopyFrom(prototype, mode);
    // A prototype of another chassis kind passes on its base values only, and the wheel fields
    // here keep what they had. The steering angle is state rather than a property, so the copy
    // starts with straight wheels.
    if (const eChassisWheel* from = dynamic_cast<const eChassisWheel*>(&prototype)) {
        steerMax = from->steerMax;
        steerOnRate = from->steerOnRate;
        steerOffRate = from->steerOffRate;
        wheelbase = from->wheelbase;
        splineRadius = from->splineRadius;
        fixedAxleOffset = from->fixedAxleOffset;
        steeredAxleOffset = from->steeredAxleOffset;
        steerAngle = 0.0f;
    }
    return this;
}

void eChassisWheel::ApplyLocomotion(const eLocomotionParams& raw)
{
    eChassisVehicle::ApplyLocomotion(raw);
    steerOnRate = raw.steerOn;
    steerOffRate = raw.steerOff;
    splineRadius = raw.splineRadius;
}

float eChassisWheel::CarPathCost(const Locomotion::PathStatistics& statistics, float reverseFactor)
{
    if (statistics.kinkAngle > 0.0f)
        return -1.0f;
    // Lengths are weighed in metres, at 20 world units each, and every change of direction costs
    // 1. With a reverse factor of 0.25, 200 units forward, 40 in reverse and one switch cost 1.5 +
    // 0.5 + 1 = 3.
    return statistics.forwardLength * 0.05f * 0.15f + statistics.reverseLength * 0.05f * reverseFactor +
           float(statistics.switches);
}

float eChassisWheel::GetPathCost(const Locomotion::PathStatistics& statistics) const
{
    // A wheeled vehicle never takes a path that turns on the spot.
    return CarPathCost(statistics, 0.25f);
}

void eChassisWheel::BuildCarPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag, float spline,
                                 float step, bool builderWhenNoCandidate)
{
    if (route.size() < 2 || !owner)
        return;
    // The route is turned end for end, so points[0] is its last entry and goes to the builders as
    // the start, together with the current facing.
    const std::vector<Vector2> points(route.rbegin(), route.rend());
    // Two points are first tried as ready-made candidates. If none is chosen,
    // builderWhenNoCandidate decides between leaving without a built path and falling through to
    // the general builder; longer routes go straight to that builder.
    if (points.size() == 2) {
        std::vector<Locomotion::Path> candidates;
        Locomotion::BuildTwoPointCandidates(points[0], points[1], facing, turnRadius, candidates);
        if (ChooseLocomotionPath(path, candidates, facing, flag != 0) || !builderWhenNoCandidate)
            return;
    }
    const eActor* actor = owner;
    Locomotion::eCarPathBuilder builder;
    const Vector3& p = owner->GetPosition();
    // A set routeStart replaces the unit's present position as the point the path begins from.
    const Vector2 from = routeStart ? *routeStart : Vector2(p.x, p.y);
    builder.Init(path, points, from, facing, turnRadius, spline,
                 [actor](const Trajectory::Basic& piece, float from, float to) {
                     return Pather::PieceCost(*actor, piece, from, to);
                 });
    builder.Build(step, !(flags & FlagDisableForward), !(flags & FlagDisableBackward));
}

void eChassisWheel::CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag)
{
    // Passes false for the fallback, so a two-point route without an acceptable candidate never
    // reaches the general builder. The build step is half the wheelbase, so it scales with the
    // vehicle.
    BuildCarPath(route, path, flag, splineRadius, wheelbase * 0.5f, false);
}

int eChassisWheel::ExecuteMove(eMoveTask& order, int phase)
{
    if (phase == PhaseEnd || !order.cursor || !order.path)
        return StatusRefused;
    Locomotion::PathCursor& cursor = *order.cursor;
    // StatusRunning7 is the one result that lets the move go on in this quant; every other status
    // is handed back to the caller unchanged.
    const int prepared = PrepareMove(cursor, phase == PhaseWait ? 2 : 0);
    if (prepared != StatusRunning7)
        return prepared;
    const Locomotion::Task* task = cursor.CurrentTask();
    // The distance left to the current task's stop, which falls as the cursor's travelled distance
    // grows. While the order is blocked it is replaced by 0, and a unit that already stands just
    // keeps the order running.
    float stop = (task ? task->stopDistance : 0.0f) - cursor.travelled;
    if (phase == PhaseBlocked) {
        if (speed == 0.0f)
            return StatusRunning;
        stop = 0.0f;
    }
    UpdateSpeedOnPath(stop);
    if (UpdateBlockedTime())
        return StatusRefused;
    Vector2 d = facing;
    // The body moves tail first here, so the direction is taken from a point shifted along the
    // path by the negated fixed axle offset. The shift is made on a copy, because the order's own
    // cursor must advance by the real step only.
    if (float(directionSign) * speed < 0.0f) {
        Locomotion::PathCursor back = cursor;
        float offset = -fixedAxleOffset;
        back.Step(offset);
        back.GetDirection(d);
    } else {
        cursor.GetDirection(d);
    }
    // The steering that points the fixed axle along the path, beyond the
    // lock of the keys where the path asks for it.
    const float theta = std::acos(std::clamp(facing.x * d.x + facing.y * d.y, -1.0f, 1.0f));
    // The steering's tangent is twice that of the heading error, so the error shrinks in
    // proportion to the distance covered. For theta = 0.1 the tangent is about 0.2; with a
    // wheelbase of 60 and 3 units of travel the body turns by about 0.01 radians.
    const float target = std::atan2(2.0f * std::tan(theta), 1.0f);
    const Vector3& left = owner->GetPlacement().Y;
    // Positive when the path bears left while driving forward. In reverse both this sign and the
    // travel flip, so the turn computed below still goes toward the path. A standing unit gets 0
    // and straight wheels.
    const float sign = SignWithTolerance((left.x * d.x + left.y * d.y) * float(directionSign) * speed);
    steerAngle = sign * target;
    SetSteerAngle(steerAngle);
    const float dt = float(Period());
    // Never by more than the angle to the path: near square to the heading
    // the steering's tangent grows without bound and would turn the body by
    // many radians in one quant.
    const float turn = std::fabs(steerAngle) < 0.00001f
                           ? 0.0f
                           : std::clamp(dt * float(directionSign) * speed * std::tan(steerAngle) / wheelbase,
                                        -theta, theta);
    const Vector2 heading = Rotate(facing, turn);
    // The path is flat, so only the horizontal share of the travel advances the cursor: with X.z =
    // 0.6 it is 0.8 of dt * speed. The step is signed along the path; directionSign is applied
    // only for MoveTo, which gets it relative to the body.
    const float c = owner->GetPlacement().X.z;
    float step = dt * speed * std::sqrt(std::max(1.0f - c * c, 0.0f));
    if (cursor.index == 0 && cursor.t == 0.0f && step < 0.0f) {
        // Reversing off the path's start: it brakes instead.
        signals |= SignalBrake;
        speed = 0.0f;
        step = 0.0f;
    }
    // While pushing, the cursor stays where it is, but the heading and the distance given to
    // MoveTo still follow the unreduced step.
    float moved = (flags & FlagPushing) ? 0.0f : step;
    cursor.Step(moved);
    Vector2 at(owner->GetPosition().x, owner->GetPosition().y);
    cursor.GetPoint(at);
    if ((cursor.t == 0.0f || cursor.t == 1.0f) && cursor.IsAtStop())
        speed = 0.0f;
    MoveTo(at, heading, float(directionSign) * step);
    // The order is done only at the end of the last piece; reaching the end of an earlier piece
    // keeps it running.
    const bool last = order.path && cursor.index >= int32_t(order.path->size()) - 1;
    return last && cursor.t >= 1.0f ? StatusDone : StatusRunning;
}

int eChassisWheel::ExecuteRotate(eRotateTask& order, int phase)
{
    (void)order, (void)phase;
    // Every rotate order is refused, in keeping with CarPathCost, which rejects paths that contain
    // a kink.
    return StatusRefused;
}

void eChassisWheel::DriveQuant()
{
    if (!owner || CheckSlopeFall() || owner->IsSimulating())
        return;
    const float dt = float(Period());
    // A swerving unit keeps responding to its keys even when it could not otherwise move, which
    // lets UpdateSwerve steer it through manualBits.
    const bool able = CanMoveNow() || IsSwerving();
    const uint32_t move = manualBits & (ManualForward | ManualBackward);
    const uint32_t turnKeys = manualBits & (ManualTurnA | ManualTurnB);
    // Opposite keys held together match neither comparison and count as no key, for driving and
    // steering alike.
    const bool drive = able && (move == ManualForward || move == ManualBackward);
    const bool steering = able && (turnKeys == ManualTurnA || turnKeys == ManualTurnB);
    float rate = 0.0f;
    if (steering)
        rate = (manualBits & ManualTurnA) ? -steerOnRate : steerOnRate;
    const float before = steerAngle;
    float angle = steerAngle;
    // Steering further to the same side only adds the key's rate. Otherwise the wheels first
    // return toward 0 at steerOffRate without crossing it, and then the key's rate is added. From
    // 0.1 with the opposite key, dt = 20, an off rate of 0.004 and an on rate of 0.002, the angle
    // goes to 0.02 and then to -0.02.
    if (angle * rate > 0.0f) {
        angle += rate * dt;
    } else {
        const float back = dt * steerOffRate;
        angle = angle > 0.0f ? std::max(angle - back, 0.0f) : std::min(angle + back, 0.0f);
        angle += rate * dt;
    }
    steerAngle = std::clamp(angle, -steerMax, steerMax);
    turnSpeed = steerAngle;
    if (steerAngle != before)
        SetSteerAngle(steerAngle);
    // Checked after the steering, so the wheels of a standing vehicle still turn with the keys.
    if (!drive && speed == 0.0f) {
        if (flags & FlagCollisionTrack)
            RemoveCollisionTrack();
        return;
    }
    UpdateSpeedManual(drive, steerAngle / steerMax);
    if (speed == 0.0f)
        return;
    if (directionSign < 0)
        signals |= SignalBackward;
    signals |= SignalMoving;
    // While pushing, the travel is 0 and the position holds, yet MoveTo below still receives the
    // full distance.
    const float travel = (flags & FlagPushing) ? 0.0f : dt * float(directionSign) * speed;
    const Vector3& p = owner->GetPosition();
    Vector2 position(p.x, p.y);
    Vector2 heading = facing;
    // Near-straight steering is treated as a line, because the radius wheelbase / tan(angle) grows
    // without bound toward 0. At the 0.05 limit a wheelbase of 60 already gives a radius of about
    // 1199.
    if (std::fabs(steerAngle) < 0.05f) {
        const Vector3& x = owner->GetPlacement().X;
        position = Vector2(p.x + x.x * travel, p.y + x.y * travel);
        InsertStraightTrack(float(directionSign) * speed);
    } else {
        const float radius = wheelbase / std::tan(steerAngle);
        // The turning centre lies on the line of the fixed axle, to the left for positive
        // steering. At the origin, facing (1, 0), with an axle offset of -20 and a radius of 100,
        // it is (-20, 100). Travelling 10 turns the body by 0.1 radians and brings it to about
        // (9.88, 2.5), so the origin swings while the axle follows its own circle.
        const Vector2 centre(p.x + facing.x * fixedAxleOffset - facing.y * radius,
                             p.y + facing.y * fixedAxleOffset + facing.x * radius);
        const float turn = travel / radius;
        const Vector2 rotated = Rotate(Vector2(p.x - centre.x, p.y - centre.y), turn);
        position = Vector2(centre.x + rotated.x, centre.y + rotated.y);
        heading = Rotate(facing, turn);
        InsertArcTrack(float(directionSign) * speed, centre, radius);
    }
    // Limits must be applied before MoveTo, since the arc or line above takes no account of the
    // map's edge.
    KeepInsideMapLimits(position, Vector2(p.x, p.y));
    MoveTo(position, heading, dt * float(directionSign) * speed);
}

void eChassisWheel::FollowAnimationQuant()
{
    if (!owner || owner->IsSimulating())
        return;
    const float q = float(Period());
    const Vector3 position = owner->GetPosition();
    const Vector3& x = owner->GetPlacement().X;
    Vector2 heading(x.x, x.y);
    heading.Normalize();
    const float change =
        WrapPi(std::atan2(heading.y, heading.x) - std::atan2(previousHeading.y, previousHeading.x));
    // Only a displayed steering angle, scaled by the quant length: with a period of 20, a factor
    // of 0.5 and a heading change of 0.01, the wheels show 0.1 radians. The lock still bounds it.
    steerAngle = std::clamp(q * g_carFollowTurnKoef.value * change, -steerMax, steerMax);
    SetSteerAngle(steerAngle);
    turnSpeed = steerAngle;
    const float g = Distance3(position, previousPosition);
    speed = g / q;
    const Vector2 moved(position.x - previousPosition.x, position.y - previousPosition.y);
    // Movement against the previous heading selects reverse. This has to come before directionSign
    // is read for the signals below.
    SetGearDirection(moved.x * previousHeading.x + moved.y * previousHeading.y < 0.0f ? 1 : 0);
    if (speed == 0.0f) {
        signals |= SignalBrake;
        motionStart = 0;
        if (flags & FlagCollisionTrack)
            RemoveCollisionTrack();
    } else {
        if (directionSign < 0)
            signals |= SignalBackward;
        signals |= SignalMoving;
        // A motionStart of 0 means the unit was standing. The first moving quant stamps it, and
        // the accelerate signal is raised for the 5000 ms that follow.
        if (motionStart == 0)
            motionStart = Now();
        if (Now() - motionStart < 5000)
            signals |= SignalAccelerate;
        InsertStraightTrack(speed);
        ConsumeFuel();
        velocity = Vector3((position.x - previousPosition.x) / q, (position.y - previousPosition.y) / q,
                           (position.z - previousPosition.z) / q);
        RotateWheels(g);
    }
    // Stored last, since the speed, gear and velocity above are all differences against the
    // previous quant's values.
    previousPosition = position;
    previousHeading = heading;
}

void eChassisWheel::UpdateSwerve()
{
    // Swerving lasts only while the unit keeps above 0.9 of its mode speed; falling to that or
    // below clears the active bit and leaves the keys alone.
    if (!(std::fabs(speed) > 0.9f * GetModeSpeed(0, 0))) {
        swerveState &= ~uint32_t(SwerveActive);
        return;
    }
    const float duration = float(SwerveDuration());
    const float clock = float(swerveClock[1]);
    if (clock == 0.0f && owner) {
        static const eTag kCrashDrive("crashDrive");
        Interaction::eInfo info(owner);
        info.RaiseMappedEvent(kCrashDrive);
    }
    // Until twice the duration, the drive key is held in the direction of present travel. The side
    // is chosen in the second half: with a duration of 1000 the sine is positive until 1250,
    // giving side 2, and negative until 2000, giving side 1. SwerveRandomSide exchanges the two.
    // Later the last side stays.
    if (clock < 2.0f * duration) {
        manualBits = (manualBits & ~uint32_t(ManualForward | ManualBackward)) |
                     (speed >= 0.0f ? ManualForward : ManualBackward);
        if (clock > duration && duration > 0.0f) {
            const float s = std::sin(std::sqrt((clock - duration) / duration) * 6.2831855f);
            bool first = s < 0.0f;
            if (swerveState & SwerveRandomSide)
                first = !first;
            swerveState = (swerveState & ~uint32_t(SwerveSide1 | SwerveSide2)) | (first ? SwerveSide1 : SwerveSide2);
        }
    }
    if (!(clock > duration))
        return;
    manualBits = (manualBits & ~uint32_t(ManualTurnA | ManualTurnB)) | ((swerveState & SwerveSide1) ? ManualTurnA : 0u) |
                 ((swerveState & SwerveSide2) ? ManualTurnB : 0u);
    // Counts unbroken time spent fast and either broken or steering hard; one quant without these
    // conditions starts the count again. The sum saturates at 0xFFFF so the 16-bit clock cannot
    // wrap. With a period of 20, the crash below needs 16 such quants, as 300 itself is not
    // enough.
    if (!(speed > GetModeSpeed(1, 0) && (IsBroken() || std::fabs(steerAngle) > 0.5f * turnRate))) {
        swerveClock[0] = 0;
        return;
    }
    swerveClock[0] = uint16_t(std::min<int32_t>(swerveClock[0] + Period(), 0xFFFF));
    if (swerveClock[0] <= 300)
        return;
    manualBits &= ~uint32_t(ManualForward | ManualBackward);
    static const eTag kMoto("moto");
    // Units without the "moto" tag stop here with their drive keys released. For the others the
    // simulation must have started before its body is fetched and pushed.
    if (!owner || !Entity::HasKindTag(owner, kMoto) || !owner->StartSimulation(true, "crash driver"))
        return;
    Physics::eBodySimulator* body = owner->GetSimulator();
    if (!body)
        return;
    const float mass = owner->GetOwnMass() + owner->GetCarriedLoad();
    // The throw is turned away from the steered side, by 45 degrees when steerAngle equals
    // turnRate and in proportion below that.
    const Vector2 d = Rotate(facing, -(steerAngle / turnRate) * 0.7853982f);
    const Vector3 momentum(d.x * speed * mass, d.y * speed * mass, 0.0f);
    const Vector3 com = body->GetComPosition();
    if (!IsBroken()) {
        // Applied 5 units behind and 5 above the centre of mass, so the momentum also tips the
        // body instead of merely sliding it.
        body->ApplyImpulse(Vector3(com.x - facing.x * 5.0f, com.y - facing.y * 5.0f, com.z + 5.0f), momentum);
        return;
    }
    body->ApplyImpulse(com, momentum);
    // A broken unit gets half its momentum back as an opposing impulse at the ground under the
    // first volume whose name starts with "wheel", in any letter case. Acting below the body, it
    // makes the unit tumble; further wheels are skipped so the braking is not multiplied.
    for (const auto& volume : owner->GetVolumes().Items())
        if (strncasecmp(volume->GetName().CStr(), "wheel", 5) == 0) {
            const Vector3& at = volume->GetWorldMatrix().T;
            const Vector3 ground(at.x, at.y, GroundHeight(at.x, at.y));
            body->ApplyImpulse(ground, Vector3(-facing.x * speed * 0.5f * mass, -facing.y * speed * 0.5f * mass, 0.0f));
            break;
        }
}

void eChassisWheel::SetupWheels()
{
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    if (!skeleton || skeleton->GetChildren().empty())
        return;
    eChassisVehicle::SetupWheels();
    eBone* root = skeleton;
    eBone* front = root->FindBone(eTag("pivot_front"));
    eBone* back = root->FindBone(eTag("pivot_back"));
    if (front && back) {
        const Vector3 f = front->GetWorldPosition();
        const Vector3 b = back->GetWorldPosition();
        const Vector3 o = root->GetWorldPosition();
        // Measured in the world, where the body's position costs the last
        // bits: snapped, so a body bound elsewhere (after a load) measures the same.
        const auto length = [](const Vector3& p, const Vector3& q) { return SnapSupportPoint(Vector3(Distance3(p, q), 0.0f, 0.0f)).x; };
        const float base = length(f, b);
        if (base > 0.00001f) {
            wheelbase = base;
            // A "main" parameter on the front pivot makes the front axle the fixed one; otherwise
            // it is the back axle. Offsets are positive ahead of the root and negative behind it.
            // With pivots 40 ahead and 20 behind and no "main", the steered offset is 40, the
            // fixed offset -20 and the wheelbase 60.
            if (front->GetParamsValue(eTag("main"))) {
                fixedAxleOffset = length(f, o);
                steeredAxleOffset = -length(b, o);
            } else {
                steeredAxleOffset = length(f, o);
                fixedAxleOffset = -length(b, o);
            }
        } else {
            // A wheelbase of 0 would put the turning centre at infinity.
            Core::LogWarning("eChassisWheel", __LINE__,
                             Core::format("pivots coincide in %1%") % eEntity::GetDebugName(owner));
        }
    } else {
        std::string missing;
        if (!front)
            missing = "\"pivot_front\"";
        if (!back)
            missing += std::string(missing.empty() ? "" : " & ") + "\"pivot_back\"";
        Core::LogWarning("eChassisWheel", __LINE__,
                         Core::format("no %1% bones in %2%") % missing % eEntity::GetDebugName(owner));
    }
    if (eBone* basis = root->FindBone(eTag("basis"))) {
        if (const char* const* value = basis->GetParamsValue(eTag("steermax"))) {
            const float degrees = *value ? Core::StringToFloat(*value) : 0.0f;
            // Given in degrees and kept in radians, so 30 becomes about 0.524. Zero or less is
            // refused and the former lock stays, because DriveQuant divides by steerMax.
            if (degrees > 0.0f)
                steerMax = degrees * kPi / 180.0f;
            else
                Core::LogWarning("eChassisWheel", __LINE__,
                                 Core::format("steerMax %1% is not above 0 in %2%") % degrees %
                                     eEntity::GetDebugName(owner));
        }
    } else {
        Core::LogWarning("eChassisWheel", 167, Core::format("no `basis' bone in %1%") % eEntity::GetDebugName(owner));
    }
    // Emptied first so that a repeated setup does not list a bone twice. The pointers belong to
    // the skeleton and are valid only as long as its bones are.
    steerBones.clear();
    static const eTag kSteer("steer");
    WalkBones(root, [&](eBone& bone) {
        if (bone.GetNameTag() == kSteer)
            steerBones.push_back(&bone);
    });
    // Without support points of its own, a body with at least three wheels stands on them: each
    // wheel centre is brought into the root's space and lowered by the wheel radius to its contact
    // point. Fewer than three could not define a plane.
    if (supportPoints.empty() && wheels.size() >= 3)
        for (const WheelBone& wheel : wheels) {
            Matrix34 inverse;
            if (!Matrix34::Invert(inverse, root->GetWorldMatrix()))
                break;
            Vector3 point = inverse.TransformPoint(wheel.bone->GetWorldPosition());
            point.z -= wheelRadius;
            supportPoints.push_back(SnapSupportPoint(point));
        }
    // A loaded drive state already holds the previous position and heading; overwriting them would
    // change the first speed and turn that FollowAnimationQuant measures.
    if (driveStateLoaded)
        return;
    previousPosition = owner->GetPosition();
    const Vector3& x = owner->GetPlacement().X;
    previousHeading = Vector2(x.x, x.y);
    previousHeading.Normalize();
}

void eChassisWheel::GetDriveState(eDriveState& state) const
{
    eChassisVehicle::GetDriveState(state);
    state.counters.push_back(motionStart);
    // Appended after the base class's entries. SetDriveState reads these six values by position,
    // so both methods must change together.
    state.values.insert(state.values.end(), {steerAngle, previousPosition.x, previousPosition.y,
                                             previousPosition.z, previousHeading.x, previousHeading.y});
}

void eChassisWheel::SetDriveState(const eDriveState& state)
{
    eChassisVehicle::SetDriveState(state);
    // The base class is asked for its state again just to learn how many entries it owns; the
    // wheel's entries start right after them. A shorter state leaves the fields here untouched.
    eDriveState own;
    eChassisVehicle::GetDriveState(own);
    const size_t c = own.counters.size(), v = own.values.size();
    if (state.counters.size() > c)
        motionStart = state.counters[c];
    if (state.values.size() >= v + 6) {
        steerAngle = state.values[v];
        previousPosition = Vector3(state.values[v + 1], state.values[v + 2], state.values[v + 3]);
        previousHeading = Vector2(state.values[v + 4], state.values[v + 5]);
    }
}

void eChassisWheel::SetSteerAngle(float angle)
{
    // Bones tagged "steer" that are not single-parameter IK bones are passed over, so they keep
    // their pose.
    for (eBone* bone : steerBones)
        if (auto* joint = dynamic_cast<eSingleParameterIkBone*>(bone))
            joint->SetValue(angle);
}

void RegisterWheelChassis()
{
    RegisterChassis(g_wheelKind, "wheel", []() -> eChassis* { return new eChassisWheel(); });
    g_carFollowTurnKoef.Register();
}

void ReleaseWheelChassis() {}

} // namespace Actor
