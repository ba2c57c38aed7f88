/*
 * Implements four script commands that seat entities in a carrier, take them out, move them, or
 * order actors to board. Describe binds a command's properties, and ExecuteForEntity then does the
 * work on one target entity at a time. The linker treats that target as the carrier and hands it
 * to Link or Unlink, which first gather soft links or place indices and only then change the
 * carrier's places. The commands become known by name once RegisterLinkCommands has passed their
 * static records to RegisterCommand.
 */
#include "script/commands/eHelperCommandLinks.h"

#include "ai/eCannonExtender.h"
#include "ai/orders/eBoardOrders.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "entity/eEntityCommands.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "io/eResourceName.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eHelperCommandActor.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperWaypoint.h"
#include "units/actor/eActor.h"

#include <cmath>
#include <vector>

namespace Helper {

namespace {

constexpr const char* kOrigin = "eHelperCommandGameEntity";

// The values have to agree with eAction, since PropertyEnumTable works on the plain int member;
// the null name closes the table.
const DDA::eEnumName kLinkActions[] = {{"link", 0}, {"unlink", 1}, {nullptr, 0}};
const DDA::eEnumName kPlaceTypes[] = {{"any", 0},      {"mask", 1},    {"specific", 2},
                                      {"flexible", 3}, {"trailer", 4}, {nullptr, 0}};

// A place counts as free when it is neither disabled nor broken, has no live occupant and carries
// no reservation. Only Link asks this; Unlink takes places in whatever state they are.
bool IsFreePlace(const Entity::ePlacer::ePlace& place)
{
    return !(place.flags & (Entity::ePlacer::StateDisabled | Entity::ePlacer::StateBroken)) && !place.occupant.Get() &&
           !place.reservation;
}

// The carrier's place the entity occupies, found by its object id.
int PlaceOf(eGameEntity& carrier, const eGameEntity& entity)
{
    // Gives kInvalidPlace when the entity sits in none of this carrier's places, so callers
    // compare before releasing.
    return carrier.GetPlacer().FindPlaceByOccupantId(entity.GetSlotId());
}

} // namespace

// ---- unlink

void eCmd_unlink::ExecuteForEntity(eEntityTarget& target)
{
    eGameEntity* entity = target.entity;
    if (!entity)
        return;
    // The carrier comes from the entity's own link, so the script names only the occupant. An
    // entity without a carrier is passed over silently.
    eGameEntity* carrier = entity->GetPlaceLink().GetCarrier();
    if (!carrier)
        return;
    const int place = PlaceOf(*carrier, *entity);
    if (place == Entity::ePlacer::kInvalidPlace)
        return;
    // Keeps the carrier referenced until the function ends, as both branches below still work on
    // it while its occupant leaves.
    eRefPtr<eGameEntity> held(carrier);
    // Only a human leaving an actor goes through the boarder. Cargo, or a human in a carrier that
    // is no actor, has its place released directly.
    if (eActor::Cast(carrier) && (entity->GetKind() & eEntity::KindHuman)) {
        // The boarder finds the way out and starts the walk.
        Entity::eBoarder::eExit out;
        carrier->GetBoarder().Disembark(out, place, nullptr, Vector3(0.0f, 0.0f, 0.0f));
    } else {
        carrier->GetPlacer().ReleasePlace(place);
    }
}

// ---- linker

eCmd_linker::eCmd_linker()
{
    entities.Init(eSelector::KindEntities, 1);
}

void eCmd_linker::Describe()
{
    eGameEntityCommand::Describe();
    // Link is the default action, so it is marked as not to be saved; the other properties here
    // follow the same pattern.
    const DDA::eAttributes saved(DDA::eAttributes::Saved, action != ActionLink);
    DDA::PropertyEnumTable("action", action, kLinkActions, &saved);
    DDA::PropertyServerAttr("entities", entities, DDA::eAttributes(DDA::eAttributes::Saved, !entities.IsDefault()));
    if (DDA::eSectionScope section{"place"}) {
        const DDA::eAttributes type(DDA::eAttributes::Saved, placeType != PlaceAny);
        DDA::PropertyEnumTable("type", placeType, kPlaceTypes, &type);
        // The name means something only for a mask or an exact name. The type has to be bound
        // before this test, which reads placeType.
        if (placeType == PlaceMask || placeType == PlaceSpecific)
            DDA::PropertyStringAttr("name", placeName, DDA::eAttributes(DDA::eAttributes::Saved, !placeName.empty()));
    }
}

// Linking into the exact place "driver" gives "L", the selector's own summary, then "P:driver".
// The any, flexible and trailer types add no place text.
void eCmd_linker::AppendSummary(EditorText& text) const
{
    eGameEntityCommand::AppendSummary(text);
    if (action == ActionLink)
        text.Append("L");
    else if (action == ActionUnlink)
        text.Append("U");
    entities.AppendSummary(text);
    text.EndWord();
    if (placeType == PlaceMask)
        text.Append("M:" + placeName);
    else if (placeType == PlaceSpecific)
        text.Append("P:" + placeName);
}

void eCmd_linker::VisitReferences(eSearch& search)
{
    eGameEntityCommand::VisitReferences(search);
    entities.VisitReferences(search);
}

// Decides by placeType alone: with PlaceSpecific and placeName "driver", only a place named
// exactly "driver" passes. PlaceTrailer falls to the default and matches nothing. The flexible
// case serves Unlink only, because Link returns before it looks at places.
bool eCmd_linker::Matches(const std::string& name, uint32_t flags) const
{
    switch (placeType) {
    case PlaceAny:
        return true;
    case PlaceMask:
        return IO::MatchWildcard(name, placeName);
    case PlaceSpecific:
        return name == placeName;
    case PlaceFlexible:
        return (flags & Entity::ePlacer::StateFlexible) != 0;
    default:
        return false;
    }
}

void eCmd_linker::ExecuteForEntity(eEntityTarget& target)
{
    if (!target.entity)
        return;
    // The carrier is passed on by reference, so it is held here for as long as Link or Unlink
    // runs.
    eRefPtr<eGameEntity> held(target.entity);
    if (action == ActionLink)
        Link(*target.entity);
    else if (action == ActionUnlink)
        Unlink(*target.entity);
}

void eCmd_linker::Link(eGameEntity& carrier)
{
    // With no entities chosen there is nothing to seat. Unlink reads the same default selector
    // differently, as a request to empty places.
    if (entities.IsDefault())
        return;
    // Linking one entity may affect later ones, so the list holds soft links and each is resolved
    // again at its turn. Entities already linked are left out from the start.
    std::vector<SoftLink<eGameEntity>> list;
    for (eGameEntity* entity : entities.SelectEntities(nullptr))
        if (entity && !entity->IsLinked())
            list.emplace_back(entity);
    // Structure parts are joined without using up places, so the whole list goes to the carrier
    // whatever places it has.
    if (placeType == PlaceFlexible) {
        for (const SoftLink<eGameEntity>& link : list)
            if (eGameEntity* entity = link.Get())
                Entity::LinkToStructure(*entity, carrier);
        return;
    }
    if (placeType == PlaceTrailer) {
        for (const SoftLink<eGameEntity>& link : list) {
            eGameEntity* entity = link.Get();
            if (!entity)
                continue;
            // The extender has to be in state 1 before the bones are linked. An entity without an
            // extender is linked just the same.
            if (Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(entity))
                if (cannon->GetState() != 1)
                    cannon->SetState(1);
            // The carrier comes first here, while LinkToStructure above takes the entity first.
            Entity::LinkByBones(carrier, *entity, false, false);
        }
        return;
    }
    Entity::ePlacer& placer = carrier.GetPlacer();
    // The indices are collected before any linking, because seating an entity changes what
    // IsFreePlace would answer.
    std::vector<int> places;
    for (size_t i = 0; i < placer.GetPlaces().size(); ++i) {
        const Entity::ePlacer::ePlace& place = placer.GetPlaces()[i];
        if (IsFreePlace(place) && Matches(place.name.Str(), place.flags))
            places.push_back(int(i));
    }
    // Pairs places with entities in order, skipping links that have gone null. With free places 0,
    // 2 and 5 and the list A, gone, B, A gets place 0, B gets place 2, and the loop ends at 5 with
    // no entity left.
    size_t next = 0;
    for (int index : places) {
        eGameEntity* entity = nullptr;
        while (next < list.size() && !(entity = list[next].Get()))
            ++next;
        if (!entity)
            break;
        // Moves on before the result is known, so a refused entity is not tried on the next place.
        ++next;
        // The placer refuses a place already used and a carrier seated in
        // what it carries itself.
        if (!placer.LinkToPlace(entity, index))
            Core::LogWarning(kOrigin, __LINE__,
                             Core::format("Link failed: %s to %s") % eEntity::GetDebugName(entity).c_str() %
                                 eEntity::GetDebugName(&carrier).c_str());
    }
}

// Works in one of two ways: chosen entities are taken out wherever they sit and placeType is
// ignored, or, with a default selector, the places that pass Matches are released.
void eCmd_linker::Unlink(eGameEntity& carrier)
{
    Entity::ePlacer& placer = carrier.GetPlacer();
    if (!entities.IsDefault()) {
        std::vector<SoftLink<eGameEntity>> list;
        for (eGameEntity* entity : entities.SelectEntities(nullptr))
            list.emplace_back(entity);
        for (const SoftLink<eGameEntity>& link : list) {
            eGameEntity* entity = link.Get();
            if (!entity)
                continue;
            // A towed entity is let go through its own link, without a search among the carrier's
            // places.
            if (entity->GetPlaceLink().GetKind() == Entity::ePlaceLink::KindTowed) {
                entity->GetPlaceLink().Unlink();
                entity->SetTransform(nullptr, nullptr);
                continue;
            }
            const int place = PlaceOf(carrier, *entity);
            if (place != Entity::ePlacer::kInvalidPlace)
                placer.ReleasePlace(place);
        }
        return;
    }
    // The walk over the places ends before the first release. Occupancy is not tested, so empty
    // places that match are listed too.
    std::vector<int> places;
    for (size_t i = 0; i < placer.GetPlaces().size(); ++i) {
        const Entity::ePlacer::ePlace& place = placer.GetPlaces()[i];
        if (Matches(place.name.Str(), place.flags))
            places.push_back(int(i));
    }
    for (int index : places)
        placer.ReleasePlace(index);
}

// ---- placement

eCmd_placement::eCmd_placement()
{
    target.Init(eSelector::KindEntities, 1);
}

void eCmd_placement::Describe()
{
    eGameEntityCommand::Describe();
    DDA::PropertyServerAttr("target", target, DDA::eAttributes(DDA::eAttributes::Saved, !target.IsDefault()));
    DDA::PropertyTagAttr("target_waypoint", targetWaypoint,
                         DDA::eAttributes(DDA::eAttributes::Saved, !targetWaypoint.IsEmpty()));
    DDA::PropertyBoolAttr("clone", clone, DDA::eAttributes(DDA::eAttributes::Saved, clone));
    DDA::PropertyBoolAttr("ignore_z", ignoreZ, DDA::eAttributes(DDA::eAttributes::Saved, ignoreZ));
}

void eCmd_placement::VisitReferences(eSearch& search)
{
    eGameEntityCommand::VisitReferences(search);
    target.VisitReferences(search);
}

// ---- board

eCmd_board::eCmd_board()
{
    vehicle.Init(eSelector::KindEntities, 1);
}

void eCmd_board::Describe()
{
    eGameEntityCommand::Describe();
    DDA::PropertyServerAttr("vehicle", vehicle, DDA::eAttributes(DDA::eAttributes::Saved, !vehicle.IsDefault()));
    DDA::PropertyTagAttr("place", place, DDA::eAttributes(DDA::eAttributes::Saved, !place.IsEmpty()));
}

void eCmd_board::VisitReferences(eSearch& search)
{
    eGameEntityCommand::VisitReferences(search);
    vehicle.VisitReferences(search);
}

// Takes the first vehicle in selection order that lies within the radius, not the nearest, and
// ignores height. With radius 50 around (0, 0), vehicles at (60, 0), (30, 40) and (10, 0) give the
// third, since the second is at exactly 50. A radius below 1 means no limit.
void eCmd_board::ExecuteForEntity(eEntityTarget& record)
{
    eActor* actor = eActor::Cast(record.entity);
    if (!actor)
        return;
    eGameEntity* chosen = nullptr;
    for (eGameEntity* candidate : vehicle.SelectEntities(nullptr)) {
        if (!candidate)
            continue;
        const Vector3& at = candidate->GetPlacement().T;
        if (record.radius < 1.0f || std::hypot(at.x - record.x, at.y - record.y) < record.radius) {
            chosen = candidate;
            break;
        }
    }
    // Boarding is left to the order, so the actor is not seated yet when the command returns.
    // Without a vehicle nothing is ordered.
    if (chosen)
        actor->AddOrder(Order::eBoard::Create(chosen, place), eActor::OrderMode{1, 0});
}

void eCmd_placement::ExecuteForEntity(eEntityTarget& record)
{
    eGameEntity* entity = record.entity;
    if (!entity)
        return;
    Vector3 point(0.0f, 0.0f, 0.0f);
    // The first selected entity wins over the waypoint, which is tried only when the selection is
    // empty or starts with null. With neither, nothing moves.
    const eEntityList& targets = target.SelectEntities(nullptr);
    if (!targets.empty() && targets.front()) {
        point = targets.front()->GetPlacement().T;
    } else if (const eWaypoint* waypoint = targetWaypoint.IsEmpty() ? nullptr : Waypoints().Find(targetWaypoint)) {
        point = waypoint->GetPosition();
    } else {
        return;
    }
    // Keeps the entity's own height: an entity at z 5 sent to (10, 20, 80) goes to (10, 20, 5).
    if (ignoreZ)
        point.z = entity->GetPlacement().T.z;
    eGameEntity* moved = entity;
    if (clone) {
        eActor* prototype = eActor::Cast(entity);
        // Only an inactive actor can serve as a prototype. An active entity and one that is no
        // actor both end here, under the same warning.
        if (!entity->IsInactive() || !prototype) {
            Core::LogWarning(kOrigin, 629,
                             Core::format("Can't clone entity %1% because it's not inactive") %
                                 eEntity::GetDebugName(entity));
            return;
        }
        eActor* copy = CloneInactiveActor(*prototype, point);
        if (!copy)
            return;
        // From here on the copy is what moves; the prototype stays where it was.
        moved = copy;
    }
    moved->SetTransform(&point, nullptr);
}

namespace {
// The name in a record repeats what the command's GetName returns, so the two have to be changed
// together.
eCommandRecord g_unlink{"unlink", &MakeCommand<eCmd_unlink>};
eCommandRecord g_linker{"linker", &MakeCommand<eCmd_linker>};
eCommandRecord g_placement{"placement", &MakeCommand<eCmd_placement>};
eCommandRecord g_board{"board", &MakeCommand<eCmd_board>};
} // namespace

// A new command needs both a record above and a line here.
void RegisterLinkCommands()
{
    RegisterCommand(g_unlink);
    RegisterCommand(g_linker);
    RegisterCommand(g_placement);
    RegisterCommand(g_board);
}

} // namespace Helper
