/*
 * Drives a walking unit quant by quant, keeping what was asked for (pace, speed, posture) apart
 * from what is in force. Pace and speed requests go through ComputeMovement, which cuts them by
 * limit, posture and terrain factor; ApplyMovement puts the result in force, at once or, during a
 * move, after a switch asked of the state machine. SetMovementType only asks for a posture, and
 * OnMovementTypeReached makes it real. Path steps, turns and key steps end in SetPlacement, where
 * FitToGround takes height and tilt from the posture in force. The read methods raise flags that
 * Bind, Quant and the terrain notice use up.
 */
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eTracks.h"

#include "animation/eBone.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "geometry/eMatrix.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassisMath.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/eFootServices.h"
#include "units/chassis/ePathBuilders.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"
#include "geometry/eSignedZeros.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace Actor {

namespace {

// The order carries meaning: LoadBlock tests the range KW_Run to KW_StrafeState, and ReadStrafe
// takes a direction as the distance from KW_Forth, so Forth, Back, Left and Right must stay
// neighbours in this order.
enum : int32_t {
    KW_Run = 135,
    KW_Crawl,
    KW_Swim,
    KW_Slow,
    KW_Normal,
    KW_Fast,
    KW_Walk,
    KW_Sneak,
    KW_Spot,
    KW_Bow,
    KW_Strafe,
    KW_Forth,
    KW_Back,
    KW_Left,
    KW_Right,
    KW_Posture,
    KW_Facing,
    KW_Request,
    KW_PatherState,
    KW_AppliedPace,
    KW_Velocity,
    KW_StrafeState,
};
// Entry i is registered under the number KW_Run + i, so a name added or moved here needs the same
// change in the enum above.
constexpr const char* kFootKeywordNames[] = {"Run",   "Crawl", "Swim", "Slow",   "Normal", "Fast", "Walk", "Sneak",
                                             "Spot",  "Bow",   "Strafe", "Forth", "Back",  "Left", "Right", "Posture",
                                             "Facing", "Request", "PatherState", "AppliedPace", "Velocity",
                                             "StrafeState"};
// Head of the keyword list that LoadBlock and Save put in force for the foot blocks; null until
// RegisterFootKeywords has run.
eSDLKeyword* g_footKeywords = nullptr;
eSDLKeyword g_footNodes[std::size(kFootKeywordNames)];

Core::eConsoleVarInt g_strafeDirection("g_strafeDirection", 0, "forces the foot chassis's strafe motion (1-based)");

// Kilometres per hour to units per millisecond at 20 units to the metre: 1 km/h is 20000 units in
// 3600000 ms, which is 1/180. A record of 9 km/h thus runs at 0.05 units per ms.
constexpr float kKmhToSpeed = 1.0f / 180.0f;
// Degrees per second to radians per millisecond, the unit that the turn steps multiply by the
// quant's length: 250 degrees a second become about 0.00436.
constexpr float kDegPerSecToRate = 3.14159265f / 180.0f / 1000.0f;
using Core::kPi;

// Takes the figures in the units the text files use, so the defaults in the constructor can be
// compared with a "Run" block directly.
eChassisFoot::MovementRecord Record(float kmh, float degreesPerSecond)
{
    return {kmh * kKmhToSpeed, 1.0f, degreesPerSecond * kDegPerSecToRate};
}

// Limit rows 0..3, requested paces 0..7.
constexpr int kPaceTable[4][8] = {
    {0, 0, 0, 3, 0, 0, 6, 7},
    {0, 1, 1, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {3, 3, 3, 3, 3, 3, 6, 7},
};

// The quant's length in ms; speeds and turn rates are per ms, so each step multiplies by it.
int32_t QuantPeriod()
{
    return eQuantControl::Instance().GetQuantPeriod();
}

// The three kinds where a swim height has a meaning. Whether a unit must swim there is a narrower
// question, answered by WaterForcesSwimming.
bool IsWaterKind(int kind)
{
    return kind >= 3 && kind <= 5;
}

eFootServices g_footServices;

} // namespace

// Hands out the one shared set of hooks for writing as well as reading. A hook left empty is
// skipped, as GetMoveRecord does with speedFactor.
eFootServices& FootServices()
{
    return g_footServices;
}

// The tolerance is one degree: a turn with less than that left snaps to its goal instead of
// stepping.
eChassisFoot::eChassisFoot()
    : rotateTolerance(1.0f * kPi / 180.0f), turnRate(250.0f * kDegPerSecToRate)
{
    probeDistance = 40.0f;
    flags |= FlagFoot;
    flags &= ~uint32_t(FlagAvoidGrenade);
    // Run, Crawl and Swim each hold Slow, Normal and Fast in a row, because GetMoveRecord and
    // ReadRecords reach them as the first slot plus 0, 1 or 2. These values stand for any record
    // that the text does not give.
    records[0] = Record(2, 100);  // Walk
    records[1] = Record(2, 100);  // Spot
    records[2] = Record(1, 100);  // Sneak
    records[3] = Record(9, 400);  // Bow
    records[4] = Record(2, 200);  // Run Slow
    records[5] = Record(5, 250);  // Run Normal
    records[6] = Record(9, 400);  // Run Fast
    records[7] = Record(1, 70);   // Crawl Slow
    records[8] = Record(2, 100);  // Crawl Normal
    records[9] = Record(5, 200);  // Crawl Fast
    records[10] = Record(1, 70);  // Swim Slow
    records[11] = Record(2, 100); // Swim Normal
    records[12] = Record(5, 200); // Swim Fast
}

eChassis* eChassisFoot::CopyFrom(const eChassis& prototype, int mode)
{
    // The base part is copied first, since the pace and limit used below are read from this
    // object. A prototype of another class gives its base part only and leaves the records as
    // constructed.
    eChassis::CopyFrom(prototype, mode);
    const eChassisFoot* from = dynamic_cast<const eChassisFoot*>(&prototype);
    if (!from)
        return this;
    rotateTolerance = from->rotateTolerance;
    std::copy(std::begin(from->records), std::end(from->records), std::begin(records));
    strafeCount = from->strafeCount;
    std::copy(std::begin(from->strafes), std::end(from->strafes), std::begin(strafes));
    // The maxima run over all records, swimming and crawling included, so they bound the records
    // and not the pace in force. With the constructor's figures they are 9 km/h and 400 degrees a
    // second.
    maxSpeed = 0.0f;
    maxTurnRate = 0.0f;
    for (const MovementRecord& record : records) {
        maxSpeed = std::max(maxSpeed, record.speed);
        maxTurnRate = std::max(maxTurnRate, record.turnRate);
    }
    // Starting figures until a pace is applied. The clamp keeps the index within the three Run
    // records, so a start at pace 3 or above takes those of Run Fast. The terrain factor plays no
    // part yet.
    const MovementRecord& run = records[RecRunSlow + std::clamp(PaceFor(movementModeLimit, movementMode), 0, 2)];
    movementSpeed = run.speed;
    turnRate = run.turnRate;
    return this;
}

// ---- reading

bool eChassisFoot::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return eChassis::LoadBlock(phase, reader);
    int32_t keyword = 0;
    {
        // The foot names are known only while this scope lives. It closes before the base is
        // called at the end, so the base reads the same token with its own names.
        eSDLKeywordScope scope(reader, g_footKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            keyword = reader.ReadKeyword();
            if (keyword < KW_Run || keyword > KW_StrafeState) {
                // A keyword outside the foot range goes back to the reader untouched; the base
                // must still find it as the next token.
                reader.UngetToken();
                keyword = 0;
            }
        }
        if (keyword == KW_Run || keyword == KW_Crawl || keyword == KW_Swim) {
            ReadRecords(reader, keyword);
            return true;
        }
        if (keyword == KW_Strafe) {
            ReadStrafe(reader);
            return true;
        }
        if (keyword == KW_Posture) {
            ReadPosture(reader);
            return true;
        }
        if (keyword == KW_Facing) {
            ReadFacing(reader);
            return true;
        }
        if (keyword == KW_Request) {
            ReadRequest(reader);
            return true;
        }
        if (keyword == KW_PatherState) {
            int64_t state = 0;
            // Idle is not accepted because Save does not write it: a missing block already means
            // that no move is under way.
            if (!reader.ReadIntegerIn(PatherRotating, PatherWaiting, state))
                reader.RaiseError("eChassisFoot", __LINE__,
                                  (Core::format("PatherState %1% is outside 1..4") % state).str());
            patherState = int32_t(state);
            return true;
        }
        if (keyword == KW_AppliedPace) {
            int64_t pace = 0;
            if (!reader.ReadIntegerIn(0, 7, pace))
                reader.RaiseError("eChassisFoot", __LINE__,
                                  (Core::format("AppliedPace %1% is outside 0..7") % pace).str());
            appliedMode = int32_t(pace);
            // Keeps the next terrain notice from running UpdateMovement, which would work out the
            // pace anew and lose the one that was waiting.
            pendingPaceLoaded = true;
            return true;
        }
        if (keyword == KW_StrafeState) {
            int64_t counter = 0, index = 0;
            if (!reader.ReadIntegerIn(0, INT32_MAX, counter))
                reader.RaiseError("eChassisFoot", __LINE__,
                                  (Core::format("StrafeState count %1% is negative or too large") % counter).str());
            // Checked against the size of the motion array, not against the motions read so far,
            // so the order of the blocks in the file does not matter.
            if (!reader.ReadIntegerIn(0, kMaxStrafe - 1, index))
                reader.RaiseError("eChassisFoot", __LINE__,
                                  (Core::format("StrafeState motion %1% is outside 0..%2%") % index % (kMaxStrafe - 1)).str());
            strafeCounter = int32_t(counter);
            strafeIndex = int32_t(index);
            return true;
        }
        if (keyword == KW_Velocity) {
            Vector3 v;
            v.x = reader.ReadFloat();
            v.y = reader.ReadFloat();
            v.z = reader.ReadFloat();
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
                reader.RaiseError("eChassisFoot", __LINE__, "Velocity is not a number");
            velocity = v;
            return true;
        }
    }
    if (keyword != 0) {
        // A record keyword at the top level is taken and does nothing.
        while (!reader.Peek(SDL::kBlockEnd)) {
            if (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                reader.SkipBlock(false);
            } else {
                reader.ReadToken(0);
            }
        }
        return true;
    }
    return eChassis::LoadBlock(phase, reader);
}

// A saved game's posture and terrain factor: without them a soldier loaded in
// the water would stand up and ask to swim anew, a quant and a swim height
// off the game saved, and one loaded in the shallows would walk at full speed.
void eChassisFoot::Save(eSDLWriter& writer, const eChassis* reference) const
{
    // The base writes its part in every kind of save; what follows goes only into a saved game.
    eChassis::Save(writer, reference);
    if (!(Scene::GetSaveContentMask() & Scene::SaveGameState))
        return;
    // The heading the turns go on from: the placement holds it only up to
    // its rounding, and a load that took it from there turned a bit off the
    // unsaved game at the next turn.
    if (owner) {
        const Vector3& x = owner->GetPlacement().X;
        // A forward axis that is almost vertical has no usable heading, so the current facing
        // stands in for it and no block is written. Bind applies the same threshold when it goes
        // the other way.
        const Vector2 fromPlacement =
            x.x * x.x + x.y * x.y > 0.00001f ? UnitOrX(Vector2(x.x, x.y)) : facing;
        if (fromPlacement.x != facing.x || fromPlacement.y != facing.y) {
            writer.PushKeywords(g_footKeywords);
            writer.OpenBlock(KW_Facing);
            writer.WriteFloatExact(facing.x);
            writer.WriteFloatExact(facing.y);
            writer.Apply(eSDLWriter::BlockEndLine);
            writer.PopKeywords();
        }
    }
    // What he asked for where the limit, the posture or the terrain holds him
    // to less: "MovementMode" and "MovementSpeed" give only what he goes at,
    // and a load that took that for his request kept it once the hold ended.
    if (speedRequested ? requestedSpeed != movementSpeed : requestedMode != movementMode) {
        writer.PushKeywords(g_footKeywords);
        writer.OpenBlock(KW_Request);
        // The mode comes first and the speed only for a speed request. ReadRequest tells the two
        // kinds of request apart by whether a second number follows.
        writer.WriteInteger(requestedMode);
        if (speedRequested)
            writer.WriteFloatExact(requestedSpeed);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.PopKeywords();
    }
    // A pace taken up while he moved waits for his next move to switch to
    // it: a load that took the pace he goes at for it switched at once.
    if (appliedMode != movementMode) {
        writer.PushKeywords(g_footKeywords);
        writer.OpenBlock(KW_AppliedPace);
        writer.WriteInteger(appliedMode);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.PopKeywords();
    }
    // The velocity of his last step stays until a move ends (a stopped or
    // fallen soldier keeps it): the aimers lead him by it.
    if (velocity.x != 0.0f || velocity.y != 0.0f || velocity.z != 0.0f) {
        writer.PushKeywords(g_footKeywords);
        writer.OpenBlock(KW_Velocity);
        writer.WriteFloatExact(velocity.x);
        writer.WriteFloatExact(velocity.y);
        writer.WriteFloatExact(velocity.z);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.PopKeywords();
    }
    // The strafes taken so far pick which motion the next route may take
    // (each motion takes every n-th), and the motion under way is not asked
    // for again: a load that started both anew strafed where the unsaved
    // game turned, or waited a quant for a motion already running.
    if (strafeCounter != 0 || strafeIndex != 0) {
        writer.PushKeywords(g_footKeywords);
        writer.OpenBlock(KW_StrafeState);
        writer.WriteInteger(strafeCounter);
        writer.WriteInteger(strafeIndex);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.PopKeywords();
    }
    // Where his move stands: a seated soldier's move waits with his brain
    // and starts no more to set it again after a load. A turn under way is
    // kept too: an attack that goes on turning never sets it again, and the
    // moves of others give way by it.
    if (patherState >= PatherRotating && patherState <= PatherWaiting) {
        writer.PushKeywords(g_footKeywords);
        writer.OpenBlock(KW_PatherState);
        writer.WriteInteger(patherState);
        writer.Apply(eSDLWriter::BlockEndLine);
        writer.PopKeywords();
    }
    // The swim height too: a soldier who dies in the water later sinks from
    // it, and one put into the water since his start holds the height of
    // where he began, not of where a load would bind him.
    float boundHeight = swimHeight;
    int32_t boundPreset = swimHeightPreset;
    // Runs on copies, to learn what Bind would set after a load without touching the unit's own
    // height.
    if (owner)
        BoundSwimHeight(boundHeight, boundPreset);
    // The block is left out only when a load would arrive at the same state by itself: upright
    // with no change under way, full terrain factor, the pace's own speed and the swim height Bind
    // would choose. One difference writes the whole block, as its fields have no names to tell
    // them apart.
    if (movementType == 0 && requestedMovementType == 0 && swimReturnType == 0 && !skipNextMove &&
        terrainFactor == 1.0f && (speedRequested || movementSpeed == GetModeSpeed(movementMode, movementType)) &&
        boundHeight == swimHeight && boundPreset == swimHeightPreset)
        return;
    writer.PushKeywords(g_footKeywords);
    writer.OpenBlock(KW_Posture);
    // The order is the format: ReadPosture takes three postures, height, two flags, factor and
    // speed in just this sequence.
    writer.WriteInteger(movementType);
    writer.WriteInteger(requestedMovementType);
    writer.WriteInteger(swimReturnType);
    writer.WriteFloatExact(swimHeight);
    writer.WriteInteger(swimHeightPreset);
    writer.WriteInteger(skipNextMove);
    writer.WriteFloatExact(terrainFactor);
    writer.WriteFloatExact(movementSpeed);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

// Reads everything into locals before it sets the postures, the height and the flags. The block
// holds the postures as numbers: 0 upright, 1 crawling, 2 squatting, 3 swimming.
void eChassisFoot::ReadPosture(eSDLReader& reader)
{
    int64_t values[3] = {};
    for (int64_t& value : values)
        if (!reader.ReadIntegerIn(0, 3, value))
            reader.RaiseError("eChassisFoot", __LINE__,
                              (Core::format("Posture %1% is outside 0..3") % value).str());
    const float height = reader.ReadFloat();
    int64_t preset = 0, skip = 0;
    if (!reader.ReadIntegerIn(0, 1, preset) || !reader.ReadIntegerIn(0, 1, skip))
        reader.RaiseError("eChassisFoot", __LINE__, "Posture flags are outside 0..1");
    const float factor = reader.ReadFloat();
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
    // speed below is tested in the same way.
    if (!(factor > 0.0f && factor <= 1.0f))
        reader.RaiseError("eChassisFoot", __LINE__,
                          (Core::format("Posture terrain factor %1% is outside (0, 1]") % factor).str());
    terrainFactor = factor;
    // The speed the pace runs at now: a change of terrain met while moving
    // applies only once the walk's animation has switched.
    const float speed = reader.ReadFloat();
    if (!(speed >= 0.0f && speed < 1e6f))
        reader.RaiseError("eChassisFoot", __LINE__, (Core::format("Posture speed %1% is out of range") % speed).str());
    movementSpeed = speed;
    movementType = int32_t(values[0]);
    requestedMovementType = int32_t(values[1]);
    swimReturnType = int32_t(values[2]);
    swimHeight = height;
    swimHeightPreset = uint8_t(preset);
    skipNextMove = uint8_t(skip);
    // Tells Bind to keep the height read here instead of working out a new one; Bind clears it
    // after one use.
    postureLoaded = true;
}

void eChassisFoot::ReadRequest(eSDLReader& reader)
{
    int64_t mode = 0;
    if (!reader.ReadIntegerIn(0, 7, mode))
        reader.RaiseError("eChassisFoot", __LINE__, (Core::format("Request pace %1% is outside 0..7") % mode).str());
    requestedMode = int32_t(mode);
    // The spawn's terrain notice must not take the request at once.
    pendingPaceLoaded = true;
    if (!reader.Peek(SDL::kNumber)) {
        // A block with the mode alone is a pace request, so a speed request left from an earlier
        // block must not outlive it.
        speedRequested = 0;
        return;
    }
    const float speed = reader.ReadFloat();
    if (!std::isfinite(speed))
        reader.RaiseError("eChassisFoot", __LINE__, (Core::format("Request speed %1% is not a number") % speed).str());
    speedRequested = 1;
    requestedSpeed = speed;
}

void eChassisFoot::ReadFacing(eSDLReader& reader)
{
    const float x = reader.ReadFloat();
    const float y = reader.ReadFloat();
    // The squared length is compared, so no root is needed: 0.98 to 1.02 lets the length itself be
    // off by about one percent.
    const float length = x * x + y * y;
    if (!(length > 0.98f && length < 1.02f))
        reader.RaiseError("eChassisFoot", __LINE__,
                          (Core::format("Facing %1% %2% is not a unit direction") % x % y).str());
    // Stored as read, without normalising, so that the saved bits come back unchanged and the next
    // turn starts from the very same heading.
    facing = Vector2(x, y);
    facingLoaded = true;
}

// Fills the records from the inner blocks of "Run", "Crawl" or "Swim". A pace not named keeps its
// value, and one named twice takes the later figures.
void eChassisFoot::ReadRecords(eSDLReader& reader, int block)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        int index = -1;
        // First of the three slots that belong to the outer block: "Fast" inside "Run" gives 4 +
        // 2, slot 6.
        const int base = block == KW_Run ? RecRunSlow : block == KW_Crawl ? RecCrawlSlow : RecSwimSlow;
        switch (keyword) {
        case KW_Slow:
            index = base;
            break;
        case KW_Normal:
            index = base + 1;
            break;
        case KW_Fast:
            index = base + 2;
            break;
        case KW_Walk:
            // Walk, Sneak, Spot and Bow exist only for the upright block. Inside "Crawl" or "Swim"
            // they leave the index at -1 and raise the error below.
            index = block == KW_Run ? RecWalk : -1;
            break;
        case KW_Sneak:
            index = block == KW_Run ? RecSneak : -1;
            break;
        case KW_Spot:
            index = block == KW_Run ? RecSpot : -1;
            break;
        case KW_Bow:
            index = block == KW_Run ? RecBow : -1;
            break;
        default:
            break;
        }
        if (index < 0)
            reader.RaiseError("eChassisFoot", __LINE__, "unexpected token");
        MovementRecord& record = records[index];
        // Three numbers in a fixed order: ground speed and animation speed in km/h, then the turn
        // rate in degrees a second.
        record.speed = reader.ReadFloat() * kKmhToSpeed;
        record.animationSpeed = reader.ReadFloat() * kKmhToSpeed;
        record.turnRate = reader.ReadFloat() * kDegPerSecToRate;
        reader.ReadBlockEnd();
    }
}

// Adds the motions to those already held, including the ones CopyFrom took from the prototype; the
// count does not start at zero here.
void eChassisFoot::ReadStrafe(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (keyword < KW_Forth || keyword > KW_Right)
            reader.RaiseError("eChassisFoot", __LINE__, "unexpected token");
        // Tested before the slot is touched, since the array has a fixed size.
        if (strafeCount >= kMaxStrafe)
            reader.RaiseError("eChassisFoot", __LINE__, "Too many strafe motions");
        StrafeMotion& motion = strafes[strafeCount];
        motion = StrafeMotion();
        // Gives 0 for Forth, 1 for Back, 2 for Left and 3 for Right, the same codes that
        // CreateLocomotionPath works out for a route.
        motion.direction = keyword - KW_Forth;
        // Metres in the text, units in memory: 2.5 m become 50 units.
        motion.distance = reader.ReadFloat() * 20.0f;
        // The modulus has four bits, so it lies in 0..15, and the remainder sits above it. A
        // motion for every third strafe from the second on has modulus 3 and remainder 1, packed
        // as 3 + 16 = 19.
        const uint32_t modulus = uint32_t(reader.ReadInteger()) & 0xF;
        const uint32_t remainder = uint32_t(reader.ReadInteger());
        motion.cycle = modulus | (remainder << 4);
        motion.speed = reader.ReadFloat() * kKmhToSpeed;
        motion.number = reader.ReadFloat();
        motion.names[0] = eTag(reader.ReadString());
        motion.names[1] = eTag(reader.ReadString());
        ++strafeCount;
        reader.ReadBlockEnd();
    }
}

// ---- records and paces

int eChassisFoot::PaceFor(int limit, int requested)
{
    // Outside the table there is no limit, and the request is only brought into 0..7. The limit -1
    // that SetMovementModeLimit accepts works this way.
    if (limit < 0 || limit > 3 || requested < 0 || requested > 7)
        return std::clamp(requested, 0, 7);
    return kPaceTable[limit][requested];
}

// Returns a copy, so the factor applied at the end does not build up in the stored records.
// Postures 0 and 2 share the upright records.
eChassisFoot::MovementRecord eChassisFoot::GetMoveRecord(int pace, int type) const
{
    MovementRecord record = records[RecWalk];
    if (type < 0 || type > 3) {
        Core::LogWarning("eChassisFoot", __LINE__, "Unknown movement type");
        return record;
    }
    // Crawling and swimming have three paces, so a higher number counts as the fastest: pace 6
    // while crawling reads Crawl Fast. ComputeMovement maps such paces by its own rule before it
    // asks.
    const int speedPace = std::clamp(pace, 0, 2);
    if (type == 1)
        record = records[RecCrawlSlow + speedPace];
    else if (type == 3)
        record = records[RecSwimSlow + speedPace];
    else if (pace == 3)
        record = records[RecWalk];
    else if (pace == 4 || pace == 5)
        record = records[RecBow];
    else if (pace == 6)
        record = records[RecSneak];
    else if (pace == 7)
        record = records[RecSpot];
    else if (pace >= 0 && pace <= 2)
        record = records[RecRunSlow + pace];
    // A soldier's "Speed" ability: faster legs turn faster too; the
    // animation keeps its own speed, so it plays faster.
    if (owner && (owner->GetKind() & eEntity::KindHuman) && g_footServices.speedFactor) {
        // Applied on every lookup, so a changed ability shows the next time a speed is worked out,
        // not in a movementSpeed already set.
        const float factor = g_footServices.speedFactor(*owner);
        record.speed *= factor;
        record.turnRate *= factor;
    }
    return record;
}

float eChassisFoot::GetModeSpeed(int mode, int type) const
{
    return GetMoveRecord(mode, type).speed;
}

int eChassisFoot::BestModeForSpeed(float speed, int type) const
{
    if (type == 1 || type == 3) {
        int best = 2;
        bool found = false;
        for (int pace = 0; pace <= 2; ++pace)
            if (GetModeSpeed(pace, type) >= speed) {
                best = pace;
                found = true;
            }
        return found ? best : 2;
    }
    // Upright, the nearest speed wins and a tie stays with the earlier entry. With the
    // constructor's figures 6 km/h is 4 away from Walk and Run Slow, 1 from Run Normal and 3 from
    // Run Fast, so pace 1 is chosen; for 2 km/h Walk beats the equal Run Slow.
    static constexpr int kOrder[] = {3, 0, 1, 2};
    int best = kOrder[0];
    float nearest = std::fabs(GetModeSpeed(best, type) - speed);
    for (int i = 1; i < 4; ++i) {
        const float d = std::fabs(GetModeSpeed(kOrder[i], type) - speed);
        if (d < nearest) {
            nearest = d;
            best = kOrder[i];
        }
    }
    return best;
}

// Works out pace and speed from the requests without changing anything, so UpdateMovement can
// compare the result with what is in force. It uses the requested posture, so a pace worked out
// during a change of posture already fits the coming one.
void eChassisFoot::ComputeMovement(int& pace, float& speed) const
{
    const int limit = movementModeLimit;
    const int posture = requestedMovementType;
    if (speedRequested == 1) {
        // A requested speed is capped by the speed of the limit's pace on this terrain. The pace
        // is then looked up from the speed, since it has to give a fitting animation.
        const float s = GetModeSpeed(limit, posture) * terrainFactor;
        speed = s < requestedSpeed ? s : requestedSpeed;
        pace = BestModeForSpeed(speed, posture);
        return;
    }
    pace = PaceFor(limit, requestedMode);
    // Crawling, squatting and swimming know only paces 0 to 2: the fast upright paces 4 and 5
    // become 2, while 3, 6 and 7 become 0. A request for pace 4 while crawling under limit 2 thus
    // runs at Crawl Fast times the terrain factor.
    if (posture != 0 && pace >= 3 && pace <= 7)
        pace = (pace == 4 || pace == 5) ? 2 : 0;
    speed = GetModeSpeed(pace, posture) * terrainFactor;
}

// Puts the request in force and tells the owner. During a change of posture it does nothing,
// because the record would not match the posture; OnMovementTypeReached calls it again once both
// postures are equal.
void eChassisFoot::ApplyMovement()
{
    if (requestedMovementType != movementType)
        return;
    int pace = 0;
    float speed = 0.0f;
    ComputeMovement(pace, speed);
    movementMode = pace;
    movementSpeed = speed;
    appliedMode = movementMode;
    turnRate = GetMoveRecord(movementMode, movementType).turnRate;
    if (owner)
        owner->SendMessage(eActor::MsgMotionChanged, 7, movementMode);
}

// Decides when a changed request may take effect; the setters and the terrain notice call it.
void eChassisFoot::UpdateMovement()
{
    int pace = 0;
    float speed = 0.0f;
    ComputeMovement(pace, speed);
    if (requestedMovementType != movementType) {
        // Only the pace is noted while the posture changes. The speed follows through
        // ApplyMovement when the new posture is reached.
        appliedMode = pace;
        return;
    }
    // The speed is compared as well as the pace, since a new terrain factor changes it alone.
    // Differences up to 0.00001 units per ms, about 0.002 km/h, do not count.
    if (pace == appliedMode && std::fabs(movementSpeed - speed) <= 0.00001f)
        return;
    appliedMode = pace;
    // In a move the old pace stays in force while the machine is asked to switch, so movementMode
    // and appliedMode differ for a while; Save keeps that difference in "AppliedPace".
    if (IsRequestActive("move"))
        Ask(0, "switch-move");
    else
        ApplyMovement();
}

// How much faster than its own speed the walk animation must play to match the ground: 0.05 over
// an animation speed of 0.025 gives 2. A record without an animation speed plays unscaled, which
// also avoids a division by zero.
float eChassisFoot::AnimationSpeedScale() const
{
    const float animation = GetMoveRecord(movementMode, movementType).animationSpeed;
    return animation > 0.0f ? movementSpeed / animation : 1.0f;
}

// The speed stays requested, and is cut anew at each change of limit or terrain, until
// SetMovementMode replaces it.
void eChassisFoot::SetMovementSpeed(float speed)
{
    speedRequested = 1;
    requestedSpeed = speed;
    UpdateMovement();
}

// Rebuilds the requests from the pace or speed the base has loaded. A "Request" block holds more
// than this can recover, so it must be read after this call to win.
void eChassisFoot::OnMovementLoaded(bool speed)
{
    if (speed) {
        // Saved only for a speed request; the request beyond what the
        // terrain allowed is not kept, the speed run at is.
        speedRequested = 1;
        requestedSpeed = movementSpeed;
        return;
    }
    requestedMode = movementMode;
    appliedMode = movementMode;
    // The save leaves the speed out when it is the pace's own (a "Posture"
    // read after this gives it otherwise): the spawn's pace is not it.
    movementSpeed = GetModeSpeed(movementMode, movementType);
    turnRate = GetMoveRecord(movementMode, movementType).turnRate;
}

void eChassisFoot::SetMovementMode(int mode)
{
    // A pace the tables have no entry for changes nothing.
    if (mode < 0 || mode > 7) {
        Core::LogWarning("eChassisFoot", __LINE__,
                         Core::format("SetMovementMode %1% is outside 0..7 for entity %2%") % mode %
                             eEntity::GetDebugName(owner));
        return;
    }
    requestedMode = mode;
    // A pace request ends a speed request; otherwise ComputeMovement would go on following the old
    // speed.
    speedRequested = 0;
    UpdateMovement();
}

// The request itself is not touched, so lifting the limit brings the asked pace back. -1 stands
// for no limit on pace requests.
void eChassisFoot::SetMovementModeLimit(int limit)
{
    if (limit < -1 || limit > 3) {
        Core::LogWarning("eChassisFoot", __LINE__,
                         Core::format("SetMovementModeLimit %1% is outside -1..3 for entity %2%") % limit %
                             eEntity::GetDebugName(owner));
        return;
    }
    if (limit == movementModeLimit)
        return;
    movementModeLimit = limit;
    UpdateMovement();
}

void eChassisFoot::OnTerrainChanged(int terrainType)
{
    eChassis::OnTerrainChanged(terrainType);
    // Only the low byte names the kind of terrain.
    const int kind = terrainType & 0xFF;
    // Where the unit swims, the swim records already give its speed in water, so no terrain factor
    // may slow it further. Kind 3 counts only for a crawling unit, by the same rule as
    // WaterForcesSwimming.
    if (kind == 4 || kind == 5 || (kind == 3 && movementType == 1))
        terrainFactor = 1.0f;
    // Uses up the mark that a loaded pace or request leaves, so one notice passes without a new
    // computation. The terrain factor is already set by then.
    if (pendingPaceLoaded) {
        pendingPaceLoaded = false;
        return;
    }
    UpdateMovement();
}

// ---- the state machine

bool eChassisFoot::Ask(int kind, const char* request) const
{
    if (!owner || !owner->HasFsm())
        return true;
    return owner->GetFsm().Request(kind, eTag(request), 2, "none");
}

// Without a machine nothing is ever active, which makes UpdateMovement apply a new pace at once.
bool eChassisFoot::IsRequestActive(const char* request) const
{
    if (!owner || !owner->HasFsm())
        return false;
    return owner->GetFsm().GetRequestStatus(eTag(request)) >= 2;
}

// ---- posture and water

float eChassisFoot::GroundHeight(const Vector3& p) const
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory && territory->HasHeightmap() ? territory->GetHeight(p.x, p.y) : p.z;
}

Vector3 eChassisFoot::GroundNormal(const Vector3& p) const
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    return territory && territory->HasHeightmap() ? territory->GetNormal(p.x, p.y) : Vector3(0.0f, 0.0f, 1.0f);
}

// The posture is the one to be tried, not the one in force: kinds 4 and 5 force swimming for all,
// kind 3 only for one who would crawl. Quant passes swimReturnType to learn whether a swimmer may
// go back to it.
bool eChassisFoot::WaterForcesSwimming(int posture) const
{
    if (!owner || !owner->IsSpawned() || owner->IsLinked())
        return false;
    const int kind = OwnerTerrainKind();
    return kind == 4 || kind == 5 || (kind == 3 && posture == 1);
}

// Asked before a posture is requested. Without a state for it the change would never be reached,
// and with the two postures unequal ApplyMovement would stay blocked. A machine that is absent or
// not loaded counts as willing.
bool eChassisFoot::MachineTakes(const char* request) const
{
    if (!owner || !owner->HasFsm() || !owner->GetFsm().IsLoaded())
        return true;
    const Fsm::eTagList tags{eTag(request)};
    return owner->GetFsm().FindStateWithTags(tags) >= 0;
}

// True for a dead unit in water until its height has come down to the ground; Quant lowers it
// while this holds.
bool eChassisFoot::IsSinking() const
{
    return owner && Entity::IsDead(owner, false) && IsWaterKind(OwnerTerrainKind()) &&
           GroundHeight(owner->GetPosition()) < swimHeight;
}

// Starts a change of posture; movementType itself changes only in OnMovementTypeReached. Water has
// the first say: a wish that cannot be met there becomes swimming, and the wish is kept for the
// shore.
void eChassisFoot::SetMovementType(int type)
{
    if (type == movementType)
        return;
    if (type == 3) {
        // Asks with the crawling posture because that accepts all three water kinds, so a swim
        // order works in kind 3 as well. Out of water the order is dropped.
        if (WaterForcesSwimming(1) && MachineTakes("swim")) {
            swimReturnType = movementType;
            requestedMovementType = 3;
            Ask(0, "swim");
        }
        return;
    }
    if (WaterForcesSwimming(type) && MachineTakes("swim")) {
        // Someone upright in kind 3 who wants to crawl swims instead, with 1 as his return
        // posture. Quant finds that 1 still forces swimming there and brings him to crawling only
        // once he has left the water.
        swimReturnType = type;
        requestedMovementType = 3;
        Ask(0, "swim");
        return;
    }
    // One cannot lie down or get up with a two-handed load or a body in hand;
    // but a swimmer with one walks out of the water, he does not float on.
    if (movementType != 3 && owner && Inventory::RightHandIsBusy(owner))
        return;
    // The quick variants join standing and crawling directly; from squatting or swimming the plain
    // ones are asked for.
    const char* request = type == 0   ? (movementType == 1 ? "quick-up" : "up")
                          : type == 1 ? (movementType == 0 ? "quick-down" : "down")
                          : type == 2 ? "squat"
                                      : nullptr;
    if (request && !MachineTakes(request))
        return;
    requestedMovementType = type;
    if (request)
        Ask(0, request);
}

void eChassisFoot::OnMovementTypeReached(int type)
{
    if (type == movementType)
        return;
    // Swimming starts. A move under way was planned for walking, so the next ExecuteMove refuses
    // it once and its giver has to begin anew.
    if (type == 3) {
        if (patherState != PatherIdle)
            skipNextMove = 1;
        // Without a height set by Bind or a load, he starts just above his body bone, or at his
        // own height without one, and Quant lifts him to the surface from there. A preset height
        // serves only one entry.
        if (!swimHeightPreset && owner) {
            static const eTag kBody("body");
            eSkeleton* skeleton = owner->GetSkeleton();
            eBone* body = skeleton ? skeleton->FindBone(kBody) : nullptr;
            swimHeight = body ? body->GetWorldPosition().z + 3.0f : owner->GetPosition().z;
        }
        swimHeightPreset = 0;
    }
    // Both are set before the calls below: FitToGround chooses height and tilt by movementType,
    // and ApplyMovement returns unless the two are equal.
    movementType = requestedMovementType = type;
    if (!owner)
        return;
    owner->SendMessage(eActor::MsgRefreshMarker, 0, 0);
    owner->SendMessage(eActor::MsgMotionChanged, 6, type);
    SetPlacement(owner->GetPosition(), facing);
    ApplyMovement();
}

void eChassisFoot::Bind()
{
    eChassis::Bind();
    if (!owner)
        return;
    // A placed unit, or one loaded without its own heading, faces as its
    // placement does.
    const Vector3& x = owner->GetPlacement().X;
    if (!facingLoaded && x.x * x.x + x.y * x.y > 0.00001f)
        facing = UnitOrX(Vector2(x.x, x.y));
    // A saved posture keeps its swim height.
    if (postureLoaded) {
        postureLoaded = false;
        // The turn rate of the saved posture's record at the saved pace.
        if (requestedMovementType == movementType)
            turnRate = GetMoveRecord(movementMode, movementType).turnRate;
        return;
    }
    // The flag is held in a narrower type than the int32_t reference BoundSwimHeight takes, so it
    // goes through a local.
    int32_t preset = swimHeightPreset;
    BoundSwimHeight(swimHeight, preset);
    swimHeightPreset = uint8_t(preset);
}

// The height a fresh Bind would choose: the water level for a living unit in water, else its own
// position. The preset is raised for water and otherwise left as passed in. It needs an owner, and
// changes nothing in the chassis, so Save can use it to compare.
void eChassisFoot::BoundSwimHeight(float& height, int32_t& preset) const
{
    float level = 0.0f;
    if (Entity::IsDead(owner, false) || !IsWaterKind(OwnerTerrainKind()) || !Terrain::GetWaterLevel(level)) {
        height = owner->GetPosition().z;
    } else {
        preset = 1;
        height = level;
    }
}

void eChassisFoot::Quant()
{
    // The guard for loaded paces lasts until the first quant at the latest; from then on a terrain
    // notice counts in full.
    pendingPaceLoaded = false;
    // While a body simulation moves the owner, neither water nor keys may place him.
    if (!owner || owner->IsSimulating())
        return;
    // Postures are settled before heights. A swimmer leaves as soon as his return posture may
    // stand here, and anyone else is sent to swim unless that is already asked for.
    if (movementType == 3) {
        if (!WaterForcesSwimming(swimReturnType))
            SetMovementType(swimReturnType);
    } else if (requestedMovementType != 3 && WaterForcesSwimming(movementType)) {
        SetMovementType(3);
    }
    float level = 0.0f;
    const bool hasLevel = Terrain::GetWaterLevel(level);
    // Sinking comes first, as a dead swimmer would otherwise be lifted again by the branch below.
    // Both steps are per quant and do not scale with its length.
    if (IsSinking()) {
        swimHeight -= 0.15f;
        FitToGround(owner->Placement(), nullptr, nullptr);
        owner->UpdatePlacement(3, 1);
    } else if (movementType == 3 && hasLevel && level > swimHeight) {
        // Rises by 0.3 a quant and stops exactly at the surface: from 10 towards a level of 11 it
        // passes 10.3, 10.6 and 10.9, and the next step is cut to 11.
        swimHeight = std::min(swimHeight + 0.3f, level);
        FitToGround(owner->Placement(), nullptr, nullptr);
        owner->UpdatePlacement(3, 1);
    }
    if (manualBits & ManualControl)
        DriveQuant();
}

// Builds a placement from a position and a heading, each taken from the unit when null. Crawlers
// lie along the ground's normal, while the other postures stay vertical on a slope.
bool eChassisFoot::FitToGround(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    if (!owner)
        return false;
    const Vector3 p = position ? *position : owner->GetPosition();
    const Vector2 d = direction ? Vector2(direction->x, direction->y) : facing;
    const Vector2 f2 = UnitOrX(d);
    Vector3 forward(f2.x, f2.y, 0.0f);
    Vector3 up(0.0f, 0.0f, 1.0f);
    float height = p.z;
    switch (movementType) {
    case 1:
        // On a link the holder decides the height, so the ground below is not used.
        height = owner->IsLinked() ? owner->GetPosition().z : GroundHeight(p);
        up = GroundNormal(p);
        break;
    case 3: {
        float level = 0.0f;
        // Never above the surface, even when the swim height was taken higher up. A height beyond
        // 1e37 counts as not set and falls back to the ground.
        height = Terrain::GetWaterLevel(level) ? std::min(level, swimHeight) : swimHeight;
        if (height > 1e37f)
            height = GroundHeight(p);
        break;
    }
    default:
        height = owner->IsLinked() ? owner->GetPosition().z : GroundHeight(p);
        break;
    }
    // The side axis comes from up and the flat heading, then forward is rebuilt from both, so all
    // three stand at right angles and forward follows the slope. On level ground the heading (1,
    // 0) gives side (0, 1, 0).
    const Vector3 side = UnitOr(Vector3::Cross(up, forward));
    forward = Vector3::Cross(side, up);
    out.X = forward;
    out.Y = side;
    out.Z = up;
    // Facing +y gives X.z = -0 where a seat or a saved pose puts +0.
    ClearNegativeZeros(out);
    out.T = Vector3(p.x, p.y, height);
    return true;
}

void eChassisFoot::SetPlacement(const Vector3& position, const Vector2& direction)
{
    facing = UnitOrX(direction);
    if (!owner)
        return;
    // The z passed in is not used: the owner's own height goes in, and FitToGround replaces it by
    // ground or water where it knows them.
    const Vector3 at(position.x, position.y, owner->GetPosition().z);
    const Vector3 dir(facing.x, facing.y, 0.0f);
    FitToGround(owner->Placement(), &at, &dir);
    owner->UpdatePlacement(3, 1);
}

// The signed angle from the facing to a direction, the short way round: from 170 to -170 degrees
// the difference of -340 becomes 20. It stays within half a turn either side.
float eChassisFoot::AngleTo(const Vector2& direction) const
{
    float a = std::atan2(direction.y, direction.x) - std::atan2(facing.y, facing.x);
    if (a > kPi)
        a -= 6.2831855f;
    else if (a < -kPi)
        a += 6.2831855f;
    return a;
}

// The sign runs against AngleTo: a positive angle lowers the heading. Callers therefore pass the
// negated result, so 0.5 left to go means TurnBy(-0.5), which turns by +0.5 and raises the
// counterclockwise signal.
void eChassisFoot::TurnBy(float angle)
{
    if (angle > 0.0f)
        signals |= SignalTurnCW;
    if (angle < 0.0f)
        signals |= SignalTurnCCW;
    const float c = std::cos(-angle), s = std::sin(-angle);
    const Vector2 turned(facing.x * c - facing.y * s, facing.x * s + facing.y * c);
    if (owner)
        SetPlacement(owner->GetPosition(), turned);
    else
        facing = UnitOrX(turned);
}

void eChassisFoot::TurnTowardHeading(float heading)
{
    // A linked unit turns only where its place is of kind 5; ExecuteRotate keeps the same rule.
    if (!owner || (owner->IsLinked() && owner->GetPlaceLink().GetKind() != 5))
        return;
    const float a = AngleTo(Vector2(std::cos(heading), std::sin(heading)));
    if (a == 0.0f)
        return;
    if (std::fabs(a) <= rotateTolerance) {
        SetPlacement(owner->GetPosition(), Vector2(std::cos(heading), std::sin(heading)));
        return;
    }
    // The most one quant may turn: at 250 degrees a second a quant of 50 ms would allow 12.5
    // degrees. A smaller remainder is turned in full, so the heading does not overshoot.
    const float limit = turnRate * float(QuantPeriod());
    TurnBy(-std::clamp(a, -limit, limit));
}

void eChassisFoot::TakeHeadingFromEntity(int placementFlags, intptr_t second)
{
    (void)second;
    if ((placementFlags & 2) && owner) {
        // The spawn of a loaded unit puts it where it was saved: its own
        // heading stays, which the placement holds only rounded. So it does
        // through the rest of the load (a body at rest taken up again puts
        // him at his saved placement once more).
        const bool loading = Scene::IsSavedGameLoad();
        // Worked out before the mark is cleared below, so a unit not yet spawned still keeps its
        // heading this once.
        const bool keep = facingLoaded && (!owner->IsSpawned() || loading);
        if (!loading)
            facingLoaded = false;
        if (keep)
            return;
        const Vector3& x = owner->GetPlacement().X;
        facing = UnitOrX(Vector2(x.x, x.y));
    }
}

// ---- direct control

void eChassisFoot::ManualCommand(int command, bool pressed)
{
    if (!CanMoveNow())
        return;
    if (command < 0 || command > 3)
        Core::RaiseFatalError("eChassisFoot", __LINE__, "unknown manual command");
    // Each command owns one of the low four bits, so keys held together are kept side by side
    // until DriveQuant weighs them.
    const uint32_t bit = 1u << command;
    manualBits = pressed ? (manualBits | bit) : (manualBits & ~bit);
}

void eChassisFoot::ResetManualCommands()
{
    eChassis::ResetManualCommands();
    // Under direct control the unit falls back to pace 1, which also drops a speed request made
    // before.
    if (manualBits & ManualControl)
        SetMovementMode(1);
}

void eChassisFoot::SetLookAngle(float angle)
{
    // Sets what "forward" means for the keys. The unit turns towards it only as DriveQuant moves
    // it.
    controlDirection = Vector2(std::cos(angle), std::sin(angle));
}

// One step under direct control: the keys give a direction, the slope and the pace give a step,
// blocked ground cancels the step, and the facing follows at the turn rate.
void eChassisFoot::DriveQuant()
{
    if (!(manualBits & ManualControl) || !CanMoveNow())
        return;
    const bool forward = manualBits & ManualForward, backward = manualBits & ManualBackward;
    const bool left = manualBits & ManualTurnA, right = manualBits & ManualTurnB;
    // Opposite keys cancel each other, so holding both counts as holding neither.
    const bool drive = forward != backward, steer = left != right;
    if (!drive && !steer) {
        StandFromManualWalk();
        return;
    }
    if (!Ask(2, "move"))
        return;
    signals |= SignalMoving;
    const Vector2 c = controlDirection;
    Vector2 d(0.0f, 0.0f);
    if (drive) {
        if (forward) {
            d = Vector2(d.x + c.x, d.y + c.y);
        } else {
            d = Vector2(d.x - c.x, d.y - c.y);
            signals |= SignalBackward;
        }
    }
    // Left is the control direction turned a quarter towards lower angles: looking along (1, 0) it
    // gives (0, -1). Together with forward the sum is (1, -1), which the next line brings back to
    // length 1.
    if (steer)
        d = left ? Vector2(d.x + c.y, d.y - c.x) : Vector2(d.x - c.y, d.y + c.x);
    d = UnitOrX(d);
    const Vector3 position = owner->GetPosition();
    const Vector3 n = GroundNormal(position);
    const Vector3 flat(d.x, d.y, 0.0f);
    // Takes out the part along the ground's normal, which leaves the direction lying in the slope.
    // It is not stretched again, so hills slow him: straight up 30 degrees the flat part of the
    // step is 0.75 of that on level ground.
    const float along = flat.x * n.x + flat.y * n.y + flat.z * n.z;
    const Vector3 v(flat.x - n.x * along, flat.y - n.y * along, flat.z - n.z * along);
    velocity = Vector3(v.x * movementSpeed, v.y * movementSpeed, v.z * movementSpeed);
    const float step = movementSpeed * float(QuantPeriod());
    Vector2 target(position.x + v.x * step, position.y + v.y * step);
    const Vector2 from(position.x, position.y);
    // A cost of 100000 or more counts as impassable. Only the step is dropped; the unit still
    // turns on the spot.
    if (Pather::LineCost(*owner, from, target) >= 100000.0f)
        target = from;
    KeepInsideMapLimits(target, from);
    const Vector2 f = DriveFacing(d, position);
    const float a = AngleTo(f);
    const float limit = turnRate * float(QuantPeriod());
    const float turn = std::clamp(a, -limit, limit);
    const float cs = std::cos(turn), sn = std::sin(turn);
    const Vector2 newFacing(facing.x * cs - facing.y * sn, facing.x * sn + facing.y * cs);
    SetPlacement(Vector3(target.x, target.y, position.z), newFacing);
    if (tracks)
        tracks->Mark(true);
}

// The keys let go, the walk they asked for ends in the walking state: with
// the brain held off by direct control nothing else stands the soldier up,
// and no walking state is one his weapon aims from.
void eChassisFoot::StandFromManualWalk()
{
    static const eTag kWalk("walk"), kMove("move"), kRush("rush"), kStop("stop-move");
    if (!owner || !owner->HasFsm())
        return;
    Actor::eFsm& machine = owner->GetFsm();
    if (!machine.IsLoaded() || !machine.CurrentStateHas(kWalk) || patherState != PatherIdle ||
        machine.GetRequestStatus(kMove) >= 2 || machine.GetRequestStatus(kRush) >= 2 ||
        machine.GetRequestStatus(kStop) == 0)
        return;
    machine.Request(Actor::Fsm::KindAction, kStop, Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
    // The weapon's hold on its ready state would keep him walking: the way
    // to standing passes a state without it. It is asked for again once he
    // stands.
    if (owner->GetWeaponry().IsPresent())
        owner->GetWeaponry().StopPrepare();
}

Vector2 eChassisFoot::DriveFacing(const Vector2& d, const Vector3& position) const
{
    if (movementType != 0)
        return d;
    const Weapon::eWeaponry& weaponry = owner->GetWeaponry();
    const eWeapon* weapon = weaponry.GetCurrentWeapon();
    if (!weapon || !weapon->HasTarget())
        return d;
    const Vector3 aim = weapon->GetTarget().GetAimPoint();
    const Vector3 to(aim.x - position.x, aim.y - position.y, aim.z - position.z);
    const float sq = to.x * to.x + to.y * to.y + to.z * to.z;
    // A target on the soldier's own spot gives no way to face.
    if (!(sq > 1e-10f))
        return d;
    const float length = std::sqrt(sq);
    const Vector3 u(to.x / length, to.y / length, to.z / length);
    // Only a direction more than about 101 degrees away from the target counts as retreat;
    // otherwise he faces where he walks. The target's direction has its height in it, so a steep
    // aim weakens the test.
    if (d.x * u.x + d.y * u.y >= -0.2f)
        return d;
    // Walking away from the target: he backs off looking at it, a tenth of
    // a radian to the side it lies on.
    const float cross = d.y * u.x - d.x * u.y;
    // Moving along (1, 0) from a target at (-0.98, 0.2), cross is -0.2 and the angle is pi - 0.1.
    // He then faces about (-0.995, 0.1), on the target's side.
    const float s = cross > 0.00001f ? 1.0f : cross < -0.00001f ? -1.0f : 0.0f;
    const float angle = kPi + 0.1f * s;
    const float c = std::cos(angle), sn = std::sin(angle);
    return Vector2(d.x * c - d.y * sn, d.x * sn + d.y * c);
}

// ---- orders

void eChassisFoot::CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag)
{
    (void)flag;
    if (route.empty())
        return;
    // The route comes goal first; it is driven from its last point.
    std::vector<Vector2> driving(route.rbegin(), route.rend());
    Vector2 m(1.0f, 0.0f);
    float d = 0.0f;
    if (driving.size() >= 2) {
        const float dx = driving[1].x - driving[0].x, dy = driving[1].y - driving[0].y;
        d = std::sqrt(dx * dx + dy * dy);
        m = UnitOrX(Vector2(dx, dy));
    }
    const int forced = g_strafeDirection.value;
    // A strafe needs an upright unit and a route of one straight leg. Without the console variable
    // either of the two flags also rules it out.
    const bool consider = (forced != 0 || !(flags & (FlagFoot | FlagAvoidGrenade))) && driving.size() == 2 &&
                          movementType == 0;
    int chosen = -1;
    int code = 0;
    if (consider) {
        const Vector2 L = lookDirection;
        // Finds which of four directions, seen from the look direction, the route follows most
        // closely; a tie keeps the earlier one. Looking along (1, 0), a route along (0.8, 0.6)
        // scores 0.8 against 0.6 and counts as forth.
        const float candidates[4] = {m.x * L.x + m.y * L.y, -(m.x * L.x + m.y * L.y), 0.0f, 0.0f};
        const float cross = L.x * m.y - L.y * m.x;
        float best = candidates[0];
        code = 0;
        if (candidates[1] > best) {
            best = candidates[1];
            code = 1;
        }
        if (cross > best) {
            best = cross;
            code = 3;
        }
        if (-cross > best) {
            best = -cross;
            code = 2;
        }
        if (forced != 0) {
            if (strafeCount > 0 || forced < 0) {
                // The variable counts from 1 and is held within the motions read: 9 with three
                // motions picks the last. A forced motion skips the tests of direction, length and
                // turn, and brings its own direction code.
                chosen = std::clamp(forced - 1, 0, std::max(strafeCount - 1, 0));
                code = strafes[chosen].direction;
            }
        } else {
            for (int i = 0; i < strafeCount; ++i) {
                const StrafeMotion& motion = strafes[i];
                const uint32_t modulus = motion.Modulus();
                // A modulus of 0 takes every route: no modulo by zero.
                const bool turn = modulus == 0 || uint32_t(strafeCounter) % modulus == motion.Remainder();
                // The first motion that fits is taken, so their order in the text is their
                // priority. The route must be shorter than the motion's distance.
                if (motion.direction == code && motion.distance > d && turn) {
                    chosen = i;
                    break;
                }
            }
        }
    }
    if (chosen >= 0) {
        // Moves on only when a strafe is taken, forced ones included, so a motion's turn counts
        // strafes and not routes.
        ++strafeCounter;
        Trajectory::Line& line = path.AppendLine(0, driving[0], driving[1]);
        line.mode = code;
        // Stored one higher so that 0 can mean an ordinary piece; ExecuteMove takes the one off
        // again.
        line.movementTag = chosen + 1;
        return;
    }
    Locomotion::eTurnCircleBuilder builder;
    builder.Init(driving, 10.0f, 40.0f);
    builder.SetStartDirection(facing);
    builder.BuildCircles();
    builder.ResolveConflicts();
    if (owner) {
        const eActor* actor = owner;
        // The builder's steps depend on each other: the circles are placed and sorted out, then
        // tested against the ground, and only then joined by tangents. Without an owner there is
        // no one to test for, and the check is left out.
        builder.CheckPassability([actor](const Trajectory::Basic& piece, float from, float to) {
            return Pather::PieceCost(*actor, piece, from, to);
        });
    }
    builder.ComputeTangents();
    Locomotion::AppendTurnCircles(path, builder);
}

// Advances one quant along the order's path. Running without a step means waiting, either for the
// caller's phase or for the state machine; the cursor then stays where it is.
int eChassisFoot::ExecuteMove(eMoveTask& order, int phase)
{
    if (phase == PhaseEnd || !CanMoveNow()) {
        return StatusRefused;
    }
    if (phase == PhaseBlocked || phase == PhaseWait)
        return StatusRunning;
    if (skipNextMove) {
        // Cleared as it is used, so only the move that ran into the water is refused and the next
        // one starts normally.
        skipNextMove = 0;
        return StatusRefused;
    }
    if (!order.path || !order.cursor)
        return StatusRefused;
    Locomotion::PathCursor& cursor = *order.cursor;
    if (order.path->TotalLength() < 1.0f || cursor.IsAtEnd())
        return StatusDone;
    float speed = movementSpeed;
    const Trajectory::Basic* piece = cursor.CurrentPiece();
    const char* request = "move";
    if (piece && piece->movementTag != 0) {
        const int n = piece->movementTag;
        // A motion other than the last one is only noted in this quant, and the step follows in
        // the next. Save keeps the index so that a loaded game does not wait again.
        if (n - 1 != strafeIndex) {
            strafeIndex = n - 1;
            IsRequestActive("rush");
            return StatusRunning;
        }
        if (strafeIndex >= 0 && strafeIndex < kMaxStrafe)
            speed = strafes[strafeIndex].speed;
        request = "rush";
    }
    if (!Ask(2, request))
        return StatusRunning;
    signals |= SignalMoving;
    Vector2 g2 = facing;
    cursor.GetDirection(g2);
    const Vector3 position = owner->GetPosition();
    const Vector3 n = GroundNormal(position);
    // The side axis crossed with the normal gives the unit's forward direction along the slope, so
    // the velocity follows where the body faces, not the path's tangent.
    const Vector3 travel = Vector3::Cross(owner->GetPlacement().Y, n);
    velocity = Vector3(travel.x * speed, travel.y * speed, travel.z * speed);
    const float w = std::clamp(travel.z * (speed < 0.0f ? -1.0f : 1.0f), -1.0f, 1.0f);
    // The path is flat, so the step is shortened by the slope: with travel.z at 0.5 the root is
    // 0.866, and 2.5 units of walking advance the cursor by about 2.17. The clamp above keeps
    // rounding from putting a negative number under the root.
    cursor.Advance(speed * std::sqrt(1.0f - w * w) * float(QuantPeriod()));
    Vector2 point(position.x, position.y);
    cursor.GetPoint(point);
    // The offset shifts the unit beside the path while the cursor stays on it, so it must not be
    // added to the cursor itself.
    point = Vector2(point.x + order.offset.x, point.y + order.offset.y);
    // The position follows the path at once, but the facing only at the turn rate, so in a sharp
    // bend he may look aside for some quants.
    const float a = AngleTo(g2);
    const float limit = turnRate * float(QuantPeriod());
    const float turn = std::clamp(a, -limit, limit);
    const float cs = std::cos(turn), sn = std::sin(turn);
    const Vector2 newFacing(facing.x * cs - facing.y * sn, facing.x * sn + facing.y * cs);
    SetPlacement(Vector3(point.x, point.y, position.z), newFacing);
    if (tracks)
        tracks->Mark(true);
    if (cursor.IsAtEnd()) {
        velocity = Vector3(0.0f, 0.0f, 0.0f);
        return StatusDone;
    }
    return StatusRunning;
}

// Turns towards the order's aim point by one quant's share, and reports done without touching the
// facing when the rest is within the order's own tolerance.
int eChassisFoot::ExecuteRotate(eRotateTask& order, int phase)
{
    if (phase == PhaseEnd || !owner)
        return StatusRefused;
    if (owner->IsLinked() && owner->GetPlaceLink().GetKind() != 5)
        return StatusRefused;
    if ((manualBits & ManualControl) && (manualBits & ManualKeys))
        return StatusRefused;
    const Vector3 position = owner->GetPosition();
    const Vector2 u(order.aimPoint.x - position.x, order.aimPoint.y - position.y);
    // An aim point on the unit's own spot gives no direction, and the turn counts as finished.
    if (u.x * u.x + u.y * u.y <= 1e-10f)
        return StatusDone;
    const float a = AngleTo(u);
    if (std::fabs(a) <= order.tolerance)
        return StatusDone;
    if (std::fabs(a) <= rotateTolerance) {
        SetPlacement(position, u);
        return StatusDone;
    }
    // Under direct control he turns as his keys turn him, on the spot
    // without the turn's state: that state is without his weapon's hold on
    // its ready state, which the weapon asks for again at once.
    if (phase == PhaseBegin)
        order.animation = std::fabs(a) > 0.5235988f && !(manualBits & ManualControl) &&
                          !(owner->HasFsm() && owner->GetFsm().CurrentStateHas(eTag("no-rotate-animation")));
    if (order.animation && !Ask(2, "rotate"))
        return StatusRunning;
    const float limit = turnRate * float(QuantPeriod());
    TurnBy(-std::clamp(a, -limit, limit));
    return StatusRunning;
}

void eChassisFoot::InsertCollisionTrack(const Locomotion::PathCursor& cursor)
{
    // Looks ahead on a copy, since advancing the order's own cursor would move the unit along its
    // path.
    Locomotion::PathCursor copy = cursor;
    std::vector<Vector2> points;
    Vector2 p(0.0f, 0.0f);
    if (copy.GetPoint(p))
        points.push_back(p);
    for (int i = 0; i < 7 && !copy.IsAtEnd(); ++i) {
        // One point for every 300 ms at the present speed, the same interval that is passed on
        // below. With the starting point that is at most eight points over 2.1 seconds; at 0.05
        // units per ms they lie 15 units apart.
        copy.Advance(300.0f * movementSpeed);
        if (copy.GetPoint(p))
            points.push_back(p);
    }
    RegisterCollisionTrack(300, points, 10.0f, movementSpeed);
}

void RegisterFootKeywords()
{
    // Links the static nodes into the list under their enum numbers. This has to happen before a
    // foot block is read or saved, as both look names up there.
    for (size_t i = 0; i < std::size(kFootKeywordNames); ++i)
        eSDLKeyword::Register(g_footNodes[i], g_footKeywords, kFootKeywordNames[i], KW_Run + int32_t(i));
    g_strafeDirection.Register();
}

void ReleaseFootKeywords()
{
    eSDLKeyword::Release(g_footKeywords);
}

} // namespace Actor
