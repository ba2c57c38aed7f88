// Items on the battlefield and first aid: "collect", "examine", "drop",
// "pour_in", "pour_out", "care", "injection" and "heal". The custom kinds
// run the instructions of their files first; what they do once the list
// has run out is here. Main thread, inside quants.
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eActionKindSupport.h"

#include "ai/humans/eHumanTreatment.h"
#include "ai/interaction/eIA_IfConditions.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eKitOrders.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/eGameControl.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eFuelBag.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <cmath>

namespace Interface::Action {

namespace {

constexpr int32_t kMessageItemsChanged = 17;
constexpr uint32_t kRevivable = Actor::eVitalityExtender::StateDying;

eGameEntity* TargetEntity(const eTarget& target)
{
    // The const is cast away because orders and item changes need an entity they can alter.
    // Callers take null to mean that no entity lies under the target, as with a bare point on the
    // ground.
    return const_cast<eGameEntity*>(AsGame(target.anchor.GetEntity()));
}

Inventory::eItem* HeldItem(const eActor* unit)
{
    // Null covers a missing unit, a missing right hand and an empty one alike, so callers need a
    // single test.
    Inventory::eHolder* hand = unit ? Inventory::GetRightHandHolder(unit) : nullptr;
    return hand ? hand->GetItem() : nullptr;
}

// The item record of an entity lying in the world.
Inventory::eItem* WorldItem(eGameEntity* entity)
{
    return entity ? Inventory::eLocation::AtEntity(entity).GetItem() : nullptr;
}


Actor::eFuelBag* FuelOf(eGameEntity* entity)
{
    // Null for anything but an actor with a vehicle chassis. The pour actions ask for an item
    // record first and come here second, so an entity that has one is never treated as a tank.
    eActor* actor = eActor::Cast(entity);
    if (!actor || !actor->GetChassis().IsPresent() || !actor->GetChassis().IsVehicle())
        return nullptr;
    return actor->GetChassis().GetFuelBag();
}

bool IsOutOfActionUnit(const eActor* unit)
{
    return IsOutOfAction(unit, true);
}

// ---- collect, examine

class e_collect : public eGeneric
{
public:
    bool IsAvailableFor(eActor* unit) const override
    {
        // The null test has to stay first, since HasTag takes the unit by reference.
        return unit && HasTag(*unit, "human") && !IsOutOfActionUnit(unit);
    }
    bool CanPerform(uint8_t, eActor*, const eTarget& target) const override
    {
        eGameEntity* entity = TargetEntity(target);
        // An entity linked to another one is not lying free, so it cannot be picked up.
        if (!entity || entity->IsLinked())
            return false;
        Inventory::eItem* item = WorldItem(entity);
        if (!item || !Carries(entity, "collectable"))
            return false;
        // A mine for which IsMined holds is refused, although it has an item record and the
        // "collectable" tag.
        if (Carries(entity, "mine") && Interaction::IsMined(*entity))
            return false;
        // People can be collected only when out of action, which is how a body gets carried.
        if (Carries(entity, "human") && !IsOutOfAction(entity, false))
            return false;
        // Highlighting is a side effect of the check, so it comes last: only a target that passed
        // every test lights up.
        Highlight(entity, eTag(), 0, false);
        return true;
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        // The target is looked up anew from its anchor, and without a unit or an entity no order
        // is given.
        if (unit)
            if (eGameEntity* entity = TargetEntity(target))
                GiveOrder(*unit, Order::eCollect::Create(entity), mode, delay);
    }
};

class e_examine : public eGeneric
{
public:
    bool IsAvailableFor(eActor* unit) const override
    {
        if (!unit)
            return false;
        if (HasTag(*unit, "human"))
            return !IsOutOfActionUnit(unit);
        // A vehicle may examine too, but only with a player, a chassis that is present and one
        // that is not broken. People need only be fit for action.
        const Actor::eChassis& chassis = unit->GetChassis();
        return HasTag(*unit, "vehicle") && unit->GetPlayer() != Scene::kNoPlayer && chassis.IsPresent() &&
               !chassis.IsBroken();
    }
    bool CanPerform(uint8_t, eActor* unit, const eTarget& target) const override
    {
        eGameEntity* entity = TargetEntity(target);
        // Having a box is what makes an entity worth examining. The unit itself is excluded.
        if (!entity || !unit || entity == unit || !Inventory::GetBox(entity))
            return false;
        GameControl::eGameControl* control = GameControl::eGameControl::Instance();
        // Without a game control this test is skipped and the target stays allowed.
        if (control && control->IsInExamination(entity))
            return false;
        // Entities that are no actors and actors without a player pass freely. An actor with a
        // player must carry the "select" flag and belong to the current player, so an enemy's box
        // stays closed.
        if (eActor* actor = eActor::Cast(entity))
            if (actor->GetPlayer() != Scene::kNoPlayer &&
                (!actor->HasFlag(eActor::FindAbleFlag(eTag("select"))) || actor->GetPlayer() != Scene::GetCurrentPlayer()))
                return false;
        Highlight(entity, eTag(), 0, false);
        return true;
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        if (unit)
            if (eGameEntity* entity = TargetEntity(target))
                GiveOrder(*unit, Order::eExamine::Create(entity), mode, delay);
    }
};

// ---- drop

void Request(const char* operation, eActor& unit, const Inventory::eLocation& from, const Inventory::eLocation& to)
{
    Inventory::eOperationRequest request(operation);
    request.actor = &unit;
    request.from = from;
    request.to = to;
}

class e_drop : public eCustom
{
public:
    bool IsAvailableFor(eActor* unit) const override
    {
        return unit && Inventory::GetRightHandStuff(unit) && !IsOutOfActionUnit(unit);
    }
    bool CanPerform(uint8_t, eActor* unit, const eTarget& target) const override
    {
        eGameEntity* entity = TargetEntity(target);
        // No entity means the item is dropped on the ground, which needs no further test.
        if (!entity)
            return true;
        if (entity == unit || !Inventory::GetBox(entity))
            return false;
        const eActor* actor = eActor::Cast(entity);
        // The box's owner must be the current player or nobody. An entity that is no actor has no
        // owner to check.
        return !actor || actor->GetPlayer() == Scene::kNoPlayer || actor->GetPlayer() == Scene::GetCurrentPlayer();
    }
    void OnInstructionsDone(Order::eCustomActionOrder&, eActor* unit, const eTarget& target) override
    {
        // The hand is looked up again instead of relying on the earlier check, because the
        // instructions have run in between and the item may be gone or used up.
        Inventory::eItem* held = HeldItem(unit);
        if (!held || !held->GetStuff() || held->GetAmount() <= 0)
            return;
        const Inventory::eLocation hand = Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(unit));
        eGameEntity* entity = TargetEntity(target);
        // A carried body always goes to the ground.
        if (held->GetStuff()->nameTags.Contains(eTag("human")) || !entity)
            Request("DropToGround", *unit, hand, Inventory::eLocation());
        else
            Request("XChange", *unit, hand, Inventory::eLocation::AtBox(Inventory::GetBox(entity)));
    }
};

// ---- pour_in, pour_out

bool IsFull(const Inventory::eItem& item)
{
    // With a capacity of 20, a filling of 20 is full and 19 is not. A filling of 0 never counts as
    // full, even for a kind with no capacity. The item must have a stuff, which the caller tests
    // beforehand.
    return item.GetFillingStuff() && item.GetFillingAmount() != 0 && item.GetFillingAmount() >= item.GetStuff()->fillingAmount;
}

// Moves filling from the target into the container in the unit's hand. The target is either an
// item in the world or a vehicle's tank, and the item is tried first in both the check and the
// execution.
class e_pour_in : public eCustom
{
public:
    bool IsAvailableFor(eActor* unit) const override
    {
        const Inventory::eItem* held = HeldItem(unit);
        // The held kind must be able to take a filling at all and have space left. An empty
        // container qualifies, as IsFull is false for it.
        return held && held->GetStuff() && !held->GetStuff()->filling.IsEmpty() && !IsFull(*held);
    }
    bool CanPerform(uint8_t, eActor* unit, const eTarget& target) const override
    {
        eGameEntity* entity = TargetEntity(target);
        if (!entity)
            return false;
        if (Inventory::eItem* item = WorldItem(entity)) {
            (void)unit;
            // The item qualifies by its kind, which must have all the name tags listed in m_items.
            // How much filling it has is not looked at here.
            return item->GetStuff() && item->GetAmount() > 0 && item->GetStuff()->nameTags.ContainsAll(m_items);
        }
        const Actor::eFuelBag* fuel = FuelOf(entity);
        return fuel && fuel->remain > 0.0f;
    }
    void OnInstructionsDone(Order::eCustomActionOrder&, eActor* unit, const eTarget& target) override
    {
        eGameEntity* entity = TargetEntity(target);
        Inventory::eItem* held = HeldItem(unit);
        if (!entity || !held || !held->GetStuff())
            return;
        const int32_t room = held->GetStuff()->fillingAmount - held->GetFillingAmount();
        if (Inventory::eItem* item = WorldItem(entity)) {
            const int32_t amount = item->GetFillingAmount();
            // The smaller of supply and space, never below 0, so nothing flows backwards if the
            // container already holds more than its capacity. With 8 in the item and 15 of 20 in
            // the hand, room is 5: 5 move, 3 stay and the hand holds 20.
            const int32_t moved = std::max(0, amount <= room ? amount : room);
            eStuff* filling = item->GetFillingStuff();
            item->SetFilling(filling, amount - moved);
            held->SetFilling(filling, held->GetFillingAmount() + moved);
        } else if (Actor::eFuelBag* fuel = FuelOf(entity)) {
            // A part unit of fuel left in the tank is asked for whole.
            // Fuel the can could not hold (no kind of stuff for it, or one
            // the can refuses) stays in the tank rather than being lost.
            eStuff* kind = fuel->kinds.IsEmpty() ? nullptr : Stuff::FindStuff(fuel->kinds);
            if (!kind || !kind->IsSelectedBy(held->GetStuff()->filling))
                return;
            // Rounds up to a whole unit, but leaves whole amounts as they are: 3.2 becomes 4,
            // while 3.0 becomes 3.
            const int32_t available = int32_t(fuel->remain + 0.99999f);
            const int32_t moved = std::max(0, available <= room ? available : room);
            // The container is credited with what Consume returns, cut to a whole number, not with
            // what was asked for.
            const float given = fuel->Consume(float(moved));
            held->SetFilling(kind, held->GetFillingAmount() + int32_t(given));
        } else {
            // A target that is neither an item nor a tank changes nothing, so the unit gets no
            // message.
            return;
        }
        unit->SendMessage(kMessageItemsChanged);
    }
};

// The reverse of pour_in: the held filling goes into an item, into a vehicle's tank or onto the
// ground. Pouring on the ground needs a point target; an entity that cannot take the filling does
// not count as ground.
class e_pour_out : public eCustom
{
public:
    bool IsAvailableFor(eActor* unit) const override
    {
        const Inventory::eItem* held = HeldItem(unit);
        return held && held->GetFillingStuff() && held->GetFillingAmount() != 0;
    }
    bool CanPerform(uint8_t, eActor* unit, const eTarget& target) const override
    {
        if (target.anchor.GetKind() == eAnchor::KindPoint)
            return true;
        eGameEntity* entity = TargetEntity(target);
        // IsAvailableFor is repeated for its guarantee that the held item and its filling exist,
        // since both are dereferenced below without a further test.
        if (!IsAvailableFor(unit) || !entity)
            return false;
        const Inventory::eItem* held = HeldItem(unit);
        Inventory::eItem* item = WorldItem(entity);
        if (!item) {
            const Actor::eFuelBag* fuel = FuelOf(entity);
            // The filling must carry every tag of the tank's fuel kinds, and the tank must have
            // space. A tank that names no kinds takes nothing.
            return fuel && !fuel->kinds.IsEmpty() && held->GetFillingStuff()->nameTags.ContainsAll(fuel->kinds) &&
                   fuel->volume > fuel->remain;
        }
        // The receiving item must be empty or already hold the same stuff, because an item records
        // one kind of filling and could not keep a mixture apart.
        return item->GetStuff() && item->GetStuff()->nameTags.ContainsAll(m_items) &&
               (!item->GetFillingStuff() || item->GetFillingStuff() == held->GetFillingStuff());
    }
    void OnInstructionsDone(Order::eCustomActionOrder&, eActor* unit, const eTarget& target) override
    {
        Inventory::eItem* held = HeldItem(unit);
        if (!held)
            return;
        eGameEntity* entity = TargetEntity(target);
        const int32_t amount = held->GetFillingAmount();
        if (Inventory::eItem* item = entity ? WorldItem(entity) : nullptr) {
            // An item without a stuff has no known capacity, so it is given no room and nothing
            // moves.
            const int32_t room = item->GetStuff() ? item->GetStuff()->fillingAmount - item->GetFillingAmount() : 0;
            // With 10 in the hand and 15 of 20 in the item, room is 5: the item ends at 20 and the
            // hand keeps 5.
            const int32_t moved = room < amount ? room : amount;
            item->SetFilling(held->GetFillingStuff(), item->GetFillingAmount() + moved);
            held->SetFilling(held->GetFillingStuff(), amount - moved);
        } else if (Actor::eFuelBag* fuel = entity ? FuelOf(entity) : nullptr) {
            const float taken = fuel->Refill(float(amount));
            // Only whole units leave the hand: if Refill returns 4.6 for an amount of 10, 4 are
            // taken off and 6 remain.
            held->SetFilling(held->GetFillingStuff(), amount - int32_t(taken));
        } else if (target.anchor.GetKind() == eAnchor::KindPoint) {
            // On the ground the whole filling is lost at once. The water entity appears at the
            // unit's own position, not at the point that was clicked.
            held->SetFilling(held->GetFillingStuff(), 0);
            eEntitySpawn("spherewater_small").SetPosition(unit->GetPosition()).Spawn();
        } else {
            return;
        }
        unit->SendMessage(kMessageItemsChanged);
    }
};

// ---- care, injection

class eTreatment : public eCustom
{
public:
    explicit eTreatment(bool tellUnit) : m_tellUnit(tellUnit) {}
    void OnInstructionsDone(Order::eCustomActionOrder&, eActor* unit, const eTarget& target) override
    {
        Inventory::eItem* held = HeldItem(unit);
        eGameEntity* patient = TargetEntity(target);
        // GetKind is a set of bits, so it is masked and not compared. Any non-human target ends
        // the treatment before filling is spent.
        if (!held || !patient || !(patient->GetKind() & eEntity::KindHuman))
            return;
        const float used = Human::Treat(*patient, float(held->GetFillingAmount()));
        // The remainder is cut down to a whole number, so a unit that was begun counts as spent:
        // 10 less 2.5 used leaves 7.
        held->SetFilling(held->GetFillingStuff(), int32_t(float(held->GetFillingAmount()) - used));
        if (m_tellUnit)
            unit->SendMessage(kMessageItemsChanged);
    }

private:
    // True for care and false for injection; it controls nothing but the message about changed
    // items.
    bool m_tellUnit;
};

class e_care : public eTreatment
{
public:
    e_care() : eTreatment(true) {}
    bool CanPerform(uint8_t, eActor* unit, const eTarget& target) const override
    {
        const Inventory::eItem* held = HeldItem(unit);
        // An empty kit cannot treat anyone, so both the kind of filling and its amount are
        // required.
        if (!held || !held->GetStuff() || !held->GetFillingStuff() || held->GetFillingAmount() == 0)
            return false;
        eGameEntity* patient = TargetEntity(target);
        if (!patient || patient == unit || !(patient->GetKind() & eEntity::KindHuman))
            return false;
        const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(patient);
        // The patient must be alive and short of full health. The small tolerance keeps float
        // rounding from making a healthy patient look wounded.
        return vitality && !vitality->IsDead() && std::fabs(vitality->GetMaxHealth() - vitality->GetHealth()) > 0.00001f;
    }
};

class e_injection : public eTreatment
{
public:
    e_injection() : eTreatment(false) {}
    bool CanPerform(uint8_t, eActor* unit, const eTarget& target) const override
    {
        eActor* patient = eActor::Cast(target.anchor.GetActor());
        const Actor::eVitalityExtender* vitality = patient ? Actor::eVitalityExtender::OfEntity(patient) : nullptr;
        // Health plays no part here: the patient's state must include the dying bit. The null test
        // on the patient comes first, as the vitality is fetched only when there is one.
        if (!patient || patient == unit || !vitality || !(vitality->GetState() & kRevivable))
            return false;
        Highlight(patient, eTag(), 1, false);
        return true;
    }
};

// ---- heal: the wounded treat themselves, the badly wounded first

float HealthShare(const eActor& unit)
{
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(&unit);
    // A unit without vitality counts as fully healthy, which keeps it out of the heal action.
    return vitality ? vitality->GetHealth() / vitality->GetMaxHealth() : 1.0f;
}

// Works on the selected units without a target: CanPerform refuses every target and Perform is
// empty, so PerformInstant does all the work.
class e_heal : public eActionSquad
{
public:
    bool IsUnitAble(eActor* unit) const override
    {
        // IsFreeHuman is tested first, before the unit is dereferenced for its health. From 95
        // percent of full health upwards a unit is not treated.
        if (!eActor::IsFreeHuman(unit) || HealthShare(*unit) >= 0.95f)
            return false;
        Inventory::eSquadSearch search(unit, true);
        // The unit need not carry the supplies itself: it is enough that the search through its
        // squad finds something matching m_items.
        return search.Next(m_items);
    }
    bool CanPerform(uint8_t, eActor*, const eTarget&) const override { return false; }
    void Perform(const std::vector<eActor*>&, const eTarget&, uint8_t) override {}
    void PerformInstant(const std::vector<eActor*>& units) override
    {
        std::vector<eActor*> bad, light;
        for (eActor* unit : ExpandToSquad(units))
            if (IsUnitAble(unit))
                (HealthShare(*unit) < 0.75f ? bad : light).push_back(unit);
        // Light wounds are treated only when nobody is below 75 percent. With shares of 0.5, 0.8
        // and 0.97 only the first unit gets an order; without that unit the 0.8 one would, and the
        // 0.97 one never does.
        for (eActor* unit : bad.empty() ? light : bad)
            GiveOrder(*unit, Order::eHeal::Create(), 5, 0);
        CancelForced(*this);
    }
};

} // namespace

eGeneric* CreateItemAction(const char* name)
{
    // The view makes == compare the text, where plain pointers would compare addresses. The name
    // must not be null, as the view measures its length.
    const std::string_view kind(name);
    if (kind == "collect")
        return new e_collect();
    if (kind == "examine")
        return new e_examine();
    if (kind == "drop")
        return new e_drop();
    if (kind == "pour_in")
        return new e_pour_in();
    if (kind == "pour_out")
        return new e_pour_out();
    if (kind == "care")
        return new e_care();
    if (kind == "injection")
        return new e_injection();
    if (kind == "heal")
        return new e_heal();
    // Null means that the name is none of the item actions. Otherwise the caller receives a newly
    // allocated object, and a new one on each call.
    return nullptr;
}

} // namespace Interface::Action
