/*
 * Finds cover near a unit and walks it there, keeping the place reserved on the way. eHideout
 * searches once and passes its choice to an eMoveToCover child. That child reserves the place,
 * walks with an eBindPosition, then gives up the reservation and has the actor's cover occupy the
 * place. Saves hold the chosen place and the running child, so a resumed order goes on without a
 * new search. Save and Load must keep the same sequence of values, since optional parts are
 * recognised by whether a number follows.
 */
#include "ai/orders/eCoverOrders.h"

#include "ai/orders/eBindOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "ai/paths/eCoverRequest.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLLexer.h"
#include "data/eSDLWriter.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eCoverReservations.h"

#include <cmath>
#include <string>

namespace Order {

namespace {
eOrderRegistration g_hideout;
eOrderRegistration g_moveToCover;

float ReadFinite(eSDLReader& reader, const char* what)
{
    const float v = reader.ReadFloat();
    // A NaN or infinity from a damaged save is refused here, before it can spread through
    // positions and scores; "what" names the value in the error.
    if (!std::isfinite(v))
        reader.RaiseError("eOrderCover", __LINE__, std::string("bad ") + what + " in a saved cover order");
    return v;
}
} // namespace

// ---- eHideout

eHideout* eHideout::Create(float searchRadius)
{
    auto* order = new eHideout();
    order->radius = searchRadius;
    return order;
}

void eHideout::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eHideout::Process(int phase)
{
    if (!m_actor)
        return Failed;
    // Nothing is released here: the reservation belongs to the child move, which gives it back in
    // its own stop or destructor.
    if (phase == 2)
        return Done;
    if (phase == 0) {
        // The search is centred on where the unit stands at the start and is not repeated on later
        // steps.
        Cover::eRequest request(m_actor, m_actor->GetPosition().XY(), radius);
        if (!request.Search() || request.results.empty())
            return Failed;
        const size_t index = request.GetPlace(0.5f);
        // An index outside the results falls back to 0, which exists because an empty list has
        // already failed.
        SetChild(eMoveToCover::Create(request.results[index < request.results.size() ? index : 0]));
    }
    if (!GetChild())
        return Done;
    return RunChild(true);
}

void eHideout::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    syncer.Add(&radius, sizeof radius);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eHideout::Load(eSDLReader& reader)
{
    radius = ReadFinite(reader, "search radius");
    // NaN would slip through this comparison, but ReadFinite has already refused it.
    if (radius < 0.0f)
        reader.RaiseError("eOrderCover", __LINE__, "negative search radius " + std::to_string(radius));
    ReadRetryState(reader);
    // Under way: the move to the place it chose, so a load does not search
    // (and draw) again.
    if (!reader.Peek(SDL::kNumber))
        return;
    // The mark has 1 as its sole valid value; its presence is what tells an order under way from
    // one not started.
    ReadNumberIn(reader, 1, 1, "hideout progress mark");
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eHideout::Save(eSDLWriter& writer) const
{
    writer.WriteFloatExact(radius);
    WriteRetryState(writer, 0);
    // An order that has not started ends after its retry state, and the load then searches from
    // the beginning.
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.WriteInteger(1);
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
}

// ---- eMoveToCover

eMoveToCover::eMoveToCover()
{
    m_place.Reset();
    m_place.slot = Cover::eSlot();
}

eMoveToCover::~eMoveToCover() noexcept(false)
{
    // A reservation outliving its order would keep every other unit off the
    // place for the rest of the game.
    Unreserve();
}

eMoveToCover* eMoveToCover::Create(const Cover::ePlace& place)
{
    auto* order = new eMoveToCover();
    order->m_place = place;
    // Any reservation the copy names is the searcher's, not this order's.
    order->m_place.occupant = 0;
    return order;
}

void eMoveToCover::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

void eMoveToCover::Unreserve()
{
    // The flag makes the call repeatable: the end of the move, the stop and the destructor all
    // come here, and only the first call after a reservation releases it. It is cleared before the
    // release.
    if (!m_reserving)
        return;
    m_reserving = 0;
    m_place.Unreserve();
}

int eMoveToCover::Process(int phase)
{
    if (!m_actor)
        return Failed;
    if (phase == 2) {
        Unreserve();
        return Done;
    }
    if (phase == 0) {
        // Type 0 on a loaded order means that just a point is known. Cover is searched round it;
        // if none is found, the bare point becomes the goal.
        if (m_place.type == 0 && m_loaded) {
            Cover::ePlace found;
            if (Cover::FindCover(found, m_actor, m_savedPoint, 1)) {
                m_place = found;
                m_place.occupant = 0;
            } else {
                m_place.position = m_savedPoint;
            }
        }
        // Checked after the search, because the search may have moved the position. Failing here
        // leaves nothing to release, as the reservation is made below.
        if (Cover::IsReserved(m_place.position, m_actor))
            return Failed;
        // Set before reserving, so that a failed walk is followed by a stop that releases the
        // place.
        SetFlag(FlagNeedsFinish, true);
        m_place.Reserve(*m_actor);
        m_reserving = 1;
        eBindPosition* bind = eBindPosition::Create(Vector3(m_place.position.x, m_place.position.y, 0.0f));
        bind->SetRetryCount(3);
        SetChild(bind);
    }
    if (m_reservePending) {
        // A loaded move under way holds its place again before it goes on.
        m_reservePending = 0;
        m_place.occupant = 0;
        m_place.Reserve(*m_actor);
    }
    if (GetChild()) {
        const int result = RunChild(true);
        // Running and Failed both return with the reservation still held; after a failure the stop
        // or the destructor gives it back.
        if (result != Done)
            return result;
    }
    Unreserve();
    // The reservation is given up first, then the place is occupied. Type 0 is a bare point with
    // no cover to occupy, so the unit has simply arrived.
    if (m_place.type != 0)
        m_actor->GetCover().Occupy(m_place);
    return Done;
}

void eMoveToCover::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const float values[4] = {m_place.position.x, m_place.position.y, m_savedPoint.x, m_savedPoint.y};
    syncer.Add(values, sizeof values);
    // The type and both flags go in as 32-bit words, so the bytes added have no padding between
    // them.
    const int32_t words[3] = {m_place.type, m_reserving, m_loaded};
    syncer.Add(words, sizeof words);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eMoveToCover::DescribeDetails(std::string& text) const
{
    text += "(" + std::to_string(m_place.position.x) + ", " + std::to_string(m_place.position.y) + ")";
}

void eMoveToCover::Load(eSDLReader& reader)
{
    m_savedPoint.x = ReadFinite(reader, "cover point");
    m_savedPoint.y = ReadFinite(reader, "cover point");
    m_place.Reset();
    m_place.slot = Cover::eSlot();
    m_place.position = m_savedPoint;
    // These are the values for the short form, a point and retry state alone: the start then
    // searches for cover round the point. The longer form overwrites them below.
    m_loaded = 1;
    m_reserving = 0;
    m_reservePending = 0;
    ReadRetryState(reader);
    if (!reader.Peek(SDL::kNumber))
        return;
    // Under way: the whole place, the reservation and the bind walking there;
    // given and not started, the place alone.
    int32_t type = ReadNumberIn(reader, kNotStarted, Cover::TypeCount - 1, "cover type");
    const bool given = type == kNotStarted;
    if (given)
        type = ReadNumberIn(reader, 0, Cover::TypeCount - 1, "cover type");
    m_place.SetType(type);
    // One bit for each flag, as packed in Save: 25 is 0x1 + 0x8 + 0x10, so the place has a wall,
    // was reserved, and the order came from a load.
    const int32_t bits = ReadNumberIn(reader, 0, 0x3F, "cover move flags");
    m_place.has_wall = (bits & 0x1) != 0;
    m_place.hold_pose = (bits & 0x2) != 0;
    m_place.from_stored = (bits & 0x4) != 0;
    // A reservation cannot be read back as such, so it is marked pending and Process takes it
    // again on its first step.
    m_reservePending = (bits & 0x8) != 0 ? 1 : 0;
    m_reserving = m_reservePending;
    m_loaded = (bits & 0x10) != 0 ? 1 : 0;
    m_place.row = reader.ReadInteger();
    for (Vector2* v : {&m_place.wall_begin, &m_place.wall_end, &m_place.slot.local}) {
        v->x = ReadFinite(reader, "cover place");
        v->y = ReadFinite(reader, "cover place");
    }
    const int32_t entity = ReadNumberIn(reader, -1, 0xFFFF, "cover slot entity");
    if (entity >= 0) {
        uint16_t id = uint16_t(entity);
        // The saved id is translated to the one the entity has in the loaded game. Storing it as
        // int16_t turns 40000 into -25536, which the uint16_t cast in Save undoes.
        Scene::RemapEntityId(id);
        m_place.slot.entity = int16_t(id);
    }
    m_place.density = ReadFinite(reader, "cover density");
    // Saved through int32_t; the casts both ways keep all 32 bits, so large values return
    // unchanged.
    m_place.exposure = uint32_t(reader.ReadInteger());
    m_place.covered_threat = ReadFinite(reader, "cover threat");
    m_place.total_threat = ReadFinite(reader, "cover threat");
    for (float& factor : m_place.factors)
        factor = ReadFinite(reader, "cover factor");
    m_place.bonus = ReadFinite(reader, "cover bonus");
    m_place.score = ReadFinite(reader, "cover score");
    // Older saves end the place here: the saved point is the place's.
    if (reader.Peek(SDL::kNumber)) {
        m_savedPoint.x = ReadFinite(reader, "cover search point");
        m_savedPoint.y = ReadFinite(reader, "cover search point");
    }
    // Not marked as resumed, so the order begins with phase 0 and reserves the place then. With a
    // type other than 0 it skips the search and keeps the place it was given.
    if (given)
        return;
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eMoveToCover::Save(eSDLWriter& writer) const
{
    writer.WriteFloatExact(m_place.position.x);
    writer.WriteFloatExact(m_place.position.y);
    WriteRetryState(writer, 0);
    // Given and not started: the place it was given (a load would search
    // again round the point and may find another), marked so that the load
    // starts the move.
    const bool given = SavesGiven(*this, IsResumed());
    // With neither form to write, the position and retry state stand alone, and a load searches
    // round that position.
    if (!given && !SavesProgress(*this, IsResumed()))
        return;
    if (given)
        writer.WriteInteger(kNotStarted);
    writer.WriteInteger(m_place.type);
    writer.WriteInteger(int32_t(m_place.has_wall) | int32_t(m_place.hold_pose) << 1 |
                        int32_t(m_place.from_stored) << 2 | int32_t(m_reserving != 0) << 3 |
                        int32_t(m_loaded != 0) << 4);
    writer.WriteInteger(m_place.row);
    // The order of wall begin, wall end and slot position is fixed by the loop in Load that reads
    // them back.
    for (const Vector2& v : {m_place.wall_begin, m_place.wall_end, m_place.slot.local}) {
        writer.WriteFloatExact(v.x);
        writer.WriteFloatExact(v.y);
    }
    // Entity ids from 0x8000 up are negative here: only -1 is none.
    writer.WriteInteger(m_place.slot.entity == -1 ? -1 : int32_t(uint16_t(m_place.slot.entity)));
    writer.WriteFloatExact(m_place.density);
    writer.WriteInteger(int32_t(m_place.exposure));
    writer.WriteFloatExact(m_place.covered_threat);
    writer.WriteFloatExact(m_place.total_threat);
    for (float factor : m_place.factors)
        writer.WriteFloatExact(factor);
    writer.WriteFloatExact(m_place.bonus);
    writer.WriteFloatExact(m_place.score);
    // The point a copy read from text searched round (none for a move given
    // its place): the first two numbers are the place's.
    writer.WriteFloatExact(m_savedPoint.x);
    writer.WriteFloatExact(m_savedPoint.y);
    // A move that has not started has no bind yet, and Load returns before looking for one.
    if (!given)
        WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
}

void RegisterCoverOrders()
{
    // The names match GetName in both classes, so that an order saved by name can be created
    // again.
    eOrder::Register(g_hideout, "eHideout", []() -> eOrder* { return new eHideout(); });
    eOrder::Register(g_moveToCover, "eMoveToCover", []() -> eOrder* { return new eMoveToCover(); });
}

} // namespace Order
