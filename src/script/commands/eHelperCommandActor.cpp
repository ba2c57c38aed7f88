/*
 * Carries out the actor commands that send units along waypoints, into cover, out of carriers,
 * into a wait or after an animation. Most of them turn their described settings into an order
 * added to each target actor; the waypoint command instead wakes or clones the actor, starts its
 * route and may place it at once. The emit command steps in one level earlier, at the entity, so
 * it also serves carriers that are no actors. The cover command prepares its groups and search box
 * in Execute and shares them, with the places already given out, among the actors of that run, so
 * ExecuteForActor relies on Execute having gone first.
 */
#include "script/commands/eHelperCommandActor.h"

#include "ai/eCannonExtender.h"
#include "ai/orders/eBasicOrders.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverRequest.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDAContext.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityFunctions.h"
#include "entity/eEntityInactive.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eHelperCommandUnits.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperSearch.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverReservations.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace Helper {

// The index is the stored approach value, so the order must match the approach constants and the
// marks in the summary below. The null ends the list.
const char* const kApproachNames[] = {"-",           "force",        "teleport", "teleport & rotate",
                                      "safe teleport", "safe teleport & rotate", nullptr};

namespace {

constexpr const char* kOrigin = "eHelperCommandActor";

// Facing from the point toward the next waypoint, when it has one.
bool NextDirection(const eWaypoint& waypoint, eActor& actor, const Vector3& from, Vector3& direction)
{
    const eRemapableId next = waypoint.SelectNext(&actor, eRemapableId());
    const eWaypoint* target = next.IsEmpty() ? nullptr : Waypoints().Find(next);
    if (!target)
        return false;
    Vector3 d = target->GetPosition() - from;
    // Height is dropped so the actor faces level. An offset of (3, 4) has length 5 and gives (0.6,
    // 0.8, 0).
    d.z = 0.0f;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negation so that a NaN length is refused along with zero, before the division.
    if (!(length > 0.0f))
        return false;
    direction = Vector3(d.x / length, d.y / length, 0.0f);
    return true;
}

} // namespace

// Makes an active copy of an inactive prototype near the prototype's own position, or at the
// fallback when no free place is found there. The prototype is changed only for the duration of
// the call. Returns null when the prototype is active or the clone is no actor.
eActor* CloneInactiveActor(eActor& prototype, const Vector3& fallback)
{
    if (!prototype.IsInactive()) {
        Core::LogWarning(kOrigin, 1012,
                         Core::format("Can't clone actor %1% because it's not inactive") %
                             eEntity::GetDebugName(&prototype));
        return nullptr;
    }
    // Out of its own spot while a free one is searched, active for the search.
    const Vector3 saved = prototype.GetPosition();
    prototype.SetInactive(false);
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    prototype.SetTransform(&origin, nullptr);
    Vector3 spot = saved;
    if (!Entity::FindFreePlace(prototype, spot, 0.0f))
        spot = fallback;
    eEntity* copy = Entity::Clone(prototype, spot);
    // Position and inactive state are restored whatever Clone returned, so the prototype can serve
    // for the next copy.
    prototype.SetTransform(&saved, nullptr);
    prototype.SetInactive(true);
    return dynamic_cast<eActor*>(copy);
}

// Checks and wakes an actor before it is sent off. A null out means no waypoint is wanted and the
// id is not looked at. The actor parameter goes both ways: with clone set it comes back as the
// copy, while the prototype stays inactive.
bool PrepareActorForWaypoint(const eRemapableId& id, bool clone, eWaypoint** out, eActor*& actor)
{
    eWaypoint* waypoint = nullptr;
    if (out) {
        if (id.IsEmpty()) {
            Core::LogWarningString(kOrigin, 1037, "ActorToWaypoint with unassigned waypoint");
            return false;
        }
        waypoint = Waypoints().Find(id);
        *out = waypoint;
        if (!waypoint) {
            Core::LogWarning(kOrigin, 1043, Core::format("Waypoint %s not found") % id.Str());
            return false;
        }
    }
    if (!actor)
        return false;
    // Refused before any cloning, so a call that fails here leaves no stray copy in the world.
    if (actor->IsLinked()) {
        Core::LogWarning(kOrigin, 1049,
                         Core::format("ActorToWaypoint for linked actor %1%") % eEntity::GetDebugName(actor));
        return false;
    }
    if (clone) {
        eActor* copy = CloneInactiveActor(*actor, waypoint ? waypoint->GetPosition() : actor->GetPosition());
        if (!copy)
            return false;
        actor = copy;
    }
    SetEntityInactive(actor, false);
    return true;
}

// Sends an actor, or its clone, to a waypoint and optionally places it there. It fails only when
// the preparation does; a missing brain just means no route is started. After the preparation the
// local actor pointer may name the copy, and everything below acts on that one.
bool ActorToWaypoint(eActor* actor, const eRemapableId& id, bool clone, int approach)
{
    eWaypoint* waypoint = nullptr;
    if (!PrepareActorForWaypoint(id, clone, &waypoint, actor))
        return false;
    Actor::eBrain* brain = actor->GetBrain();
    // The preparation woke only the actor itself; a squad leader's members have to be woken here
    // to go with it.
    if (brain && brain->IsSquadLeader())
        for (const Actor::eSquad::eMember& member : brain->squad->members)
            SetEntityInactive(member.actor, false);
    // A deployed gun cannot be pushed along a route: fold it first.
    if (Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(actor);
        cannon && cannon->GetState() != Entity::eCannonExtender::StateMove)
        cannon->SetState(Entity::eCannonExtender::StateMove);
    // The route needs a brain; the placement below does not.
    if (brain)
        brain->FollowWaypoints(waypoint->GetId(), approach != ApproachNone);
    const Vector3 at = waypoint->GetPosition();
    Vector3 direction;
    // Only the teleport variants move the actor at once. "force" has no case here: its effect is
    // the flag already passed to FollowWaypoints.
    switch (approach) {
    case ApproachTeleport: actor->SetTransform(&at, nullptr); break;
    case ApproachTeleportRotate:
        // With no next waypoint to look at, a null direction is passed and only the position is
        // set.
        actor->SetTransform(&at, NextDirection(*waypoint, *actor, at, direction) ? &direction : nullptr);
        break;
    case ApproachSafeTeleport: {
        Vector3 free = at;
        // When the search fails, the exact waypoint position is put back as the place to use.
        if (!Entity::FindFreePlace(*actor, free, 0.0f))
            free = at;
        actor->SetTransform(&free, nullptr);
        break;
    }
    case ApproachSafeTeleportRotate: {
        Vector3 free = at;
        if (Entity::FindFreePlace(*actor, free, 0.0f) && NextDirection(*waypoint, *actor, free, direction))
            actor->SetTransform(&free, &direction);
        else
            actor->SetTransform(&at, nullptr);
        break;
    }
    default: break;
    }
    return true;
}

// Values that equal their defaults are not marked as saved: an empty waypoint and the approach "-"
// stay out of the text.
void eCmd_actor_to_waypoint::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
    DDA::PropertyBool("clone", clone);
    DDA::eAttributes attributes = DDA::EnumValue(kApproachNames);
    attributes.Set(DDA::eAttributes::Saved, approach != ApproachNone);
    DDA::PropertyIntAttr("approach", approach, attributes);
}

void eCmd_actor_to_waypoint::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    text.Append(waypoint.Str());
    if (clone)
        text.Append("C");
    // Indexed by approach, so 3, "teleport & rotate", shows as "TR". The range check keeps a bad
    // stored value from reading outside the table.
    static const char* const marks[] = {"", "F", "T", "TR", "ST", "STR"};
    if (approach > 0 && approach <= ApproachSafeTeleportRotate)
        text.Append(marks[approach]);
}

void eCmd_actor_to_waypoint::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    search.VisitWaypoint(waypoint);
}

// An unset waypoint is passed over silently here, whereas ActorToWaypoint would log a warning for
// it.
void eCmd_actor_to_waypoint::ExecuteForActor(eEntityTarget& target)
{
    if (!waypoint.IsEmpty())
        ActorToWaypoint(target.actor, waypoint, clone, approach);
}

// ---- actor_to_cover

namespace {
// Both tables are indexed by the stored mode value and end in null, so their order must match the
// mode constants.
const char* const kCoverModeNames[] = {"best", "random", "density", nullptr};
const char* const kEmitModeNames[] = {"all", "passengers", "crew", nullptr};
} // namespace

void eCmd_actor_to_cover::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyStringAttr("covers", covers, DDA::eAttributes(DDA::eAttributes::Saved, !covers.empty()));
    DDA::eAttributes modes = DDA::EnumValue(kCoverModeNames);
    modes.Set(DDA::eAttributes::Saved, mode != ModeBest);
    DDA::PropertyIntAttr("mode", mode, modes);
    // Tested after mode has been described, so when reading, the mode just read decides whether
    // density is looked for at all. Its default of 50 is not saved.
    if (mode == ModeDensity)
        DDA::PropertyIntAttr("density", density, DDA::eAttributes(DDA::eAttributes::Saved, density != 50));
}

void eCmd_actor_to_cover::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (!covers.empty())
        text.Append(covers);
}

// Gathers what the whole run shares before the base class visits the actors: the group names split
// at white space, and a box around every stored cover of those groups. The places taken in an
// earlier run are forgotten, or they would still block covers now.
void eCmd_actor_to_cover::Execute(eScriptContext& context)
{
    taken.clear();
    boxMin = boxMax = Vector2(0.0f, 0.0f);
    m_groups.clear();
    std::istringstream words(covers);
    for (std::string word; words >> word;)
        m_groups.emplace_back(word);
    bool found = false;
    for (const eTag& group : m_groups)
        for (const Cover::eStoredCover& cover : Cover::eCoverBase::Get().entries) {
            if (cover.name != group)
                continue;
            // The first match sets both corners; growing the box from its zero start would always
            // take in the map's origin. Covers at (10, 20) and (30, 5) give the corners (10, 5)
            // and (30, 20).
            if (!found) {
                boxMin = boxMax = cover.position;
                found = true;
                continue;
            }
            boxMin = Vector2(std::min(boxMin.x, cover.position.x), std::min(boxMin.y, cover.position.y));
            boxMax = Vector2(std::max(boxMax.x, cover.position.x), std::max(boxMax.y, cover.position.y));
        }
    if (found) {
        const float margin = Cover::GetReservationRadius();
        boxMin = Vector2(boxMin.x - margin, boxMin.y - margin);
        boxMax = Vector2(boxMax.x + margin, boxMax.y + margin);
    }
    eActorCommand::Execute(context);
}

// Finds one cover place for the actor and orders it there. With group names it searches the box
// prepared by Execute and accepts only covers of those groups; without them it searches around the
// target position. When nothing is chosen, a warning is logged and no order is given.
void eCmd_actor_to_cover::ExecuteForActor(eEntityTarget& target)
{
    eActor* actor = target.actor;
    if (!actor)
        return;
    const float margin = Cover::GetReservationRadius();
    bool chosen = false;
    Cover::ePlace place;
    if (!covers.empty()) {
        const Vector2 centre((boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f);
        const float dx = boxMax.x - boxMin.x, dy = boxMax.y - boxMin.y;
        // The circle reaches the box's corners: its radius is half the diagonal, so a box of 60 by
        // 80 is searched with radius 50 from its centre.
        Cover::eRequest request(actor, centre, 0.5f * std::sqrt(dx * dx + dy * dy));
        // Only the designer's placed covers.
        request.obstacle_pass = false;
        request.terrain_pass = false;
        request.bush_pass = false;
        request.stored_pass = true;
        if (request.Search()) {
            // The density is held to 1..100 and becomes a factor of 0.01 to 1; the default 50
            // gives 0.5.
            const float factor = float(std::clamp(density, 1, 100)) * 0.01f;
            std::vector<Cover::ePlace>& candidates = request.results;
            while (!candidates.empty()) {
                // Mode "best" keeps index 0, the front of the results.
                size_t k = 0;
                if (mode == ModeRandom)
                    k = request.GetRandomPlace();
                else if (mode == ModeDensity)
                    k = request.GetPlace(factor);
                // Keeps the index inside the list, which shrinks as candidates are rejected. The
                // list is not empty here, so size - 1 cannot wrap.
                k = std::min(k, candidates.size() - 1);
                const Cover::ePlace& candidate = candidates[k];
                // The circle is wider than the box and can reach covers of other groups, so the
                // name is checked again for each candidate.
                const bool ofGroup = candidate.stored && std::find(m_groups.begin(), m_groups.end(),
                                                                   candidate.stored->name) != m_groups.end();
                // Keeps the actors of one run apart: a place must lie more than the reservation
                // radius from each place already handed out. Squared lengths are compared, which
                // saves the root.
                const bool apart = std::all_of(taken.begin(), taken.end(), [&](const Vector2& point) {
                    return Vector2::Subtract(point, candidate.position).LengthSq() > margin * margin;
                });
                if (ofGroup && apart) {
                    place = candidate;
                    chosen = true;
                    taken.push_back(candidate.position);
                    break;
                }
                // A rejected candidate is removed and the pick is made again from the rest, so
                // each pass either ends the loop or shortens the list.
                candidates.erase(candidates.begin() + std::ptrdiff_t(k));
            }
        }
    } else {
        const Vector2 centre(target.x, target.y);
        // Five metres when the target gives no radius of its own.
        const float radius = target.radius < 1.0f ? 5.0f * Cover::LengthUnit : target.radius;
        // Only humans search for cover around the target. Other actors get this warning and then
        // the general one at the end as well.
        if (!(actor->GetKind() & eEntity::KindHuman)) {
            Core::LogWarning(kOrigin, 933, Core::format("actor_to_cover for %1% failed") % eEntity::GetDebugName(actor));
        } else {
            Cover::eRequest request(actor, centre, radius);
            request.ignore_own_reservation = true;
            if (request.Search() && !request.results.empty()) {
                place = request.results.front();
                chosen = true;
            }
        }
    }
    if (chosen) {
        actor->AddOrder(Order::eMoveToCover::Create(place), eActor::OrderMode{1, 0});
        return;
    }
    Core::LogWarning(kOrigin, 975,
                     Core::format("Unit [%1%] cannot move to covers \"%2%\"") % eEntity::GetDebugName(actor) % covers);
}

// ---- emit

void eEmitToWaypoint::SendOn(eGameEntity& human)
{
    // Someone who got out starts on the route only if this is an actor with a brain and a waypoint
    // was given; otherwise nothing more happens to them here.
    eActor* unit = eActor::Cast(&human);
    if (waypoint.IsEmpty() || !unit || !unit->GetBrain())
        return;
    unit->GetBrain()->FollowWaypoints(waypoint, force != 0);
}

// The result refers to the rule's own m_at, which the next call overwrites, so copy it to keep it.
// An unset waypoint gives the zero point silently, an unknown one gives it with a warning.
const Vector3& eEmitToWaypoint::GetPoint() const
{
    m_at = Vector3(0.0f, 0.0f, 0.0f);
    if (waypoint.IsEmpty())
        return m_at;
    if (const eWaypoint* found = Waypoints().Find(waypoint))
        m_at = found->GetPosition();
    else
        Core::LogWarning(kOrigin, 662, Core::format("Waypoint %1% not found") % waypoint.Str());
    return m_at;
}

// Reads the fields in the order Save writes them, the name and then the flag; change both
// together.
void eEmitToWaypoint::Load(eSDLReader& reader)
{
    ReadName(waypoint, reader);
    force = reader.ReadOptionalBool() ? 1 : 0;
}

void eEmitToWaypoint::Save(eSDLWriter& writer) const
{
    WriteName(waypoint, writer);
    writer.WriteInteger(force ? 1 : 0);
}

eCmd_emit::eCmd_emit()
{
    crew.Init(eSelector::KindActors, 1);
}

// The count is saved only from 0 up. A negative count is the default and sets no limit on how many
// get out.
void eCmd_emit::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyTagAttr("waypoint", waypoint, DDA::eAttributes(DDA::eAttributes::Saved, !waypoint.IsEmpty()));
    DDA::PropertyServerAttr("crew", crew, DDA::eAttributes(DDA::eAttributes::Saved, !crew.IsDefault()));
    // Mode and count sit in a nested "emit" section and are described only when that section is
    // entered.
    if (DDA::eSectionScope section{"emit"}) {
        DDA::eAttributes modes = DDA::EnumValue(kEmitModeNames);
        modes.Set(DDA::eAttributes::Saved, mode != ModeAll);
        DDA::PropertyIntAttr("mode", mode, modes);
        DDA::PropertyIntAttr("count", count, DDA::eAttributes(DDA::eAttributes::Saved, count >= 0));
    }
}

void eCmd_emit::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    // Explicitly selected crew takes the place of the mode in the summary, just as it does in
    // execution. A mode outside the table shows "?".
    if (crew.IsDefault())
        text.Append(mode >= ModeAll && mode <= ModeCrew ? kEmitModeNames[mode] : "?");
    else
        crew.AppendSummary(text);
    text.EndWord();
    text.Append("=>" + std::string(waypoint.Str()));
}

void eCmd_emit::VisitReferences(eSearch& search)
{
    eActorCommand::VisitReferences(search);
    crew.VisitReferences(search);
    search.VisitWaypoint(waypoint);
}

// Overrides the entity step, not the actor step, so that carriers which are no actors are handled
// too. An actor carrier receives an order and empties when it carries that out; any other entity
// lets its occupants out during this call. In both cases, a crew selector changed from its default
// picks the units and mode and count are not used.
void eCmd_emit::ExecuteForEntity(eEntityTarget& target)
{
    eGameEntity* entity = target.entity;
    if (!entity)
        return;
    // The checks and drop flags of an actor command; a dead carrier's
    // occupants still get out.
    if (target.actor)
        eActorCommand::ExecuteForEntity(target);
    eRefPtr<eEmitToWaypoint> rule = eRefPtr<eEmitToWaypoint>::Adopt(new eEmitToWaypoint());
    rule->waypoint = waypoint;
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    Entity::eBoarder::eExit out;
    if (crew.IsDefault()) {
        if (target.actor) {
            // A mode other than passengers or crew counts as all.
            const int kind = mode == ModePassengers ? Order::eEmit::KindPassengers
                             : mode == ModeCrew     ? Order::eEmit::KindCrew
                                                    : Order::eEmit::KindAll;
            target.actor->AddOrder(Order::eEmit::Create(count, kind, rule.Get()), eActor::OrderMode{1, 0});
        } else if (mode == ModePassengers) {
            Core::LogWarning(kOrigin, 766,
                             Core::format("Unsupported EMIT_PASSENGERS from non-actor %1%") % eEntity::GetDebugName(entity));
        } else if (mode == ModeCrew) {
            Core::LogWarning(kOrigin, 776,
                             Core::format("Unsupported EMIT_CREW from non-actor %1%") % eEntity::GetDebugName(entity));
        } else {
            // A copy: each walk out changes the list.
            const std::vector<uint16_t> places = entity->GetPlacer().GetHumanPlaces();
            // With 5 occupied places, a count of 2 lets out 2, a count of 9 or -1 all 5, and a
            // count of 0 nobody.
            const size_t n = count < 0 ? places.size() : std::min(places.size(), size_t(count));
            // Holds the carrier through the loop, so it cannot be freed while its occupants are
            // still getting out.
            eRefPtr<eGameEntity> held(entity);
            for (size_t i = 0; i < n; ++i)
                entity->GetBoarder().Disembark(out, int(places[i]), rule.Get(), origin);
        }
        return;
    }
    // Soft links, because letting one unit out may destroy another that is still waiting in this
    // list.
    std::vector<SoftLink<eGameEntity>> units;
    for (eGameEntity* unit : crew.SelectActors(nullptr))
        units.emplace_back(unit);
    if (target.actor) {
        // The order is given ids, not pointers, since it is carried out later. Units that are gone
        // or are no actors are left out.
        std::vector<uint16_t> ids;
        for (const SoftLink<eGameEntity>& link : units)
            if (const eActor* unit = eActor::Cast(link.Get()))
                ids.push_back(unit->GetActorId());
        target.actor->AddOrder(Order::eEmit::CreateForUnits(ids, rule.Get()), eActor::OrderMode{1, 0});
        return;
    }
    eRefPtr<eGameEntity> held(entity);
    for (const SoftLink<eGameEntity>& link : units) {
        eGameEntity* unit = link.Get();
        if (!unit)
            continue;
        // The selector may also list units that are not aboard this entity; they have no place
        // here and are skipped.
        const int place = entity->GetPlacer().FindPlaceByOccupantId(unit->GetSlotId());
        if (place != Entity::ePlacer::kInvalidPlace)
            entity->GetBoarder().Disembark(out, place, rule.Get(), origin);
    }
}

void eCmd_wait::Describe()
{
    eActorCommand::Describe();
    DDA::PropertyRandom("time", time, DDA::eAttributes(DDA::eAttributes::Saved, !time.IsZero()));
}

void eCmd_wait::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    if (time.IsZero())
        return;
    char range[64];
    // A spread is shown as the two ends of the range: value 5 with spread 2 gives "3 7".
    if (time.spread != 0.0f)
        std::snprintf(range, sizeof range, "%g %g", double(time.value - time.spread), double(time.value + time.spread));
    else
        std::snprintf(range, sizeof range, "%g", double(time.value));
    text.Append(range);
}

void eCmd_wait::ExecuteForActor(eEntityTarget& target)
{
    if (!target.actor)
        return;
    // The wait order comes from a brain service that may not be installed or may return null; then
    // no order is added. The time is drawn separately for each actor, so with a spread the actors
    // of one command can wait for different times.
    const Actor::eBrainServices& services = Actor::BrainServices();
    if (eOrder* order = services.wait ? services.wait(time.Draw()) : nullptr)
        target.actor->AddOrder(order, eActor::OrderMode{1, 0});
}

void eCmd_follow_animation::Describe()
{
    eActorCommand::Describe();
    // An id past 16 bits names no entity: said where it is read, the order
    // it gives then fails in its first quant.
    DDA::PropertyIntAttr("entity", entity, DDA::eAttributes(DDA::eAttributes::Saved, entity != 0));
    // Warns only while text is being read, when there is a location to name. The value is kept as
    // read, so saving writes the same number back.
    const DDA::eContext* reading = DDA::CurrentContext();
    if (reading && reading->Reader() && (entity < 0 || entity > 0xFFFF))
        Core::LogWarning(kOrigin, 0,
                         Core::format("follow_animation: entity %1% is not a 16-bit object id%2%") % entity %
                             ReadingLocation());
    DDA::PropertyTagAttr("bone", bone, DDA::eAttributes(DDA::eAttributes::Saved, !bone.IsEmpty()));
}

void eCmd_follow_animation::AppendSummary(EditorText& text) const
{
    eActorCommand::AppendSummary(text);
    // Entity 0 with no bone is the form that cancels. Execution has no special case for it: the
    // order is created from these same values.
    if (entity == 0 && bone.IsEmpty()) {
        text.Append("cancel");
        return;
    }
    text.Append("E(" + std::to_string(entity) + ") ");
    text.Append("B(" + std::string(bone.Str()) + ")");
}

void eCmd_follow_animation::ExecuteForActor(eEntityTarget& target)
{
    if (target.actor)
        target.actor->AddOrder(Order::eFollowAnimation::Create(entity, bone), eActor::OrderMode{1, 0});
}

namespace {
// The registry links these objects themselves and does not copy them, so they must have static
// lifetime.
eCommandRecord g_actorToWaypoint{"actor_to_waypoint", &MakeCommand<eCmd_actor_to_waypoint>};
eCommandRecord g_emit{"emit", &MakeCommand<eCmd_emit>};
eCommandRecord g_actorToCover{"actor_to_cover", &MakeCommand<eCmd_actor_to_cover>};
eCommandRecord g_wait{"wait", &MakeCommand<eCmd_wait>};
Order::eEmitToRegistration g_emitToWaypoint;
eCommandRecord g_followAnimation{"follow_animation", &MakeCommand<eCmd_follow_animation>};
} // namespace

// The order of the calls is the order in which a walk from FirstCommandRecord meets the commands,
// whatever the order of the definitions above. The waypoint rule is registered under its class
// name with a creator of its own, apart from the command list.
void RegisterActorRouteCommands()
{
    RegisterCommand(g_emit);
    RegisterCommand(g_actorToCover);
    Order::RegisterEmitTo(g_emitToWaypoint, "eEmitToWaypoint",
                          []() -> Order::eEmitTo* { return new eEmitToWaypoint(); });
    RegisterCommand(g_actorToWaypoint);
    RegisterCommand(g_wait);
    RegisterCommand(g_followAnimation);
    RegisterUnitCommands();
}

} // namespace Helper
