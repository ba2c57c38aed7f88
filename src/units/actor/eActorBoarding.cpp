// What boarding walks ask of actors, their state machines, chassis and
// inventories: the actor side of the boarder's services.
#include "units/actor/eActorBoarding.h"

#include "entity/physics/eBoarder.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

namespace Actor {

namespace {

// The cast is unchecked, so the entity must really be an eActor. The services for player, walk-in
// and movement test IsActor before calling this; the others depend on the boarder passing an
// actor.
eActor& AsActor(eGameEntity& entity)
{
    return static_cast<eActor&>(entity);
}

const eActor& AsActor(const eGameEntity& entity)
{
    return static_cast<const eActor&>(entity);
}

bool IsActor(const eGameEntity& entity)
{
    return (entity.GetKind() & eEntity::KindActor) != 0;
}

// A linear scan that stops at the first selected actor of the given player. Null entries in the id
// table are skipped, and a player with no selected actor gets false.
bool PlayerHoldsLock(uint8_t player)
{
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetPlayer() == player && actor->HasActorFlag(eActor::FlagSelected))
            return true;
    return false;
}

// The item put away at boarding, still in the human's own box.
bool HasPutAwayItem(const eGameEntity& human)
{
    // Nothing was put away if the service is not installed, if it returns no slot, or if the slot
    // is empty, so the box is searched only with a real item in hand.
    const Inventory::eInventoryServices& services = Inventory::InventoryServices();
    if (!services.rememberedHandStuff)
        return false;
    eStuff** slot = services.rememberedHandStuff(const_cast<eGameEntity&>(human));
    if (!slot || !*slot)
        return false;
    // The search goes by the remembered item's tags, not by its address, so a cell matching those
    // tags counts as the item.
    Inventory::eLocation location = Inventory::eLocation::AtBox(Inventory::GetBox(&human));
    return location.NextMatchingCell((*slot)->allTags);
}

// Stowing needs a carrier with a box, an item in the right hand and the tag on that item; if one
// is absent the answer is false.
bool StowsInCarrier(const eGameEntity& human, const eGameEntity& carrier)
{
    const eStuff* stuff = Inventory::GetRightHandStuff(&human);
    return Inventory::GetBox(&carrier) && stuff && Inventory::StuffHasTag(stuff, "drop_to_vehicle_when_board");
}

// Makes no checks of its own for the box or the held item; StowsInCarrier is the question that
// covers both.
int StowInCarrier(eGameEntity& human, eGameEntity& carrier)
{
    Inventory::eOperationRequest request("Xchange");
    request.from = Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(&human));
    request.to = Inventory::eLocation::AtBox(Inventory::GetBox(&carrier));
    request.actor = &human;
    // Stays -1 if Submit assigns no id, and that value then goes back to the caller, who polls
    // isOperationDone with the id.
    int id = -1;
    request.Submit(id);
    return id;
}

} // namespace

// Fills the boarder's service table with plain functions and lambdas without captures, so no entry
// holds state that could go stale. An entry added here needs its counterpart in
// RemoveBoardingServices.
void InstallBoardingServices()
{
    Entity::eBoarderServices& services = Entity::BoarderServices();
    services.actorId = [](const eGameEntity& actor) { return AsActor(actor).GetActorId(); };
    services.findActor = [](uint16_t id) -> eGameEntity* { return Scene::FindActorById(id); };
    // Anything that is not an actor reports kNoPlayer, which keeps the unchecked cast away from
    // it.
    services.player = [](const eGameEntity& actor) { return IsActor(actor) ? AsActor(actor).GetPlayer() : eActor::kNoPlayer; };
    services.setPlayer = [](eGameEntity& actor, uint8_t player) { AsActor(actor).SetPlayerIfDifferent(player); };
    services.mayControl = [](const eGameEntity& actor, uint8_t player) {
        return eActor::IsControllableBy(&AsActor(actor), player);
    };
    services.playerHoldsLock = &PlayerHoldsLock;
    services.setActorFlag = [](eGameEntity& actor, uint32_t flag, bool on) { AsActor(actor).SetActorFlag(flag, on); };
    services.refreshSelectionMarker = [](eGameEntity& actor) { AsActor(actor).UpdateSelectionMarker(); };
    // An actor without a state machine ignores the call silently, as it does for stopping requests
    // and running the machine.
    services.setFsmState = [](eGameEntity& actor, const eTag& state) {
        if (AsActor(actor).HasFsm())
            AsActor(actor).GetFsm().SetState(state);
    };
    // The request's source names the chain its requests share, so the walk
    // stops its own requests and no others.
    services.fsmRequest = [](eGameEntity& actor, int code, const eTag& name, const eTag& source) {
        // Without a state machine the result is false, the same as for a refused request. The
        // chain name must be the same string that stopFsmRequests passes to StopChain.
        return AsActor(actor).HasFsm() && AsActor(actor).GetFsm().Request(code, name, 0, source.Str());
    };
    services.stopFsmRequests = [](eGameEntity& actor, const eTag& source) {
        if (AsActor(actor).HasFsm())
            AsActor(actor).GetFsm().StopChain(source.Str());
    };
    // Updates the state machine inside the call, so a walk need not wait for the actor's own
    // update.
    services.runFsm = [](eGameEntity& actor) {
        if (AsActor(actor).HasFsm())
            AsActor(actor).GetFsm().Update();
    };
    services.freeHands = [](eGameEntity& human) { return Inventory::FreeHands(&human, false); };
    services.stowsInCarrier = &StowsInCarrier;
    services.stowInCarrier = &StowInCarrier;
    services.hasPutAwayItem = &HasPutAwayItem;
    services.takeBackToRight = [](eGameEntity& human) { return Inventory::TakeRememberedToRight(&human); };
    services.isOperationDone = [](const eGameEntity& human, int id) { return Inventory::IsOperationDone(&human, id); };
    // Only an actor's chassis can forbid walking in; a carrier of another kind is open by default.
    services.walkInAllowed = [](const eGameEntity& carrier) {
        return !IsActor(carrier) || AsActor(carrier).GetChassis().AllowsWalkIn();
    };
    // Movement is read from the signals the chassis has sent, and an entity that is not an actor
    // counts as standing still.
    services.isMoving = [](const eGameEntity& human) {
        return IsActor(human) && (AsActor(human).GetChassis().sentSignals & eChassis::SignalMoving) != 0;
    };
}

// Clears each entry that InstallBoardingServices sets, so the boarder keeps no pointers into this
// module. Callers must test an entry before using it once this has run.
void RemoveBoardingServices()
{
    Entity::eBoarderServices& services = Entity::BoarderServices();
    services.actorId = nullptr;
    services.findActor = nullptr;
    services.player = nullptr;
    services.setPlayer = nullptr;
    services.mayControl = nullptr;
    services.playerHoldsLock = nullptr;
    services.setActorFlag = nullptr;
    services.refreshSelectionMarker = nullptr;
    services.setFsmState = nullptr;
    services.fsmRequest = nullptr;
    services.stopFsmRequests = nullptr;
    services.runFsm = nullptr;
    services.freeHands = nullptr;
    services.stowsInCarrier = nullptr;
    services.stowInCarrier = nullptr;
    services.hasPutAwayItem = nullptr;
    services.takeBackToRight = nullptr;
    services.isOperationDone = nullptr;
    services.walkInAllowed = nullptr;
    services.isMoving = nullptr;
}

} // namespace Actor
