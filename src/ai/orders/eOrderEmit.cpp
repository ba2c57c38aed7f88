/*
 * Gets units out of their carrier, either on the carrier's order or on the unit's own. eEmit
 * belongs to the carrier and sends one soldier per round: it chooses a place, asks the boarder to
 * disembark it, pauses in an eWait child, and at the end waits for the walkers. EmitSeatedCrew
 * does the same kind of unloading in a single call without an order, and eLeave belongs to the
 * passenger. An optional eEmitTo rule goes along with each disembarking; eEmitToPoint is the one
 * that sends the soldier on to a point.
 */
#include "ai/orders/eOrderEmit.h"

#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eReferenced.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace Order {

namespace {

eOrderRegistration g_emit;
eOrderRegistration g_leave;
eEmitToRegistration g_emitToPoint;

float DrawFraction(const char* tag) { return XRnd::Fraction(tag); }

// The occupant of a human place when it is an actor that is not going (a
// soldier destroyed in his seat stays there until the sweep takes him).
eActor* HumanAt(const eGameEntity& carrier, uint16_t place)
{
    const std::vector<Entity::ePlacer::ePlace>& places = carrier.GetPlacer().GetPlaces();
    eActor* unit = place < places.size() ? eActor::Cast(places[place].occupant.Get()) : nullptr;
    return unit && !unit->IsDead() ? unit : nullptr;
}

} // namespace

// ---- id lists

std::string IdListToText(const std::vector<uint16_t>& ids)
{
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            text += ' ';
        text += std::to_string(ids[i]);
    }
    return text;
}

// Replaces the list with the ids read from text split at spaces: "12 0x1F  7" gives 12, 31 and 7,
// the double space yielding an empty piece that is passed over. A bad piece is logged with the
// source name and skipped, and the rest are still read.
void IdListFromText(std::vector<uint16_t>& ids, const std::string& text, const std::string& source)
{
    ids.clear();
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string piece = text.substr(at, end - at);
        at = end + 1;
        if (piece.empty())
            continue;
        const bool hex = piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X');
        const char* first = piece.c_str() + (hex ? 2 : 0);
        char* stop = nullptr;
        errno = 0;
        // strtoll would accept a sign, so a signed piece is turned into -1 here and fails the test
        // below. errno is cleared first because strtoll sets it on overflow but never resets it.
        const long long value = *first == '-' || *first == '+' ? -1 : std::strtoll(first, &stop, hex ? 16 : 10);
        // A piece that is no number would read as 0, a real unit's id.
        if (value < 0 || errno != 0 || !stop || *stop != '\0' || stop == first || value > 0xFFFF) {
            Core::LogWarning("eOrderEmit", __LINE__,
                             Core::format("%1%: id \"%2%\" is no 16-bit number, skipped") % source % piece);
            continue;
        }
        ids.push_back(uint16_t(value));
    }
}

// Query 1 asks for a human place that IsPlaceTaken denies, query 2 for one it confirms, and query
// 3 only whether the list of human places has an entry. Other queries answer false.
bool HasHumanPlaces(const eGameEntity& carrier, int query)
{
    const Entity::ePlacer& placer = carrier.GetPlacer();
    const std::vector<uint16_t>& places = placer.GetHumanPlaces();
    switch (query) {
    case 1:
    case 2:
        for (uint16_t place : places)
            if (placer.IsPlaceTaken(place) == (query == 2))
                return true;
        return false;
    case 3:
        return !places.empty();
    default:
        return false;
    }
}

// ---- eEmitToPoint

void eEmitToPoint::SendOn(eGameEntity& human)
{
    if (eActor* unit = eActor::Cast(&human))
        unit->AddOrder(eMoveTask::Create(point.XY()), eActor::OrderMode{1, 0});
}

void eEmitToPoint::Load(eSDLReader& reader)
{
    point.x = reader.ReadFloat();
    point.y = reader.ReadFloat();
    point.z = reader.ReadFloat();
}

// Load reads the three numbers back in this order, so the two must change together.
void eEmitToPoint::Save(eSDLWriter& writer) const
{
    writer.WriteFloatExact(point.x);
    writer.WriteFloatExact(point.y);
    writer.WriteFloatExact(point.z);
}

// ---- the crew's own emit action

int EmitSeatedCrew(eGameEntity& carrier, std::vector<SoftLink<eGameEntity>>* leaving, const eEmitChoice& choice)
{
    // The carrier and the rule are held until the return, because disembarking runs other code
    // that may drop the last outside reference to either.
    eRefPtr<eGameEntity> held(&carrier);
    eRefPtr<eEmitTo> rule(choice.rule);
    int sent = 0;
    // By number, the list read again each time: a walk's first step may
    // change the places.
    for (size_t i = 0; i < carrier.GetPlacer().GetPlaces().size(); ++i) {
        // A negative limit means no limit, while 0 sends nobody because the test comes before the
        // first soldier. Only successful exits count toward it.
        if (choice.limit >= 0 && sent >= choice.limit)
            break;
        eGameEntity* occupant = carrier.GetPlacer().GetPlaces()[i].occupant;
        if (!occupant)
            continue;
        const int kind = occupant->GetPlaceLink().GetKind();
        if (kind != Entity::ePlaceLink::KindPlace && kind != Entity::ePlaceLink::KindHidden)
            continue;
        const bool crew = carrier.GetPlacer().IsPlaceTaken(int(i));
        // A place that IsPlaceTaken confirms counts as crew and the others as passengers. A kind
        // that is neither of the two lets both through.
        if ((choice.kind == eEmit::KindCrew && !crew) || (choice.kind == eEmit::KindPassengers && crew))
            continue;
        // A null list lets everyone through, but a list that is present and empty lets nobody
        // through.
        if (choice.ids) {
            const eActor* unit = eActor::Cast(occupant);
            if (!unit || std::find(choice.ids->begin(), choice.ids->end(), unit->GetActorId()) == choice.ids->end())
                continue;
        }
        // Held before the exit, since the place may no longer refer to him afterwards and the
        // leaving list still needs him.
        eRefPtr<eGameEntity> soldier(occupant);
        Entity::eBoarder::eExit out;
        if (!carrier.GetBoarder().Disembark(out, int(i), choice.rule, Vector3(0.0f, 0.0f, 0.0f)))
            continue;
        ++sent;
        if (leaving)
            leaving->emplace_back(soldier.Get());
    }
    return sent;
}

// ---- eEmit

eEmit::~eEmit() noexcept(false)
{
    // Process never clears the emitting mark itself, so an order removed halfway would leave the
    // placer marked without this.
    Unlock();
    if (GetChild())
        DropChild();
}

eEmit* eEmit::Create(int count, int mode, eEmitTo* rule)
{
    auto* order = new eEmit();
    order->count = count;
    order->mode = mode;
    order->rule = eRefPtr<eEmitTo>(rule);
    return order;
}

eEmit* eEmit::CreateForUnits(const std::vector<uint16_t>& actorIds, eEmitTo* rule)
{
    // A negative mode makes ChoosePlace work from unitIds, and a negative count sets no limit. Ids
    // are taken from the back, so {4, 9} tries unit 9 before unit 4.
    eEmit* order = Create(-1, -1, rule);
    order->unitIds = actorIds;
    return order;
}

eEmit* eEmit::CreateForUnit(uint16_t actorId, eEmitTo* rule)
{
    return CreateForUnits(std::vector<uint16_t>{actorId}, rule);
}

void eEmit::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

void eEmit::Unlock()
{
    // A soft link: the carrier may have gone first, its placer with it.
    if (eGameEntity* carrier = m_locked.Get())
        carrier->GetPlacer().SetEmitting(false);
    m_locked = nullptr;
}

// Sets current to the place to empty next, or leaves it at -1 when there is none. With a negative
// mode it uses up one id per call and looks for that unit; otherwise it draws at random among the
// occupied human places that fit the mode.
void eEmit::ChoosePlace(eActor& carrier)
{
    current = -1;
    const std::vector<uint16_t>& places = carrier.GetPlacer().GetHumanPlaces();
    if (mode < 0) {
        if (unitIds.empty())
            return;
        const uint16_t id = unitIds.back();
        unitIds.pop_back();
        for (uint16_t place : places)
            if (const eActor* unit = HumanAt(carrier, place); unit && unit->GetActorId() == id) {
                current = int16_t(place);
                return;
            }
        return;
    }
    m_scratch.clear();
    for (uint16_t place : places) {
        if (!HumanAt(carrier, place))
            continue;
        const bool taken = carrier.GetPlacer().IsPlaceTaken(place);
        if ((mode == KindPassengers && taken) || (mode == KindCrew && !taken))
            continue;
        m_scratch.push_back(place);
    }
    if (m_scratch.empty())
        return;
    // Untagged: the choice is the order's own, not a call site worth a mark.
    const uint32_t draw = XRnd::Current().Step() >> 8;
    // With three candidates a draw of 7 gives 7 % 3 = 1, the second one. The empty list has
    // returned above, so the modulo never divides by zero.
    current = int16_t(m_scratch[draw % m_scratch.size()]);
}

// Phase 0 starts the order, phase 1 steps it and phase 2 stops it, which drops the pause but does
// not call back soldiers already out. Each step first lets a running pause finish, then either
// waits for the walkers or sends one soldier.
int eEmit::Process(int phase)
{
    if (phase == 2) {
        DropChild();
        return Done;
    }
    eActor* carrier = m_actor;
    if (!carrier || carrier->GetBoarder().IsShared())
        return Failed;
    // A carrier on its way out of the world sends nobody more.
    if (carrier->IsDead())
        return Done;
    // Read and cleared in one go, so only the first step after a load skips the setup below, which
    // would otherwise reset the loaded waiting flag.
    const bool resumed = std::exchange(m_resume, false);
    if (phase == 0 && !resumed) {
        if (mode == KindAll) {
            carrier->GetWeaponry().ResetPlaces();
            carrier->GetPlacer().SetEmitting(true);
            m_locked = carrier;
        }
        waiting = false;
    } else if (phase != 0 && phase != 1) {
        return Running;
    }
    if (mode == KindAll && !m_locked) {
        // Loaded under way: the lock is the order's, taken again.
        carrier->GetPlacer().SetEmitting(true);
        m_locked = carrier;
    }
    Entity::eBoarder& boarder = carrier->GetBoarder();
    if (GetChild() && RunChild(true) == Running)
        return Running;
    if (waiting) {
        if (!boarder.HasWalkers())
            return Done;
        // Looks again after 0.3 s plus up to 0.6 s; a fraction of 0.5 gives 0.6 s.
        SetChild(eWait::Create(0.3f + 0.6f * DrawFraction("rnd:o.emit.ex.bw")));
        return Running;
    }
    // The soldier of the chosen place gone meanwhile: choose again, never
    // wait on a place that nobody will leave.
    if (current == -1 || !HumanAt(*carrier, uint16_t(current)))
        ChoosePlace(*carrier);
    if (current == -1) {
        waiting = true;
        return Running;
    }
    // Both are held because the hand-over of control below still uses them after the disembarking.
    eRefPtr<eActor> held(carrier);
    eRefPtr<eActor> unit(HumanAt(*carrier, uint16_t(current)));
    Entity::eBoarder::eExit out;
    if (!boarder.Disembark(out, current, rule.Get(), Vector3(0.0f, 0.0f, 0.0f))) {
        // current keeps its value, so the same place is tried again after 0.1 s. An order by ids
        // relies on this, as the unit's id has already been taken off the list.
        SetChild(eWait::Create(0.1f));
        return Running;
    }
    // The player who steers the carrier goes on steering the first soldier
    // out who takes orders (or his squad's leader).
    if (unit && unit->IsBrainMode1() && carrier->HasActorFlag(eActor::FlagSelected)) {
        carrier->SetManualControlLock(false);
        eActor* heir = unit.Get();
        if (Actor::eSquad* squad = Actor::eSquad::OfActor(*unit))
            if (squad->commander && Actor::eSquad::IsEligibleMember(squad->commander))
                heir = squad->commander;
        heir->SetManualControlLock(true);
    }
    current = -1;
    // A count of 2 drops to 1 with the first soldier and to 0 with the second, which ends the
    // sending. A count of zero or less never gets here and so sets no limit.
    if (count > 0 && --count == 0)
        waiting = true;
    if (!HasHumanPlaces(*carrier, 3))
        return Done;
    SetChild(eWait::Create(0.2f + 0.4f * DrawFraction("rnd:o.emit.exec.p")));
    return Running;
}

void eEmit::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    // The number of ids goes in before the ids themselves, and the pause follows with its own
    // state, so a difference in either shows up.
    const int32_t words[5] = {mode, count, current, waiting ? 1 : 0, int32_t(unitIds.size())};
    syncer.Add(words, sizeof words);
    if (!unitIds.empty())
        syncer.Add(unitIds.data(), unitIds.size() * sizeof unitIds[0]);
    if (const eOrder* child = GetChild())
        child->WriteSyncState(syncer);
}

void eEmit::DescribeDetails(std::string& text) const
{
    text += "mode " + std::to_string(mode) + " count " + std::to_string(count) + " units \"" +
            IdListToText(unitIds) + "\"";
}

// The ids as text, the mode and the count, the rule's quoted name and own
// text when there is one; under way also the place chosen, the waiting
// flag and the pause, so that a loaded game unloads as the unsaved one.
void eEmit::Save(eSDLWriter& writer) const
{
    writer.WriteString(IdListToText(unitIds));
    writer.WriteInteger(mode);
    writer.WriteInteger(count);
    if (rule) {
        writer.WriteString(rule->GetClassName());
        rule->Save(writer);
    }
    // An order loaded but not yet stepped still has its progress pending, so m_resume makes it
    // save the block again instead of losing it.
    if ((HasFlag(FlagStarted) && !HasFlag(FlagDone)) || m_resume) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteInteger(current);
        writer.WriteInteger(waiting ? 1 : 0);
        const eOrder* child = GetChild();
        writer.WriteInteger(child ? 1 : 0);
        if (child)
            child->Save(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void eEmit::Load(eSDLReader& reader)
{
    const std::string source = reader.CurrentLexer().Name();
    IdListFromText(unitIds, reader.ReadString(), source);
    mode = reader.ReadInteger();
    count = reader.ReadInteger();
    rule = eRefPtr<eEmitTo>();
    // The rule is optional and recognised only by a string coming next, so Save must not write any
    // other string at this spot.
    if (reader.Peek(SDL::kString))
        rule = eRefPtr<eEmitTo>::Adopt(LoadEmitTo(reader));
    current = -1;
    waiting = false;
    m_resume = false;
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    int64_t place = -1;
    // current is a 16-bit signed field, so a larger number would be cut to a wrong place; -1
    // stands for no place chosen.
    if (!reader.ReadIntegerIn(-1, 0x7FFF, place))
        reader.RaiseError("eOrderEmit", __LINE__, "bad emit place " + std::to_string(place));
    current = int16_t(place);
    waiting = reader.ReadInteger() != 0;
    if (reader.ReadInteger() != 0) {
        // The child can be read as an eWait without a class name because Process gives this order
        // no other kind of child. The unique_ptr frees it if its Load throws.
        std::unique_ptr<eWait> pause(new eWait());
        pause->Load(reader);
        SetChild(pause.release());
    }
    reader.ReadBlockEnd();
    MarkResumed();
    m_resume = true;
}

// ---- eLeave

void eLeave::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Phase 0 starts the exit and phase 1 watches it: Done once the unit is no longer linked, Running
// while the carrier's root boarder has walkers, and Failed when it is still linked and nobody is
// walking.
int eLeave::Process(int phase)
{
    if (!m_actor)
        return Failed;
    const Entity::ePlaceLink& link = m_actor->GetPlaceLink();
    eGameEntity* carrier = link.GetCarrier();
    switch (phase) {
    case 0:
        switch (link.GetKind()) {
        case 0:
            return Done;
        case Entity::ePlaceLink::KindPlace:
        case Entity::ePlaceLink::KindHidden:
        case Entity::ePlaceLink::KindAttached: {
            if (!carrier || carrier->GetBoarder().IsShared())
                return Failed;
            eRefPtr<eGameEntity> heldCarrier(carrier), heldUnit(m_actor);
            const int place = carrier->GetPlacer().FindPlaceOfOccupant(*m_actor);
            Entity::eBoarder::eExit out;
            // When the boarder refuses the exit, the place is released directly so that the unit
            // still comes off. A unit found in no place is left for phase 1 to judge.
            if (place >= 0 && !carrier->GetBoarder().Disembark(out, place, nullptr, Vector3(0.0f, 0.0f, 0.0f)))
                carrier->GetPlacer().ReleasePlace(place);
            return Running;
        }
        case Entity::ePlaceLink::KindBoarding:
            // A unit still boarding is not interrupted; phase 1 follows it from here.
            return Running;
        default:
            Core::RaiseFatalError("eOrderEmit", __LINE__, "unsupported uplink type for order Leave");
        }
    case 1:
        if (!m_actor->IsLinked() || !carrier)
            return Done;
        if (carrier->GetBoarder().IsShared())
            return Failed;
        if (carrier->GetBoarder().Root().HasWalkers())
            return Running;
        return Failed;
    case 2:
        return Done;
    default:
        return Failed;
    }
}

void RegisterEmitOrder()
{
    eOrder::Register(g_emit, "eEmit", []() -> eOrder* { return new eEmit(); });
    eOrder::Register(g_leave, "eLeave", []() -> eOrder* { return new eLeave(); });
    RegisterEmitTo(g_emitToPoint, "eEmitToPoint", []() -> eEmitTo* { return new eEmitToPoint(); });
}

} // namespace Order
