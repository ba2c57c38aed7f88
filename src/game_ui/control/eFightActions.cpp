// The fighting kinds: attack (an enemy, or attack-move to a point),
// attack_ground, attack_melee, suppression fire, the aimed and bazooka
// shots and the three grenade throws. The attack kinds order every unit;
// the shots and throws one unit of the selection that has the weapon or
// the item, a soldier already busy sniping or shooting being the last
// choice. Main thread, inside quants.
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eActionKindSupport.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanFight.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eFightOrder.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/ePlayerMoveOrders.h"
#include "game_ui/control/eCommandUnits.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeaponry.h"

namespace Interface::Action {

namespace {

// Needs at least one weapon place and an owning player. Null is tested first, so callers can pass
// an unchecked pointer.
bool HasWeaponPlace(const eActor* unit)
{
    return unit && !unit->GetWeaponry().GetPlaces().empty() && unit->GetPlayer() != Scene::kNoPlayer;
}

// The null test comes first because the later calls are handed the actor. The target must also
// carry the "creature" tag, so a vehicle without it is refused even when hostile.
bool IsMeleeTarget(const eActor* actor, const eActor* active)
{
    return actor && !IsSelfOrLinked(actor, active) && Carries(actor, "creature") && !IsOutOfAction(actor, true);
}

// ---- attack, attack_ground

class eAttackBase : public eGeneric
{
public:
    // A soldier's right hand can veto the attack: holding something tagged neither "missile" nor
    // "weapon" makes the action unavailable even though he has a weapon place. An empty right hand
    // falls through to true, as does any unit that isn't human.
    bool IsAvailableFor(eActor* unit) const override
    {
        if (!HasWeaponPlace(unit))
            return false;
        if (unit->GetKind() & eEntity::KindHuman)
            if (const eStuff* held = Inventory::GetRightHandStuff(unit))
                return held->nameTags.Contains(eTag("missile")) || held->nameTags.Contains(eTag("weapon"));
        return true;
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        // Start has no modifiers parameter, so they are parked in the member for Attack to read
        // while the base class hands out the orders. This has to precede the base call, or the
        // orders would be built with no modifiers.
        m_modifiers = modifiers;
        // The expanded list is kept in a variable because it serves twice: for the orders, and for
        // the ownership test on its first unit below.
        const std::vector<eActor*> expanded = ExpandToSquad(units);
        eGeneric::Perform(expanded, target, modifiers);
        // The target is highlighted only when the first ordered unit belongs to the current
        // player, so orders performed for another player's units leave no mark on it.
        if (eActor* actor = eActor::Cast(target.anchor.GetActor()))
            if (!expanded.empty() && expanded.front() && expanded.front()->GetPlayer() == Scene::GetCurrentPlayer())
                Highlight(actor, target.anchor.GetVolumeName(), 1, true);
        CancelForced(*this);
        // Cleared so that a Start reached outside Perform doesn't inherit the pace or the
        // double-click flag of the previous command.
        m_modifiers = 0;
    }

protected:
    // Shared by both attack kinds. The pace is set from the modifiers before the order is given,
    // and the double-click bit goes into the order itself.
    void Attack(eActor& unit, const ::eTarget& aim, int32_t mode, int32_t delay)
    {
        SetMovePace(unit, m_modifiers);
        GiveOrder(unit, Order::eAttack::Create(aim, (m_modifiers & ModDoubleClick) != 0), mode, delay);
    }
    // Non-zero only while Perform runs; zero means a plain command.
    uint8_t m_modifiers = 0;
};

// One kind covers two orders: Start picks an attack when the target holds a foreign actor, and
// otherwise an advance to the point.
class e_attack : public eAttackBase
{
public:
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        // Open ground is accepted without further tests, since Start turns it into an advance.
        if (target.anchor.GetKind() == eAnchor::KindPoint)
            return true;
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (!actor || IsSelfOrLinked(actor, active) || IsOutOfAction(actor, false))
            return false;
        // An ally is still a valid target, it just gets no highlight. Without an active unit there
        // is no relation to check, so the highlight is skipped as well.
        if (active && Scene::GetPlayerRelation(active->GetPlayer(), actor->GetPlayer()) != Scene::RelationAlly)
            Highlight(actor, target.anchor.GetVolumeName(), 1, false);
        return true;
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        if (!unit)
            return;
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        // Tested again for each unit because CanPerform compared the target with the active unit
        // only. With A and B selected, B active and A clicked, B attacks while A itself drops
        // through to the advance.
        if (actor && !IsSelfOrLinked(actor, unit)) {
            Attack(*unit, TargetOf(target), mode, delay);
            return;
        }
        const Vector3& at = target.anchor.GetPoint();
        // The advance takes a flat position; the height of the clicked point is dropped.
        GiveOrder(*unit, Order::eAdvance::Create(Vector2(at.x, at.y)), mode, delay);
    }
};

// Fires at a place, whatever stands there. Unlike the plain attack, an actor already out of action
// is accepted as a target.
class e_attack_ground : public eAttackBase
{
public:
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        if (target.anchor.GetKind() == eAnchor::KindPoint)
            return true;
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        return actor && !IsSelfOrLinked(actor, active);
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        // The aim is built from the point alone, so the order doesn't hold on to an actor under
        // the cursor.
        if (unit)
            Attack(*unit, ::eTarget(target.anchor.GetPoint()), mode, delay);
    }
};

// ---- attack_melee

class e_attack_melee : public eActionSquad
{
public:
    bool IsAvailableFor(eActor* unit) const override { return Human::CanMelee(unit); }
    bool IsFallbackUnit(eActor*) const override { return false; }
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (!IsMeleeTarget(actor, active))
            return false;
        Highlight(actor, eTag(), 1, false);
        return true;
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        const std::vector<eActor*> expanded = ExpandToSquad(units);
        // Raised just before the base class starts the units and lowered after it, so a Start from
        // outside Perform finds it false and gives no order.
        m_first = true;
        eActionSquad::Perform(expanded, target, modifiers);
        m_first = false;
        CancelForced(*this);
        if (eActor* actor = eActor::Cast(target.anchor.GetActor()))
            if (!expanded.empty() && expanded.front() && expanded.front()->GetPlayer() == Scene::GetCurrentPlayer())
                Highlight(actor, target.anchor.GetVolumeName(), 1, true);
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        // Tested before the flag is used up, so a member who can't fight hand to hand doesn't
        // waste it. With A unable and B and C able, A returns here, B gets the opponent and C sees
        // a null actor and receives nothing.
        if (!IsAvailableFor(unit))
            return;
        // Only the first unit to start takes the opponent.
        eActor* actor = m_first ? eActor::Cast(target.anchor.GetActor()) : nullptr;
        m_first = false;
        if (actor && !IsSelfOrLinked(actor, unit))
            GiveOrder(*unit, Order::eFight::Create(actor), mode, delay);
    }

private:
    // True from the start of Perform until the first able unit has claimed the opponent.
    bool m_first = false;
};

// ---- suppression_fire

constexpr const char* kSuppressionWeapons = "weapon bullet";

// Every order here selects the weapon by the same tags, so the preload readies what the later fire
// order will use.
class e_suppression_fire : public eGeneric
{
public:
    bool IsAvailableFor(eActor* unit) const override { return HasWeaponPlace(unit); }
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        // Only the active unit itself is refused. Allies, bare ground and units out of action are
        // all accepted, because the fire goes to a point.
        return !active || target.anchor.GetActor() != active;
    }
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        if (unit)
            GiveOrder(*unit,
                      Order::eSuppressionFire::Create(FixedTags(kSuppressionWeapons), target.anchor.GetPoint(), 200.0f),
                      mode, delay);
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        eGeneric::Perform(ExpandToSquad(units), target, modifiers);
        CancelForced(*this);
    }
    // Readies the weapons before a target is chosen, for the whole squad and not just the units
    // passed in.
    void PerformInstant(const std::vector<eActor*>& units) override
    {
        for (eActor* unit : ExpandToSquad(units))
            if (unit)
                GiveOrder(*unit, Order::eWeaponPreload::Create(FixedTags(kSuppressionWeapons)), 1, 0);
    }
    // Needs no target: the members fire around their own average position. Two units at x = 10 and
    // x = 30 give a sum of 40, times 1/2, so both get x = 20. The last argument of the order is
    // 600 here, against 200 in Start.
    void PerformOnDoubleClick(const std::vector<eActor*>& units) override
    {
        const std::vector<eActor*> members = ExpandToSquad(units);
        Vector3 centre(0.0f, 0.0f, 0.0f);
        // Counts the non-null members only, so that an empty slot doesn't pull the average towards
        // the origin.
        size_t counted = 0;
        for (eActor* unit : members)
            if (unit) {
                centre = centre + unit->GetPosition();
                ++counted;
            }
        // Guards the division: with no members there is no centre, and no order is given.
        if (counted) {
            centre = centre * (1.0f / float(counted));
            for (eActor* unit : members)
                if (unit)
                    GiveOrder(*unit, Order::eSuppressionFire::Create(FixedTags(kSuppressionWeapons), centre, 600.0f), 5,
                              0);
        }
        CancelForced(*this);
    }
};

// ---- aimed_shot, bazooka_shot

class eWeaponShot : public eActionSquad
{
public:
    // The derived kinds supply the two tag sets; the ability test, the count and the take-in-hand
    // order below all work from them.
    virtual const eTags& WeaponTags() const = 0;
    virtual const eTags& AmmoTags() const = 0;

    // Able means a free soldier whose box holds a matching weapon that is either loaded or can be
    // fed from ammunition found by the squad search. An empty weapon without ammunition doesn't
    // end the loop, as a later one may be loaded.
    bool IsUnitAble(eActor* unit) const override
    {
        if (!eActor::IsFreeHuman(unit))
            return false;
        const Inventory::eBox* box = Inventory::GetBox(unit);
        if (!box)
            return false;
        for (const Inventory::eItem* item : box->Items()) {
            if (!item || !item->GetStuff() || !item->GetStuff()->IsSelectedBy(WeaponTags()))
                continue;
            if (item->GetFillingAmount() > 0)
                return true;
            Inventory::eSquadSearch search(unit, true);
            if (search.Next(AmmoTags()))
                return true;
        }
        return false;
    }
    // Adds the rounds in every matching weapon to the squad's spare ammunition. Two soldiers with
    // 5 and 3 rounds loaded and 10 spare give 5 + 3 + 10 = 18; adding the spare for each weapon
    // would give 28.
    int32_t GetCount(const std::vector<eActor*>& units) const override
    {
        int32_t count = 0;
        bool spareCounted = false;
        for (eActor* unit : ExpandToSquad(units)) {
            const Inventory::eBox* box = unit ? Inventory::GetBox(unit) : nullptr;
            if (!box)
                continue;
            for (const Inventory::eItem* item : box->Items()) {
                if (!item || !item->GetStuff() || !item->GetStuff()->IsSelectedBy(WeaponTags()))
                    continue;
                count += item->GetFillingAmount();
                const auto* weapon = dynamic_cast<const eStuffWeapon*>(item->GetStuff());
                // A weapon flagged ammo-locked contributes its loaded rounds but doesn't trigger
                // the spare count; the next unlocked weapon does.
                if (!spareCounted && weapon && !weapon->HasFlag(eStuffWeapon::FlagAmmoLocked)) {
                    // The squad's spare ammunition counts once.
                    spareCounted = true;
                    Inventory::eSquadSearch search(unit, true);
                    while (search.Next(AmmoTags()))
                        if (const Inventory::eItem* ammo = search.Current().GetItem())
                            count += ammo->GetAmount();
                }
            }
        }
        return count;
    }
    void PerformInstant(const std::vector<eActor*>& units) override
    {
        // Only a single able unit is told to take the weapon in hand; when SoleAbleUnit returns
        // null nothing happens.
        if (eActor* unit = SoleAbleUnit(units))
            GiveOrder(*unit, Order::eTakeItem::Create(WeaponTags()), 5, 0);
    }
};

// The "target" tag is enough by itself, so a tagged object passes without a vitality extender.
// Anything else needs that extender and must not be out of action.
bool IsAimable(const eActor* actor)
{
    if (!actor)
        return false;
    if (Carries(actor, "target"))
        return true;
    const eGameEntity* game = actor;
    return Actor::eVitalityExtender::OfEntity(game) && !IsOutOfAction(actor, false);
}

class e_aimed_shot : public eWeaponShot
{
public:
    const eTags& WeaponTags() const override { return FixedTags("weapon sniper rifle"); }
    const eTags& AmmoTags() const override { return FixedTags("ammo rifle"); }
    bool IsFallbackUnit(eActor* unit) const override { return unit && Carries(unit, "sniping"); }
    // Never refuses. An unsuitable target merely goes without a highlight here, and Perform gives
    // no order for it.
    bool CanPerform(uint8_t, eActor*, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (IsAimable(actor))
            Highlight(actor, target.anchor.GetVolumeName(), 1, false);
        return true;
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t) override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        // The target is tested again since CanPerform lets everything through. The forced state is
        // cancelled below whether or not a shooter was found.
        if (IsAimable(actor))
            if (eActor* shooter = NearestAbleUnit(units, target.anchor.GetPoint(), actor)) {
                if (shooter->GetPlayer() == Scene::GetCurrentPlayer())
                    Highlight(actor, target.anchor.GetVolumeName(), 1, true);
                GiveOrder(*shooter, Order::eAimedShot::Create(WeaponTags(), TargetOf(target)), 5, 0);
            }
        CancelForced(*this);
    }
};

class e_bazooka_shot : public eWeaponShot
{
public:
    const eTags& WeaponTags() const override { return FixedTags("weapon rocketlauncher"); }
    const eTags& AmmoTags() const override { return FixedTags("ammo rocketlauncher"); }
    bool IsFallbackUnit(eActor* unit) const override { return unit && Carries(unit, "shooting"); }
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (active && actor == active)
            return false;
        Highlight(actor, target.anchor.GetVolumeName(), 1, false);
        return true;
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t) override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        // Unlike the aimed shot, the actor isn't checked for being aimable: the nearest able unit
        // is looked up by the target point, so bare ground can be shot at too.
        if (eActor* shooter = NearestAbleUnit(units, target.anchor.GetPoint(), actor)) {
            if (shooter->GetPlayer() == Scene::GetCurrentPlayer())
                Highlight(actor, target.anchor.GetVolumeName(), 1, true);
            GiveOrder(*shooter, Order::eWeaponShot::Create(WeaponTags(), 1, TargetOf(target)), 5, 0);
        }
        CancelForced(*this);
    }
};

// ---- the grenade throws: their items (the grenade tags) come from their files

class eThrowItem : public eActionSquad
{
public:
    bool IsFallbackUnit(eActor* unit) const override { return unit && Carries(unit, "shooting"); }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t) override
    {
        // The nearest able soldier throws, and only he gets an order. The item tags come from
        // m_items, which lets one class serve all three grenade kinds.
        if (eActor* thrower = NearestAbleUnit(units, target.anchor.GetPoint(), target.anchor.GetActor()))
            GiveOrder(*thrower, Order::eWeaponShot::Create(m_items, 1, TargetOf(target)), 5, 0);
        CancelForced(*this);
    }
    void PerformInstant(const std::vector<eActor*>& units) override
    {
        if (eActor* unit = SoleAbleUnit(units))
            GiveOrder(*unit, Order::eTakeItem::Create(m_items), 5, 0);
    }
    // Every able soldier throws at what his brain is engaging.
    void PerformOnDoubleClick(const std::vector<eActor*>& units) override
    {
        // Each soldier is judged separately: those unable to throw, without a brain or without a
        // current target are passed over and the rest still throw.
        for (eActor* unit : ExpandToSquad(units)) {
            if (!IsUnitAble(unit))
                continue;
            const Actor::eHumanBrain* brain = Actor::HumanBrainOf(unit);
            if (!brain || brain->target.IsNone())
                continue;
            // The throw is aimed at the position the brain's target has now, not at the target
            // itself, so it doesn't follow an enemy who moves on.
            GiveOrder(*unit, Order::eWeaponShot::Create(m_items, 1, ::eTarget(brain->target.GetPosition())), 5, 0);
        }
        CancelForced(*this);
    }
};

} // namespace

// Returns a new object that the caller has to own, or null when the name isn't a fighting kind.
// The name must not be null, since a string_view is built from it.
eGeneric* CreateFightAction(const char* name)
{
    const std::string_view kind(name);
    if (kind == "attack")
        return new e_attack();
    if (kind == "attack_ground")
        return new e_attack_ground();
    if (kind == "attack_melee")
        return new e_attack_melee();
    if (kind == "suppression_fire")
        return new e_suppression_fire();
    if (kind == "aimed_shot")
        return new e_aimed_shot();
    if (kind == "bazooka_shot")
        return new e_bazooka_shot();
    // The three throws differ only in their item tags, so they share a class.
    if (kind == "throw_ap_grenade" || kind == "throw_at_grenade" || kind == "throw_sk_grenade")
        return new eThrowItem();
    return nullptr;
}

} // namespace Interface::Action
