/*
 * Turns a vehicle's written drive constants into motion state: it computes speed from gears,
 * slope, friction and pushed mass, and stands the body on the terrain. Loading converts file units
 * to world units per millisecond, and CopyFromPrototype hands the results to other vehicles. Both
 * speed controllers refresh the slope angles and the gear before they change the shared signed
 * speed. Moves and turns go through SetPlacement, which stores the heading and fits the body to a
 * ground plane; tracks and wheels then follow. The keywords must be registered before loading or
 * saving, and a loaded drive state outranks placement headings until the first quant.
 */
#include "units/chassis/eChassisVehicle.h"
#include "units/chassis/eTracks.h"

#include "animation/eBone.h"
#include "animation/eIkBone.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eTextHelpers.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eMatrix.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/chassis/eChassisMath.h"
#include "units/chassis/eLocomotionPath.h"
#include "geometry/eSignedZeros.h"

#include <algorithm>
#include <iterator>
#include <strings.h>

namespace Actor {

namespace {

// The ids run without gaps in the order of kVehicleKeywordNames, because registration computes
// each id as KW_Locomotion plus the name's index. KW_Slow, KW_Normal and KW_Fast must also stay
// neighbours: ReadSpeeds subtracts KW_Slow to get an index into modeSpeeds.
enum : int32_t {
    KW_Locomotion = 1215,
    KW_MaxSpeed,
    KW_MaxSpeedAtMaxTurn,
    KW_StartTime,
    KW_BrakeTime,
    KW_StopTime,
    KW_TurnRadius,
    KW_TurnTime,
    KW_TurnStart,
    KW_TurnStop,
    KW_Gears,
    KW_RearGears,
    KW_SteerOn,
    KW_SteerOff,
    KW_SplineRadius,
    KW_MaxSlope,
    KW_FallSlope,
    KW_FuelBag,
    KW_Fuel,
    KW_Rate,
    KW_Remain,
    KW_Volume,
    KW_Speed,
    KW_Slow,
    KW_Normal,
    KW_Fast,
    KW_CurrentSpeed,
    KW_CurrentGear,
    KW_CurrentGearDir,
    KW_CurrentTurnSpeed,
    KW_DontUseSlope,
    KW_GearSwitchDelay,
    KW_DriveCounters,
    KW_DriveValues,
};
constexpr const char* kVehicleKeywordNames[] = {
    "Locomotion", "MaxSpeed",  "MaxSpeedAtMaxTurn", "StartTime",    "BrakeTime",    "StopTime",     "TurnRadius",
    "TurnTime",   "TurnStart", "TurnStop",          "Gears",        "RearGears",    "SteerOn",      "SteerOff",
    "SplineRadius", "MaxSlope", "FallSlope",        "FuelBag",      "Fuel",         "Rate",         "Remain",
    "Volume",     "Speed",     "Slow",              "Normal",       "Fast",         "CurrentSpeed", "CurrentGear",
    "CurrentGearDir", "CurrentTurnSpeed", "DontUseSlope", "GearSwitchDelay",
    "DriveCounters", "DriveValues"};
// This checks the count only. Two names swapped in the table would still compile and would bind
// each word to the other's id.
static_assert(std::size(kVehicleKeywordNames) == KW_DriveValues - KW_Locomotion + 1);

// Head of the keyword list handed to the reader scope and the writer. The nodes live in the static
// array below, one per name, and are linked in by RegisterVehicleKeywords.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kVehicleKeywordNames)];

Core::eConsoleVarFloat g_pushedMassScale("g_pushedMassScale", 3.0f, "weight of the mass a vehicle pushes");
Core::eConsoleVarFloat g_blockedSpeedRatio("g_blockedSpeedRatio", 0.2f, "speed ratio of a blocked vehicle");
Core::eConsoleVarFloat g_crushSpeedRatio("g_crushSpeedRatio", 0.1f, "speed ratio after crushing something");
Core::eConsoleVarFloat g_crushSlowTime("g_crushSlowTime", 1.3f, "seconds a vehicle stays slow after crushing");

// Kilometres per hour to world units per millisecond, at 20 units to the metre: 36 km/h is 10 m/s,
// or 200 units per second, which gives 0.2 = 36 / 180.
constexpr float kKmh = 1.0f / 180.0f;
constexpr float kDegree = 3.14159265f / 180.0f;
using Core::kPi;
constexpr float kTwoPi = 6.2831855f;
// 9.81 m/s² in the same units: 9.81 * 20 units over 1000 * 1000 ms² is 0.0001962.
constexpr float kGravity = 0.0001962f;

int32_t Period()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

float WrapPi(float a)
{
    // One correction is enough for the difference of two atan2 results, which stays within two pi
    // either way. Headings of 3.0 and -3.0 differ by 6.0, which becomes about -0.283, the short
    // way round.
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    return a;
}

// The budget spent against a value: whichever runs out first.
void Spend(float& budget, float& x)
{
    // Pulls x toward 0 by at most the budget and never past it. With budget 0.001, x = 0.003
    // becomes 0.002 and the budget is used up; x = 0.0004 becomes exactly 0 and leaves 0.0006.
    // UpdateSpeedManual relies on that exact 0 when it tests for rest.
    if (std::fabs(x) > budget) {
        x += x > 0.0f ? -budget : budget;
        budget = 0.0f;
    } else {
        budget -= std::fabs(x);
        x = 0.0f;
    }
}

// A value the drive divides by: above 0, or an error naming the file.
float Positive(eSDLReader& reader, const char* keyword, float value)
{
    // Written as a negated comparison so that a NaN is refused too, which value <= 0 would let
    // through.
    if (!(value > 0.0f))
        reader.RaiseError("eChassisVehicle", __LINE__,
                          (Core::format("%1% must be above 0, not %2%") % keyword % value).str());
    return value;
}

const char* BoneParameter(eBone& bone, const char* name)
{
    // Null means the bone lacks the parameter; an empty string means the parameter is there
    // without a value. Callers test for null to choose their default radius.
    const char* const* value = bone.GetParamsValue(eTag(name));
    return value ? (*value ? *value : "") : nullptr;
}

void RaiseVehicleError(int line, const std::string& message)
{
    Core::RaiseFatalError("eChassisVehicle", line, message.c_str());
}

} // namespace

// ---- plane fit

void ePlaneFit::Add(const Vector3& p)
{
    // Gathers the sums for a least-squares plane z = a*x + b*y + c. The products are widened to
    // double before multiplying, since Solve subtracts large sums from each other and float
    // rounding would swamp the result.
    ++count;
    sx += p.x;
    sy += p.y;
    sxx += double(p.x) * p.x;
    syy += double(p.y) * p.y;
    sxy += double(p.x) * p.y;
    sz += p.z;
    szx += double(p.z) * p.x;
    szy += double(p.z) * p.y;
}

bool ePlaneFit::Solve()
{
    // Solves the three normal equations by Cramer's rule. For the samples (0,0,1), (1,0,2) and
    // (0,1,1) the determinant is 1 and the result is a = 1, b = 0, c = 1. Fewer than three
    // samples, or samples on one line, return false with a zero plane; FitToGround then falls back
    // to the mean height.
    const double n = count;
    const double det = sxx * (syy * n - sy * sy) - sxy * (sxy * n - sy * sx) + sx * (sxy * sy - syy * sx);
    // Rounding leaves collinear samples a determinant far above 0 when the
    // sums are large: that is measured against their scale too.
    if (std::fabs(det) < 0.00001 || std::fabs(det) < 1e-9 * std::fabs(sxx * syy * n)) {
        a = b = c = 0.0f;
        return false;
    }
    const double da = szx * (syy * n - sy * sy) - sxy * (szy * n - sy * sz) + sx * (szy * sy - syy * sz);
    const double db = sxx * (szy * n - sy * sz) - szx * (sxy * n - sy * sx) + sx * (sxy * sz - szy * sx);
    const double dc = sxx * (syy * sz - szy * sy) - sxy * (sxy * sz - szy * sx) + szx * (sxy * sy - syy * sx);
    a = float(da / det);
    b = float(db / det);
    c = float(dc / det);
    return true;
}

// ---- construction and copies

eChassisVehicle::eChassisVehicle()
{
    fuel.owner = this;
}

eChassisVehicle::~eChassisVehicle() = default;

eChassis* eChassisVehicle::CopyFrom(const eChassis& prototype, int mode)
{
    // The base part is copied for whatever chassis comes in; the drive constants follow only if
    // the prototype is a vehicle as well.
    eChassis::CopyFrom(prototype, mode);
    if (const eChassisVehicle* from = dynamic_cast<const eChassisVehicle*>(&prototype))
        CopyFromPrototype(*from);
    return this;
}

void eChassisVehicle::CopyFromPrototype(const eChassisVehicle& p)
{
    maxSpeed = p.maxSpeed;
    maxSpeedAtMaxTurn = p.maxSpeedAtMaxTurn;
    acceleration = p.acceleration;
    brakeDeceleration = p.brakeDeceleration;
    stopDeceleration = p.stopDeceleration;
    gearSwitchDelay = p.gearSwitchDelay;
    turnRate = p.turnRate;
    turnRadius = p.turnRadius;
    wheelRadius = p.wheelRadius;
    maxSlope = p.maxSlope;
    fallSlope = p.fallSlope;
    forwardGears = p.forwardGears;
    rearGears = p.rearGears;
    fuel.CopyFrom(p.fuel);
    // The fuel bag must point at the vehicle that holds it, so the owner is set again after the
    // copy.
    fuel.owner = this;
    std::copy(std::begin(p.modeSpeeds), std::end(p.modeSpeeds), std::begin(modeSpeeds));
    // Must follow the copy of modeSpeeds, from which the speed is looked up.
    movementSpeed = GetModeSpeed(movementMode, 0);
    // Only the low three flag bits come from the prototype. The higher ones belong to this vehicle
    // and are kept.
    vehicleFlags = uint8_t((vehicleFlags & ~0x7u) | (p.vehicleFlags & 0x7u));
}

void eChassisVehicle::CopyState(const eChassis& previous)
{
    eChassis::CopyState(previous);
    if (const eChassisVehicle* other = dynamic_cast<const eChassisVehicle*>(&previous)) {
        // The gear, its direction and the sign are taken together, because speed is measured along
        // the direction of the gears in use: a negative sign with a positive speed means rolling
        // backward.
        gear = other->gear;
        gearDirection = other->gearDirection;
        directionSign = other->directionSign;
        slope = other->slope;
        slopeHeading = other->slopeHeading;
        speed = other->speed;
        turnSpeed = other->turnSpeed;
        alignFirst = other->alignFirst;
        trackThrottle = other->trackThrottle;
        slopeFallCountdown = other->slopeFallCountdown;
    }
    // The wheel list holds pointers to bones of the owner's skeleton, so it is rebuilt here rather
    // than copied. The same rebuild runs when the owner or its identity changes.
    SetupWheels();
}

void eChassisVehicle::OnOwnerAssigned()
{
    eChassis::OnOwnerAssigned();
    SetupWheels();
}

void eChassisVehicle::OnIdentityChanged()
{
    eChassis::OnIdentityChanged();
    SetupWheels();
}

void eChassisVehicle::Bind()
{
    eChassis::Bind();
    if (!owner)
        return;
    ReadSupportBox();
    // A placed vehicle heads where its placement faces; a saved drive keeps
    // the heading it had, to the bit.
    const Vector3& x = owner->GetPlacement().X;
    // A body whose X axis points almost straight up or down has no usable ground heading, so the
    // squared length is tested first and the present facing stays.
    if (!driveStateLoaded && x.x * x.x + x.y * x.y > 0.00001f)
        facing = UnitOrX(Vector2(x.x, x.y));
}

// ---- text

bool eChassisVehicle::LoadBlock(int phase, eSDLReader& reader)
{
    // Reads one keyword with this class's vocabulary in scope. Blocks with nested keywords are
    // read while the scope is open; plain values are read after it closes. A keyword that does not
    // belong at this level is put back, and keyword 0 leads to the base class, which then sees the
    // token untouched.
    if (phase < 0)
        return eChassis::LoadBlock(phase, reader);
    int32_t keyword = 0;
    {
        eSDLKeywordScope scope(reader, g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            keyword = reader.ReadKeyword();
            switch (keyword) {
            case KW_Locomotion:
            case KW_FuelBag:
            case KW_Speed:
            case KW_CurrentSpeed:
            case KW_CurrentGear:
            case KW_CurrentGearDir:
            case KW_CurrentTurnSpeed:
            case KW_DontUseSlope:
            case KW_DriveCounters:
            case KW_DriveValues:
                break;
            default:
                reader.UngetToken();
                keyword = 0;
                break;
            }
        }
        switch (keyword) {
        case KW_Locomotion:
            ReadLocomotion(reader);
            return true;
        case KW_FuelBag:
            ReadFuelBag(reader);
            return true;
        case KW_Speed:
            ReadSpeeds(reader);
            return true;
        default:
            break;
        }
    }
    switch (keyword) {
    case KW_CurrentSpeed:
        speed = reader.ReadFloat();
        return true;
    case KW_CurrentGear:
        gear = reader.ReadInteger();
        return true;
    case KW_CurrentGearDir:
        // Sets the fields directly instead of calling SetGearDirection, which would negate the
        // speed and reset the gear that the save has just supplied.
        gearDirection = reader.ReadInteger();
        directionSign = gearDirection != 0 ? -1 : 1;
        return true;
    case KW_CurrentTurnSpeed:
        turnSpeed = reader.ReadFloat();
        return true;
    case KW_DontUseSlope:
        vehicleFlags |= DontUseSlope;
        return true;
    case KW_DriveCounters:
    case KW_DriveValues: {
        eDriveState state;
        // Starts from the present state, so a list shorter than expected leaves the remaining
        // entries as they are. Surplus numbers are still read, to keep the reader in step, and
        // then dropped.
        GetDriveState(state);
        size_t at = 0;
        while (reader.Peek(SDL::kNumber)) {
            if (keyword == KW_DriveCounters) {
                const int32_t value = reader.ReadInteger();
                if (at < state.counters.size())
                    state.counters[at] = value;
            } else {
                const float value = reader.ReadFloat();
                if (at < state.values.size())
                    state.values[at] = value;
            }
            ++at;
        }
        SetDriveState(state);
        return true;
    }
    default:
        break;
    }
    return eChassis::LoadBlock(phase, reader);
}

void eChassisVehicle::ReadLocomotion(eSDLReader& reader)
{
    // Values are collected in raw and converted on the way: seconds to milliseconds, metres to
    // units of 1/20 metre, degrees to radians. They reach the vehicle only after CheckLocomotion.
    // The two gear tables are the exception and are filled at once. The gear switch delay stays in
    // seconds; UpdateSpeedManual multiplies it by 1000.
    eLocomotionParams raw;
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        const auto number = [&]() { return reader.ReadFloat(); };
        switch (keyword) {
        case KW_MaxSpeed: raw.maxSpeed = number() * kKmh; break;
        case KW_MaxSpeedAtMaxTurn: raw.maxSpeedAtMaxTurn = number() * kKmh; break;
        // The times must be above 0 because ApplyLocomotion divides by several of them.
        case KW_StartTime: raw.startTime = Positive(reader, "StartTime", number()) * 1000.0f; break;
        case KW_BrakeTime: raw.brakeTime = Positive(reader, "BrakeTime", number()) * 1000.0f; break;
        case KW_StopTime: raw.stopTime = Positive(reader, "StopTime", number()) * 1000.0f; break;
        case KW_TurnRadius: raw.turnRadius = number() * 20.0f; break;
        case KW_TurnTime: raw.turnTime = Positive(reader, "TurnTime", number()) * 1000.0f; break;
        case KW_TurnStart: raw.turnStart = Positive(reader, "TurnStart", number()) * 1000.0f; break;
        case KW_TurnStop: raw.turnStop = Positive(reader, "TurnStop", number()) * 1000.0f; break;
        case KW_Gears: ReadGears(reader, forwardGears); break;
        case KW_RearGears: ReadGears(reader, rearGears); break;
        // Degrees per second to radians per millisecond.
        case KW_SteerOn: raw.steerOn = number() * kDegree / 1000.0f; break;
        case KW_SteerOff: raw.steerOff = number() * kDegree / 1000.0f; break;
        case KW_SplineRadius: raw.splineRadius = number() * 20.0f; break;
        case KW_MaxSlope: raw.maxSlope = number() * kDegree; break;
        case KW_FallSlope: raw.fallSlope = number() * kDegree; break;
        case KW_GearSwitchDelay: raw.gearSwitchDelay = number(); break;
        default: reader.RaiseError("eChassisVehicle", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    CheckLocomotion(reader, raw);
    ApplyLocomotion(raw);
}

void eChassisVehicle::ReadGears(eSDLReader& reader, eGearTable& table)
{
    float values[5] = {};
    int32_t count = 0;
    while (reader.Peek(SDL::kNumber)) {
        const float value = reader.ReadFloat();
        // Tested before the store, so a sixth number is reported before it could be written past
        // the array of five.
        if (count == 5)
            reader.RaiseError("eChassisVehicle", __LINE__, "Too many gears specified");
        // A speed cap of the ratio and a pull divided by it: 0 or below stops the drive.
        Positive(reader, "A gear ratio", value);
        // Equal neighbours are refused as well. ShiftGears takes the next ratio to be a faster
        // gear, and steps up and down the table one place at a time.
        if (count > 0 && !(value > values[count - 1]))
            reader.RaiseError("eChassisVehicle", __LINE__, "Gear ratios must have ascending order");
        values[count++] = value;
    }
    if (count == 0)
        reader.RaiseError("eChassisVehicle", __LINE__, "No gear ratios specified");
    table.count = count;
    std::copy(std::begin(values), std::end(values), std::begin(table.ratio));
}

void eChassisVehicle::ReadFuelBag(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (keyword) {
        case KW_Fuel: {
            // A Fuel entry replaces the inherited kinds instead of adding to them.
            fuel.kinds.Clear();
            const std::string words = reader.ReadString();
            size_t at = 0;
            while (at < words.size()) {
                // At the last word find returns npos, which min turns into the string's length.
                // Two spaces in a row give an empty word with end == at, and that is skipped.
                const size_t end = std::min(words.find(' ', at), words.size());
                if (end > at)
                    fuel.kinds.Insert(eTag(words.substr(at, end - at)));
                at = end + 1;
            }
            break;
        }
        // Written per kilometre and stored per world unit, 20000 units being one kilometre.
        // ConsumeFuel multiplies it by a distance.
        case KW_Rate: fuel.rate = reader.ReadFloat() / 20000.0f; break;
        case KW_Remain: fuel.remain = reader.ReadFloat(); break;
        case KW_Volume: fuel.volume = reader.ReadFloat(); break;
        default: reader.RaiseError("eChassisVehicle", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    // A saved or written remain never exceeds the capacity.
    fuel.remain = std::clamp(fuel.remain, 0.0f, std::max(fuel.volume, 0.0f));
}

void eChassisVehicle::ReadSpeeds(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        // A block without a keyword arrives here as 0 and is refused too, so the index below stays
        // within 0 to 2.
        if (keyword < KW_Slow || keyword > KW_Fast)
            reader.RaiseError("eChassisVehicle", __LINE__, "unexpected token");
        // These override the defaults that ApplyLocomotion derives from the top speed, so a Speed
        // block has to come after Locomotion; read earlier, it would be overwritten.
        modeSpeeds[keyword - KW_Slow] = reader.ReadFloat() * kKmh;
        reader.ReadBlockEnd();
    }
}

void eChassisVehicle::Save(eSDLWriter& writer, const eChassis* reference) const
{
    eChassis::Save(writer, reference);
    SaveState(writer, dynamic_cast<const eChassisVehicle*>(reference));
}

void eChassisVehicle::SaveState(eSDLWriter& writer, const eChassisVehicle* prototype) const
{
    writer.PushKeywords(g_keywords);
    // The remaining fuel is written only where it differs from the prototype. ReadFuelBag clamps a
    // lone Remain against the volume the vehicle already has, so the volume need not be saved with
    // it.
    if (fuel.IsActive() && (!prototype || prototype->fuel.remain != fuel.remain)) {
        writer.OpenBlock(KW_FuelBag);
        writer.OpenBlock(KW_Remain);
        writer.WriteFloatExact(fuel.remain);
        writer.Apply(eSDLWriter::BlockEnd);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    // The drive itself is written only when the save mask asks for game state. Speeds and values
    // use the exact float form, since a rounded one would make the loaded drive depart from the
    // saved one.
    if (Scene::GetSaveContentMask() & Scene::SaveGameState) {
        const auto value = [&](int32_t keyword, auto write) {
            writer.OpenBlock(keyword);
            write();
            writer.Apply(eSDLWriter::BlockEndLine);
        };
        if (DiffersFromZero(speed))
            value(KW_CurrentSpeed, [&] { writer.WriteFloatExact(speed); });
        if (gear != 0)
            value(KW_CurrentGear, [&] { writer.WriteInteger(gear); });
        if (gearDirection != 2)
            value(KW_CurrentGearDir, [&] { writer.WriteInteger(gearDirection); });
        if (DiffersFromZero(turnSpeed))
            value(KW_CurrentTurnSpeed, [&] { writer.WriteFloatExact(turnSpeed); });
        // The rest of what the next quant reads, so a loaded drive goes on to the bit.
        eDriveState state;
        GetDriveState(state);
        value(KW_DriveCounters, [&] {
            for (const int32_t counter : state.counters)
                writer.WriteInteger(counter);
        });
        value(KW_DriveValues, [&] {
            for (const float v : state.values)
                writer.WriteFloatExact(v);
        });
    }
    writer.PopKeywords();
}

void eChassisVehicle::GetDriveState(eDriveState& state) const
{
    // The positions in both lists are the save format: SetDriveState reads them by index, and
    // LoadBlock fills them in the order written. Moving an entry would give old saves another
    // meaning. brakeStart, crushSlowUntil and trackThrottle are game times, not durations.
    state.counters = {int32_t(braking), brakeStart, crushSlowUntil, slopeFallCountdown, int32_t(swerveState),
                      int32_t(swerveClock[0]), int32_t(swerveClock[1]), alignFirst, trackThrottle,
                      int32_t(flags & FlagPushing ? 1 : 0), int32_t(patherState)};
    state.values = {facing.x, facing.y, velocity.x, velocity.y, velocity.z, pushedMass, slope, slopeHeading};
}

void eChassisVehicle::SetDriveState(const eDriveState& state)
{
    const std::vector<int32_t>& c = state.counters;
    const std::vector<float>& v = state.values;
    // A list too short is ignored as a whole, and each list is judged on its own, so counters can
    // apply without values.
    if (c.size() >= 11) {
        braking = uint8_t(c[0] != 0);
        brakeStart = c[1];
        crushSlowUntil = c[2];
        slopeFallCountdown = c[3];
        swerveState = uint32_t(c[4]);
        swerveClock[0] = uint16_t(c[5]);
        swerveClock[1] = uint16_t(c[6]);
        alignFirst = c[7];
        trackThrottle = c[8];
        flags = c[9] ? (flags | FlagPushing) : (flags & ~uint32_t(FlagPushing));
        // The quant skips its own drive while an order steers it.
        patherState = decltype(patherState)(c[10]);
    }
    if (v.size() >= 8) {
        facing = Vector2(v[0], v[1]);
        velocity = Vector3(v[2], v[3], v[4]);
        pushedMass = v[5];
        slope = v[6];
        slopeHeading = v[7];
    }
    // Keeps Bind and TakeHeadingFromEntity from replacing the facing just restored. The next Quant
    // clears it.
    driveStateLoaded = true;
}

void eChassisVehicle::DescribeProperties()
{
    eChassis::DescribeProperties();
    if (!fuel.IsActive())
        return;
    // The property works on a copy, and a change goes through SetRemain rather than straight into
    // the field.
    float value = fuel.remain;
    if (DDA::PropertyFloat("fuel", value))
        fuel.SetRemain(value);
}

// ---- drive constants and modes

void eChassisVehicle::ApplyLocomotion(const eLocomotionParams& raw)
{
    maxSpeed = raw.maxSpeed;
    maxSpeedAtMaxTurn = raw.maxSpeedAtMaxTurn;
    // Friction from stopDeceleration acts during both driving and braking, so it is added to the
    // pull and taken out of the brake. With top speed 0.2 and times of 4000 ms to start, 2000 ms
    // to brake and 10000 ms to stop, friction is 0.00002, the brake 0.00008 and acceleration
    // 0.00007. The net pull is then 0.00005, which reaches 0.2 in 4000 ms.
    stopDeceleration = raw.maxSpeed / raw.stopTime;
    brakeDeceleration = raw.maxSpeed / raw.brakeTime - stopDeceleration;
    acceleration = raw.maxSpeed / raw.startTime + stopDeceleration;
    turnRadius = raw.turnRadius;
    turnRate = kTwoPi / raw.turnTime;
    maxSlope = raw.maxSlope;
    fallSlope = raw.fallSlope;
    gearSwitchDelay = raw.gearSwitchDelay;
    modeSpeeds[0] = 0.45f * maxSpeed;
    modeSpeeds[1] = 0.67f * maxSpeed;
    modeSpeeds[2] = 0.92f * maxSpeed;
}

float eChassisVehicle::GetModeSpeed(int mode, int movementType) const
{
    (void)movementType;
    if (mode < 0)
        return 0.0f;
    // Modes above 2 share the fastest entry; a negative mode means standing still.
    return modeSpeeds[std::min(mode, 2)];
}

int eChassisVehicle::ModeForSpeed(float value) const
{
    if (value <= modeSpeeds[0])
        return 0;
    return value <= modeSpeeds[1] ? 1 : 2;
}

void eChassisVehicle::SetMovementSpeed(float value)
{
    // Limit 2 lifts the mode cap altogether, because the speed of mode 2 is by default only 0.92
    // of the top speed and would otherwise hold the vehicle below maxSpeed. Lower limits cap at
    // their own mode's speed.
    float cap = movementModeLimit == 2 ? 1e38f : GetModeSpeed(movementModeLimit, 0);
    cap = std::min(cap, maxSpeed);
    value = value < 0.0f ? 0.0f : std::min(value, cap);
    movementSpeed = value;
    movementMode = appliedMode = ModeForSpeed(value);
}

void eChassisVehicle::SetMovementMode(int mode)
{
    // Folds modes 3 to 7 onto the speeds this chassis has: 3, 6 and 7 become the slowest, 4 and 5
    // the fastest. The limit is applied after the folding, so mode 4 under limit 1 ends as 1.
    if (mode == 3 || mode == 6 || mode == 7)
        mode = 0;
    else if (mode == 4 || mode == 5)
        mode = 2;
    mode = std::min(mode, int(movementModeLimit));
    movementMode = appliedMode = mode;
    movementSpeed = GetModeSpeed(mode, 0);
}

void eChassisVehicle::SetMovementModeLimit(int limit)
{
    movementModeLimit = limit;
    // Applying the mode again also replaces a speed chosen through SetMovementSpeed with the
    // mode's own. The lowered mode is stored, so raising the limit later does not bring the
    // earlier one back.
    SetMovementMode(movementMode);
}

// ---- tests

bool eChassisVehicle::CanMove() const
{
    if (fuel.IsActive() && !(fuel.remain > 0.0f))
        return false;
    return IsUpright() && eChassis::CanMove();
}

bool eChassisVehicle::IsUpright() const
{
    if (!owner)
        return true;
    // Clamped because rounding can leave the axis slightly longer than 1, and acos would then
    // return NaN. The bound below is 70 degrees from the vertical.
    const float z = std::clamp(owner->GetPlacement().Z.z, -1.0f, 1.0f);
    return std::acos(z) <= 1.2217305f;
}

bool eChassisVehicle::IsComponentWhole(const eTag& component) const
{
    const eComponent* entry = owner ? owner->FindComponent(component) : nullptr;
    return entry && entry->state == eComponentGeneric::StateWork;
}

void eChassisVehicle::TakeHeadingFromEntity(int placementFlags, intptr_t second)
{
    (void)placementFlags, (void)second;
    // The load places the body after the saved heading was read: that heading stands.
    if (!owner || driveStateLoaded)
        return;
    // Recovers the heading FitToGround started from. It tilts the heading within the plane of X
    // and Z, so removing enough of the up axis to bring the height to 0 gives the heading back.
    // Taking X.x and X.y alone would turn the heading on a side slope. A body on its side has an
    // up axis with almost no height, so the division is skipped.
    const Matrix34& m = owner->GetPlacement();
    const Vector3 f = UnitOr(m.X, Vector3(1.0f, 0.0f, 0.0f));
    const Vector3 s = UnitOr(Vector3::Cross(m.Z, f), Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 u = UnitOr(Vector3::Cross(f, s), Vector3(0.0f, 0.0f, 1.0f));
    if (std::fabs(u.z) < 0.00001f)
        return;
    facing = UnitOrX(Vector2(f.x - f.z * u.x / u.z, f.y - f.z * u.y / u.z));
}

// ---- slope and speed controllers

void eChassisVehicle::UpdateSlopeAngles()
{
    if ((vehicleFlags & DontUseSlope) || !owner) {
        slope = slopeHeading = 0.0f;
        return;
    }
    const Matrix34& m = owner->GetPlacement();
    const Vector3 up = m.Z;
    slope = std::acos(std::clamp(up.z, -1.0f, 1.0f));
    // The up axis turned a right angle toward the vertical: uphill in the ground plane.
    const Vector3 uphill(-up.x * up.z, -up.y * up.z, 1.0f - up.z * up.z);
    const float length = std::sqrt(Vector3::Dot(uphill, uphill));
    // On level ground uphill has no direction and would be divided by a length near 0. The heading
    // is then 0, and SlopePull gives 0 anyway through sin(slope).
    if (length < 0.00001f) {
        slopeHeading = 0.0f;
        return;
    }
    const Vector3 dir(uphill.x / length, uphill.y / length, uphill.z / length);
    slopeHeading = std::acos(std::clamp(Vector3::Dot(UnitOr(m.X, Vector3(1.0f, 0.0f, 0.0f)), dir), -1.0f, 1.0f));
}

float eChassisVehicle::SlopePull() const
{
    // Gravity along the driven direction, negative when climbing. Nose uphill on 30 degrees in
    // forward gears gives -0.5 * 0.0001962 = -0.0000981; in rear gears the sign turns, as the
    // vehicle then backs down.
    return -std::sin(slope) * std::cos(slopeHeading) * float(directionSign) * kGravity;
}

float eChassisVehicle::UphillFactor() const
{
    // Falls with the square of the slope: at half of maxSlope 0.75 of the change in speed remains,
    // at maxSlope and beyond none. A maxSlope of 0 allows level ground only and must not reach the
    // division.
    if (!(maxSlope > 0.0f))
        return slope > 0.0f ? 0.0f : 1.0f;
    const float q = std::min(slope, maxSlope) / maxSlope;
    return 1.0f - q * q;
}

float eChassisVehicle::PushRatio() const
{
    float ratio = 1.0f;
    if (owner) {
        const float own = owner->GetOwnMass() + owner->GetInventoryMass();
        // With the default scale of 3, a vehicle of mass 1000 and a pushed mass of 500 gives 1000
        // / (1000 + 2 * 500) = 0.5, so half speed.
        const float sum = own + (g_pushedMassScale.value - 1.0f) * pushedMass;
        // No mass, nothing to push against: full speed, not 0/0.
        if (own > 0.0f && sum > 0.0f)
            ratio = own / sum;
    }
    if (flags & FlagPushing)
        ratio = std::min(ratio, g_blockedSpeedRatio.value);
    return ratio;
}

float eChassisVehicle::CurrentRatio() const
{
    const eGearTable& table = CurrentGears();
    if (table.count <= 0)
        return 1.0f;
    return table.ratio[std::clamp(gear, 0, table.count - 1)];
}

bool eChassisVehicle::SetGearDirection(int direction)
{
    if (direction == gearDirection)
        return false;
    // Speed is measured along the direction of the gears, so changing them flips the sign while
    // the motion over the ground stays the same: 0.05 forward becomes -0.05 in rear gears, which
    // still rolls forward. The controllers then brake that negative speed.
    speed = -speed;
    gearDirection = direction;
    gear = 0;
    directionSign = direction == 0 ? 1 : -1;
    return true;
}

void eChassisVehicle::ShiftGears()
{
    const eGearTable& table = CurrentGears();
    if (table.count <= 0)
        return;
    // The index may come from a save or from the other, longer table.
    gear = std::clamp(gear, 0, table.count - 1);
    const float v = speed;
    const float vmax = GetMaxSpeed();
    // Shifts down first and may shift straight back up in the same call. With ratios 0.5 and 1.0
    // and a top speed of 0.2, gear 1 drops to 0 below 0.1 but returns at once above 0.09. If the
    // lower gear cannot outpull friction on this slope, the return is refused and the vehicle
    // stays in it.
    if (gear > 0 && vmax * table.ratio[gear - 1] > v)
        --gear;
    if (gear < table.count - 1 && acceleration / table.ratio[gear] + SlopePull() > stopDeceleration &&
        vmax * table.ratio[gear] * 0.9f < v)
        ++gear;
}

void eChassisVehicle::UpdateSpeedOnPath(float distance)
{
    const float dt = float(Period());
    signals |= SignalMoving;
    if (directionSign < 0)
        signals |= SignalBackward;
    UpdateSlopeAngles();
    ShiftGears();
    const float ratio = CurrentRatio();
    const float vmax = GetMaxSpeed() * std::min(ratio, PushRatio());
    float vmin = -vmax;
    const float total = brakeDeceleration + stopDeceleration;
    const float pull = SlopePull();
    float v = speed;
    float change = 0.0f;
    // The left side works out to v * v / (2 * total), the distance needed to stop. At v = 0.1 and
    // total 0.0001 that is 50 units, so braking starts once 50 or less remain on the path.
    if ((v / total) * (v - total * (v / total) * 0.5f) >= distance) {
        signals |= SignalBrake;
        change = -total * dt;
        // Braking may bring the vehicle to rest but not push it backward.
        if (vmin < 0.0f)
            vmin = 0.0f;
    } else {
        const float target = std::min(movementSpeed, vmax);
        const float h = dt * (pull - stopDeceleration);
        float i = dt * acceleration / ratio;
        // Trims the engine's share so the step lands on the target. With target 0.1, v 0.098 and h
        // -0.001, a pull of 0.005 is cut to 0.003. It is never cut below 0, so a vehicle already
        // too fast is slowed by slope and friction alone.
        if (v + h + i > target)
            i = std::max(target - v - h, 0.0f);
        change = h + i;
        if (pull < 0.0f)
            change *= UphillFactor();
    }
    if (!(signals & SignalBrake) && movementSpeed * 0.6f > v)
        signals |= SignalAccelerate;
    // Inside the range the result is clamped. Outside it, as when a newly pushed mass halves vmax,
    // the speed is not cut at once: a change that would take it further out is replaced by plain
    // friction, and one that leads back is applied.
    if (vmin <= v && v <= vmax) {
        v = std::clamp(v + change, vmin, vmax);
    } else if (change * v > 0.0f) {
        const float s = v < -0.00001f ? -1.0f : (v > 0.00001f ? 1.0f : 0.0f);
        v -= dt * stopDeceleration * s;
    } else {
        v += change;
    }
    speed = v;
}

void eChassisVehicle::UpdateSpeedManual(bool drive, float steering)
{
    const float dt = float(Period());
    // The gears follow the key before anything else is computed, since the slope pull, the gear
    // table and the sign of speed depend on them.
    if (drive)
        SetGearDirection((manualBits & ManualBackward) ? 1 : 0);
    UpdateSlopeAngles();
    ShiftGears();
    const float ratio = CurrentRatio();
    const float pull = SlopePull();
    const float a = dt * acceleration / ratio;
    const float s = pull * dt;
    float budget = dt * stopDeceleration;
    const float push = PushRatio();
    float v = speed;
    if (Now() < crushSlowUntil) {
        const float limit = g_crushSpeedRatio.value * GetMaxSpeed();
        v = std::clamp(v, -limit, limit);
    }
    float vmax = GetMaxSpeed() * std::min(ratio, push);
    if ((vehicleFlags & ManualModeSpeed) && movementModeLimit < 2)
        vmax = movementSpeed;
    // Steering lowers the cap in proportion. With 0.2 straight ahead and 0.1 at full turn, a
    // steering of 0.5 gives 0.15.
    if (turnSpeed != 0.0f)
        vmax = std::min(vmax, maxSpeed + std::fabs(steering) * (maxSpeedAtMaxTurn - maxSpeed));
    const float vmin = -vmax;
    float x = 0.0f;
    if (drive && ((IsManual() && eChassis::CanMove()) || IsSwerving())) {
        const float f = (manualBits & ManualForward) ? 1.0f : -1.0f;
        // A negative product means the key points against the present motion. Braking then only
        // enlarges the friction budget; x stays 0, and Spend stops the speed at exactly 0 instead
        // of reversing it. That exact 0 starts the wait in the next branch, timed from the last
        // quant that braked.
        if (f * float(directionSign) * v < 0.0f) {
            signals |= SignalBrake;
            braking = 1;
            brakeStart = Now();
            budget += dt * brakeDeceleration;
        } else if (braking && v == 0.0f && float(Now() - brakeStart) < gearSwitchDelay * 1000.0f) {
            // Waits at rest before driving the other way.
        } else {
            braking = 0;
            if (movementSpeed * 0.6f > v)
                signals |= SignalAccelerate;
            x = s + a;
            if (pull < 0.0f)
                x *= UphillFactor();
        }
        // At a positive speed this pull equals the friction budget, so the two cancel in Spend and
        // the vehicle rolls on without slowing.
        if ((vehicleFlags & SwerveWithBudget) && IsSwerving())
            x = budget;
    } else {
        // Without drive, the slope counts only where it opposes the motion. A vehicle at rest gets
        // x = 0 and so stays put on a hill.
        x = v * s < 0.0f ? s : 0.0f;
    }
    // Friction is first taken from the pull. With a budget of 0.001, a pull of 0.003 adds 0.002
    // and leaves no friction for the end; a pull of 0.0004 adds nothing and leaves 0.0006 to slow
    // the vehicle.
    if (v * x > 0.0f)
        Spend(budget, x);
    if (vmin <= v && v <= vmax) {
        // The range is widened by the unspent budget because the last Spend takes that amount off
        // again, so the speed can settle on vmax instead of just under it.
        v = std::clamp(v + x, vmin - budget, vmax + budget);
    } else if (v * x > 0.0f) {
        budget = dt * stopDeceleration;
    } else {
        v += x;
    }
    // Friction always acts.
    Spend(budget, v);
    speed = v;
}

// ---- the quant

void eChassisVehicle::Quant()
{
    // From the first quant on, placements and binding speak again.
    driveStateLoaded = false;
    if (!owner || owner->IsSimulating() || patherState != PatherIdle)
        return;
    const int32_t dt = Period();
    // A swerve needs a moving vehicle that is either broken or asked to swerve with its driver
    // places unmanned. Otherwise the request is dropped.
    if (speed == 0.0f || ((!(swerveState & SwerveRequested) || AreDriverPlacesManned()) && !IsBroken())) {
        swerveState &= ~uint32_t(SwerveRequested);
    } else if (IsSwerving()) {
        // The clock has 16 bits, so it stops at 65535 instead of wrapping to a small time.
        swerveClock[1] = uint16_t(std::min<int32_t>(swerveClock[1] + dt, 0xFFFF));
    } else {
        const uint32_t base = IsBroken() ? 500u : 1000u;
        // Draws 500 to 999 for a broken vehicle and 1000 to 1999 for the others. The length is
        // packed into swerveState from bit 5 up, above the flag bits.
        const uint32_t duration = base + XRnd::Draw("rnd:a.cssv.q") % base;
        const bool randomSide = float(XRnd::Draw(nullptr)) / 16777216.0f > 0.5f;
        swerveState = (swerveState & SwerveRequested) | SwerveActive | (randomSide ? SwerveRandomSide : 0u) |
                      ((duration & 0xFFFF) << 5);
        swerveClock[0] = swerveClock[1] = 0;
    }
    if (IsSwerving()) {
        // The keys are put back afterwards, so whatever the swerve does to manualBits lasts for
        // this quant only.
        const uint32_t saved = manualBits;
        UpdateSwerve();
        DriveQuant();
        manualBits = saved;
    } else if (flags & FlagFollowAnimation) {
        FollowAnimationQuant();
    } else {
        DriveQuant();
    }
}

void eChassisVehicle::DriveQuant()
{
    RaiseVehicleError(__LINE__, "unimplemented function");
}

void eChassisVehicle::FollowAnimationQuant()
{
    RaiseVehicleError(__LINE__, "unimplemented function");
}

bool eChassisVehicle::TurnToward(const Vector2& direction)
{
    // Exactly pi stays as it is: the turn goes counterclockwise.
    const float d = WrapPi(std::atan2(direction.y, direction.x) - std::atan2(facing.y, facing.x));
    if (std::fabs(d) <= 0.005f)
        return true;
    const float rate = GetTurnRate();
    // The sign is turned because TurnInPlace counts clockwise as positive while d counts
    // counterclockwise. The clamp makes the last step land on the direction instead of swinging
    // past it.
    TurnInPlace(-std::clamp(d, -rate, rate));
    return false;
}

void eChassisVehicle::TurnInPlace(float angle)
{
    ConsumeFuel();
    if (angle > 0.0f)
        signals |= SignalTurnCW;
    if (angle < 0.0f)
        signals |= SignalTurnCCW;
    const float c = std::cos(-angle), s = std::sin(-angle);
    const Vector2 turned(facing.x * c - facing.y * s, facing.x * s + facing.y * c);
    // Turning on the spot means no travel, so the speed along the path starts from 0 when the turn
    // is over.
    speed = 0.0f;
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    if (!owner)
        return;
    const Vector3& p = owner->GetPosition();
    SetPlacement(Vector2(p.x, p.y), turned);
    if (tracks) {
        const float size = owner->GetSize();
        tracks->ScrollSides(-angle * size, angle * size);
    }
    RotateWheelsForTurn(angle);
}

void eChassisVehicle::MoveTo(const Vector2& position, const Vector2& direction, float distance)
{
    // The body is placed first, so the velocity below is taken along the new, tilted X axis.
    // CheckSlopeFall reads that velocity to tell a moving vehicle from one at rest.
    SetPlacement(position, direction);
    if (tracks) {
        tracks->Mark(true);
        tracks->ScrollSides(distance, distance);
    }
    ConsumeFuel();
    if (owner) {
        const Vector3& x = owner->GetPlacement().X;
        const float v = float(directionSign) * speed;
        velocity = Vector3(x.x * v, x.y * v, x.z * v);
    }
    RotateWheels(distance);
}

void eChassisVehicle::SetPlacement(const Vector2& position, const Vector2& direction)
{
    facing = UnitOrX(direction);
    if (!owner)
        return;
    // The height of 0 does not matter: FitToGround uses only x and y of the position and takes the
    // height from the fitted plane.
    const Vector3 at(position.x, position.y, 0.0f);
    const Vector3 dir(facing.x, facing.y, 0.0f);
    FitToGround(owner->Placement(), &at, &dir);
    owner->UpdatePlacement(3, 1);
}

void eChassisVehicle::ConsumeFuel()
{
    signals |= SignalEngine;
    // Charged as if driven at top speed, whatever the real speed. With maxSpeed 0.2, a period of
    // 100 ms counts as 20 units, also for a turn on the spot.
    if (owner && owner->IsBrainMode1() && fuel.IsActive())
        fuel.SetRemain(fuel.remain - float(Period()) * maxSpeed * fuel.rate);
}

bool eChassisVehicle::CheckSlopeFall()
{
    if (!owner)
        return false;
    const float lean = std::acos(std::clamp(owner->GetPlacement().Z.z, -1.0f, 1.0f));
    if (lean <= fallSlope) {
        slopeFallCountdown = 0;
        return false;
    }
    const bool still = velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f;
    // Past fallSlope a moving vehicle is handed to the simulation and one at rest is reported as
    // held. The countdown then keeps the next calls from trying again: it runs only while the
    // vehicle moves, so with a 100 ms period four moving calls take 320 down to -80 and the fifth
    // tries anew.
    if (slopeFallCountdown < 1) {
        slopeFallCountdown = 320;
        if (still)
            return true;
        return owner->StartSimulation(true, "StartPhysicsOnSlope");
    }
    if (!still)
        slopeFallCountdown -= Period();
    return false;
}

void eChassisVehicle::OnSimulationChanged(bool started)
{
    if (started) {
        // The planned track no longer describes a body that physics moves, so it is withdrawn as
        // the simulation takes over.
        if (flags & FlagCollisionTrack)
            RemoveCollisionTrack();
        if (tracks)
            tracks->Mark(false);
        return;
    }
    eChassis::OnSimulationChanged(started);
    // The simulation has moved the body on its own, so the drive restarts at rest and heads where
    // the body now faces.
    velocity = Vector3(0.0f, 0.0f, 0.0f);
    if (owner) {
        const Vector3& x = owner->GetPlacement().X;
        facing = UnitOrX(Vector2(x.x, x.y));
    }
    speed = turnSpeed = 0.0f;
    if (IsManual() && !(owner && owner->HasGameFlag(eGameEntity::FlagStartedOnRequest)))
        manualBits &= ~uint32_t(ManualKeys);
}

void eChassisVehicle::ResetManualCommands()
{
    eChassis::ResetManualCommands();
    if (!IsManual())
        return;
    // Comes before the projection below: speed is then measured along X, which matches its sign
    // only in forward gears.
    SetGearDirection(0);
    if (owner) {
        const Vector3& x = owner->GetPlacement().X;
        speed = Vector3::Dot(velocity, x);
    }
    turnSpeed = 0.0f;
}

void eChassisVehicle::OnMessage(int type, intptr_t a, intptr_t b)
{
    (void)a, (void)b;
    if (type == 29)
        swerveState |= SwerveRequested;
    else if (type == 38)
        crushSlowUntil = Now() + int32_t(g_crushSlowTime.value * 1000.0f);
}

int eChassisVehicle::PrepareMove(Locomotion::PathCursor& cursor, int mode)
{
    // The order of the tests matters, as CheckSlopeFall can start the simulation and set its
    // countdown. It is therefore reached only when the base chassis can move.
    if (!eChassis::CanMove() || CheckSlopeFall() || (owner && owner->IsSimulating()) || IsManual())
        return StatusRefused;
    // The gears and the need to align are decided only at the ends of a piece; in between, the
    // earlier choice stands. A path shorter than one unit counts as finished.
    if (cursor.t == 0.0f || cursor.t == 1.0f) {
        if (cursor.IsAtEnd() || (cursor.path && cursor.path->TotalLength() < 1.0f))
            return StatusDone;
        const Locomotion::Task* task = cursor.CurrentTask();
        alignFirst = task && task->IsStartFromRest() && cursor.t == 0.0f;
        const Trajectory::Basic* piece = cursor.CurrentPiece();
        if (SetGearDirection(piece && piece->IsReversed() ? 1 : 0))
            sentSignals &= ~uint32_t(SignalMoving);
    }
    // Holds the vehicle in place, turning a step per call, until it faces the path. alignFirst is
    // also saved, so a turn begun before a save goes on after loading.
    if (alignFirst) {
        Vector2 direction = facing;
        cursor.GetDirection(direction);
        if (!TurnToward(direction))
            return StatusRunning;
        alignFirst = 0;
    }
    return mode == 2 ? StatusRunning : StatusRunning7;
}

// ---- collision tracks

void eChassisVehicle::InsertCollisionTrack(const Locomotion::PathCursor& cursor)
{
    // Walks a copy, so the forecast does not advance the real cursor.
    Locomotion::PathCursor walk = cursor;
    std::vector<Vector2> points;
    Vector2 point;
    if (!walk.GetPoint(point) && owner)
        point = Vector2(owner->GetPosition().x, owner->GetPosition().y);
    points.push_back(point);
    float heading = std::atan2(facing.y, facing.x);
    const float turnStep = GetTurnRate() * 100.0f;
    while (points.size() < 30 && !walk.IsAtEnd()) {
        Vector2 direction(std::cos(heading), std::sin(heading));
        walk.GetDirection(direction);
        const float d = WrapPi(std::atan2(direction.y, direction.x) - heading);
        // Each point stands for 100 ms. While the vehicle would still be turning, the same
        // position is entered again, so the track shows it standing there for that time. At most
        // 30 points are made.
        if (std::fabs(d) > 0.005f && turnStep > 0.0f) {
            heading += std::clamp(d, -turnStep, turnStep);
        } else {
            float step = 100.0f * movementSpeed;
            if (!(step > 0.0f))
                break;
            walk.Step(step);
            walk.GetPoint(point);
        }
        points.push_back(point);
    }
    RegisterCollisionTrack(100, points, owner ? owner->GetSize() : 0.0f, movementSpeed);
}

void eChassisVehicle::InsertStraightTrack(float trackSpeed)
{
    if (!owner || Now() < trackThrottle)
        return;
    trackThrottle = Now() + 300;
    const Vector3& p = owner->GetPosition();
    std::vector<Vector2> points;
    for (int i = 0; i < 10; ++i) {
        // Ten points 300 ms apart: at speed 0.1 they lie 30 units apart and the last is 270 ahead.
        // A negative speed lays them out behind the vehicle.
        const float along = 300.0f * trackSpeed * float(i);
        points.emplace_back(p.x + facing.x * along, p.y + facing.y * along);
    }
    RegisterCollisionTrack(300, points, owner->GetSize(), std::fabs(trackSpeed));
}

void eChassisVehicle::InsertArcTrack(float trackSpeed, const Vector2& centre, float radius)
{
    // At most one track per 300 ms, shared with InsertStraightTrack through trackThrottle. A
    // radius of 0 would be divided by below.
    if (!owner || Now() < trackThrottle || radius == 0.0f)
        return;
    trackThrottle = Now() + 300;
    const Vector3& p = owner->GetPosition();
    const float r = std::fabs(radius);
    const float start = std::atan2(p.y - centre.y, p.x - centre.x);
    std::vector<Vector2> points;
    for (int i = 0; i < 10; ++i) {
        // The sign of the radius chooses the side: with a positive speed a positive radius runs
        // counterclockwise. At speed 0.1 and radius 100 each step is 0.3 radians.
        const float angle = start + 300.0f * trackSpeed / radius * float(i);
        points.emplace_back(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
    }
    RegisterCollisionTrack(300, points, owner->GetSize(), std::fabs(trackSpeed));
}

void eChassisVehicle::RemoveCollisionTrack()
{
    eChassis::RemoveCollisionTrack();
    // Ends the waiting time, so a new track may be laid in the same quant.
    trackThrottle = Now();
}

// ---- ground, support points and wheels

float eChassisVehicle::GroundHeight(float x, float y)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory && territory->HasHeightmap() ? territory->GetHeight(x, y) : 0.0f;
}

void eChassisVehicle::SampleGround(eSupportPointsProcessor& processor, const Vector3& forward, const Vector3& side,
                                   const Vector3& origin) const
{
    // Three points are the least that can define a plane; with fewer, the support box is sampled
    // instead.
    if (supportPoints.size() >= 3) {
        for (const Vector3& p : supportPoints) {
            const Vector2 o(p.x * forward.x + p.y * side.x, p.x * forward.y + p.y * side.y);
            const float h = GroundHeight(origin.x + o.x, origin.y + o.y);
            // The point's own height is taken off, so each sample says where the body's origin
            // would stand if this point touched the ground. Offsets are measured from the origin,
            // which makes the fitted c the height right there.
            processor.Process(Vector3(o.x, o.y, h - p.z));
        }
        return;
    }
    const float length = supportFront - supportBack;
    // Two to four sections along the body, sampled on both sides: a length of 60 gives 2 sections
    // and 6 samples, 100 gives 4 sections and 10.
    const int n = std::clamp(int(length / 24.0f), 2, 4);
    for (int i = 0; i <= n; ++i) {
        const float x = supportBack + length * float(i) / float(n);
        for (const float s : {-1.0f, 1.0f}) {
            const Vector2 o(x * forward.x + s * supportHalfWidth * side.x, x * forward.y + s * supportHalfWidth * side.y);
            processor.Process(Vector3(o.x, o.y, GroundHeight(origin.x + o.x, origin.y + o.y)));
        }
    }
}

bool eChassisVehicle::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    const Vector3 p = position ? *position : owner->GetPosition();
    const Vector2 heading = direction ? UnitOrX(Vector2(direction->x, direction->y)) : facing;
    const Vector3 forward(heading.x, heading.y, 0.0f);
    const Vector3 side(-heading.y, heading.x, 0.0f);
    ePlaneFit fit;
    eSPP_Height height(fit);
    SampleGround(height, forward, side, p);
    Vector3 up(0.0f, 0.0f, 1.0f);
    float z = 0.0f;
    if (fit.Solve()) {
        z = fit.c;
        // The normal of z = a*x + b*y + c is (-a, -b, 1). For a = 0.1 and a heading along x, up is
        // about (-0.0995, 0, 0.995) and X becomes (0.995, 0, 0.0995), nose up the slope. Building
        // Y first and X from it keeps the three axes at right angles.
        up = UnitOr(Vector3(-fit.a, -fit.b, 1.0f), up);
    } else if (fit.count > 0) {
        // Samples on one line give no plane: the body stands level at their
        // mean height, not at 0 under the ground.
        z = float(fit.sz / fit.count);
    }
    const Vector3 y = UnitOr(Vector3::Cross(up, forward), side);
    out.X = Vector3::Cross(y, up);
    out.Y = y;
    out.Z = up;
    out.T = Vector3(p.x, p.y, z);
    // Level ground gives -0 in the axes (the plane's slopes negated).
    ClearNegativeZeros(out);
    return true;
}

void eChassisVehicle::WalkBones(eBone* bone, const std::function<void(eBone&)>& visit)
{
    visit(*bone);
    for (eBone* child : bone->GetChildren())
        WalkBones(child, visit);
}

void eChassisVehicle::ReadSupportBox()
{
    if (!owner)
        return;
    Entity::eVolume* volume = owner->GetVolumes().FindByName(eTag("trackleft"));
    if (!volume)
        return;
    if (!volume->GetShape())
        return;
    volume->Refresh();
    std::vector<Vector3> corners;
    volume->CollectPoints(corners);
    if (corners.empty())
        return;
    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, owner->GetPlacement()))
        return;
    Vector3 low(1e38f, 1e38f, 1e38f), high(-1e38f, -1e38f, -1e38f);
    for (const Vector3& corner : corners) {
        const Vector3 local = inverse.TransformPoint(corner);
        low = Vector3(std::min(low.x, local.x), std::min(low.y, local.y), std::min(low.z, local.z));
        high = Vector3(std::max(high.x, local.x), std::max(high.y, local.y), std::max(high.z, local.z));
    }
    // The box is measured in the body's own axes, so it holds for any placement. The ends are
    // drawn in by 6 units. The half width is the distance from the body's axis to the middle of
    // the left track: sides at 20 and 32 give 26, and SampleGround mirrors it for the right.
    supportBack = low.x + 6.0f;
    supportFront = high.x - 6.0f;
    supportHalfWidth = std::fabs((low.y + high.y) * 0.5f);
}

void eChassisVehicle::SetupWheels()
{
    eSkeleton* skeleton = owner ? owner->GetSkeleton() : nullptr;
    if (!skeleton || skeleton->GetChildren().empty())
        return;
    eBone* root = skeleton;
    if (eBone* basis = root->FindBone(eTag("basis"))) {
        const char* value = BoneParameter(*basis, "wheelradius");
        // Written radii are in metres, hence the 20. Without the parameter a tiny radius is used
        // rather than 0, because the wheel rotation divides by it.
        wheelRadius = value ? Core::StringToFloat(value) * 20.0f : 0.00001f;
        if (wheelRadius == 0.0f)
            RaiseVehicleError(__LINE__, "Wheel radius is zero");
    }
    // Emptied first, since the old entries may point at bones of a skeleton the owner no longer
    // has.
    wheels.clear();
    WalkBones(root, [&](eBone& bone) {
        if (strncasecmp(bone.GetNameTag().CStr(), "wheel", 5) != 0)
            return;
        eRevoluteBone* revolute = dynamic_cast<eRevoluteBone*>(&bone);
        if (!revolute)
            return;
        const char* value = BoneParameter(bone, "radius");
        // A negative radius marks a wheel without its own and is replaced by the common
        // wheelRadius after the walk.
        float radius = -1.0f;
        if (value) {
            radius = Core::StringToFloat(value) * 20.0f;
            if (std::fabs(radius) < 0.00001f)
                RaiseVehicleError(__LINE__, (Core::format("Invalid bone \"%1%\" radius in entity %2%") %
                                             bone.GetNameTag().Str() % eEntity::GetDebugName(owner))
                                                .str());
        }
        wheels.push_back({revolute, radius});
    });
    for (WheelBone& wheel : wheels)
        if (wheel.radius < 0.0f)
            wheel.radius = wheelRadius;
    // Cleared before the inversion, so a matrix that cannot be inverted leaves no points and
    // SampleGround uses the support box.
    supportPoints.clear();
    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, root->GetWorldMatrix()))
        return;
    WalkBones(root, [&](eBone& bone) {
        if (!bone.GetParamsValue(eTag("support")) && strncasecmp(bone.GetNameTag().CStr(), "support", 7) != 0)
            return;
        Vector3 point = inverse.TransformPoint(bone.GetWorldPosition());
        const char* value = BoneParameter(bone, "radius");
        // Lowers the point from the bone's centre to where its wheel touches the ground.
        point.z -= value ? Core::StringToFloat(value) * 20.0f : wheelRadius;
        supportPoints.push_back(SnapSupportPoint(point));
    });
}

Vector3 eChassisVehicle::SnapSupportPoint(const Vector3& point)
{
    // The point comes through the placement's inverse and carries its
    // rounding: a truck bound tilted after a load would stand a hair higher
    // than the one bound level. 1/512 of a unit is far below what shows.
    const auto snap = [](float v) { return std::round(v * 512.0f) / 512.0f; };
    return Vector3(snap(point.x), snap(point.y), snap(point.z));
}

void eChassisVehicle::RotateWheels(float distance)
{
    // Distance over radius is the angle in radians: 20 units on a wheel of radius 10 turn it by 2.
    // Going backward takes a negative distance.
    for (WheelBone& wheel : wheels)
        wheel.bone->SetValue(wheel.bone->GetValue() + distance / wheel.radius);
}

void eChassisVehicle::RotateWheelsForTurn(float angle)
{
    if (!owner)
        return;
    const Vector3& p = owner->GetPosition();
    const Vector3& forward = owner->GetPlacement().X;
    for (WheelBone& wheel : wheels) {
        const Vector3& at = wheel.bone->GetWorldPosition();
        const Vector2 d(at.x - p.x, at.y - p.y);
        const float sq = d.x * d.x + d.y * d.y;
        const float r = sq <= 0.00001f ? 0.0f : std::sqrt(sq);
        // Each wheel rolls along its own circle around the vehicle, so outer wheels turn further:
        // angle 0.1 at distance 30 with radius 10 gives 0.3 radians. In a clockwise turn the left
        // wheels roll forward and the right ones backward, which is what the sign test separates.
        float delta = angle * r / wheel.radius;
        if (d.y * forward.x - d.x * forward.y < 0.0f)
            delta = -delta;
        wheel.bone->SetValue(wheel.bone->GetValue() + delta);
    }
}

void RegisterVehicleKeywords()
{
    // Must run before LoadBlock or SaveState uses the list. The console variables are registered
    // along with the keywords, while ReleaseVehicleKeywords gives back the keywords only.
    for (size_t i = 0; i < std::size(kVehicleKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kVehicleKeywordNames[i], KW_Locomotion + int32_t(i));
    g_pushedMassScale.Register();
    g_blockedSpeedRatio.Register();
    g_crushSpeedRatio.Register();
    g_crushSlowTime.Register();
}

void ReleaseVehicleKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Actor
