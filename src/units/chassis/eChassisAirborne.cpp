/*
 * Flies an aircraft on top of the wheel chassis: climb and bank in the air, pose over the ground,
 * mode changes, saving and the fall as a wreck. A movement quant goes through ExecuteMove along a
 * path, or DriveQuant when steered by keys or circling. Both feed the bank window and end in
 * MoveTo, where FlightStep stores a pose that FitToGround hands back. Quant eases the bank toward
 * the window's average and runs the takeoff or landing check that an altitude change has left
 * pending. When fuel or crew is gone, rigid body simulation takes over and the surviving parts
 * shape its forces.
 */
#include "units/chassis/eChassisAirborne.h"

#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/XRnd.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "core/eErrors.h"
#include "core/eTextHelpers.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisMath.h"
#include "units/chassis/eLocomotionPath.h"
#include "geometry/eSignedZeros.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <strings.h>

namespace Actor {

namespace {

// The ids run without gaps from 897 to 907 and pair with kKeywordNames by position: registration
// adds the array index to the first id. A new keyword must go into both lists at the same place,
// and LoadBlock takes KW_SideSlopeSpeed and KW_Turn as the ends of the range.
enum : int32_t {
    KW_SideSlopeSpeed = 897,
    KW_MaxSideSlope,
    KW_MaxElevationSpeed,
    KW_ElevationAcceleration,
    KW_IgnitionTime,
    KW_OnAirTurnRadius,
    KW_AirborneMode,
    KW_ZSpeed,
    KW_Altitude,
    KW_Slope,
    KW_Turn,
};
constexpr const char* kKeywordNames[] = {"sideSlopeSpeed",   "maxSideSlope", "maxElevationSpeed", "elevationAcceleration",
                                         "ignitionTime",     "onAirTurnRadius", "AirborneMode",   "ZSpeed",
                                         "Altitude",         "Slope",        "Turn"};
// Head of the keyword list. RegisterAirborneChassis builds it from the static nodes below, so
// reading and writing aircraft blocks relies on that call having run.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kKeywordNames)];
eChassisRegistration g_airborneKind;
Core::eConsoleVarFloat g_maxAirborneAltitude("g_maxAirborneAltitude", 50.0f,
                                             "highest altitude (m) a directly controlled aircraft is sent to");

constexpr float kDegree = 0.017453292f;
// Per square millisecond, hence the division by 1000000: 9.81 * 20 / 1000000 is 0.0001962. Speeds
// and accelerations in this chassis are kept per millisecond throughout.
constexpr float kGravity = 9.81f * 20.0f / 1000000.0f;

float Dt()
{
    return float(eQuantControl::Instance().GetQuantPeriod());
}

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

bool IsZero(const Vector3& v)
{
    return std::fabs(v.x) <= 0.00001f && std::fabs(v.y) <= 0.00001f && std::fabs(v.z) <= 0.00001f;
}

// Rotates v about the unit axis by angle (counterclockwise seen from its tip).
Vector3 RotateAbout(const Vector3& v, const Vector3& axis, float angle)
{
    // The axis must have unit length, or the part of v along it is scaled wrongly. A quarter turn
    // of (1, 0, 0) about (0, 0, 1) gives c = 0, s = 1 and a cross product of (0, 1, 0), which is
    // then the result.
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector3 cross = Vector3::Cross(axis, v);
    const float dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    return Vector3(v.x * c + cross.x * s + axis.x * dot * (1.0f - c), v.y * c + cross.y * s + axis.y * dot * (1.0f - c),
                   v.z * c + cross.z * s + axis.z * dot * (1.0f - c));
}

// A vector no longer than 0.00001 has no usable direction, so the fallback is returned as it is.
// It isn't normalised here; callers have to pass a unit vector.
Vector3 Normalised(const Vector3& v, const Vector3& fallback)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.00001f ? Vector3(v.x / l, v.y / l, v.z / l) : fallback;
}

} // namespace

// bankRate and bankLimit are what Quant works with, while sideSlopeSpeed and maxSideSlope serve
// the steering sums. They start equal, and LoadBlock writes each pair together.
eChassisAirborne::eChassisAirborne()
{
    vehicleFlags |= DontUseSlope;
    bankRate = sideSlopeSpeed;
    bankLimit = maxSideSlope;
}

// ---- the pure steps

eChassisAirborne::eVerticalStep eChassisAirborne::VerticalStep(float z, float target, float speed, float maxSpeed,
                                                                float acceleration, float q)
{
    const float e = std::fabs(target - z);
    // Signed time to a standstill at this acceleration. The product in the test below reduces to
    // speed * speed / (2 * acceleration), the stopping distance: speed 4 with acceleration 1 gives
    // 4 * (4 - 2) = 8. The acceleration must not be 0, which LoadBlock checks on reading.
    const float tb = speed / acceleration;
    if (tb * (speed - acceleration * tb * 0.5f) >= e) {
        // The stopping distance reaches the target: brake.
        const float brake = q * acceleration;
        // Braking stops at 0 and never swaps the sign, so one long quant can't turn a climb into a
        // descent.
        speed = speed > 0.0f ? std::max(0.0f, speed - brake) : std::min(0.0f, speed + brake);
    } else {
        speed += target - z > 0.0f ? q * acceleration : -q * acceleration;
        speed = std::clamp(speed, -maxSpeed, maxSpeed);
    }
    // Lands exactly on the target when this step would pass it and the speed before the step could
    // be shed within one quant. Without it the height would swing around the target by a fraction
    // of a step.
    if (q * std::fabs(speed) > e && std::fabs(tb) < q)
        return {0.0f, target};
    return {speed, z + q * speed};
}

// The result is an acceleration, not yet a force; OnBodySimulation multiplies it by the mass. Lift
// needs both wings and grows with speed up to three quarters of gravity, so a wreck sinks even at
// top speed. An upright one at half its top speed gets e = 0.5 and so half its weight; one lying
// on its side has up.z near 0 and gets almost none.
Vector3 eChassisAirborne::WreckForce(uint8_t parts, float speed, float maxSpeed, const Vector3& up,
                                     const Vector3& forward, float acceleration)
{
    // Without a top speed the wreck has no lift (not 0/0).
    const float e = maxSpeed > 0.0f ? std::min(std::fabs(speed) / maxSpeed, 0.75f) : 0.0f;
    Vector3 force(0.0f, 0.0f, 0.0f);
    if ((parts & (WingLeft | WingRight)) == (WingLeft | WingRight))
        force.z += kGravity * std::fabs(up.z) * e;
    if (parts & Engine) {
        Vector3 thrust(forward.x * acceleration, forward.y * acceleration, forward.z * acceleration);
        // A level or climbing nose would let the engine hold the wreck up, so the vertical part is
        // replaced with a slight downward pull.
        if (thrust.z > -0.1f)
            thrust.z = -0.1f * acceleration;
        force = Vector3(force.x + thrust.x, force.y + thrust.y, force.z + thrust.z);
    }
    return force;
}

// ---- copies

eChassis* eChassisAirborne::CopyFrom(const eChassis& prototype, int mode)
{
    eChassisWheel::CopyFrom(prototype, mode);
    // The prototype may be another kind of chassis. The base part is still copied then, and the
    // airborne fields keep the values they have.
    if (const eChassisAirborne* from = dynamic_cast<const eChassisAirborne*>(&prototype)) {
        airborneMode = from->airborneMode;
        bankWindow = from->bankWindow;
        bankAngle = from->bankAngle;
        bankRate = from->bankRate;
        bankLimit = from->bankLimit;
        pitchRate = from->pitchRate;
        sideSlopeSpeed = from->sideSlopeSpeed;
        maxSideSlope = from->maxSideSlope;
        maxElevationSpeed = from->maxElevationSpeed;
        elevationAcceleration = from->elevationAcceleration;
        maxClimbAngle = from->maxClimbAngle;
        altitude = from->altitude;
        altitudeIsZero = from->altitudeIsZero;
        modeCheckPending = from->modeCheckPending;
    }
    return this;
}

// Taking over from a previous chassis starts in ModeTakingOff with no climb speed and a mode check
// pending, so the next Quant turns to flight if an altitude is set. Clearing attitudeValid keeps
// FitToGround from returning a pose computed earlier.
void eChassisAirborne::CopyState(const eChassis& previous)
{
    eChassisWheel::CopyState(previous);
    manualBits &= ~uint32_t(ManualForward | ManualBackward);
    verticalSpeed = 0.0f;
    airborneMode = ModeTakingOff;
    altitudeIsZero = 0;
    modeCheckPending = 1;
    attitudeValid = 0;
}

// ---- text

bool eChassisAirborne::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return eChassisWheel::LoadBlock(phase, reader);
    int32_t keyword = 0;
    {
        // The scope covers just the keyword read. A keyword outside this chassis's range is put
        // back, so that the wheel chassis can read it with its own list at the end.
        eSDLKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            keyword = reader.ReadKeyword();
            if (keyword < KW_SideSlopeSpeed || keyword > KW_Turn) {
                reader.UngetToken();
                keyword = 0;
            }
        }
    }
    const auto positive = [&](const char* name, float value) {
        // Written as a negated comparison so that a NaN, which fails every comparison, is reported
        // as well.
        if (!(value > 0.0f))
            reader.RaiseError("eChassisAirborne", __LINE__,
                              (Core::format("%1% must be above 0 (read %2%): the climb control divides by it") % name %
                               value)
                                  .str());
        return value;
    };
    // The bank is held within [-limit, limit] and moves by at most the rate
    // a quant: a negative one turns either range inside out.
    const auto notNegative = [&](const char* name, float value) {
        if (!(value >= 0.0f))
            reader.RaiseError("eChassisAirborne", __LINE__,
                              (Core::format("%1% must not be below 0 (read %2%)") % name % value).str());
        return value;
    };
    switch (keyword) {
    case KW_SideSlopeSpeed:
        // Text holds degrees per second, the fields radians per millisecond: 30 becomes 30 *
        // 0.01745 / 1000, about 0.00052.
        sideSlopeSpeed = bankRate = notNegative("sideSlopeSpeed", reader.ReadFloat()) * kDegree / 1000.0f;
        return true;
    case KW_MaxSideSlope:
        maxSideSlope = bankLimit = notNegative("maxSideSlope", reader.ReadFloat()) * kDegree;
        return true;
    case KW_MaxElevationSpeed:
        // Metres per second become world units per millisecond. The acceleration below is divided
        // by 1000 twice because it is per second squared.
        maxElevationSpeed = positive("maxElevationSpeed", reader.ReadFloat()) * kMetre / 1000.0f;
        UpdateClimbAngle();
        return true;
    case KW_ElevationAcceleration:
        elevationAcceleration = positive("elevationAcceleration", reader.ReadFloat()) * kMetre / 1000000.0f;
        return true;
    case KW_AirborneMode: {
        // Every step tells the modes apart by these four: another value left
        // the aircraft neither flying nor on the ground.
        const int32_t mode = reader.ReadInteger();
        if (mode < ModeGround || mode > ModeLanding)
            reader.RaiseError("eChassisAirborne", __LINE__,
                              (Core::format("AirborneMode must be 0 to 3 (read %1%)") % mode).str());
        airborneMode = mode;
        altitudeIsZero = 0;
        if (owner) {
            Interaction::eInfo info(owner);
            info.RaiseMappedEvent("takeoff_load");
        }
        return true;
    }
    case KW_ZSpeed:
        // ZSpeed, Altitude and Slope are read without conversion, since Save writes the fields in
        // their inner units. Scaling one here needs the reverse in Save.
        verticalSpeed = reader.ReadFloat();
        return true;
    case KW_Altitude:
        altitude = reader.ReadFloat();
        return true;
    case KW_Slope:
        bankAngle = reader.ReadFloat();
        return true;
    case KW_IgnitionTime:
    case KW_OnAirTurnRadius:
    case KW_Turn:
        // Accepted, no effect: skip whatever the block holds.
        while (!reader.Peek(SDL::kBlockEnd)) {
            if (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                reader.SkipBlock(false);
            } else {
                reader.ReadToken(0);
            }
        }
        return true;
    default:
        break;
    }
    const bool handled = eChassisWheel::LoadBlock(phase, reader);
    // The steepest climb follows every block that may change either speed.
    UpdateClimbAngle();
    return handled;
}

// Values at zero are left out, so a block that is absent on load means the default. Tuning values
// such as the climb speed are not written here.
void eChassisAirborne::Save(eSDLWriter& writer, const eChassis* reference) const
{
    eChassisWheel::Save(writer, reference);
    writer.PushKeywords(g_keywords);
    const auto value = [&](int32_t keyword, auto write) {
        writer.OpenBlock(keyword);
        write();
        writer.Apply(eSDLWriter::BlockEndLine);
    };
    if (airborneMode != 0)
        value(KW_AirborneMode, [&] { writer.WriteInteger(airborneMode); });
    if (DiffersFromZero(verticalSpeed))
        value(KW_ZSpeed, [&] { writer.WriteFloatExact(verticalSpeed); });
    // A landing begins with the wanted altitude at 0, which says nothing about how high the
    // aircraft still is. The actual height, turned back into metres, is written instead.
    const float a = airborneMode == ModeLanding && owner ? owner->GetPosition().z / kMetre : altitude;
    if (DiffersFromZero(a))
        value(KW_Altitude, [&] { writer.WriteFloatExact(a); });
    if (DiffersFromZero(bankAngle))
        value(KW_Slope, [&] { writer.WriteFloatExact(bankAngle); });
    writer.PopKeywords();
}

// The run-time memory beyond the keywords: circling side, mode check,
// contact, climb and the bank window.
void eChassisAirborne::GetDriveState(eDriveState& state) const
{
    eChassisWheel::GetDriveState(state);
    // The order is a contract with SetDriveState, which reads these seven counters by position
    // right after those of the wheel chassis. New ones belong at the end.
    for (int32_t v : {circleDirection, groundContact, int32_t(modeCheckPending), int32_t(altitudeIsZero),
                      int32_t(wreckParts), int32_t(attitudeValid), wreckCheckTimer.GetDeadline()})
        state.counters.push_back(v);
    state.values.push_back(climbRatio);
    for (const Vector3* row : {&attitude.X, &attitude.Y, &attitude.Z, &attitude.T})
        for (float f : {row->x, row->y, row->z})
            state.values.push_back(f);
    // A fixed length: a load fills only the places a fresh chassis has.
    const size_t start = state.values.size();
    bankWindow.Export(Now(), state.values);
    const size_t most = 2 + 2 * kSavedBankSamples;
    // The window exports two leading floats, then two per sample, oldest first. With three samples
    // too many, the six floats after the leading pair are erased and the count in the second place
    // is corrected to match.
    if (state.values.size() - start > most) {
        // Only the newest samples go; the average is kept as it is.
        const size_t drop = (state.values.size() - start - most);
        state.values.erase(state.values.begin() + std::ptrdiff_t(start + 2),
                           state.values.begin() + std::ptrdiff_t(start + 2 + drop));
        state.values[start + 1] = float(kSavedBankSamples);
    }
    // Short windows are padded with zeros, so the length is the same whatever the flight did
    // before.
    state.values.resize(start + most, 0.0f);
}

void eChassisAirborne::SetDriveState(const eDriveState& state)
{
    eChassisWheel::SetDriveState(state);
    // Asks the wheel chassis how much it writes, so the offsets below follow it when its own state
    // grows or shrinks. The values in this temporary are not used, only their number.
    eDriveState base;
    eChassisWheel::GetDriveState(base);
    const size_t c = base.counters.size(), v = base.values.size();
    if (state.counters.size() >= c + 6) {
        circleDirection = state.counters[c];
        groundContact = state.counters[c + 1];
        modeCheckPending = uint8_t(state.counters[c + 2]);
        altitudeIsZero = uint8_t(state.counters[c + 3]);
        wreckParts = uint8_t(state.counters[c + 4]);
        attitudeValid = uint8_t(state.counters[c + 5]);
    }
    // Tested apart from the six above: a state with one counter fewer still restores those and
    // leaves the timer alone.
    if (state.counters.size() >= c + 7)
        wreckCheckTimer.SetDeadline(state.counters[c + 6]);
    // Thirteen floats are the climb ratio plus four rows of three for the pose. What remains after
    // them goes to the bank window.
    if (state.values.size() >= v + 13) {
        climbRatio = state.values[v];
        const float* f = state.values.data() + v + 1;
        for (Vector3* row : {&attitude.X, &attitude.Y, &attitude.Z, &attitude.T}) {
            *row = Vector3(f[0], f[1], f[2]);
            f += 3;
        }
        bankWindow.Import(Now(), f, state.values.size() - v - 13);
    }
}

// ---- reflection

void eChassisAirborne::DescribeProperties()
{
    eChassisWheel::DescribeProperties();
    float value = altitude;
    // Setting this property moves the aircraft at once, unlike TargetAltitude further down, which
    // gives a height to fly to.
    if (DDA::PropertyFloat("altitude", value) && value != altitude) {
        altitude = value;
        OnAltitudeChanged();
        // Taken after OnAltitudeChanged, since that may have lowered the altitude of a manually
        // controlled aircraft.
        const uint8_t zero = std::fabs(altitude) < 0.00001f ? 1 : 0;
        if (zero != altitudeIsZero) {
            altitudeIsZero = zero;
            OnAltitudeZeroChanged();
        }
        // Only the chassis the owner currently uses may move it; one held in reserve just keeps
        // the value. The pose is levelled: the nose direction is flattened to the horizontal, and
        // a nose pointing straight up falls back to the x axis.
        if (owner && &owner->GetChassis() == this) {
            Matrix34& m = owner->Placement();
            const Vector3 up(0.0f, 0.0f, 1.0f);
            const Vector3 x = Normalised(Vector3(m.X.x, m.X.y, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
            m.X = x;
            m.Y = Vector3::Cross(up, x);
            m.Z = up;
            m.T.z = kMetre * altitude;
            owner->UpdatePlacement(3, 0);
        }
    }
    float target = altitude;
    DDA::PropertyFloat("targetAltitude", target);
    switch (DDA::Function("TargetAltitude", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        float wanted = 0.0f;
        DDA::PropertyFloat("altitude", wanted);
        // The function is also visited when it is merely looked up. The altitude changes only once
        // a call has really supplied its argument.
        if (DDA::IsCallDone())
            SetTargetAltitude(wanted);
        break;
    }
    default:
        break;
    }
}

// An unchanged altitude returns early, so repeating the same order doesn't set off another mode
// check.
void eChassisAirborne::SetTargetAltitude(float metres)
{
    if (metres == altitude)
        return;
    altitude = metres;
    OnAltitudeChanged();
}

// The ceiling binds manual control only; scripts and orders may go higher. The mode doesn't change
// here but in the next Quant, through the pending flag.
void eChassisAirborne::OnAltitudeChanged()
{
    if (IsManual())
        altitude = std::min(altitude, g_maxAirborneAltitude.value);
    modeCheckPending = 1;
}

// ---- modes

void eChassisAirborne::TakeoffOrLand()
{
    // Remembered before the end of this method overwrites it. It tells a landing already under way
    // from one that is just being asked for.
    const bool wasZero = altitudeIsZero != 0;
    // Any altitude other than zero means flight, from the ground as well as out of a landing.
    // Steering and bank restart at 0, so no lean is carried over from the ground.
    if (std::fabs(altitude) >= 0.00001f) {
        if (airborneMode != ModeFlying) {
            turnSpeed = 0.0f;
            airborneMode = ModeFlying;
            bankAngle = 0.0f;
            SetGroundObstacle(false);
            if (owner)
                owner->EnsureInteractionHandler().SetDelay(eTag("takeoff"), 1.0f);
        }
    } else if (wasZero && groundContact > 0) {
        FinishLanding();
    } else if (airborneMode == ModeFlying) {
        // Zero altitude in flight only starts the descent. With the target going from 30 to 0, the
        // mode becomes ModeLanding and altitudeIsZero becomes 1; FlightStep or GroundFit ends the
        // landing once the ground is touched.
        if (owner) {
            Interaction::eInfo info(owner);
            info.RaiseMappedEvent("landing");
        }
        airborneMode = ModeLanding;
    }
    modeCheckPending = 0;
    altitudeIsZero = airborneMode == ModeLanding ? 1 : 0;
}

// The mode is set even without an owner. With one, the ground obstacle returns before the manager
// switches away from the airborne chassis.
void eChassisAirborne::FinishLanding()
{
    airborneMode = ModeGround;
    if (!owner)
        return;
    SetGroundObstacle(true);
    if (eChassisManager* manager = eChassisManager::OfEntity(owner); manager && manager->airborneCurrent) {
        // Cleared before the switch, so a second call finds the flag down and doesn't switch
        // again.
        manager->airborneCurrent = 0;
        manager->SwitchAirborne();
    }
}

void eChassisAirborne::SetGroundObstacle(bool on)
{
    // In flight the aircraft blocks no one's way on the ground. The zone it
    // had on the ground would otherwise fly along, active, while a game
    // loaded in flight measures none from its volumes up there: the ground
    // units then found other ways after a load. Off is a saved flag; back on
    // the ground the zone is measured again, alike in both.
    if (!owner || owner->HasGameFlag(eGameEntity::FlagObstaclesOff) == !on)
        return;
    owner->SetObstaclesActive(on);
    if (on)
        owner->UpdateObstacleZone(false);
}

// The angle of a climb with both speeds at their maximum: equal speeds give atan(1), or 45
// degrees. Without forward speed the climb is vertical, a quarter turn, and the division is
// avoided. It has to be called again whenever either speed changes.
void eChassisAirborne::UpdateClimbAngle()
{
    maxClimbAngle = maxSpeed > 0.0f ? std::atan(maxElevationSpeed / maxSpeed) : 1.5707964f;
}

// A broken aircraft gives up its altitude, and the pending check is dropped so the next Quant
// starts neither a takeoff nor a landing. This is done before the wheel chassis reacts to the
// change.
void eChassisAirborne::OnBrokenChanged()
{
    if (IsBroken()) {
        altitude = 0.0f;
        altitudeIsZero = 1;
        modeCheckPending = 0;
    }
    eChassisWheel::OnBrokenChanged();
}

void eChassisAirborne::OnSimulationChanged(bool started)
{
    if (started) {
        altitude = 0.0f;
        altitudeIsZero = 1;
        modeCheckPending = 0;
    } else {
        // A later fall starts its checks anew, not at a stale deadline.
        wreckCheckTimer.Stop();
    }
    eChassisWheel::OnSimulationChanged(started);
}

// Starts the fall when the aircraft is moving but has no fuel or no crew able to drive. Both are
// needed to stay up. A standing aircraft doesn't fall, which is why MoveTo takes care that the
// velocity isn't zero in flight. The mode is already ModeGround when the simulation is asked to
// start, whether or not it does.
bool eChassisAirborne::CheckSlopeFall()
{
    if (IsZero(velocity))
        return false;
    if (fuel.remain > 0.0f && CanCrewDrive())
        return false;
    airborneMode = ModeGround;
    SetGroundObstacle(true);
    return owner && owner->StartSimulation(true, "???");
}

// ---- quants

void eChassisAirborne::Quant()
{
    eChassisWheel::Quant();
    const float q = Dt();
    const float wanted = bankWindow.Average();
    // The bank follows the averaged wish by at most this much a quant. With a step of 0.05 and a
    // wish of 0.2 it goes 0.05, 0.1, 0.15, 0.2, so a sudden turn rolls the aircraft gradually.
    const float step = bankRate * q;
    bankAngle += std::clamp(wanted - bankAngle, -step, step);
    bankAngle = std::clamp(bankAngle, -bankLimit, bankLimit);
    // Altitude changes from any source in between meet in this one check, so several of them in a
    // quant cause a single change of mode.
    if (modeCheckPending)
        TakeoffOrLand();
    if (owner && owner->IsSimulating() && wreckCheckTimer.TickPeriodic(kWreckCheckPeriod)) {
        uint8_t parts = 0;
        // The place in this list gives the bit, so the order has to agree with the WingLeft,
        // WingRight, BodyBack and Engine masks. The parts are looked up periodically and
        // WreckForce uses the stored result in between.
        const char* names[] = {"wingleft", "wingright", "body_back", "engine"};
        for (int i = 0; i < 4; ++i)
            if (IsComponentWhole(eTag(names[i])))
                parts |= uint8_t(1u << i);
        wreckParts = parts;
    }
    signals |= SignalMoving;
}

void eChassisAirborne::DriveQuant()
{
    if (IsBroken() || !owner)
        return;
    // Under simulation the body moves the aircraft, so steering must not move it as well.
    if (CheckSlopeFall() || owner->IsSimulating()) {
        airborneMode = ModeGround;
        return;
    }
    // Nothing below sets a standing aircraft in motion, as the speed step comes after this return.
    if (speed == 0.0f)
        return;
    UpdateSpeedOnPath(0.0f);
    const float q = Dt();
    bool circling = false;
    if (airborneMode == ModeFlying && !IsManual()) {
        // An aircraft flying without orders can't stop, so it circles. The side, 1 or 2, is drawn
        // once and kept until ExecuteMove or manual control resets it to 0; drawing it each quant
        // would make it waver.
        if (circleDirection == 0)
            circleDirection = XRnd::Fraction("rnd:a.cair.ms") > 0.5f ? 1 : 2;
        else if (XRnd::IsSyncedCurrent())
            // The side is drawn once; the quants after it still log the tag.
            XRndTagRing::Record("rnd:a.cair.ms");
        manualBits = (manualBits & ~uint32_t(ManualTurnA | ManualTurnB)) |
                     (circleDirection == 1 ? ManualTurnA : ManualTurnB);
        circling = true;
    } else if (IsManual()) {
        circleDirection = 0;
    }
    const float m = steerMax;
    float t = turnSpeed;
    // The turn rate builds up at the pace of the bank, so both reach their limit together. With
    // maxSideSlope 0.5 and sideSlopeSpeed 0.001 the bank takes 500 ms, and c is m / 500.
    const float c = maxSideSlope > 0.0f ? m * sideSlopeSpeed / maxSideSlope : 0.0f;
    const bool a = (manualBits & ManualTurnA) != 0, b = (manualBits & ManualTurnB) != 0;
    const float d = a && !b ? -c : (b && !a ? c : 0.0f);
    // With no key, both keys or the opposite key held, the turn first runs out toward 0. The
    // opposite key then adds its own push: from 0.3 with c * q = 0.1 the rate falls to 0.2 and on
    // to 0.1 in the same quant.
    if (d * t <= 0.0f)
        t = t > 0.0f ? std::max(0.0f, t - c * q) : std::min(0.0f, t + c * q);
    t = std::clamp(t + d * q, -m, m);
    // Scales the turn rate to a bank: the full rate m asks for maxSideSlope, half of it for half
    // the lean.
    if (m > 0.0f)
        bankWindow.Add(Now(), t * (maxSideSlope / m));
    if (t != turnSpeed && airborneMode != ModeFlying)
        SetSteerAngle(t * q);
    turnSpeed = t;
    AnimateControlSurfaces();
    const float angle = t * q;
    const float ca = std::cos(angle), sa = std::sin(angle);
    const Vector2 heading(facing.x * ca - facing.y * sa, facing.x * sa + facing.y * ca);
    const Vector3& p = owner->GetPosition();
    MoveTo(Vector2(p.x + q * speed * heading.x, p.y + q * speed * heading.y), heading, q * speed);
    // The turn keys were pressed on the aircraft's behalf for this quant. Left set, they would
    // look like real input to whatever reads manualBits next.
    if (circling)
        manualBits &= ~uint32_t(ManualKeys);
}

// The distance left to the stop doesn't count: an aircraft holds its speed to the end of a path
// instead of braking for it.
void eChassisAirborne::UpdateSpeedOnPath(float distance)
{
    (void)distance;
    signals |= SignalMoving;
    const float top = GetMaxSpeed();
    speed = std::clamp(speed + Dt() * acceleration, -top, top);
}

void eChassisAirborne::RotateWheels(float distance)
{
    if (airborneMode == ModeTakingOff || (airborneMode == ModeLanding && groundContact != 0))
        eChassisWheel::RotateWheels(distance);
}

void eChassisAirborne::InsertCollisionTrack(const Locomotion::PathCursor& cursor)
{
    if (airborneMode != ModeFlying)
        eChassisWheel::InsertCollisionTrack(cursor);
}

float eChassisAirborne::GetPathCost(const Locomotion::PathStatistics& statistics) const
{
    // An aircraft never turns on the spot nor flies backward.
    if (statistics.kinkAngle > 0.0f || statistics.reverseLength > 0.0f)
        return -1.0f;
    // Length counts 0.0075 per unit and a switch counts 1: a forward length of 1000 with two
    // switches costs 7.5 + 2 = 9.5.
    return statistics.forwardLength * 0.05f * 0.15f + float(statistics.switches);
}

int eChassisAirborne::ExecuteMove(eMoveTask& order, int phase)
{
    // Reset in every phase, so an aircraft that circles again after an order draws a new side.
    circleDirection = 0;
    if (phase == PhaseEnd)
        return StatusDone;
    if (!order.cursor || !order.path || !owner)
        return StatusRefused;
    Locomotion::PathCursor& cursor = *order.cursor;
    // An aircraft has no reverse: a change of gear (from the none it
    // circles in) must not turn its speed backward, which flew it tail
    // first at the start of every order.
    const float before = std::fabs(speed);
    const int prepared = PrepareMove(cursor, phase == PhaseWait ? 2 : 0);
    speed = before;
    if (prepared != StatusRunning7)
        return prepared;
    const Locomotion::Task* task = cursor.CurrentTask();
    const float d = (task ? task->stopDistance : 0.0f) - cursor.travelled;
    Vector2 g0 = facing;
    cursor.GetDirection(g0);
    UpdateSpeedOnPath(d);
    const float f = owner->GetPlacement().X.z;
    // Only the horizontal share of the speed carries it along the path. With the nose's vertical
    // part at 0.6 the factor is sqrt(1 - 0.36) = 0.8; the max keeps rounding from putting a
    // negative number under the root.
    const float s = speed * std::sqrt(std::max(1.0f - f * f, 0.0f)) * Dt();
    const Vector3& o = owner->GetPosition();
    const auto horizontal = [&](const Vector2& p) { return std::hypot(p.x - o.x, p.y - o.y); };
    float r = s;
    Vector2 p(o.x, o.y);
    // The cursor advances along the path, but the aircraft flies the straight line to the point
    // reached, which is shorter in a bend. The second pass adds what was missing, and anything
    // below one unit is let go.
    for (int pass = 0; pass < 2; ++pass) {
        float step = r;
        cursor.Step(step);
        cursor.GetPoint(p);
        r = s - horizontal(p);
        if (cursor.IsAtEnd()) {
            // Past the end the point goes on along the line to it, so the
            // aircraft keeps its speed.
            const Vector2 to(p.x - o.x, p.y - o.y);
            const float sq = to.x * to.x + to.y * to.y;
            const Vector2 u = sq <= 0.00001f ? Vector2(1.0f, 0.0f) : Vector2(to.x / std::sqrt(sq), to.y / std::sqrt(sq));
            // With 10 to fly and the end only 6 away, r is 4 and the point is moved 4 beyond the
            // end.
            p = Vector2(p.x + u.x * r, p.y + u.y * r);
            break;
        }
        if (std::fabs(r) < 1.0f)
            break;
    }
    Vector2 g1 = g0;
    cursor.GetDirection(g1);
    const float k = std::clamp(g0.x * g1.x + g0.y * g1.y, -1.0f, 1.0f);
    // Radius of the circle through both points, from its chord: directions a quarter turn apart
    // give sqrt(2 - 0) = 1.414, so a chord of 14.14 means a radius of 10. Equal directions would
    // divide by 0 and count as a straight line instead.
    const float R = std::fabs(k - 1.0f) <= 1e-7f ? 1e38f : horizontal(p) / std::sqrt(2.0f - 2.0f * k);
    const float tight = std::min(R < turnRadius ? turnRadius : R, 1e38f);
    const float cross = g0.x * g1.y - g1.x * g0.y;
    const float n = std::fabs(cross) <= 0.00001f ? 0.0f : (cross > 0.0f ? 1.0f : -1.0f);
    // A bend at turnRadius asks for the full bank, one twice as wide for half. Bends tighter than
    // turnRadius were raised to it above, so the lean stays within maxSideSlope.
    bankWindow.Add(Now(), tight > 0.0f ? turnRadius * (maxSideSlope / tight) * n : 0.0f);
    turnSpeed = std::acos(k) * n;
    if (airborneMode != ModeFlying)
        SetSteerAngle(turnSpeed);
    AnimateControlSurfaces();
    MoveTo(p, g0, s);
    return cursor.IsAtEnd() ? StatusDone : StatusRunning;
}

bool eChassisAirborne::TurnToward(const Vector2& direction)
{
    // The difference of two angles can lie up to a full turn off, so it is brought back to the
    // shorter way round: from 170 to -170 degrees it is -340, which becomes 20.
    float a = std::atan2(direction.y, direction.x) - std::atan2(facing.y, facing.x);
    while (a > 3.14159265f)
        a -= 6.2831853f;
    while (a < -3.14159265f)
        a += 6.2831853f;
    // Within 0.005 radians the aircraft counts as aligned, and neither fuel nor a placement change
    // is spent on it.
    if (std::fabs(a) > 0.005f && owner) {
        const float rate = GetTurnRate();
        const float c = std::clamp(a, -rate, rate);
        ConsumeFuel();
        const float cc = std::cos(c), sc = std::sin(c);
        const Vector2 heading(facing.x * cc - facing.y * sc, facing.x * sc + facing.y * cc);
        const Vector3& p = owner->GetPosition();
        SetPlacement(Vector2(p.x, p.y), heading);
    }
    // An aircraft never waits to face its path: it turns as it flies.
    return true;
}

void eChassisAirborne::MoveTo(const Vector2& position, const Vector2& direction, float distance)
{
    // Must come before the wheel chassis moves: it stores the pose that FitToGround returns, and a
    // fit asked for during the move would otherwise get that of the last step.
    FlightStep(position, direction);
    // No reverse gear: the sign a wheel chassis starts with (0) or hands over
    // would leave the velocity zero, and a dry or crewless aircraft would
    // never fall.
    directionSign = 1;
    eChassisWheel::MoveTo(position, direction, distance);
}

void eChassisAirborne::FlightStep(const Vector2& p, const Vector2& h)
{
    groundContact = 0;
    attitudeValid = 1;
    const float q = Dt();
    const float z = owner ? owner->GetPosition().z : 0.0f;
    Vector3 up(0.0f, 0.0f, 1.0f), forward(h.x, h.y, 0.0f);
    float newZ = z;
    if (airborneMode == ModeFlying) {
        // The wanted height counts from z = 0, not from the terrain below. The height reached is
        // independent of the hills the aircraft passes over.
        const eVerticalStep step =
            VerticalStep(z, kMetre * altitude, verticalSpeed, maxElevationSpeed, elevationAcceleration, q);
        verticalSpeed = step.speed;
        newZ = step.z;
        const Vector3 v(q * speed * h.x, q * speed * h.y, q * verticalSpeed);
        // Without any motion there is no travel direction to point the nose along. The aircraft
        // then stays level on its heading, and the climb ratio keeps its last value.
        if (!IsZero(v)) {
            const Vector3 travel = Normalised(v, forward);
            const Vector3 right(h.y, -h.x, 0.0f);
            // right is horizontal and square to the heading, so the nose pitches with the climb
            // while the frame carries no roll. The bank is then turned in about the nose, which
            // leaves forward unchanged.
            up = Vector3::Cross(right, travel);
            climbRatio = verticalSpeed / maxElevationSpeed;
            forward = Vector3::Cross(up, right);
            up = RotateAbout(up, Normalised(forward, Vector3(1.0f, 0.0f, 0.0f)), bankAngle);
        }
    } else if (!frontPivotPoints.empty()) {
        GroundFit(p, h, up, forward, newZ);
    } else {
        // No pivots: level at the ground height, falling at most the climb
        // speed when nothing is under it.
        const float g = GroundHeight(p.x, p.y);
        // Being less than 5 units above the ground already counts as contact, so the aircraft
        // settles instead of hovering over small gaps.
        if (g + 5.0f > z) {
            newZ = g;
            groundContact = 1;
        } else {
            verticalSpeed = std::max(verticalSpeed - elevationAcceleration * q, -maxElevationSpeed);
            newZ = z + q * verticalSpeed;
        }
        if (airborneMode == ModeLanding && groundContact > 0)
            FinishLanding();
    }
    attitude.X = Normalised(forward, Vector3(1.0f, 0.0f, 0.0f));
    attitude.Z = Normalised(up, Vector3(0.0f, 0.0f, 1.0f));
    // Built from the two normalised axes, so the stored pose is a proper rotation as long as those
    // two are square to each other.
    attitude.Y = Vector3::Cross(attitude.Z, attitude.X);
    if (airborneMode != ModeFlying && !frontPivotPoints.empty())
        attitude.T = groundPoint;
    else
        attitude.T = Vector3(p.x, p.y, newZ);
}

// Places the aircraft on its support points while it isn't flying: finds the tilt from the ground
// under them, then the origin from their mean. It reads the owner untested; the pivot lists that
// lead here are filled only when there is one.
void eChassisAirborne::GroundFit(const Vector2& p, const Vector2& h, Vector3& up, Vector3& forward, float& z)
{
    const float q = Dt();
    const Matrix34& now = owner->GetPlacement();
    ePlaneFit fit;
    Vector3 mean(0.0f, 0.0f, 0.0f);
    int32_t samples = 0, touching = 0;
    const auto feed = [&](const std::vector<Vector3>& points) {
        for (const Vector3& point : points) {
            const float x = p.x + point.x * h.x - point.y * h.y;
            const float y = p.y + point.x * h.y + point.y * h.x;
            const float g = GroundHeight(x, y);
            // g - point.z is the height the origin would need for this point to rest on the
            // ground, so the plane describes the body's place and not the terrain itself.
            fit.Add(Vector3(x - p.x, y - p.y, g - point.z));
            mean = Vector3(mean.x + x, mean.y + y, mean.z + g - point.z);
            ++samples;
            // Contact is judged at the current placement, before this step, with the same margin
            // of 5 units as without pivots.
            if (g + 5.0f > now.TransformPoint(point).z)
                ++touching;
        }
    };
    feed(frontPivotPoints);
    // The back points join only for a landing. During takeoff and on the ground the front ones
    // alone carry the fit.
    if (airborneMode == ModeLanding)
        feed(backPivotPoints);
    const bool solved = fit.Solve();
    Vector3 wanted(0.0f, 0.0f, 1.0f);
    // Stays level when nothing touches, during takeoff, or when the points give no plane, for
    // instance too few of them. The normal of a plane with slopes a and b is (-a, -b, 1).
    if (touching > 0 && airborneMode != ModeTakingOff && solved)
        wanted = Normalised(Vector3(-fit.a, -fit.b, 1.0f), wanted);
    // The body tilts toward the ground's plane at a bounded pitch rate.
    const Vector3 current = Normalised(now.Z, Vector3(0.0f, 0.0f, 1.0f));
    const float angle =
        std::acos(std::clamp(current.x * wanted.x + current.y * wanted.y + current.z * wanted.z, -1.0f, 1.0f));
    const float most = 0.3f * pitchRate * q;
    // Close enough to finish in this quant. The second test also catches nearly equal directions,
    // whose cross product gives no reliable axis.
    if (angle <= most || angle <= 0.00001f) {
        up = wanted;
    } else {
        const Vector3 axis = Vector3::Cross(current, wanted);
        up = Normalised(RotateAbout(current, Normalised(axis, Vector3(h.x, h.y, 0.0f)), most), wanted);
    }
    const Vector3 right(h.y, -h.x, 0.0f);
    forward = Normalised(Vector3::Cross(up, right), Vector3(h.x, h.y, 0.0f));
    if (touching > 0 && samples > 0) {
        mean = Vector3(mean.x / float(samples), mean.y / float(samples), mean.z / float(samples));
        // Steps back from the centre of the points to the origin along the pitched nose. With the
        // centre 30 ahead at height 12 and a level nose, the origin comes to lie at the given
        // position, 12 high.
        const float back = std::hypot(mean.x - p.x, mean.y - p.y);
        groundPoint = Vector3(mean.x - forward.x * back, mean.y - forward.y * back, mean.z - forward.z * back);
    } else {
        verticalSpeed = std::max(verticalSpeed - elevationAcceleration * q, -maxElevationSpeed);
        groundPoint = Vector3(p.x, p.y, owner->GetPosition().z + q * verticalSpeed);
    }
    z = groundPoint.z;
    // Positive only if more points touch than there are front ones, which takes back points and so
    // a landing. With two front and three back points, two touching give 0 and three give 1, which
    // ends the landing.
    groundContact = touching - int32_t(frontPivotPoints.size());
    if (airborneMode == ModeLanding && groundContact > 0)
        FinishLanding();
}

// Ailerons and elevators are set only in flight and keep their last angle on the ground, while
// rudders and flaps are set in every mode.
void eChassisAirborne::AnimateControlSurfaces()
{
    if (airborneMode == ModeFlying) {
        for (eRevoluteBone* bone : aileronBones)
            bone->SetValue(bankAngle);
        // Elevators answer the climb, and more so in a marked bank: climbing at half speed with
        // half the maximum bank gives -0.5 - 0.5 = -1, times the factor of each bone.
        float a = -climbRatio;
        if (std::fabs(bankAngle) > 0.1f && maxSideSlope > 0.0f)
            a -= std::fabs(bankAngle) / maxSideSlope;
        for (size_t i = 0; i < elevatorBones.size(); ++i)
            elevatorBones[i]->SetValue(a * elevatorFactors[i]);
    }
    for (eRevoluteBone* bone : rudderBones)
        bone->SetValue(bankAngle);
    const float flap = airborneMode == ModeTakingOff ? -1.5707964f : (airborneMode == ModeLanding ? 1.5707964f : 0.0f);
    for (eRevoluteBone* bone : flapBones)
        bone->SetValue(flap);
}

std::vector<Vector3> eChassisAirborne::SupportPointsUnder(eBone& from) const
{
    std::vector<Vector3> points;
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    Matrix34 inverse;
    // Points are wanted relative to the skeleton's root, so they hold wherever the aircraft
    // stands. A matrix that can't be inverted gives an empty list, like a missing skeleton.
    if (!skeleton || !Matrix34::Invert(inverse, static_cast<eBone*>(skeleton)->GetWorldMatrix()))
        return points;
    WalkBones(&from, [&](eBone& bone) {
        // A bone counts if it carries the support parameter or its name begins with it, in upper
        // or lower case.
        if (!bone.GetParamsValue(eTag("support")) && strncasecmp(bone.GetNameTag().CStr(), "support", 7) != 0)
            return;
        Vector3 point = inverse.TransformPoint(bone.GetWorldPosition());
        const char* const* value = bone.GetParamsValue(eTag("radius"));
        // Lowers the point from the hub to where the wheel meets the ground. A radius given on the
        // bone is in metres and gets converted; wheelRadius is used as it stands.
        point.z -= value && *value ? Core::StringToFloat(*value) * kMetre : wheelRadius;
        points.push_back(SnapSupportPoint(point));
    });
    return points;
}

void eChassisAirborne::SetupWheels()
{
    eChassisWheel::SetupWheels();
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    if (!skeleton || skeleton->GetChildren().empty())
        return;
    // The angle swept in one millisecond at top speed on the turn circle;
    // a turn circle smaller than a millisecond's flight sweeps at most pi.
    const float ratio = turnRadius > 0.0f ? maxSpeed / (2.0f * turnRadius) : 1.0f;
    // The distance flown in a millisecond is the chord of the turn circle: speed 1 on a radius of
    // 100 gives 2 * asin(0.005), about 0.01 radians. The clamp keeps the argument within what asin
    // accepts.
    steerMax = 2.0f * std::asin(std::clamp(ratio, 0.0f, 1.0f));
    // The lists are refilled from the skeleton, so a repeated setup must start with empty ones or
    // the bones would be driven twice.
    flapBones.clear();
    aileronBones.clear();
    elevatorBones.clear();
    elevatorFactors.clear();
    rudderBones.clear();
    eBone* root = skeleton;
    WalkBones(root, [&](eBone& bone) {
        eRevoluteBone* revolute = dynamic_cast<eRevoluteBone*>(&bone);
        if (!revolute)
            return;
        const char* name = bone.GetNameTag().CStr();
        if (strncasecmp(name, "flap", 4) == 0) {
            flapBones.push_back(revolute);
        } else if (strncasecmp(name, "aileron", 7) == 0) {
            aileronBones.push_back(revolute);
        } else if (strncasecmp(name, "elevator", 8) == 0) {
            elevatorBones.push_back(revolute);
            const char* const* factor = bone.GetParamsValue(eTag("factor"));
            // Pushed for each elevator, with 1 as the default, because AnimateControlSurfaces
            // reads both lists with the same index.
            elevatorFactors.push_back(factor && *factor ? Core::StringToFloat(*factor) : 1.0f);
        } else if (strncasecmp(name, "rudder", 6) == 0) {
            rudderBones.push_back(revolute);
        }
    });
    frontPivotPoints.clear();
    backPivotPoints.clear();
    if (eBone* front = root->FindBone(eTag("pivot_front")))
        frontPivotPoints = SupportPointsUnder(*front);
    eBone* back = root->FindBone(eTag("pivot_back"));
    if (!back)
        return;
    backPivotPoints = SupportPointsUnder(*back);
    if (!backPivotPoints.empty())
        return;
    Core::LogWarning("eChassisAirborne", __LINE__,
                     Core::format("Chassis airborne : no back support bones for %1%") % eEntity::GetDebugName(owner));
    // Takes supports from the whole skeleton instead, which brings in the front ones again. Those
    // are removed below, as a point in both lists would count twice as touching and end a landing
    // too early.
    backPivotPoints = SupportPointsUnder(*root);
    const auto same = [](const Vector3& a, const Vector3& b) {
        return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f && std::fabs(a.z - b.z) <= 0.00001f;
    };
    // Runs from the end so that erasing an entry doesn't shift those still to be compared.
    for (size_t i = backPivotPoints.size(); i-- > 1;)
        for (const Vector3& f : frontPivotPoints)
            if (same(backPivotPoints[i], f)) {
                backPivotPoints.erase(backPivotPoints.begin() + std::ptrdiff_t(i));
                break;
            }
}

void eChassisAirborne::OnBodySimulation(Physics::eBodySimulator& simulator)
{
    if (!owner)
        return;
    const Matrix34& m = owner->GetPlacement();
    Physics::eRigidBody& body = simulator.GetBody();
    const float mass = body.GetMass();
    const Vector3 v = body.Velocity();
    const float along = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const Vector3 f = WreckForce(wreckParts, along, GetMaxSpeed(), m.Z, m.X, acceleration);
    const Vector3 com = body.ComPosition();
    // The force acts at the centre of mass, so it moves the wreck without turning it. The tail
    // force below acts 10 metres behind that centre and does turn it.
    body.AddStepForceAt(Vector3(f.x * mass, f.y * mass, f.z * mass), com, false);
    if (wreckParts & BodyBack) {
        // The tail keeps the wreck's nose from tumbling.
        const float tail = 0.3f * kMetre / 1000000.0f * mass;
        const Vector3 at(com.x - m.X.x * 10.0f * kMetre, com.y - m.X.y * 10.0f * kMetre, com.z - m.X.z * 10.0f * kMetre);
        body.AddStepForceAt(Vector3(m.Z.x * tail, m.Z.y * tail, m.Z.z * tail), at, false);
    }
}

namespace {

// Simulates a falling aircraft: starting it breaks the chassis and adds a random roll, and each
// step in the air passes the remaining parts' forces to the body through OnBodySimulation.
class eAirborneSimulator : public Physics::eBodySimulator
{
public:
    using eBodySimulator::eBodySimulator;
    ~eAirborneSimulator() override = default;
    const char* GetName() const override { return "airborne"; }

    void OnSimulationChanged(bool started) override
    {
        eBodySimulator::OnSimulationChanged(started);
        if (!started)
            return;
        eActor* actor = eActor::Cast(&GetEntity());
        if (actor && !actor->GetChassis().IsBroken())
            actor->GetChassis().SetBroken(true);
        const uint32_t r = XRnd::Draw("rnd:asim.st") & 0xFFFFFFu;
        // Maps 24 random bits evenly to between -1 and 1, with neither end nor 0 reached: the
        // lowest draw gives -8388607.5 / 8388608. The roll about the nose is therefore at most 30
        // degrees per second either way.
        const float l = (float(r) - 8388608.0f + 0.5f) / 8388608.0f;
        const Vector3& forward = GetEntity().GetPlacement().X;
        const float spin = 30.0f * kDegree / 1000.0f * l;
        SetAngularVelocity(Vector3(forward.x * spin, forward.y * spin, forward.z * spin));
        GetBody().SetDamping(eChassisAirborne::kWreckFallDamping, eChassisAirborne::kWreckFallDamping);
    }

    void OnGroundedChanged(bool grounded) override
    {
        // Only touching down changes the damping. A wreck that leaves the ground again keeps the
        // higher or lower value set here until a new simulation starts.
        if (grounded)
            GetBody().SetDamping(eChassisAirborne::kWreckDownDamping, eChassisAirborne::kWreckDownDamping);
    }

    void SimulateMovement() override
    {
        // Wings and engine act only on a wreck in the air.
        if (eActor* actor = GetEntity().IsGrounded() ? nullptr : eActor::Cast(&GetEntity()))
            if (auto* plane = dynamic_cast<eChassisAirborne*>(&actor->GetChassis()))
                plane->OnBodySimulation(*this);
        eBodySimulator::SimulateMovement();
    }

    void OnContact(const Vector3& point, const Vector3& normal, float depth, const Entity::eMaterial* a,
                   const Entity::eMaterial* b) override
    {
        (void)a, (void)b;
        // The wreck slides and hardly bounces, whatever it lands on.
        Physics::eRigidBody::AddContact(Physics::eRigidBody::Contact(&m_body, nullptr, point, normal, depth, 0.2f, 0.001f));
    }
};

Physics::eSimulatorRecord g_airborneSimulator{
    "airborne",
    [](eGameEntity& entity) -> std::unique_ptr<Physics::eBodySimulator> {
        return std::make_unique<eAirborneSimulator>(entity);
    },
    nullptr};

} // namespace

void RegisterAirborneSimulator()
{
    // The built-in three stay ahead of it: a registry still empty lists
    // them on its first search.
    Physics::FindSimulator(eTag("generic"));
    Physics::RegisterSimulator(g_airborneSimulator);
}

bool eChassisAirborne::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    if (airborneMode != ModeFlying && !attitudeValid)
        return eChassisWheel::FitToGround(out, position, direction);
    // Once FlightStep has run, its pose is returned and the position and direction passed in are
    // ignored. CopyState makes it invalid again.
    if (attitudeValid) {
        out = attitude;
        return true;
    }
    // In flight before the first step there is no stored pose yet, so one is put together from the
    // owner's up axis, the horizontal heading and the wanted altitude.
    const Vector3 up = owner->GetPlacement().Z;
    const Vector3 d = direction ? *direction : owner->GetPlacement().X;
    out.X = Normalised(Vector3(d.x, d.y, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    out.Z = up;
    out.Y = Vector3::Cross(up, out.X);
    const Vector3 p = position ? *position : owner->GetPosition();
    out.T = Vector3(p.x, p.y, kMetre * altitude);
    ClearNegativeZeros(out);
    return true;
}

void RegisterAirborneChassis()
{
    // The index added to the first id is what ties each name to its enum value.
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], KW_SideSlopeSpeed + int32_t(i));
    g_maxAirborneAltitude.Register();
    RegisterChassis(g_airborneKind, "airborne", []() -> eChassis* { return new eChassisAirborne(); });
    RegisterAirborneSimulator();
}

const eSDLKeyword* AirborneKeywords()
{
    return g_keywords;
}

// Counterpart of RegisterAirborneChassis for the keyword list alone; the console variable, chassis
// kind and simulator it registered are not touched here.
void ReleaseAirborneChassis()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor
