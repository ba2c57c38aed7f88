/*
 * Creates, extends and dissolves squads, settles who leads them, and shows the result through the
 * units' manual control locks. FormSquad and AddToSquad end in MarkSquad, which derives the locks
 * from the squad's commander, so the leader has to be settled before it runs. A changed lock makes
 * the unit and its player's selection react, so the loops that change locks run over soft links
 * gathered beforehand, not over live lists. MakeCommander writes no locks itself and sends the
 * selection event instead.
 */
#include "game_ui/control/eSquadForming.h"

#include "core/eEventMessage.h"
#include "core/eSoftLink.h"
#include "game_ui/control/eCommandUnits.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"

#include <algorithm>
#include <limits>

using Actor::eSquad;

namespace GameControl {

namespace {

// The selection changed.
constexpr int32_t kEventSelectionChanged = 1026;

bool IsVehicle(const eActor& actor)
{
    return Interface::HasTag(actor, "vehicle");
}

bool InSquad(const eActor& actor)
{
    return eSquad::OfActor(actor) != nullptr;
}

// Each change goes through the lock so that the unit reacts (its player's
// selection follows it).
void SetLock(eActor& actor, bool on)
{
    actor.SetManualControlLock(on);
}

// With one vehicle it leads; with two or more nobody does; with none the
// leader stays.
void SettleLeaderByVehicles(eSquad& squad)
{
    eActor* vehicle = nullptr;
    size_t vehicles = 0;
    for (const eSquad::eMember& member : squad.members)
        if (IsVehicle(*member.actor)) {
            ++vehicles;
            vehicle = member.actor;
        }
    // Unlike FormSquad, this does not ask whether the vehicle is on a path. The commander test
    // spares a second SetCommander for a vehicle that already leads.
    if (vehicles == 1 && squad.commander != vehicle)
        squad.SetCommander(vehicle);
    else if (vehicles >= 2)
        squad.SetCommander(nullptr);
}

} // namespace

void MarkSquad(eSquad& squad)
{
    if (squad.members.empty())
        return;
    const int player = squad.members.front().actor->GetPlayer();
    std::vector<SoftLink<eActor>> own;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetPlayer() == player)
            own.emplace_back(actor);
    // Clearing comes first: the units marked below are normally among these, and a lock set
    // earlier would be lost again. A link that went null meanwhile is skipped.
    for (const SoftLink<eActor>& actor : own)
        if (actor)
            SetLock(*actor, false);
    std::vector<SoftLink<eActor>> marked;
    if (squad.commander)
        marked.emplace_back(squad.commander);
    else
        for (const eSquad::eMember& member : squad.members)
            marked.emplace_back(member.actor);
    for (const SoftLink<eActor>& actor : marked)
        if (actor)
            SetLock(*actor, true);
}

void MakeCommander(eActor& entity)
{
    eSquad* squad = eSquad::OfActor(entity);
    if (!squad) {
        for (eGameEntity* found : Interface::EntitiesInSphere(entity.GetPosition(), kCommanderReach)) {
            eActor* other = eActor::Cast(found);
            if (!other || other == &entity || !eActor::IsControllableBy(other, entity.GetPlayer()) ||
                !eSquad::IsEligibleMember(other) || IsVehicle(*other) || InSquad(*other))
                continue;
            // The squad is created only at the first fitting neighbour, so a unit with none in
            // reach stays without a squad and no event is sent. The entity joins first and takes
            // one of the ten places, which leaves nine for the others.
            if (!squad) {
                squad = eSquad::CreateRegistered();
                squad->AddMember(entity);
            }
            if (squad->members.size() < kSquadLimit)
                squad->AddMember(*other);
        }
        if (!squad)
            return;
    }
    // A unit that already had a squad comes straight here: it gathers nobody and only takes the
    // lead.
    squad->SetCommander(&entity);
    eEventMessage(kEventSelectionChanged).Send();
}

void DismissSquad(eActor& entity)
{
    eSquad* squad = eSquad::OfActor(entity);
    if (!squad)
        return;
    // The member list is copied because unlocking a unit may change the squad while the loop runs.
    std::vector<SoftLink<eActor>> members;
    for (const eSquad::eMember& member : squad->members)
        members.emplace_back(member.actor);
    for (const SoftLink<eActor>& member : members)
        if (member && member->HasActorFlag(eActor::FlagSelected))
            SetLock(*member, false);
    // The squad is looked up again instead of reusing the pointer from above, since the unlocking
    // may already have dissolved it.
    if (eSquad* still = eSquad::OfActor(entity))
        eSquad::Destroy(still);
}

eSquad* FormSquad(const std::vector<eActor*>& list)
{
    // A list with no live unit would divide by zero and leave an empty
    // squad behind.
    if (list.empty())
        return nullptr;
    std::vector<eActor*> joining;
    eActor* candidate = nullptr;
    size_t vehicles = 0;
    for (eActor* unit : list) {
        // A unit named twice joins once: the limit counts members, not names.
        if (!eSquad::IsEligibleMember(unit) || joining.size() >= kSquadLimit ||
            std::find(joining.begin(), joining.end(), unit) != joining.end())
            continue;
        // Read before the units join the new squad, while each still shows its earlier role. A
        // later leader in the list replaces an earlier one.
        if (unit->GetBrain() && unit->GetBrain()->IsSquadLeader())
            candidate = unit;
        joining.push_back(unit);
        vehicles += IsVehicle(*unit) ? 1 : 0;
    }
    if (joining.empty())
        return nullptr;
    Vector3 centre(0.0f, 0.0f, 0.0f);
    for (const eActor* unit : list)
        centre += unit->GetPosition();
    // The mean covers the whole list, not only those joining: with 12 different eligible units
    // listed, ten join but all 12 positions count.
    centre = centre * (1.0f / float(list.size()));

    eSquad* squad = eSquad::CreateRegistered();
    for (eActor* unit : joining)
        squad->AddMember(*unit);

    eActor* leader = nullptr;
    bool fallback = false;
    // The vehicles decide before any earlier leader does. With one vehicle off its path and a
    // former leader on foot, the fallback picks the member on foot nearest the centre, who need
    // not be that former leader.
    if (vehicles >= 2) {
        leader = nullptr;
    } else if (vehicles == 1) {
        for (eActor* unit : joining)
            if (IsVehicle(*unit))
                leader = unit;
        // The leader is not null here: the one vehicle counted above is in joining and passes the
        // same test again.
        if (!leader->GetChassis().IsOnPath()) {
            leader = nullptr;
            fallback = true;
        }
    } else if (candidate && squad->IsMember(candidate)) {
        leader = candidate;
    } else if (squad->commander) {
        leader = squad->commander;
    } else {
        fallback = true;
    }
    if (fallback) {
        // A lone member leads even if it is a vehicle off its path; in a larger squad the fallback
        // passes vehicles over.
        if (squad->members.size() == 1) {
            leader = squad->members.front().actor;
        } else {
            float best = std::numeric_limits<float>::max();
            for (const eSquad::eMember& member : squad->members) {
                if (IsVehicle(*member.actor))
                    continue;
                const Vector3 d = member.actor->GetPosition() - centre;
                // The squared distance orders the members as the true distance would, without a
                // square root.
                const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
                // The first of two equally near ones.
                if (distance < best) {
                    best = distance;
                    leader = member.actor;
                }
            }
        }
    }
    squad->SetCommander(leader);
    MarkSquad(*squad);
    return squad;
}

void AddToSquad(eActor& squadEntity, const std::vector<eActor*>& list)
{
    eSquad* squad = eSquad::FindByCommander(&squadEntity);
    if (!squad)
        return;
    // The limit is tested for each unit: a squad of nine takes the first fitting one and skips the
    // rest. A unit listed twice is already a member the second time.
    for (eActor* unit : list)
        if (unit && !squad->IsMember(unit) && eSquad::IsEligibleMember(unit) &&
            squad->members.size() < kSquadLimit)
            squad->AddMember(*unit);
    SettleLeaderByVehicles(*squad);
    MarkSquad(*squad);
}

void MoveToSquad(eActor& entity, eActor& squadEntity)
{
    eSquad* squad = eSquad::FindByCommander(&squadEntity);
    if (!squad)
        return;
    // Works as a toggle: a member leaves, and an outsider joins if it is eligible and there is
    // room. Either way the number of vehicles may have changed, so the leader is settled
    // afterwards.
    if (squad->IsMember(&entity))
        squad->RemoveMember(entity);
    else if (eSquad::IsEligibleMember(&entity) && squad->members.size() < kSquadLimit)
        squad->AddMember(entity);
    SettleLeaderByVehicles(*squad);
    entity.SendMessage(eActor::MsgRefreshMarker);
}

} // namespace GameControl
