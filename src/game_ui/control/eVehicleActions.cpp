// The kinds that put units into and out of vehicles and buildings, couple
// guns to tractors, repair, call reinforcements and recruit allies:
// "board", "emit", "enter", "attach", "detach", "repair", "reinforce" and
// "call_ally". Main thread, inside quants.
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eActionKindSupport.h"

#include "ai/orders/eAttachOrder.h"
#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "core/eFormat.h"
#include "entity/eVolume.h"
#include "entity/physics/eBoarder.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eInterfaceCommands.h"
#include "game_ui/control/eSelectCommands.h"
#include "geometry/eMatrix.h"
#include "scene/battle/eScene.h"
#include "scene/eScenePlayers.h"
#include "animation/eBone.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eSquad.h"
#include "units/eActorParts.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <limits>
#include <vector>

namespace Interface::Action {

namespace {

// Checked with >= in e_call_ally::IsAvailableFor: at 10, a player with nine counted men may take
// one more, a player with ten may not.
Core::eConsoleVarInt g_maxRecruitCount("g_maxRecruitCount", 10);
Core::eConsoleVarBool v_showControlledUnits("v_showControlledUnits", false);

constexpr int32_t kEventReinforceChosen = 1082;
constexpr int kTalkBoard = 14;
constexpr uint32_t kRecruitRequest = 1991;
constexpr int32_t kSquadChanged = 21;
// Shared by CanRecruit and the sphere of PerformOnDoubleClick, so a double click searches as far
// as a targeted call reaches. A man at exactly 300 still passes CanRecruit, since only a greater
// distance is refused.
constexpr float kRecruitReach = 300.0f;
constexpr size_t kSquadLimit = 10;

// Set by ChooseReinforcement and used up by e_reinforce::Perform. A negative value means nothing
// is chosen.
int32_t g_chosenReinforcement = -1;

// A null actor gives false, so callers can pass the result of a cast straight in and let the
// answer serve as their null check.
bool Flag(const eActor* actor, const char* name)
{
    return actor && actor->HasFlag(eActor::FindAbleFlag(eTag(name)));
}

// The link kind is read only after IsLinked has said yes; a null or unlinked actor counts as not
// towed.
bool IsTowed(const eActor* actor)
{
    return actor && actor->IsLinked() && actor->GetPlaceLink().GetKind() == Entity::ePlaceLink::KindTowed;
}

// Looks from the tractor's side. A towed gun is the occupant of one of the unit's places like a
// passenger, so the kind of the occupant's own link has to tell them apart.
bool IsTowing(const eActor& unit)
{
    for (const Entity::ePlacer::ePlace& place : unit.GetPlacer().GetPlaces())
        if (const eGameEntity* occupant = place.occupant.Get())
            if (occupant->IsLinked() && occupant->GetPlaceLink().GetKind() == Entity::ePlaceLink::KindTowed)
                return true;
    return false;
}

bool HasFreePlace(const eGameEntity& entity)
{
    for (const Entity::ePlacer::ePlace& place : entity.GetPlacer().GetPlaces())
        if (place.IsFree())
            return true;
    return false;
}

// Null component slots are skipped, and StateBroken is the one state that counts.
bool HasBrokenComponent(const eActor& actor)
{
    for (const Actor::eComponent* component : actor.Components())
        if (component && component->state == Actor::eComponentGeneric::StateBroken)
            return true;
    return false;
}

// ---- board

class e_board : public eGeneric
{
public:
    // Judges the target alone; whether a given man can climb in is left to IsUsableBy. A towed gun
    // is refused even with a free place, and a vehicle without a free place is no target at all.
    bool AcceptsTarget(const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        return actor && Flag(actor, "select") && !IsTowed(actor) &&
               eActor::CanBeUsedBy(actor, Scene::GetCurrentPlayer()) && HasFreePlace(*actor);
    }
    // The right hand decides for a man with the crew flag: empty passes, and a held item passes if
    // it has at least one of the three tags. Anything else in that hand keeps him out.
    bool IsUsableBy(eActor* unit) const override
    {
        if (!Flag(unit, "crew"))
            return false;
        const eStuff* held = Inventory::GetRightHandStuff(unit);
        if (!held)
            return true;
        for (const char* tag : {"weapon", "smallitemin1hand", "repair_kit"})
            if (held->nameTags.Contains(eTag(tag)))
                return true;
        return false;
    }
    bool CanPerform(uint8_t, eActor* active, const eTarget&) const override { return IsUsableBy(active); }
    // One selected member brings his squad along. CanPerform asks about the active unit only, so
    // Start has to ask IsUsableBy again for each man it is given.
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        eGeneric::Perform(ExpandToSquad(units), target, modifiers);
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        eActor* vehicle = eActor::Cast(target.anchor.GetActor());
        if (!vehicle || !IsUsableBy(unit))
            return;
        // The talk event is kept to targets tagged vehicle; other boardable targets get the order
        // without it.
        if (HasTag(*vehicle, "vehicle"))
            Actor::RaiseTalkEvent(unit, kTalkBoard, 0);
        // The empty tag asks for no particular place, unlike e_enter, which passes the name of the
        // place it found.
        GiveOrder(*unit, Order::eBoard::Create(vehicle, eTag()), mode, delay);
    }
};

// ---- emit

class e_emit : public eGeneric
{
public:
    bool IsAvailableFor(eActor* unit) const override { return unit && !unit->GetPlacer().GetHumanPlaces().empty(); }
    bool CanPerform(uint8_t, eActor*, const eTarget& target) const override
    {
        return target.anchor.GetKind() == eAnchor::KindPoint;
    }
    void Start(eActor* vehicle, const eTarget& target, int32_t mode, int32_t delay) override
    {
        if (!vehicle)
            return;
        // Both branches pass the rule on as a raw pointer; this reference keeps it alive until the
        // method returns.
        eRefPtr<Order::eEmitTo> rule(new Order::eEmitToPoint(target.anchor.GetPoint()));
        const uint8_t player = Interface::ActingPlayer();
        Entity::ePlacer& placer = vehicle->GetPlacer();
        // A player number outside the valid range is treated like the owner, so only a different,
        // valid player reaches the loop below.
        if (player >= Scene::kMaxPlayers || player == vehicle->GetPlayer()) {
            // Passengers aboard: only they get out, the crew stays at its
            // places; a vehicle of crew alone lets everyone out.
            bool passengers = false;
            for (uint16_t index : placer.GetHumanPlaces())
                passengers = passengers || !placer.IsPlaceTaken(index);
            GiveOrder(*vehicle, Order::eEmit::Create(-1, passengers ? 1 : 3, rule.Get()), mode, delay);
            return;
        }
        // An ally's truck lets out only the commanding player's soldiers. A
        // copy of the list: a walk out may take a place off it at once.
        const std::vector<uint16_t> seated = placer.GetHumanPlaces();
        // The occupant is looked up anew on each pass, because an earlier Disembark may have
        // changed the places. These men leave directly, without an order, so mode and delay have
        // no effect here.
        for (uint16_t index : seated) {
            eActor* occupant = eActor::Cast(placer.GetPlaces()[index].occupant.Get());
            if (occupant && occupant->GetPlayer() == player) {
                Entity::eBoarder::eExit exit;
                vehicle->GetBoarder().Disembark(exit, index, rule.Get(), target.anchor.GetPoint());
            }
        }
    }
};

// ---- enter

struct eFoundPlace
{
    // Index into the entity's GetPlaces() list, -1 until a search fills it. Start does not rely on
    // it: it asks FindFreePlace for an index by name.
    int place = -1;
    eGameEntity* entity = nullptr;
    eTag name;
};

// Puts men into places chosen through the volume the target points at. FindPlace picks the place,
// m_reserved keeps the men of one command apart, and Start turns the choice into a direct move or
// into orders.
class e_enter : public eGeneric
{
public:
    bool AcceptsTarget(const eTarget& target) const override
    {
        eFoundPlace found;
        return FindPlace(target, found);
    }
    bool IsAvailableFor(eActor* unit) const override { return unit && (unit->GetKind() & eEntity::KindHuman); }
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        eFoundPlace found;
        return IsAvailableFor(active) && FindPlace(target, found);
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        // Reservations belong to one command. They are dropped here rather than at the end, so
        // they last until the next Perform.
        m_reserved.clear();
        std::vector<eActor*> expanded = ExpandToSquad(units);
        // Each Start takes the place nearest the target point that is still unreserved, so the
        // order of the list decides who sits where. The first squad leader found is moved to the
        // front to give him first choice.
        for (size_t i = 0; i < expanded.size(); ++i)
            if (expanded[i] && expanded[i]->GetBrain() && expanded[i]->GetBrain()->IsSquadLeader()) {
                std::swap(expanded[0], expanded[i]);
                break;
            }
        eGeneric::Perform(expanded, target, modifiers);
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        eFoundPlace found;
        if (!unit || !FindPlace(target, found))
            return;
        Entity::ePlacer& placer = found.entity->GetPlacer();
        // FindPlace can return an occupied place through its fallback, so a free one of that name
        // must be confirmed here. Without one the man gets no order and reserves nothing.
        const int free = placer.FindFreePlace(found.name, true, false);
        if (free < 0)
            return;
        // An order does not fill the place yet, so it would still look free to the next man of the
        // same command. The reservation makes his search pass over it.
        m_reserved.push_back(found);
        eGameEntity* carrier = unit->IsLinked() ? unit->GetCarrier() : nullptr;
        // Stays -1 for a man who has no carrier or is not found in the carrier's places; he then
        // takes the route of a man on foot below.
        const int own = carrier ? carrier->GetPlacer().FindPlaceOfOccupant(*unit) : -1;
        if (carrier && own >= 0) {
            // When both entities share one boarder, or one of them carries the other, the man
            // changes places directly without stepping out. That happens at once, so mode and
            // delay are not used.
            if (&carrier->GetBoarder() == &found.entity->GetBoarder() ||
                carrier->GetCarrier() == found.entity || found.entity->GetCarrier() == carrier) {
                Entity::eBoarder::MovePlaceToPlace(*carrier, own, *found.entity, free);
                return;
            }
            // Getting out takes the caller's mode and delay. The move to the new place follows in
            // mode 1, the mode e_call_ally::Perform picks for Shift, with no delay of its own.
            GiveOrder(*unit, Order::eLeave::Create(), mode, delay);
            GiveOrder(*unit, Order::eMoveToPlace::Create(found.entity, found.name), 1, 0);
            return;
        }
        std::vector<eTag> doors;
        // Only the answer matters, the list of doors is not used further. With an entry door for
        // this place the man boards through it, otherwise he is sent to the place itself.
        if (found.entity->GetBoarder().FindEntryDoors(*unit, free, doors))
            GiveOrder(*unit, Order::eBoard::Create(found.entity, found.name), mode, delay);
        else
            GiveOrder(*unit, Order::eMoveToPlace::Create(found.entity, found.name), mode, delay);
    }

private:
    // Compares entity and name, not the index, so places of one entity that share a name are held
    // back together.
    bool Reserved(const eGameEntity* entity, const eTag& name) const
    {
        for (const eFoundPlace& entry : m_reserved)
            if (entry.entity == entity && entry.name == name)
                return true;
        return false;
    }
    // Among the entity's free places with a bone, the one nearest the point.
    bool SearchEntity(eGameEntity& entity, const Vector3& point, eFoundPlace& best, float& bestDistance) const
    {
        bool any = false;
        const std::vector<Entity::ePlacer::ePlace>& places = entity.GetPlacer().GetPlaces();
        for (size_t i = 0; i < places.size(); ++i) {
            const Entity::ePlacer::ePlace& place = places[i];
            // A place without a bone has no position to measure, so it must be skipped before the
            // bone is read below.
            if (!place.linkBone || !place.IsFree() || Reserved(&entity, place.name))
                continue;
            // Squared lengths suffice for comparing: distances 3 and 2 become 9 and 4, and the
            // order is the same. On a tie the earlier place stays, since only a smaller value
            // replaces it.
            const float d = (place.linkBone->GetWorldMatrix().T - point).LengthSq();
            if (d < bestDistance) {
                bestDistance = d;
                best = {int(i), &entity, place.name};
                any = true;
            }
        }
        return any;
    }
    // Needs a volume whose description has the tag attach_any or attach; without one there is no
    // place, even on an entity with free seats. AcceptsTarget, CanPerform and Start all go through
    // here, so they agree on what counts as a target.
    bool FindPlace(const eTarget& target, eFoundPlace& out) const
    {
        eGameEntity* entity = const_cast<eGameEntity*>(AsGame(target.anchor.GetEntity()));
        Entity::eVolume* volume = target.anchor.GetVolume();
        const Entity::eVolumeGeneric* description = volume ? volume->GetDescription() : nullptr;
        if (!entity || !description ||
            (!description->tags.Contains(eTag("attach_any")) && !description->tags.Contains(eTag("attach"))))
            return false;
        // Starting at the largest float lets the first usable place win, whatever its distance.
        float bestDistance = std::numeric_limits<float>::max();
        if (SearchEntity(*entity, target.anchor.GetPoint(), out, bestDistance))
            return true;
        // Nothing free: the first place named by the volume, free or not.
        const std::vector<Entity::ePlacer::ePlace>& places = entity->GetPlacer().GetPlaces();
        // Because of this fallback a full vehicle can still be accepted as a target, provided the
        // volume's tags name one of its places. Start then stops at FindFreePlace.
        for (size_t i = 0; i < places.size(); ++i)
            if (description->tags.Contains(places[i].name)) {
                out = {int(i), entity, places[i].name};
                return true;
            }
        return false;
    }

    std::vector<eFoundPlace> m_reserved;
};

// ---- attach, detach

class e_attach : public eGeneric
{
public:
    bool AcceptsTarget(const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        return actor && Flag(actor, "select") && (HasTag(*actor, "tractor") || HasTag(*actor, "trailer"));
    }
    // A tractor qualifies only while it tows nothing, a trailer without that test. A unit that is
    // itself linked or belongs to no player is ruled out first.
    bool IsAvailableFor(eActor* unit) const override
    {
        if (!unit || unit->GetPlayer() == Scene::kNoPlayer || unit->IsLinked())
            return false;
        return (HasTag(*unit, "tractor") && !IsTowing(*unit)) || HasTag(*unit, "trailer");
    }
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (!IsAvailableFor(active) || !actor)
            return false;
        // CanCouple takes the tractor's side first and the trailer's second. The action may start
        // from either end, so the arguments are swapped when the active unit is not a tractor.
        return HasTag(*active, "tractor") ? Interface::CanCouple(*active, *actor) : Interface::CanCouple(*actor, *active);
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        if (unit)
            if (eActor* actor = eActor::Cast(target.anchor.GetActor()))
                GiveOrder(*unit, Order::eAttach::Create(actor), mode, delay);
        // Runs even when the target was no actor and no order was given.
        CancelForced(*this);
    }
};

class e_detach : public eGeneric
{
public:
    bool AcceptsTarget(const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        return actor && Flag(actor, "select") && HasTag(*actor, "trailer") && IsTowed(actor);
    }
    bool IsAvailableFor(eActor* unit) const override { return unit && IsTowing(*unit); }
    // The towed target must hang on the active unit itself; a gun behind another tractor is
    // refused. IsTowed also covers a null actor, so it has to come before GetCarrier.
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        return active && IsTowed(actor) && actor->GetCarrier() == active;
    }
    // The target only matters to CanPerform. Here the unit drops what it tows at once, without an
    // order.
    void Start(eActor* unit, const eTarget&, int32_t, int32_t) override
    {
        if (unit)
            Interface::Unhook(*unit);
        CancelForced(*this);
    }
    void PerformInstant(const std::vector<eActor*>& units) override
    {
        for (eActor* unit : units)
            if (unit)
                Interface::Unhook(*unit);
        CancelForced(*this);
    }
};

// ---- repair: the repair order comes with the repair kits

class e_repair : public eGeneric
{
public:
    // Two kinds of unit offer this: one with the repair flag, whatever its own state, and a
    // player's vehicle that may be repaired and has a broken component. The second kind is served
    // by PerformInstant, as Start gives orders only to units with the repair flag.
    bool IsAvailableFor(eActor* unit) const override
    {
        if (!unit || IsOutOfAction(unit, true))
            return false;
        if (Flag(unit, "repair"))
            return true;
        return HasTag(*unit, "vehicle") && unit->GetPlayer() != Scene::kNoPlayer && Flag(unit, "repaired") &&
               HasBrokenComponent(*unit);
    }
    // Looks at the target alone: it must belong to the current player or to nobody, and have
    // something broken. An ally's vehicle is refused.
    bool CanPerform(uint8_t, eActor*, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (!actor || (actor->GetPlayer() != Scene::kNoPlayer && actor->GetPlayer() != Scene::GetCurrentPlayer()))
            return false;
        return Flag(actor, "repaired") && HasBrokenComponent(*actor);
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (unit && actor && Flag(unit, "repair")) {
            GiveOrder(*unit, Order::eSmartRepair::Create(actor), mode, delay);
        }
        CancelForced(*this);
    }
    // Chosen on the panel: a vehicle that may be repaired mends itself.
    void PerformInstant(const std::vector<eActor*>& units) override
    {
        // Only the first unit of the list is switched to repair mode; the others are left as they
        // are.
        eActor* first = units.empty() ? nullptr : units.front();
        if (first && Flag(first, "repaired"))
            if (Actor::eBrain* brain = first->GetBrain())
                brain->SetRepairMode(1);
        CancelForced(*this);
    }
};

// ---- reinforce

class e_reinforce : public eGeneric
{
public:
    bool CanPerform(uint8_t, eActor*, const eTarget&) const override { return true; }
    void Perform(const std::vector<eActor*>&, const eTarget& target, uint8_t) override
    {
        // Sends the call as a command carrying the chosen index and the target point. Without a
        // choice no command is written, but the cleanup and the event below still run.
        if (g_chosenReinforcement >= 0) {
            Interface::eOperation call(Interface::eOperation::CallReinforcement);
            call.SetNumber(g_chosenReinforcement);
            call.SetPlayer(Interface::eOperation::kNoPlayer);
            call.SetPoint(target.anchor.GetPoint());
            Interface::WriteCommand(call);
        }
        // Reset before the event goes out, so a listener that asks ChosenReinforcement then gets
        // -1 and not the index just used.
        g_chosenReinforcement = -1;
        CancelForced(*this);
        eEventMessage chosen(kEventReinforceChosen);
        eEventDispatcher::Instance().Dispatch(chosen);
    }
};

// ---- call_ally

bool InPlay(const eActor& actor)
{
    if (actor.IsInactive())
        return false;
    if (actor.IsLinked()) {
        // A man in a place or hidden counts only through his carrier, which must be an active,
        // selectable actor. Other kinds of link, such as towed, do not matter.
        const int kind = actor.GetPlaceLink().GetKind();
        if (kind == Entity::ePlaceLink::KindPlace || kind == Entity::ePlaceLink::KindHidden) {
            const eActor* carrier = eActor::Cast(actor.GetCarrier());
            return carrier && Flag(carrier, "select") && !carrier->IsInactive();
        }
    }
    return true;
}

// Takes a man into the leader's squad, and changes his player if it differs. CanRecruit holds all
// the conditions and Recruit makes the changes without checking again, so each call of Recruit
// must follow a successful CanRecruit.
class e_call_ally : public eActionSquad
{
public:
    bool AcceptsTarget(const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        return actor && Flag(actor, "recruit") && HasTag(*actor, "human");
    }
    bool IsAvailableFor(eActor* leader) const override
    {
        if (!eActor::IsFreeHuman(leader))
            return false;
        int count = 0;
        // Read once before the loop, as the variable is switched off after it. A call that returns
        // earlier leaves the switch on for the next one.
        const bool show = v_showControlledUnits.value;
        Scene::eScene* scene = Scene::GetScene();
        if (!scene)
            return false;
        for (const eRefPtr<eEntity>& entry : scene->GetEntities()) {
            const eActor* actor = eActor::Cast(entry.Get());
            if (!actor || actor->GetPlayer() != leader->GetPlayer() || !Flag(actor, "select") ||
                !HasTag(*actor, "human") || !InPlay(*actor))
                continue;
            ++count;
            if (show)
                Core::eLogStream(1) << "count " << eEntity::GetDebugName(actor);
        }
        // One switching on logs one list.
        v_showControlledUnits.value = false;
        if (count >= g_maxRecruitCount.value)
            return false;
        // A leader without a squad passes, because Recruit makes one for him. Otherwise he must
        // command his squad and it must have room: with nine members a tenth may join, with ten
        // nobody may.
        Actor::eSquad* squad = Actor::eSquad::OfActor(*leader);
        if (!squad)
            return true;
        return squad->commander == leader && squad->members.size() < kSquadLimit;
    }
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        return CanRecruit(active, eActor::Cast(target.anchor.GetActor()));
    }
    // Goes by rank, not by distance: the first squad leader among the expanded units, or else the
    // first unit. Null only when the expanded list is empty.
    eActor* NearestAbleUnitOf(const std::vector<eActor*>& units) const
    {
        const std::vector<eActor*> expanded = ExpandToSquad(units);
        for (eActor* unit : expanded)
            if (unit && unit->GetBrain() && unit->GetBrain()->IsSquadLeader())
                return unit;
        return expanded.empty() ? nullptr : expanded.front();
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        // Every unit of the list then gets its own try. After one success the target has lost its
        // recruit flag, so CanRecruit turns the rest away.
        if (applyToAll) {
            eGeneric::Perform(ExpandToSquad(units), target, modifiers);
            return;
        }
        if (eActor* leader = NearestAbleUnitOf(units))
            Start(leader, target, (modifiers & ModShift) ? 1 : 5, 0);
    }
    // Recruits at once, without an order, and therefore ignores mode and delay.
    void Start(eActor* leader, const eTarget& target, int32_t, int32_t) override
    {
        eActor* other = eActor::Cast(target.anchor.GetActor());
        if (CanRecruit(leader, other))
            Recruit(*leader, *other);
    }
    void PerformOnDoubleClick(const std::vector<eActor*>& units) override
    {
        // Takes the first man in the sphere's list who passes CanRecruit, which need not be the
        // nearest, and stops after that one.
        if (eActor* leader = NearestAbleUnitOf(units))
            for (eGameEntity* entity : Interface::EntitiesInSphere(leader->GetPosition(), kRecruitReach)) {
                eActor* other = eActor::Cast(entity);
                if (CanRecruit(leader, other)) {
                    Recruit(*leader, *other);
                    break;
                }
            }
        CancelForced(*this);
    }

    bool CanRecruit(eActor* leader, eActor* other) const
    {
        if (!leader || !other || leader == other)
            return false;
        // IsAvailableFor walks the entities of the scene, so the cheap null and identity tests
        // come before it.
        if (!Actor::eSquad::IsEligibleMember(leader) || !IsAvailableFor(leader))
            return false;
        if (!Flag(other, "recruit") || !HasTag(*other, "human") || !Actor::eSquad::IsEligibleMember(other))
            return false;
        if ((other->GetPosition() - leader->GetPosition()).Length() > kRecruitReach)
            return false;
        Actor::eSquad* squad = Actor::eSquad::OfActor(*leader);
        if (squad && squad->IsMember(other))
            return false;
        // A man of the leader's own player can be recruited too, as long as he has the recruit
        // flag. Otherwise the two players must be allies.
        return leader->GetPlayer() == other->GetPlayer() ||
               Scene::GetPlayerRelation(leader->GetPlayer(), other->GetPlayer()) == Scene::RelationAlly;
    }

    static void Recruit(eActor& leader, eActor& other)
    {
        if (Actor::eBrain* brain = other.GetBrain())
            brain->PostRequest(kRecruitRequest);
        if (other.GetPlayer() != leader.GetPlayer())
            other.SetPlayer(leader.GetPlayer());
        // Works on a copy, so the leader does not get the recruited tag himself. The recruit's
        // former tags are replaced, not added to.
        eTags tags = leader.GetTags();
        tags.Insert(eTag("recruited"));
        other.SetTags(tags);
        // Both flags are set before the two refresh calls below. Clearing recruit is also what
        // keeps the man from being recruited a second time.
        other.SetAbleFlag(eActor::FindAbleFlag(eTag("select")), true);
        other.SetAbleFlag(eActor::FindAbleFlag(eTag("recruit")), false);
        other.ApplySelectable();
        other.UpdateSelectionMarker();
        Actor::eBrain* mine = other.GetBrain();
        const Actor::eBrain* theirs = leader.GetBrain();
        if (mine && theirs) {
            // Bits 0, 1, 10 and 11, that is 0xC03, come from the leader and the rest stay the
            // recruit's own. With 0x0F0F here and 0x0401 at the leader, 0x030C is kept and the
            // result is 0x070D.
            constexpr uint32_t kCopied = 0x3u | (0x3u << 10);
            mine->settings = (mine->settings & ~kCopied) | (theirs->settings & kCopied);
            mine->SetMoveMode(theirs->MoveMode());
        }
        Actor::eSquad* squad = Actor::eSquad::OfActor(leader);
        if (!squad) {
            squad = Actor::eSquad::Create({&leader}, true, 1);
            // IsAvailableFor demands that the leader command his squad, so a new squad has to name
            // him before he can recruit again.
            if (squad)
                squad->SetCommander(&leader);
        }
        if (!squad)
            return;
        squad->AddMember(other);
        // Sent after AddMember, so members who react find the squad as it now stands. Slots
        // without an actor are skipped.
        for (const Actor::eSquad::eMember& member : squad->members)
            if (member.actor)
                member.actor->SendMessage(kSquadChanged, 0);
    }
};

} // namespace

// The index is stored unchecked, and a negative one withdraws the choice.
void ChooseReinforcement(int32_t index)
{
    g_chosenReinforcement = index;
}

int32_t ChosenReinforcement()
{
    return g_chosenReinforcement;
}

void RegisterVehicleActionSwitches()
{
    g_maxRecruitCount.Register();
    v_showControlledUnits.Register();
}

// Returns a new object that the caller takes over, or null for a name not handled here. The name
// itself must not be null, since it is turned into a string_view at once.
eGeneric* CreateVehicleAction(const char* name)
{
    const std::string_view kind(name);
    if (kind == "board")
        return new e_board();
    if (kind == "emit")
        return new e_emit();
    if (kind == "enter")
        return new e_enter();
    if (kind == "attach")
        return new e_attach();
    if (kind == "detach")
        return new e_detach();
    if (kind == "repair")
        return new e_repair();
    if (kind == "reinforce")
        return new e_reinforce();
    if (kind == "call_ally")
        return new e_call_ally();
    return nullptr;
}

} // namespace Interface::Action
