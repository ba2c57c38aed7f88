/*
 * Answers rate questions from two row tables held at file scope, which the load calls fill and
 * ClearRateTables empties. GetTargetHitPoints matches an entity against the first table, while a
 * soldier bypasses it and takes a health factor. The attack side is layered: GetAttackRates rates
 * one item kind, GetCurrentWeaponAttackRates picks the kind now in use, and GetBestAttackRates
 * folds the usable kinds into a maximum per class. Rows stay in the order the registry lists them,
 * and that order decides which of several matching rows wins.
 */
#include "units/weapons/eHitPoints.h"

#include "core/eRegistry.h"
#include "entity/eGameEntity.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cstdlib>

namespace Actor::Weapon {

namespace {

std::vector<eRateRow> g_hitPoints;
std::vector<eRateRow> g_attackRates;

void LoadTable(std::vector<eRateRow>& table, const char* keyName)
{
    // Cleared before the key is looked up, so a reload cannot append to old rows and an absent key
    // also drops them.
    table.clear();
    const eRegistryKey key(keyName);
    if (!key.Exists() || key.ChildCount() == 0)
        return;
    for (const eRegistryKey row : key) {
        eRateRow entry;
        // The node's name is itself the filter, its tags separated by spaces; a node named "a b"
        // gives a row that needs both tags.
        entry.filter.Parse(row.GetNode()->Name(), ' ');
        // A missing value is the tree's own fatal error naming the path.
        entry.human = float(std::strtod(eRegistryKey(row, "human").GetValue().c_str(), nullptr));
        entry.tank = float(std::strtod(eRegistryKey(row, "tank").GetValue().c_str(), nullptr));
        table.push_back(std::move(entry));
    }
}

eRates FirstMatch(const std::vector<eRateRow>& table, const eTags& tags)
{
    for (const eRateRow& row : table)
        if (tags.ContainsAll(row.filter))
            return {row.human, row.tank};
    return {};
}

// The entity's kind tags (its definition's props) and its own tags.
eTags EntityTags(const eGameEntity& entity)
{
    eTags tags = entity.HasGeneric() ? entity.GetGeneric().props : eTags();
    tags.AddAll(entity.GetTags());
    return tags;
}

Inventory::eBox* BoxOf(const eGameEntity& entity)
{
    // The box service is an optional hook; while it is unset each entity counts as having no box.
    return Inventory::InventoryServices().box ? Inventory::InventoryServices().box(entity) : nullptr;
}

bool BoxHoldsFilling(const Inventory::eBox* box, const eTags& filter)
{
    // An empty filter answers false here, so a kind that takes no filling is never reported as
    // having a reserve.
    if (!box || filter.IsEmpty())
        return false;
    for (const Inventory::eItem* item : box->Items())
        if (item && item->GetStuff() && item->GetStuff()->allTags.ContainsAll(filter))
            return true;
    return false;
}

// Each class is maximised separately, so the result may mix two weapons: {3, 0} and {1, 5} give
// {3, 5}.
void KeepBest(eRates& best, const eRates& rates)
{
    best.human = std::max(best.human, rates.human);
    best.tank = std::max(best.tank, rates.tank);
}

} // namespace

void LoadHitPointsTable()
{
    LoadTable(g_hitPoints, "hitpoints");
}

void LoadAttackRateTable()
{
    LoadTable(g_attackRates, "attackrate");
}

void ClearRateTables()
{
    g_hitPoints.clear();
    g_attackRates.clear();
}

const std::vector<eRateRow>& HitPointsTable()
{
    return g_hitPoints;
}

const std::vector<eRateRow>& AttackRateTable()
{
    return g_attackRates;
}

eRates GetTargetHitPoints(const eEntity* entity)
{
    // The kind bit has to be tested first, because the static_casts below rely on it.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return {};
    if (entity->GetKind() & eEntity::KindHuman) {
        // The health ability scales a factor of 1 for this soldier.
        const eActor& human = static_cast<const eActor&>(*entity);
        const float factor = VitalityServices().healthAbility ? VitalityServices().healthAbility(human, 1.0f) : 1.0f;
        return {factor, 0.0f};
    }
    // The first row whose tags are all among the kind's props and the
    // entity's own, looked up in place: the sensors' threat queries ask for
    // it every call, and a merged copy of the two sets cost more than the rows.
    const eGameEntity& unit = static_cast<const eGameEntity&>(*entity);
    const eTags* props = unit.HasGeneric() ? &unit.GetGeneric().props : nullptr;
    const eTags& own = unit.GetTags();
    for (const eRateRow& row : g_hitPoints) {
        // A row with an empty filter leaves this true and matches any entity, so rows placed after
        // it are never reached.
        bool all = true;
        for (const eTag& tag : row.filter)
            if (!own.Contains(tag) && !(props && props->Contains(tag))) {
                all = false;
                break;
            }
        if (all)
            return {row.human, row.tank};
    }
    return {};
}

eRates GetAttackRates(const eStuff* kind)
{
    return kind ? FirstMatch(g_attackRates, kind->allTags) : eRates{};
}

eRates GetCurrentWeaponAttackRates(const eActor* actor)
{
    if (!actor)
        return {};
    const eWeapon* weapon = actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return {};
    // A throwing weapon is rated by what the right hand holds, not by its own description.
    const eStuff* kind = weapon->IsThrowing() ? Inventory::GetRightHandStuff(actor) : weapon->GetDescription();
    return GetAttackRates(kind);
}

eRates GetBestAttackRates(const eEntity* entity)
{
    eRates best;
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return best;
    const eGameEntity& unit = static_cast<const eGameEntity&>(*entity);
    const eActor* actor = (entity->GetKind() & eEntity::KindActor) ? static_cast<const eActor*>(&unit) : nullptr;
    const bool mode0 = actor && actor->IsBrainMode0();
    const Inventory::eBox* box = BoxOf(unit);
    // Entities without the "human" tag are rated by the weapons of their weaponry, those with it
    // by the items in their box.
    if (!EntityTags(unit).Contains(eTag("human"))) {
        if (!actor)
            return best;
        for (const eWeapon* weapon : actor->GetWeaponry().GetWeapons()) {
            if (!weapon || !weapon->CanAim() || !weapon->GetDescription())
                continue;
            const eStuff* description = weapon->GetDescription();
            // With no ammunition loaded, a weapon still counts if it takes a filling and either
            // the box holds a matching item or the actor is in brain mode 0.
            if (weapon->GetAmmo().IsEmpty() &&
                (description->filling.IsEmpty() || !(mode0 || BoxHoldsFilling(box, description->filling))))
                continue;
            KeepBest(best, GetAttackRates(description));
        }
        return best;
    }
    if (!box)
        return best;
    for (const Inventory::eItem* item : box->Items()) {
        const eStuff* kind = item ? item->GetStuff() : nullptr;
        if (!kind)
            continue;
        bool counts = kind->allTags.Contains(eTag("missile"));
        // The weapon rule replaces the missile answer, so a kind with both tags is judged by its
        // filling.
        if (kind->allTags.Contains(eTag("weapon"))) {
            // A kind without a filling is never empty, whatever amount the item reports.
            const bool empty = !kind->filling.IsEmpty() && item->GetFillingAmount() == 0;
            counts = !empty || mode0 || BoxHoldsFilling(box, kind->filling);
        }
        if (counts)
            KeepBest(best, GetAttackRates(kind));
    }
    return best;
}

} // namespace Actor::Weapon
