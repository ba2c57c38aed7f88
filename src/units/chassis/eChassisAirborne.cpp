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
#include "entity/eGameEntity.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Actor {

namespace {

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
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kKeywordNames)];
eChassisRegistration g_airborneKind;
Core::eConsoleVarFloat g_maxAirborneAltitude("g_maxAirborneAltitude", 50.0f,
                                             "highest altitude (m) a directly controlled aircraft is sent to");

constexpr float kDegree = 0.017453292f;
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
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector3 cross = Vector3::Cross(axis, v);
    const float dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    return Vector3(v.x * c + cross.x * s + axis.x * dot * (1.0f - c), v.y * c + cross.y * s + axis.y * dot * (1.0f - c),
                   v.z * c + cross.z * s + axis.z * dot * (1.0f - c));
}

Vector3 Normalised(const Vector3& v, const Vector3& fallback)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.00001f ? Vector3(v.x / l, v.y / l, v.z / l) : fallback;
}

} // namespace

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
    const float tb = speed / acceleration;
    if (tb * (speed - acceleration * tb * 0.5f) >= e) {
        // The stopping distance reaches the target: brake.
        const float brake = q * acceleration;
        speed = speed > 0.0f ? std::max(0.0f, speed - brake) : std::min(0.0f, speed + brake);
    } else {
        speed += target - z > 0.0f ? q * acceleration : -q * acceleration;
        speed = std::clamp(speed, -maxSpeed, maxSpeed);
    }
    if (q * std::fabs(speed) > e && std::fabs(tb) < q)
        return {0.0f, target};
    return {speed, z + q * speed};
}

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
        if (!(value > 0.0f))
            reader.RaiseError("eChassisAirborne", __LINE__,
                              (Core::format("%1% must be above 0 (read %2%): the climb control divides by it") % name %
                               value)
                                  .str());
        return value;
    };
    switch (keyword) {
    case KW_SideSlopeSpeed:
        sideSlopeSpeed = bankRate = reader.ReadFloat() * kDegree / 1000.0f;
        return true;
    case KW_MaxSideSlope:
        maxSideSlope = bankLimit = reader.ReadFloat() * kDegree;
        return true;
    case KW_MaxElevationSpeed:
        maxElevationSpeed = positive("maxElevationSpeed", reader.ReadFloat()) * kMetre / 1000.0f;
        UpdateClimbAngle();
        return true;
    case KW_ElevationAcceleration:
        elevationAcceleration = positive("elevationAcceleration", reader.ReadFloat()) * kMetre / 1000000.0f;
        return true;
    case KW_AirborneMode:
        airborneMode = reader.ReadInteger();
        altitudeIsZero = 0;
        return true;
    case KW_ZSpeed:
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
    if (std::fabs(verticalSpeed) >= 0.00001f)
        value(KW_ZSpeed, [&] { writer.WriteFloatExact(verticalSpeed); });
    const float a = airborneMode == ModeLanding && owner ? owner->GetPosition().z / kMetre : altitude;
    if (std::fabs(a) >= 0.00001f)
        value(KW_Altitude, [&] { writer.WriteFloatExact(a); });
    if (std::fabs(bankAngle) >= 0.00001f)
        value(KW_Slope, [&] { writer.WriteFloatExact(bankAngle); });
    writer.PopKeywords();
}

// The run-time memory beyond the keywords: circling side, mode check,
// contact, climb and the bank window.
void eChassisAirborne::GetDriveState(eDriveState& state) const
{
    eChassisWheel::GetDriveState(state);
    for (int32_t v : {circleDirection, groundContact, int32_t(modeCheckPending), int32_t(altitudeIsZero),
                      int32_t(wreckParts), int32_t(attitudeValid)})
        state.counters.push_back(v);
    state.values.push_back(climbRatio);
    for (const Vector3* row : {&attitude.X, &attitude.Y, &attitude.Z, &attitude.T})
        for (float f : {row->x, row->y, row->z})
            state.values.push_back(f);
    // A fixed length: a load fills only the places a fresh chassis has.
    const size_t start = state.values.size();
    bankWindow.Export(Now(), state.values);
    const size_t most = 2 + 2 * kSavedBankSamples;
    if (state.values.size() - start > most) {
        // Only the newest samples go; the average is kept as it is.
        const size_t drop = (state.values.size() - start - most);
        state.values.erase(state.values.begin() + std::ptrdiff_t(start + 2),
                           state.values.begin() + std::ptrdiff_t(start + 2 + drop));
        state.values[start + 1] = float(kSavedBankSamples);
    }
    state.values.resize(start + most, 0.0f);
}

void eChassisAirborne::SetDriveState(const eDriveState& state)
{
    eChassisWheel::SetDriveState(state);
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
    if (DDA::PropertyFloat("altitude", value) && value != altitude) {
        altitude = value;
        OnAltitudeChanged();
        const uint8_t zero = std::fabs(altitude) < 0.00001f ? 1 : 0;
        if (zero != altitudeIsZero) {
            altitudeIsZero = zero;
            OnAltitudeZeroChanged();
        }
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
        if (DDA::IsCallDone())
            SetTargetAltitude(wanted);
        break;
    }
    default:
        break;
    }
}

void eChassisAirborne::SetTargetAltitude(float metres)
{
    if (metres == altitude)
        return;
    altitude = metres;
    OnAltitudeChanged();
}

void eChassisAirborne::OnAltitudeChanged()
{
    if (IsManual())
        altitude = std::min(altitude, g_maxAirborneAltitude.value);
    modeCheckPending = 1;
}

// ---- modes

void eChassisAirborne::TakeoffOrLand()
{
    const bool wasZero = altitudeIsZero != 0;
    if (std::fabs(altitude) >= 0.00001f) {
        if (airborneMode != ModeFlying) {
            turnSpeed = 0.0f;
            airborneMode = ModeFlying;
            bankAngle = 0.0f;
        }
    } else if (wasZero && groundContact > 0) {
        FinishLanding();
    } else if (airborneMode == ModeFlying) {
        airborneMode = ModeLanding;
    }
    modeCheckPending = 0;
    altitudeIsZero = airborneMode == ModeLanding ? 1 : 0;
}

void eChassisAirborne::FinishLanding()
{
    airborneMode = ModeGround;
    if (!owner)
        return;
    if (eChassisManager* manager = eChassisManager::OfEntity(owner); manager && manager->airborneCurrent) {
        manager->airborneCurrent = 0;
        manager->SwitchAirborne();
    }
}

void eChassisAirborne::UpdateClimbAngle()
{
    maxClimbAngle = maxSpeed > 0.0f ? std::atan(maxElevationSpeed / maxSpeed) : 1.5707964f;
}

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
    }
    eChassisWheel::OnSimulationChanged(started);
}

bool eChassisAirborne::CheckSlopeFall()
{
    if (IsZero(velocity))
        return false;
    if (fuel.remain > 0.0f && CanCrewDrive())
        return false;
    airborneMode = ModeGround;
    return owner && owner->StartSimulation(true, "???");
}

// ---- quants

void eChassisAirborne::Quant()
{
    eChassisWheel::Quant();
    const float q = Dt();
    const float wanted = bankWindow.Average();
    const float step = bankRate * q;
    bankAngle += std::clamp(wanted - bankAngle, -step, step);
    bankAngle = std::clamp(bankAngle, -bankLimit, bankLimit);
    if (modeCheckPending)
        TakeoffOrLand();
    if (owner && owner->IsSimulating()) {
        uint8_t parts = 0;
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
    if (CheckSlopeFall() || owner->IsSimulating()) {
        airborneMode = ModeGround;
        return;
    }
    if (speed == 0.0f)
        return;
    UpdateSpeedOnPath(0.0f);
    const float q = Dt();
    bool circling = false;
    if (airborneMode == ModeFlying && !IsManual()) {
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
    const float c = maxSideSlope > 0.0f ? m * sideSlopeSpeed / maxSideSlope : 0.0f;
    const bool a = (manualBits & ManualTurnA) != 0, b = (manualBits & ManualTurnB) != 0;
    const float d = a && !b ? -c : (b && !a ? c : 0.0f);
    if (d * t <= 0.0f)
        t = t > 0.0f ? std::max(0.0f, t - c * q) : std::min(0.0f, t + c * q);
    t = std::clamp(t + d * q, -m, m);
    if (m > 0.0f)
        bankWindow.Add(Now(), t * (maxSideSlope / m));
    if (t != turnSpeed && airborneMode != ModeFlying)
        SetSteerAngle(t * q);
    turnSpeed = t;
    const float angle = t * q;
    const float ca = std::cos(angle), sa = std::sin(angle);
    const Vector2 heading(facing.x * ca - facing.y * sa, facing.x * sa + facing.y * ca);
    const Vector3& p = owner->GetPosition();
    MoveTo(Vector2(p.x + q * speed * heading.x, p.y + q * speed * heading.y), heading, q * speed);
    if (circling)
        manualBits &= ~uint32_t(ManualKeys);
}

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
    return eChassisWheel::GetPathCost(statistics);
}

void eChassisAirborne::MoveTo(const Vector2& position, const Vector2& direction, float distance)
{
    FlightStep(position, direction);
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
        const eVerticalStep step =
            VerticalStep(z, kMetre * altitude, verticalSpeed, maxElevationSpeed, elevationAcceleration, q);
        verticalSpeed = step.speed;
        newZ = step.z;
        const Vector3 v(q * speed * h.x, q * speed * h.y, q * verticalSpeed);
        if (!IsZero(v)) {
            const Vector3 travel = Normalised(v, forward);
            const Vector3 right(h.y, -h.x, 0.0f);
            up = Vector3::Cross(right, travel);
            climbRatio = verticalSpeed / maxElevationSpeed;
            forward = Vector3::Cross(up, right);
            up = RotateAbout(up, Normalised(forward, Vector3(1.0f, 0.0f, 0.0f)), bankAngle);
        }
    } else {
        // On or near the ground: level at the ground height, falling at most
        // the climb speed when nothing is under it.
        const float g = GroundHeight(p.x, p.y);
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
    attitude.Y = Vector3::Cross(attitude.Z, attitude.X);
    attitude.T = Vector3(p.x, p.y, newZ);
}

bool eChassisAirborne::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    if (airborneMode != ModeFlying && !attitudeValid)
        return eChassisWheel::FitToGround(out, position, direction);
    if (attitudeValid) {
        out = attitude;
        return true;
    }
    const Vector3 up = owner->GetPlacement().Z;
    const Vector3 d = direction ? *direction : owner->GetPlacement().X;
    out.X = Normalised(Vector3(d.x, d.y, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    out.Z = up;
    out.Y = Vector3::Cross(up, out.X);
    const Vector3 p = position ? *position : owner->GetPosition();
    out.T = Vector3(p.x, p.y, kMetre * altitude);
    return true;
}

void RegisterAirborneChassis()
{
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], KW_SideSlopeSpeed + int32_t(i));
    g_maxAirborneAltitude.Register();
    RegisterChassis(g_airborneKind, "airborne", []() -> eChassis* { return new eChassisAirborne(); });
}

const eSDLKeyword* AirborneKeywords()
{
    return g_keywords;
}

void ReleaseAirborneChassis()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor
