/*
 * Holds the common part of a chassis: flags, movement state, tracks, an optional terrain switch,
 * driver places and the collision track. Load hands each block to LoadBlock, CopyFrom takes over a
 * prototype's settings and CopyState another chassis's running state. Driver places are registered
 * with the owner's placer, claimed while manual keys are held and tested before a move.
 * ReportSignals turns differences between signals and sentSignals into messages to the owner. Move
 * and rotate orders and path building end in a fatal error here, so they need a derived chassis.
 */
#include "units/chassis/eChassis.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/chassis/eTracks.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "units/eActorParts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace Actor {

namespace {

// Consecutive and in the order of kChassisKeywordNames: name i is registered as KW_track + i, so
// "MovementMode" at index 2 is 170. LoadBlock takes KW_track and KW_DirectControl as the ends of
// its range, so a keyword added after the last one must also move that test.
enum : int32_t {
    KW_track = 168,
    KW_track_size,
    KW_MovementMode,
    KW_MovementModeLimit,
    KW_MovementSpeed,
    KW_Broken,
    KW_Switch,
    KW_DisableForward,
    KW_DisableBackward,
    KW_IgnorePatherBounds,
    KW_Driver,
    KW_DisableMoveWhileFiring,
    KW_DirectControl,
};
constexpr const char* kChassisKeywordNames[] = {
    "track",           "track_size",      "MovementMode",       "MovementModeLimit", "MovementSpeed", "Broken",
    "Switch",          "DisableForward",  "DisableBackward",    "IgnorePatherBounds", "Driver",
    "DisableMoveWhileFiring", "DirectControl"};
constexpr int32_t KW_Terrain = 75;
constexpr int32_t KW_ExitFromWater = 76;

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[std::size(kChassisKeywordNames)];
eSDLKeyword* g_switchKeywords = nullptr;
eSDLKeyword g_switchNodes[2];

// The highest pace and the limits the pace table has rows for.
constexpr int32_t kMaxMovementMode = 7;
constexpr int32_t kMinModeLimit = -1;
constexpr int32_t kMaxModeLimit = 3;

// The rest of a block the chassis does not read.
void SkipRest(eSDLReader& reader)
{
    // Stops in front of the block's own end, which Load still has to read; nested blocks are
    // passed over whole.
    while (!reader.Peek(SDL::kBlockEnd)) {
        if (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            reader.SkipBlock(false);
        } else {
            reader.ReadToken(0);
        }
    }
}

// The (cost, candidate) list of ChooseLocomotionPath, reused from call to call.
std::vector<std::pair<float, size_t>>& CandidateList()
{
    // One list serves every chassis, so nothing called while it is filled or walked, such as
    // GetPathCost, may enter ChooseLocomotionPath again.
    static std::vector<std::pair<float, size_t>> list;
    return list;
}

} // namespace

eChassis::eChassis() = default;

eChassis::~eChassis()
{
    // The tracks belong to this chassis alone; the switch condition may be shared with copies and
    // goes with its last holder.
    delete tracks;
    ReleaseSwitch();
}

void eChassis::AttachTracks()
{
    if (!tracks)
        return;
    tracks->SetTerritory(Terrain::GetTerritory());
    tracks->AttachToSkeleton(owner ? owner->GetSkeleton() : nullptr);
}

void eChassis::OnOwnerAssigned()
{
    AttachTracks();
}

void eChassis::OnIdentityChanged()
{
    AttachTracks();
}

void eChassis::SetInactive(bool inactive)
{
    if (inactive && tracks)
        tracks->Mark(false);
}

eChassis& eChassis::Inert()
{
    // One ownerless object is handed to every caller, so whatever one of them sets in it the
    // others see as well.
    static eChassis inert;
    return inert;
}

Entity::ePlacer::eCrewRequest eChassis::DefaultDriverPlaces()
{
    Entity::ePlacer::eCrewRequest request;
    request.places.Insert(eTag("driver"));
    request.priority = 1;
    return request;
}

void eChassis::ReleaseSwitch()
{
    // The pointer is dropped even when others still hold the condition, so a second call cannot
    // count down twice.
    if (switchCondition && --switchCondition->references <= 0)
        delete switchCondition;
    switchCondition = nullptr;
}

void eChassis::SetBroken(bool broken)
{
    // The message goes out only on a real change. LoadBlock sets FlagBroken directly and so sends
    // none.
    if (broken == IsBroken())
        return;
    flags = broken ? (flags | FlagBroken) : (flags & ~uint32_t(FlagBroken));
    OnBrokenChanged();
}

void eChassis::OnBrokenChanged()
{
    if (owner)
        owner->SendMessage(eActor::MsgStateChanged, 0, 0);
}

eChassis* eChassis::Clone() const
{
    eChassis* copy = NewInstance();
    copy->CopyFrom(*this, 2);
    return copy;
}

// Takes over settings, not condition: FlagBroken and the movement values stay as they are. Parts
// the prototype lacks, tracks or switch, leave the present ones in place.
eChassis* eChassis::CopyFrom(const eChassis& prototype, int mode)
{
    (void)mode;
    facing = prototype.facing;
    // The pointer comparison keeps a chassis copied onto itself from deleting the tracks it is
    // about to read.
    if (prototype.tracks && prototype.tracks != tracks) {
        delete tracks;
        tracks = new eTracks();
        tracks->CopyFrom(*prototype.tracks);
        AttachTracks();
    }
    name = prototype.name;
    if (prototype.switchCondition && prototype.switchCondition != switchCondition) {
        ReleaseSwitch();
        switchCondition = prototype.switchCondition;
        if (switchCondition->references == INT32_MAX)
            Core::RaiseFatalError("eChassis", __LINE__, "Reference count overflow");
        ++switchCondition->references;
    }
    constexpr uint32_t kCopied = FlagIgnorePatherBounds | FlagDisableForward | FlagDisableBackward |
                                 FlagDisableMoveWhileFiring;
    // The masked bits are replaced, not merged: DisableForward set here but not in the prototype
    // goes away, while Broken, outside the mask, survives.
    flags = (flags & ~kCopied) | (prototype.flags & kCopied);
    // The claim number belongs to the placer the record was bound in.
    driverPlaces.places = prototype.driverPlaces.places;
    driverPlaces.priority = prototype.driverPlaces.priority;
    return this;
}

void eChassis::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!LoadBlock(0, reader))
            Entity::SkipUnreadBlock(reader, "Chassis");
        reader.ReadBlockEnd();
    }
}

bool eChassis::LoadBlock(int phase, eSDLReader& reader)
{
    // A negative phase reads nothing and still counts as handled.
    if (phase < 0)
        return true;
    int32_t keyword = 0;
    {
        eSDLKeywordScope scope(reader, g_keywords);
        if (!reader.Peek(SDL::kKeyword))
            return false;
        keyword = reader.ReadKeyword();
        if (keyword < KW_track || keyword > KW_DirectControl) {
            // The token goes back, so that whoever tries the block next finds its keyword again.
            reader.UngetToken();
            return false;
        }
    }
    switch (keyword) {
    case KW_track:
        if (!tracks)
            tracks = new eTracks();
        tracks->ReadTrack(reader);
        break;
    case KW_track_size:
        // The size applies to tracks that exist already, so track_size has to follow track;
        // without them its contents are passed over.
        if (tracks)
            tracks->ReadTrackSize(reader);
        else
            SkipRest(reader);
        break;
    case KW_MovementMode: {
        int64_t value = 0;
        if (!reader.ReadIntegerIn(0, kMaxMovementMode, value))
            reader.RaiseError("eChassis", __LINE__,
                              (Core::format("MovementMode %1% is outside 0..7") % value).str());
        movementMode = int32_t(value);
        OnMovementLoaded(false);
        break;
    }
    case KW_MovementModeLimit: {
        int64_t value = 0;
        if (!reader.ReadIntegerIn(kMinModeLimit, kMaxModeLimit, value))
            reader.RaiseError("eChassis", __LINE__,
                              (Core::format("MovementModeLimit %1% is outside -1..3") % value).str());
        movementModeLimit = int32_t(value);
        break;
    }
    case KW_MovementSpeed:
        movementSpeed = reader.ReadFloat();
        OnMovementLoaded(true);
        break;
    case KW_Broken:
        flags |= FlagBroken;
        break;
    case KW_Switch:
        if (!switchCondition) {
            switchCondition = new eSwitchCondition();
            switchCondition->references = 1;
        }
        ReadSwitch(reader);
        break;
    case KW_DisableForward:
        flags |= FlagDisableForward;
        break;
    case KW_DisableBackward:
        flags |= FlagDisableBackward;
        break;
    case KW_IgnorePatherBounds:
        flags |= FlagIgnorePatherBounds;
        break;
    case KW_Driver:
        // Cleared first, so the block replaces places taken from a prototype instead of adding to
        // them.
        driverPlaces.places.Clear();
        driverPlaces.Read(reader);
        // As written: "Driver" also forbids moving while firing stationary.
        flags |= FlagDisableMoveWhileFiring;
        break;
    case KW_DisableMoveWhileFiring:
        flags |= FlagDisableMoveWhileFiring;
        break;
    case KW_DirectControl:
        // Only the flag: the keys held are the player's, and a load starts
        // with none (a key still down is pressed again at the switch-on).
        manualBits |= uint32_t(ManualControl);
        break;
    default:
        break;
    }
    return true;
}

void eChassis::ReadSwitch(eSDLReader& reader)
{
    eSDLKeywordScope scope(reader, g_switchKeywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t keyword = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (keyword == KW_Terrain) {
            if (reader.Peek(SDL::kIdentifier)) {
                // One negate flag serves the whole condition: a "not" in one Terrain block turns
                // the test for all terrains listed.
                if (reader.ReadIdentifier(true) != "not")
                    reader.RaiseError("eChassis", __LINE__, "unexpected token");
                switchCondition->negate = 1;
            }
            while (reader.Peek(SDL::kString)) {
                const std::string terrain = reader.ReadString();
                // Names the lookup answers with 0 are dropped. If none is left the list is empty,
                // which matches nowhere, or everywhere with "not".
                if (Scene::GetPPByName(terrain) != 0)
                    switchCondition->terrains.Insert(eTag(terrain));
            }
        } else if (keyword == KW_ExitFromWater) {
            switchCondition->exitFromWater = 1;
        } else {
            reader.RaiseError("eChassis", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eChassis::Save(eSDLWriter& writer, const eChassis* reference) const
{
    // A direction flag the reference already has is left out; without a reference, before is 0 and
    // both are written when set. Broken is written whenever set, as CopyFrom does not carry it.
    const uint32_t before = reference ? reference->flags : 0u;
    writer.PushKeywords(g_keywords);
    const auto flag = [&](int32_t keyword) {
        writer.OpenBlock(keyword);
        writer.Apply(eSDLWriter::BlockEndLine);
    };
    if (flags & FlagBroken)
        flag(KW_Broken);
    if ((flags & FlagDisableForward) && !(before & FlagDisableForward))
        flag(KW_DisableForward);
    if ((flags & FlagDisableBackward) && !(before & FlagDisableBackward))
        flag(KW_DisableBackward);
    // The run-time values belong to a saved game's state only.
    if (Scene::GetSaveContentMask() & Scene::SaveGameState) {
        // Mode 1 and limit 2 go unwritten, so a load has to begin with a chassis that holds those
        // values.
        if (movementMode != 1) {
            writer.OpenBlock(KW_MovementMode);
            writer.WriteInteger(movementMode);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if (movementModeLimit != 2) {
            writer.OpenBlock(KW_MovementModeLimit);
            writer.WriteInteger(movementModeLimit);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        if (SavesMovementSpeed()) {
            writer.OpenBlock(KW_MovementSpeed);
            writer.WriteFloatExact(movementSpeed);
            writer.Apply(eSDLWriter::BlockEndLine);
        }
        // Under direct control at the save: the switch-on after the load
        // finds him so, and neither holds his brain a second time nor makes
        // his weapons and chassis over as for a new take.
        if (IsManual())
            flag(KW_DirectControl);
    }
    writer.PopKeywords();
}

void eChassis::WriteSyncState(eSyncer& syncer) const
{
    syncer.Add(&patherState, sizeof patherState);
    if (eSyncer::IsTracing())
        eSyncer::Trace("eChassis", __LINE__, "patherState", patherState);
}

void eChassis::Bind()
{
    if (!owner)
        return;
    Entity::ePlacer& placer = owner->GetPlacer();
    if (placer.IsShared())
        return;
    placer.InitCrewRequest(driverPlaces, 1);
}

void eChassis::OnOwnerDestroyed()
{
    if (flags & FlagCollisionTrack)
        RemoveCollisionTrack();
}

void eChassis::OnDeactivated()
{
    if (tracks)
        tracks->Mark(false);
    if (flags & FlagCollisionTrack)
        RemoveCollisionTrack();
}

void eChassis::OnSimulationChanged(bool started)
{
    if (!started)
        velocity = Vector3(0.0f, 0.0f, 0.0f);
}

int eChassis::OwnerTerrainKind() const
{
    // The low byte is the kind: a terrain type of 0x0203 gives 3. No owner gives 0, the same
    // answer as kind 0.
    return owner ? int(owner->GetTerrainType() & 0xFF) : 0;
}

void eChassis::OnTerrainChanged(int terrainType)
{
    if (tracks)
        tracks->SetTerritory(Terrain::GetTerritory());
    if (!owner)
        return;
    // A negative cost is replaced by 10. The factor falls as the cost grows: 0 gives 1, 1 gives
    // 0.5 and 10 about 0.09.
    float cost = Pather::TerrainCost(*owner, terrainType & 0xFF);
    if (cost < 0.0f)
        cost = 10.0f;
    terrainFactor = 1.0f / (1.0f + cost);
}

bool eChassis::CanMove() const
{
    return owner && !IsBroken() && owner->IsOperatable();
}

bool eChassis::CanCrewDrive() const
{
    // Asks whether the driver places could be filled, where CanMoveNow asks whether they are
    // filled now. The cast is there because CanManDriverPlaces is not const.
    return CanMove() && const_cast<eChassis*>(this)->CanManDriverPlaces();
}

bool eChassis::CanMoveNow() const
{
    // CanMove comes first, as it proves the owner that the later tests use.
    if (!CanMove() || owner->IsLinked() || movementModeLimit == -1)
        return false;
    if (!AreDriverPlacesManned())
        return false;
    return !((flags & FlagDisableMoveWhileFiring) && owner->IsFiringStationary());
}

void eChassis::ManualCommand(int command, bool pressed)
{
    if (!owner)
        return;
    if (command < 0 || command > 3)
        Core::RaiseFatalError("eChassis", __LINE__, "unknown manual command");
    const uint32_t bit = 1u << command;
    manualBits = pressed ? (manualBits | bit) : (manualBits & ~bit);
    // Masked after the press, so a disabled direction does not stay set and, with no other key
    // held, makes no claim on the driver places.
    if (flags & FlagDisableBackward)
        manualBits &= ~uint32_t(ManualBackward);
    if (flags & FlagDisableForward)
        manualBits &= ~uint32_t(ManualForward);
    ClaimDriverPlaces((manualBits & ManualKeys) != 0);
}

void eChassis::ResetManualCommands()
{
    ClaimDriverPlaces(false);
    manualBits &= ~uint32_t(ManualKeys);
    if (owner)
        owner->SendMessage(eActor::MsgRefreshMarker, 0, 0);
}

void eChassis::ReportUnsupported(const char* operation) const
{
    Core::LogWarning("eChassis", __LINE__,
                     Core::format("Chassis::%1% - unsupported for entity %2%") % operation %
                         eEntity::GetDebugName(owner));
}

void eChassis::SetMovementSpeed(float speed)
{
    (void)speed;
    ReportUnsupported("SetMovementSpeed");
}

void eChassis::SetMovementMode(int mode)
{
    (void)mode;
    ReportUnsupported("SetMovementMode");
}

void eChassis::SetMovementModeLimit(int limit)
{
    (void)limit;
    ReportUnsupported("SetMovementModeLimit");
}

void eChassis::DescribeProperties()
{
    DDA::PropertyStringReadOnly("type", name.CStr(), DDA::eAttributes(DDA::eAttributes::Saved, false));
}

// Counterpart of CopyFrom for running state. The flags, tracks, switch and driver places are not
// taken, so a broken previous chassis does not make this one broken.
void eChassis::CopyState(const eChassis& previous)
{
    manualBits = previous.manualBits;
    velocity = previous.velocity;
    movementType = previous.movementType;
    requestedMovementType = previous.requestedMovementType;
    movementSpeed = previous.movementSpeed;
    terrainFactor = previous.terrainFactor;
    movementMode = previous.movementMode;
    movementModeLimit = previous.movementModeLimit;
    appliedMode = previous.appliedMode;
    // Both masks go together, so ReportSignals does not repeat what the owner has already been
    // told.
    sentSignals = previous.sentSignals;
    signals = previous.signals;
    facing = previous.facing;
    patherState = previous.patherState;
}

void eChassis::CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag)
{
    (void)route, (void)path, (void)flag;
    Core::RaiseFatalError("eChassis", __LINE__, "eChassis::CreateLocomotionPath() - unsupported");
}

int eChassis::ExecuteMove(eMoveTask& order, int phase)
{
    (void)order, (void)phase;
    Core::RaiseFatalError("eChassis", __LINE__, "Generic chassis doesn't support order MOVE");
}

int eChassis::ExecuteRotate(eRotateTask& order, int phase)
{
    (void)order, (void)phase;
    Core::RaiseFatalError("eChassis", __LINE__, "Generic chassis doesn't support order ROTATE");
}

void eChassis::InsertCollisionTrack(const Locomotion::PathCursor& cursor)
{
    (void)cursor;
    Core::RaiseFatalError("eChassis", __LINE__, "eChassis::InsertCollisionTrack() - unsupported");
}

void eChassis::RegisterCollisionTrack(int32_t timeStep, const std::vector<Vector2>& points, float radius, float speed)
{
    flags |= FlagCollisionTrack;
    if (owner)
        Pather::AddPrediction(*owner, timeStep, points, radius, speed);
}

void eChassis::RemoveCollisionTrack()
{
    flags &= ~uint32_t(FlagCollisionTrack);
    if (owner)
        Pather::RemovePrediction(*owner);
}

// ---- driver places

void eChassis::ClaimDriverPlaces(bool claim)
{
    if (!owner)
        return;
    Entity::ePlacer& placer = owner->GetPlacer();
    if (placer.IsShared())
        return;
    if (!claim) {
        // Releasing keeps the id, so the next claim uses the same request; an id below 0 means
        // that none is registered.
        if (driverPlaces.id >= 0)
            placer.SetCrewRequest(driverPlaces, true);
        return;
    }
    if (driverPlaces.id < 0)
        placer.InitCrewRequest(driverPlaces, 1);
    placer.SetCrewRequest(driverPlaces, false);
}

bool eChassis::AreDriverPlacesManned() const
{
    // No owner or no named places counts as manned, so a chassis that names no driver places is
    // not held back.
    if (!owner || driverPlaces.places.IsEmpty())
        return true;
    return owner->GetPlacer().IsCrewRequestManned(driverPlaces);
}

bool eChassis::CanManDriverPlaces()
{
    return !owner || driverPlaces.places.IsEmpty() || owner->GetPlacer().CanManCrewRequest(driverPlaces);
}

void eChassis::GiveUpDriverPlaces()
{
    if (owner && driverPlaces.id >= 0)
        owner->GetPlacer().RemoveCrewRequest(driverPlaces);
    // Reset even without an owner, so an old number is not used with another placer.
    driverPlaces.id = -1;
}

void eChassis::OnCrewSeated(int place)
{
    if (!owner || place < 0)
        return;
    Entity::ePlacer& placer = owner->GetPlacer();
    // While the crew climbs out the requests rest, as they do for a set.
    if (size_t(place) >= placer.GetPlaces().size() || placer.IsShared() || placer.IsEmitting())
        return;
    // Nothing to do if a driver place was the one taken or the driver places are manned. If
    // "driver" is the only one and still empty when someone sits down elsewhere, the requests are
    // applied again.
    if (driverPlaces.places.Contains(placer.GetPlaces()[size_t(place)].name) || AreDriverPlacesManned())
        return;
    placer.ApplyCrewRequests();
}

void eChassis::SetDriverPlaces(const Entity::ePlacer::eCrewRequest& record)
{
    // The old request goes before its places change; Bind then registers the new ones. The
    // record's own id is not taken over.
    GiveUpDriverPlaces();
    driverPlaces.places = record.places;
    driverPlaces.priority = record.priority;
    Bind();
}

void eChassis::AssignWorkers(const eTags& workers, float first, float second)
{
    // The two numbers of the crew role have no use in any chassis.
    (void)first, (void)second;
    Entity::ePlacer::eCrewRequest record;
    record.places = workers;
    record.priority = driverPlaces.priority > 0 ? driverPlaces.priority : 1;
    SetDriverPlaces(record);
}

// ---- signals, limits, blocking

void eChassis::ReportSignals()
{
    // A reference, so the sent bits change as messages go out, each before its message, and a
    // handler sees the new state. signals is copied, so changes a handler makes to it wait for the
    // next call.
    uint32_t& s = sentSignals;
    const uint32_t c = signals;
    const auto send = [&](int index, int value) {
        if (owner)
            owner->SendMessage(eActor::MsgMotionChanged, index, value);
    };
    if ((s & SignalMoving) && !(c & SignalMoving)) {
        s &= ~uint32_t(SignalMoving);
        send(4, 0);
    }
    // The backward bit has no message of its own. It is brought up to date before a start of
    // moving is reported, and keeps its last value while the chassis stands.
    if (c & SignalMoving)
        s = (s & ~uint32_t(SignalBackward)) | (c & SignalBackward);
    // Ends of turns go before starts: from CCW to CW the loop alone would send (0, 1) before (1,
    // 0), and both turns would seem on at once.
    if ((s & SignalTurnCW) && !(c & SignalTurnCW)) {
        s &= ~uint32_t(SignalTurnCW);
        send(0, 0);
    }
    if ((s & SignalTurnCCW) && !(c & SignalTurnCCW)) {
        s &= ~uint32_t(SignalTurnCCW);
        send(1, 0);
    }
    // The position is the index the owner receives, so the turns must stay at 0 and 1 and Moving
    // at 4 to match the calls above.
    static constexpr uint32_t kBits[] = {SignalTurnCW, SignalTurnCCW, SignalAccelerate, SignalBrake, SignalMoving,
                                         SignalEngine};
    for (int index = 0; index < 6; ++index) {
        const uint32_t bit = kBits[index];
        if ((s & bit) == (c & bit))
            continue;
        s = (s & ~bit) | (c & bit);
        send(index, (c & bit) ? 1 : 0);
    }
}

void eChassis::KeepInsideMapLimits(Vector2& p, const Vector2& q) const
{
    if (flags & FlagIgnorePatherBounds)
        return;
    const eBoundingBox2& box = Scene::Clippers().ForEntity(owner).pather;
    const float dx = p.x - q.x, dy = p.y - q.y;
    // Only a move further out is undone: with min.x 0, going from -2 to -3 is put back, while -3
    // to -2 is allowed, so a unit outside can return. Both coordinates go back even if just one is
    // over.
    if ((p.x < box.min.x && dx < 0.0f) || (p.x > box.max.x && dx > 0.0f) || (p.y < box.min.y && dy < 0.0f) ||
        (p.y > box.max.y && dy > 0.0f)) {
        p.x = q.x;
        p.y = q.y;
    }
}

bool eChassis::UpdateBlockedTime()
{
    if (!(flags & FlagPushing)) {
        blockedTime = 0.0f;
        return false;
    }
    blockedTime += float(eQuantControl::Instance().GetQuantPeriod());
    // Strictly greater: with a period of 50 the 20th call reaches 1000, and the 21st returns true
    // and starts over. One call without pushing loses the whole sum.
    if (blockedTime > 1000.0f) {
        blockedTime = 0.0f;
        return true;
    }
    return false;
}

bool eChassis::ChooseLocomotionPath(Locomotion::Path& out, std::vector<Locomotion::Path>& candidates,
                                    const Vector2& initialFacing, bool takeCheapest)
{
    std::vector<std::pair<float, size_t>>& list = CandidateList();
    list.clear();
    for (size_t i = 0; i < candidates.size(); ++i) {
        Locomotion::PathStatistics statistics;
        statistics.Compute(candidates[i], initialFacing);
        // The small tolerance lets through a path whose length in the disabled direction is only a
        // rounding remainder.
        if ((flags & FlagDisableForward) && statistics.forwardLength >= 0.00001f)
            continue;
        if ((flags & FlagDisableBackward) && statistics.reverseLength >= 0.00001f)
            continue;
        const float cost = GetPathCost(statistics);
        if (cost >= 0.0f)
            list.emplace_back(cost, i);
    }
    // Equal costs keep list order, so runs repeat.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [cost, index] : list) {
        Locomotion::Path& candidate = candidates[index];
        // takeCheapest accepts the first in order without asking for piece costs. Without it and
        // without an owner nothing can be tested, and the call returns false.
        bool passable = takeCheapest;
        if (!passable && owner) {
            float sum = 0.0f;
            for (const Locomotion::Task& task : candidate.tasks) {
                if (task.piece)
                    sum += Pather::PieceCost(*owner, *task.piece, 0.0f, 1.0f);
                // Reaching the limit makes a path impassable: pieces of 60000 and 50000 add up to
                // 110000, so the next candidate is tried.
                if (sum >= 100000.0f)
                    break;
            }
            passable = sum < 100000.0f;
        }
        if (passable) {
            // Swapped, not copied: the chosen candidate is left with the tasks that out held
            // before, so the caller's list is changed.
            std::swap(candidate.tasks, out.tasks);
            return true;
        }
    }
    return false;
}

bool eChassis::MatchesSwitch(bool exitMode) const
{
    if (!switchCondition)
        return false;
    // Leaving water is a separate question: the terrain list and negate play no part in it.
    if (exitMode)
        return switchCondition->exitFromWater != 0;
    const eTag& terrain = Scene::GetPPName(OwnerTerrainKind());
    // A terrain without a name counts as not found, so with negate it matches.
    const bool found = !terrain.IsEmpty() && switchCondition->terrains.Contains(terrain);
    return switchCondition->negate ? !found : found;
}

void RegisterChassisKeywords()
{
    for (size_t i = 0; i < std::size(kChassisKeywordNames); ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kChassisKeywordNames[i], KW_track + int32_t(i));
    eSDLKeyword::Register(g_switchNodes[0], g_switchKeywords, "Terrain", KW_Terrain);
    eSDLKeyword::Register(g_switchNodes[1], g_switchKeywords, "ExitFromWater", KW_ExitFromWater);
    RegisterTrackKeywords();
}

void ReleaseChassisKeywords()
{
    eSDLKeyword::Release(g_keywords);
    eSDLKeyword::Release(g_switchKeywords);
    ReleaseTrackKeywords();
}

} // namespace Actor
