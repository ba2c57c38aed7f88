// Crew requests: the placer moves occupants between places of one group so
// that the most important functions of a carrier are manned first.
//
// Requests are applied in storage order. Planning a request marks each
// source place "being moved" (so two targets never take one donor) and
// clears every mark when it ends. Moving an occupant sends the messages of
// leaving and entering a place, whose handlers may set, remove or re-apply
// requests or move crew themselves: the moves therefore re-check each pair
// before it runs, and an application asked for meanwhile runs again after
// the current one.
#include "entity/physics/ePlacement.h"

#include "core/eReferenced.h"
#include "entity/eGameEntity.h"

#include <algorithm>

namespace Entity {

namespace {

// Rounds of re-application a burst of nested requests may cause before the
// placer lets the last state stand (handlers that keep asking would loop).
constexpr int kMaxReapplyRounds = 8;

bool IsOutOfUse(const ePlacer::ePlace& place)
{
    return (place.flags & (ePlacer::StateDisabled | ePlacer::StateBroken)) != 0;
}

// After its old place was cleared the occupant is still linked to the
// carrier and in none of its places, unless a handler of the leaving sat it
// elsewhere or destroyed it: then it stays where it went.
bool IsStillLeaving(const eGameEntity& occupant, const eGameEntity* carrier, const std::vector<ePlacer::ePlace>& places)
{
    if (occupant.GetCarrier() != carrier || occupant.IsFinalized())
        return false;
    return std::none_of(places.begin(), places.end(),
                        [&](const ePlacer::ePlace& place) { return place.occupant.Get() == &occupant; });
}

} // namespace

void ePlacer::eCrewRequest::Read(eSDLReader& reader)
{
    places.Read(reader);
}

void ePlacer::InitCrewRequest(eCrewRequest& request, int priority)
{
    for (const eTag& name : request.places)
        if (ePlace* place = FindPlace(name))
            place->options |= OptionRequested;
    request.id = m_nextRequestId++;
    request.priority = priority;
}

bool ePlacer::SetCrewRequest(eCrewRequest& request, bool yielding)
{
    if (!m_crewManaged)
        return true;
    if (m_emitting)
        return false;
    // An uninitialised request would share id -1 with every other one.
    if (request.id < 0)
        InitCrewRequest(request, request.priority);
    const int id = request.id;
    auto stored = std::find_if(m_crewRequests.begin(), m_crewRequests.end(),
                               [id](const eCrewRequest& r) { return r.id == id; });
    if (stored != m_crewRequests.end()) {
        stored->hold = !yielding;
    } else {
        eCrewRequest copy = request;
        copy.hold = !yielding;
        copy.satisfied = false;
        m_crewRequests.push_back(std::move(copy));
    }
    ApplyCrewRequests();
    // Found again: the application may have changed the list.
    for (const eCrewRequest& r : m_crewRequests)
        if (r.id == id)
            return r.satisfied;
    return false;
}

void ePlacer::RemoveCrewRequest(const eCrewRequest& request)
{
    const int id = request.id;
    if (id < 0)
        return;
    auto stored = std::find_if(m_crewRequests.begin(), m_crewRequests.end(),
                               [id](const eCrewRequest& r) { return r.id == id; });
    if (stored == m_crewRequests.end())
        return;
    m_crewRequests.erase(stored);
    ApplyCrewRequests();
}

void ePlacer::ApplyCrewRequests()
{
    if (m_applyingCrew) {
        m_crewReapply = true;
        return;
    }
    // Held across the moves: a handler may let go of the carrier.
    eRefPtr<ePlacer> hold(this);
    m_applyingCrew = true;
    for (int round = 0; round < kMaxReapplyRounds; ++round) {
        m_crewReapply = false;
        for (size_t i = 0; i < m_crewRequests.size(); ++i)
            ApplyCrewRequest(i);
        if (!m_crewReapply)
            break;
    }
    m_crewReapply = false;
    m_applyingCrew = false;
}

bool ePlacer::IsCrewRequestManned(const eCrewRequest& request) const
{
    if (!m_crewManaged)
        return true;
    if (m_emitting)
        return false;
    for (const eTag& name : request.places) {
        const int index = FindPlaceIndex(name);
        if (index < 0 || !m_places[size_t(index)].occupant)
            return false;
    }
    return true;
}

bool ePlacer::CanManCrewRequest(const eCrewRequest& request)
{
    if (!m_crewManaged)
        return true;
    if (m_emitting)
        return false;
    if (IsCrewRequestManned(request))
        return true;
    std::vector<eCrewMove> plan;
    return PlanCrewRequest(request, plan);
}

bool ePlacer::CanCrewFromInside(const eCrewRequest& request) const
{
    bool inside = false;
    for (const ePlace& place : m_places)
        if (!place.linkBone && place.occupant) {
            inside = true;
            break;
        }
    if (!inside)
        return false;
    for (const eTag& name : request.places) {
        const int index = FindPlaceIndex(name);
        if (index >= 0 && m_places[size_t(index)].linkBone && m_places[size_t(index)].occupant)
            return false;
    }
    return true;
}

bool ePlacer::MoveCrewInside(const eCrewRequest& request)
{
    for (const eTag& name : request.places) {
        const int from = FindPlaceIndex(name);
        if (from < 0)
            continue;
        const ePlace& seat = m_places[size_t(from)];
        if (!seat.linkBone || !seat.occupant || IsPlaceClaimed(from))
            continue;
        for (size_t to = 0; to < m_places.size(); ++to) {
            const ePlace& free = m_places[to];
            if (free.linkBone || free.group != seat.group || IsOutOfUse(free) || free.occupant || free.reservation)
                continue;
            eRefPtr<eGameEntity> occupant(seat.occupant.Get());
            ClearPlace(from);
            if (!m_places[to].occupant && IsStillLeaving(*occupant, m_owner, m_places))
                OccupyPlace(*occupant, int(to));
            return true;
        }
    }
    return false;
}

bool ePlacer::IsPlaceClaimed(int index) const
{
    if (index < 0 || size_t(index) >= m_places.size())
        return false;
    const eTag& name = m_places[size_t(index)].name;
    for (const eCrewRequest& request : m_crewRequests)
        if (request.satisfied && request.hold && request.places.Contains(name))
            return true;
    return false;
}

int ePlacer::FindCrewDonor(int target, int priority) const
{
    if (target < 0 || size_t(target) >= m_places.size())
        return kInvalidPlace;
    const eTag& group = m_places[size_t(target)].group;
    // A dead soldier still in his seat (no exit took him out) moves nowhere.
    const auto mayMove = [&](uint16_t index) {
        return index < m_places.size() && !(m_places[index].options & OptionMoving) &&
               m_places[index].group == group && m_places[index].occupant &&
               !IsDead(m_places[index].occupant.Get(), false);
    };
    for (uint16_t index : m_humanPlaces)
        if (mayMove(index) && !IsPlaceTaken(index))
            return index;
    for (uint16_t index : m_humanPlaces) {
        if (!mayMove(index) || !IsPlaceTaken(index))
            continue;
        const ePlace& place = m_places[index];
        if (m_crewRequests.empty())
            return index;
        // Crew of an equally or more important satisfied request, or of a
        // held one, stays where it is.
        const bool protectedPlace = std::any_of(m_crewRequests.begin(), m_crewRequests.end(), [&](const eCrewRequest& r) {
            return r.places.Contains(place.name) && r.satisfied && (r.hold || r.priority <= priority);
        });
        if (!protectedPlace)
            return index;
    }
    return kInvalidPlace;
}

bool ePlacer::PlanCrewRequest(const eCrewRequest& request, std::vector<eCrewMove>& plan)
{
    plan.clear();
    bool complete = true;
    for (const eTag& name : request.places) {
        const int target = FindPlaceIndex(name);
        if (target < 0) {
            complete = false;
            break;
        }
        const ePlace& place = m_places[size_t(target)];
        if (IsOutOfUse(place) || place.reservation) {
            complete = false;
            break;
        }
        // A place whose occupant an earlier name took is empty by then.
        const bool occupied = place.occupant && !(place.options & OptionMoving);
        const int source = occupied ? target : FindCrewDonor(target, request.priority);
        if (source < 0) {
            complete = false;
            break;
        }
        m_places[size_t(source)].options |= OptionMoving;
        plan.push_back({target, source});
    }
    for (const eCrewMove& move : plan)
        m_places[size_t(move.source)].options &= uint8_t(~OptionMoving);
    return complete;
}

void ePlacer::ApplyCrewRequest(size_t stored)
{
    std::vector<eCrewMove> plan;
    const bool satisfied = PlanCrewRequest(m_crewRequests[stored], plan);
    m_crewRequests[stored].satisfied = satisfied;
    if (!satisfied)
        return;
    bool moved = false;
    for (const eCrewMove& move : plan) {
        if (move.source == move.target)
            continue;
        // The messages of earlier moves may have changed the places.
        if (size_t(move.source) >= m_places.size() || size_t(move.target) >= m_places.size())
            continue;
        eRefPtr<eGameEntity> occupant(m_places[size_t(move.source)].occupant.Get());
        if (!occupant || m_places[size_t(move.target)].occupant)
            continue;
        ClearPlace(move.source);
        moved = true;
        if (size_t(move.target) < m_places.size() && !m_places[size_t(move.target)].occupant &&
            IsStillLeaving(*occupant, m_owner, m_places))
            OccupyPlace(*occupant, move.target);
    }
    if (moved && m_owner)
        m_owner->SendMessage(eGameEntity::MsgPlacesRefreshed);
}

} // namespace Entity
