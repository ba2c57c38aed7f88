/*
 * Takes a unit into a place of a vehicle or building, through an entry and the carrier's boarder
 * or by linking it straight at the place's bone. Process runs as a small state machine: mode 0
 * sets up a child bind, mode 1 carries on from the stored state, and mode 2 gives reservations
 * back. The states fall through, so one step may pass several of them. FlagNeedsFinish follows
 * whether reservations are still held for a stop to release. Saving writes the progress as numbers
 * right after the target, and loading takes their presence as the sign that the order was under
 * way.
 */
#include "ai/orders/eBoardOrders.h"

#include "ai/orders/eBindOrders.h"
#include "core/eCRC32.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/eActorParts.h"
#include "units/inventory/eInventoryLocation.h"

#include <memory>
#include <utility>
#include <string>

namespace Order {

namespace {

eOrderRegistration g_board;
eOrderRegistration g_moveToPlace;

constexpr int kTalkHostileInside = 17;
constexpr int kBindRetries = 5;

bool HasDefinitionTag(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

// The cast through uint16_t keeps an id within 0 to 65535, so -1 can stand for no entity alone.
int32_t IdOf(const eGameEntity* entity)
{
    return entity ? int32_t(uint16_t(entity->GetSlotId())) : -1;
}

eGameEntity* EntityOfId(int32_t id)
{
    // The range is checked before narrowing: 65536 would otherwise wrap to 0 and find some other
    // entity.
    return id >= 0 && id <= 0xFFFF ? Scene::FindEntityById(uint16_t(id)) : nullptr;
}

void AddTag(eSyncer& syncer, const eTag& tag)
{
    const std::string& text = tag.Str();
    // The length goes in ahead of the text so that neighbouring tags cannot run together: "ab"
    // then "c" differs from "a" then "bc". An empty tag adds just its zero length.
    const int32_t length = int32_t(text.size());
    syncer.Add(&length, sizeof length);
    if (length)
        syncer.Add(text.data(), text.size());
}

void SaveChild(eSDLWriter& writer, const eOrder* child)
{
    // An unregistered child could not be created again by name, so it is written as 0, the same as
    // no child.
    if (!child || !child->IsRegistered()) {
        writer.WriteInteger(0);
        return;
    }
    writer.WriteInteger(1);
    writer.WriteString(child->GetName());
    writer.Apply(eSDLWriter::BlockStart);
    child->Save(writer);
    writer.Apply(eSDLWriter::BlockEnd);
}

eOrder* LoadChild(eSDLReader& reader)
{
    const int32_t has = reader.ReadInteger();
    if (has == 0)
        return nullptr;
    if (has != 1)
        reader.RaiseError("eOrderBoard", __LINE__, "bad boarding child mark " + std::to_string(has));
    const std::string name = reader.ReadString();
    // The unique_ptr keeps ownership until the block is read, so the child is freed if reading
    // throws. The code counts on RaiseError not returning, as the child is used right after the
    // null test.
    std::unique_ptr<eOrder> child(eOrder::CreateByName(name));
    if (!child)
        reader.RaiseError("eOrderBoard", __LINE__, "Cannot load order \"" + name + "\"");
    reader.ReadBlockStart();
    child->Load(reader);
    reader.ReadBlockEnd();
    return child.release();
}

// The caller passes the last state its order knows. eMoveToPlace stops at StateAtEntry, because
// its Process has no step for StateWalking and would answer Running without end.
int32_t ReadState(eSDLReader& reader, int32_t last)
{
    const int32_t state = reader.ReadInteger();
    if (state < 0 || state > last)
        reader.RaiseError("eOrderBoard", __LINE__, "bad boarding state " + std::to_string(state));
    return state;
}

// A walker of the target's top boarder, or one a loaded game has not put
// back on its walk yet.
bool IsWalkerOf(eGameEntity& target, const eActor& unit)
{
    Entity::eBoarder& root = target.GetBoarder().Root();
    if (root.IsWalking(unit))
        return true;
    // Without these a boarding loaded in StateWalking would find no walker on its first step and
    // report Done too early.
    for (const Entity::eBoarder::eSavedWalker& saved : root.GetPendingWalkers())
        if (saved.actorId == unit.GetActorId())
            return true;
    return false;
}

} // namespace

bool CanTake(eGameEntity& target, const eGameEntity& unit, int place)
{
    return !target.GetBoarder().IsShared() && target.GetBoarder().CheckPlace(&unit, place) >= 0;
}

// ---- eBoard

eBoard::~eBoard() noexcept(false)
{
    // A loaded boarding that never went on still holds its unstarted bind.
    if (GetChild())
        DropChild();
}

eBoard* eBoard::Create(eEntity* entity, const eTag& kind)
{
    eBoard* order = new eBoard();
    order->target.SetEntity(entity, eTag::Empty());
    order->placeKind = kind;
    return order;
}

void eBoard::OnOwnerSet()
{
    // An owner that is not an actor leaves null here, and Process then fails the order.
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

eGameEntity* eBoard::TargetEntity() const
{
    eEntity* entity = target.GetEntity();
    // The kind bit is tested before the static_cast; a vanished target or one of another kind
    // gives null, which callers treat as failure or as nobody inside.
    return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

bool eBoard::IsEnemyInside() const
{
    eGameEntity* entity = TargetEntity();
    if (!entity || !m_actor || HasDefinitionTag(*entity, "vehicle"))
        return false;
    for (const Entity::ePlacer::ePlace& place : entity->GetPlacer().GetPlaces()) {
        const eActor* occupant = eActor::Cast(place.occupant.Get());
        if (!occupant || !(occupant->GetKind() & eEntity::KindHuman))
            continue;
        // The test is "not an ally", so any other relation counts as hostile. The first such
        // occupant ends the search, which keeps it to one talk event per call.
        if (Scene::GetPlayerRelation(occupant->GetPlayer(), m_actor->GetPlayer()) != Scene::RelationAlly) {
            Actor::RaiseTalkEvent(m_actor, kTalkHostileInside, 0);
            return true;
        }
    }
    return false;
}

bool eBoard::IsRefused() const
{
    const eActor* actor = eActor::Cast(TargetEntity());
    // The crew test applies when the target is itself an actor; any other target goes straight to
    // the occupant check. Crew comes first, so a unit refused as crew raises no talk event.
    if (actor && !eActor::CanBeCrewedByActor(actor, m_actor))
        return true;
    return IsEnemyInside();
}

int eBoard::ApproachEntry()
{
    eGameEntity* entity = TargetEntity();
    if (eOrder* child = GetChild()) {
        // Whether the walking bind succeeded or failed does not matter here: once it stops running
        // it is dropped, and the fresh bind below decides from where the unit now stands. If that
        // one answers Running, it stays as the child and the walk goes on.
        if (child->Execute() == Running)
            return Running;
        DropChild();
    }
    // A fresh bind answers at once whether the unit stands at an entry.
    eBindForBoard* bind = eBindForBoard::Create(entity, placeKind);
    SetChild(bind);
    const int result = bind->Execute();
    // On failure the bind stays as the child; the stop in mode 2 drops it.
    if (result != Done)
        return result == Running ? Running : Failed;
    // Entry and carrier are copied out before DropChild ends the bind. An index beyond the entries
    // gives the empty tag, which fails the check below.
    entry = bind->pointIndex < bind->entries.size() ? bind->entries[bind->pointIndex] : eTag::Empty();
    carrier = bind->carrier.Get();
    DropChild();
    // The finished bind gave its reservations back: take them again.
    Entity::eBoarder& boarder = entity->GetBoarder();
    eGameEntity* top = carrier.Get();
    // The place is reserved on the target and the door on the carrier, in that order. If the door
    // is refused, the place stays reserved until the stop releases it.
    if (entry.IsEmpty() || !top || boarder.ReservePlaceByName(*m_actor, placeKind) < 0 ||
        !top->GetBoarder().OccupyDoor(*m_actor, entry))
        return Failed;
    if (!entity->IsLinked() && (HasDefinitionTag(*entity, "cannon") || HasDefinitionTag(*entity, "turn_over")))
        entity->SetTransform(nullptr, nullptr);
    state = StateAtEntry;
    return Done;
}

int eBoard::Process(int mode)
{
    eGameEntity* entity = TargetEntity();
    if (mode == 2) {
        if (m_actor) {
            m_actor->GetFsm().StopRequest(eTag("board-begin"));
            // The door and its queues belong to the carrier, the place to the target, so each is
            // released on its own boarder. The carrier may be gone or not yet chosen, hence the
            // null test.
            if (eGameEntity* top = carrier.Get()) {
                top->GetBoarder().ReleaseDoor(*m_actor);
                top->GetBoarder().RemoveFromDoorQueues(*m_actor);
            }
            if (entity && !entity->GetBoarder().IsShared())
                entity->GetBoarder().ReleaseReservation(*m_actor);
        }
        DropChild();
        return Done;
    }
    if (mode != 0 && mode != 1)
        return Failed;
    // Tested on each step and not just at the start, since the target can vanish or its boarder
    // become shared while the unit walks.
    if (!m_actor || !entity || entity->GetBoarder().IsShared()) {
        DropChild();
        return Failed;
    }
    // Runs once, on the first step after a load. Up to the hand-over there are reservations to
    // give back; while walking there are none left for this order.
    if (std::exchange(m_resume, false))
        SetFlag(FlagNeedsFinish, state != StateWalking);
    if (mode == 0) {
        Entity::eBoarder& boarder = entity->GetBoarder();
        // A restart while the unit is already being walked in just watches that walk, instead of
        // reserving a second place.
        if (IsWalkerOf(*entity, *m_actor)) {
            state = StateWalking;
            return Running;
        }
        const int free = boarder.CheckPlace(m_actor, entity->GetPlacer().FindFreePlace(placeKind, true, true));
        // Already inside: another place at once, or none and stay.
        const int own = entity->GetPlacer().FindPlaceOfOccupant(*m_actor);
        // A negative index means none, for the unit's own place as for the free one.
        if (own >= 0) {
            if (free >= 0)
                entity->GetPlacer().SwapPlaces(own, free);
            return Done;
        }
        if (free < 0)
            return Failed;
        // Clears what an earlier attempt may have left, so that a stop before the entry is reached
        // does not touch an old carrier.
        entry = eTag::Empty();
        carrier = nullptr;
        // Set before the bind first runs, so that a failure at any later point still leads to a
        // release.
        SetFlag(FlagNeedsFinish, true);
        state = StateToEntry;
        eBindForBoard* bind = eBindForBoard::Create(entity, placeKind);
        bind->SetRetryCount(kBindRetries);
        SetChild(bind);
    }
    if (state == StateToEntry) {
        const int result = ApproachEntry();
        // Done falls through to the next state: a unit already at an entry can be handed to the
        // walker within its very first step.
        if (result != Done)
            return result;
    }
    if (state == StateAtEntry) {
        // The reservations stay held while the right hand has something pending; the refusal check
        // waits until then too.
        if (Inventory::RightHandHasPending(m_actor))
            return Running;
        if (IsRefused()) {
            // The stop that follows gives both reservations back.
            SetFlag(FlagNeedsFinish, true);
            return Failed;
        }
        if (!entity->GetBoarder().WalkToPlace(*m_actor, entry)) {
            SetFlag(FlagNeedsFinish, true);
            return Failed;
        }
        // The walker has taken over, so this order has nothing left to give back.
        SetFlag(FlagNeedsFinish, false);
        state = StateWalking;
        return Running;
    }
    // The order watches the walker list alone: Running while the unit is on it, Done once it is
    // off.
    if (state == StateWalking)
        return IsWalkerOf(*entity, *m_actor) ? Running : Done;
    return Running;
}

void eBoard::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {state, IdOf(TargetEntity()), IdOf(carrier.Get())};
    syncer.Add(words, sizeof words);
    AddTag(syncer, entry);
    AddTag(syncer, placeKind);
    if (const eOrder* child = GetChild())
        child->WriteSyncState(syncer);
}

void eBoard::DescribeDetails(std::string& text) const
{
    text += "state " + std::to_string(state) + " entry \"" + entry.Str() + "\" kind \"" + placeKind.Str() + "\"";
}

void eBoard::Save(eSDLWriter& writer) const
{
    target.Save(writer);
    // Under way: the step, the entry, its carrier and the bind, so that a
    // loaded game walks on as the unsaved one.
    if ((HasFlag(FlagStarted) && !HasFlag(FlagDone)) || m_resume) {
        // m_resume covers an order that was loaded and is saved again before its first step. The
        // sequence of values must match Load, which recognises this part by the number at its
        // front.
        writer.WriteInteger(state);
        writer.WriteString(entry.Str());
        writer.WriteInteger(IdOf(carrier.Get()));
        writer.WriteInteger(HasFlag(FlagNeedsFinish) ? 1 : 0);
        SaveChild(writer, GetChild());
    }
    WriteRetryState(writer, 0);
}

void eBoard::Load(eSDLReader& reader)
{
    target.Load(reader);
    placeKind = eTag::Empty();
    m_resume = false;
    if (reader.Peek(SDL::kNumber)) {
        state = ReadState(reader, StateWalking);
        entry = eTag(reader.ReadString());
        carrier = EntityOfId(reader.ReadInteger());
        const bool finish = reader.ReadInteger() != 0;
        SetChild(LoadChild(reader));
        SetFlag(FlagNeedsFinish, finish);
        MarkResumed();
        m_resume = true;
    }
    ReadRetryState(reader);
}

// ---- eMoveToPlace

eMoveToPlace* eMoveToPlace::Create(eEntity* entity, const eTag& kind)
{
    eMoveToPlace* order = new eMoveToPlace();
    order->target.SetEntity(entity, eTag::Empty());
    order->placeKind = kind;
    return order;
}

bool eMoveToPlace::PlaceBonePosition(Vector3& at) const
{
    eGameEntity* entity = TargetEntity();
    // placeIndex is -1 until a place is reserved and may come from a save, so it is checked
    // against the current list of places.
    if (!entity || placeIndex < 0 || size_t(placeIndex) >= entity->GetPlacer().GetPlaces().size())
        return false;
    eBone* bone = entity->GetPlacer().GetPlaces()[size_t(placeIndex)].linkBone;
    if (!bone)
        return false;
    // Read from the bone at each call, so a target that has moved gives its present position.
    at = bone->GetWorldMatrix().T;
    return true;
}

int eMoveToPlace::Process(int mode)
{
    eGameEntity* entity = TargetEntity();
    if (mode == 2) {
        // No door is reserved in this form, so the place is all there is to release.
        if (m_actor && entity && !entity->GetBoarder().IsShared())
            entity->GetBoarder().ReleaseReservation(*m_actor);
        DropChild();
        return Done;
    }
    if (mode != 0 && mode != 1)
        return Failed;
    if (!m_actor || !entity || entity->GetBoarder().IsShared()) {
        DropChild();
        return Failed;
    }
    // Both states of this order hold the reserved place, so a resumed one needs its stop whatever
    // the state.
    if (std::exchange(m_resume, false))
        SetFlag(FlagNeedsFinish, true);
    Vector3 at;
    if (mode == 0) {
        const int place = entity->GetBoarder().ReservePlaceByName(*m_actor, placeKind);
        if (place < 0)
            return Failed;
        placeIndex = int16_t(place);
        // Reserved from here on: a failure's stop gives the place back.
        SetFlag(FlagNeedsFinish, true);
        if (!PlaceBonePosition(at))
            return Failed;
        entry = eTag::Empty();
        state = StateToEntry;
        // The bind gets the bone's position as it is now; it does not follow a target that moves
        // later.
        SetChild(eBindPosition::Create(at));
    }
    if (state == StateToEntry) {
        if (eOrder* child = GetChild()) {
            // The bind's success or failure is not looked at; the distance check below decides.
            if (child->Execute() == Running)
                return Running;
            DropChild();
        }
        if (!PlaceBonePosition(at))
            return Failed;
        const Vector3 unit = m_actor->GetPosition();
        const float dx = unit.x - at.x, dy = unit.y - at.y;
        // The limit is 16 units, compared squared and without height. Offsets of 12 and 10 give
        // 244 and pass; 12 and 11 give 265 and fail. The bone is read afresh above, so a target
        // that moved off during the walk fails here.
        if (dx * dx + dy * dy >= 256.0f)
            return Failed;
        state = StateAtEntry;
    }
    if (state == StateAtEntry) {
        if (Inventory::RightHandHasPending(m_actor))
            return Running;
        if (IsRefused())
            return Failed;
        // Cleared ahead of the link and set again if the link is refused, so that the failure's
        // stop returns the place.
        SetFlag(FlagNeedsFinish, false);
        if (!entity->GetPlacer().LinkToPlace(m_actor, placeIndex)) {
            SetFlag(FlagNeedsFinish, true);
            return Failed;
        }
        return Done;
    }
    return Running;
}

void eMoveToPlace::WriteSyncState(eSyncer& syncer) const
{
    eBoard::WriteSyncState(syncer);
    // Widened to 32 bits so that it enters the sync state at the same width as the other numbers.
    const int32_t index = placeIndex;
    syncer.Add(&index, sizeof index);
}

void eMoveToPlace::Save(eSDLWriter& writer) const
{
    target.Save(writer);
    // Entry and carrier are left out, as this order does not use them; the place index takes their
    // position.
    if ((HasFlag(FlagStarted) && !HasFlag(FlagDone)) || m_resume) {
        writer.WriteInteger(state);
        writer.WriteInteger(placeIndex);
        SaveChild(writer, GetChild());
    }
    WriteRetryState(writer, 0);
}

void eMoveToPlace::Load(eSDLReader& reader)
{
    target.Load(reader);
    placeKind = eTag::Empty();
    m_resume = false;
    if (reader.Peek(SDL::kNumber)) {
        state = ReadState(reader, StateAtEntry);
        const int32_t index = reader.ReadInteger();
        // The bounds are those that fit int16_t: 40000 would wrap to -25536 in the cast below.
        if (index < -1 || index > 0x7FFF)
            reader.RaiseError("eOrderBoard", __LINE__, "bad place index " + std::to_string(index));
        placeIndex = int16_t(index);
        SetChild(LoadChild(reader));
        MarkResumed();
        m_resume = true;
    }
    ReadRetryState(reader);
}

void RegisterBoardOrders()
{
    // These names must equal GetName of each class, because a saved child is written under GetName
    // and created again by that name.
    eOrder::Register(g_board, "eBoard", []() -> eOrder* { return new eBoard(); });
    eOrder::Register(g_moveToPlace, "eMoveToPlace", []() -> eOrder* { return new eMoveToPlace(); });
}

} // namespace Order
