/*
 * Scores what a soldier carries against one subject and leaves the winner in best, or null when
 * nothing fits. Init comes first; ChooseForBrain or ChooseForOrder then runs passes over the item
 * in hand and the box, and Consider sends each item to the weapon or the throwable scoring. The
 * passes differ only in the switches rangeCheck, aimCheck and boxPass. bestPriority carries over
 * between passes, and tried keeps one kind of throwable from being scored twice in a round.
 */
#include "ai/humans/eWeaponChoice.h"

#include "ai/brains/eTargetSelector.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanBreeds.h"
#include "core/eQuantControl.h"
#include "core/eTags.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

namespace Human {

namespace {

const eTags& BalloonFilter()
{
    static const eTags filter = [] {
        eTags made;
        made.Add("balloon");
        return made;
    }();
    return filter;
}

eStuff* DefaultFilling(const eStuff& stuff)
{
    return stuff.filling.IsEmpty() ? nullptr : Stuff::FindStuff(stuff.filling);
}

// The first box item matching the filter, or null.
Inventory::eItem* FirstInBox(Inventory::eBox* box, const eTags& filter)
{
    if (!box || filter.IsEmpty())
        return nullptr;
    for (Inventory::eItem* item : box->Items())
        if (item->GetStuff() && item->GetStuff()->allTags.ContainsAll(filter))
            return item;
    return nullptr;
}

float DistanceSq(const Vector3& a, const Vector3& b)
{
    const Vector3 d = b - a;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

} // namespace

float GetItemSkill(const eGameEntity& entity, const Inventory::eItem& item)
{
    const eStuff* stuff = item.GetStuff();
    const eStuffWeapon* weapon = eStuffWeapon::FromStuff(stuff);
    if (weapon && weapon->HasFlag(eStuffWeapon::FlagAmmoLocked) && item.GetFillingAmount() == 0)
        return 0.0f;
    if (!(entity.GetKind() & eEntity::KindHuman))
        return 0.5f;
    const eBreed* breed = static_cast<const eHuman&>(entity).GetBreed();
    if (!breed)
        return 0.5f;
    // The first perk that matches the item and yields a level decides; later perks are not looked
    // at.
    for (size_t i = 0; i < breed->perks.Size(); ++i) {
        const eAbilityInfo* entry = breed->perks.Entry(i);
        int index = 0, count = 0;
        if (!entry->ability->MatchesItem(stuff) || !entry->GetLevel(index, count))
            continue;
        // Below the second level he handles it like anyone.
        if (index < 2)
            return 0.5f;
        // Level 3 of 4 gives 0.75. A count of 0 gives 0, which also avoids the division, and
        // Consider then drops the item.
        return count == 0 ? 0.0f : float(index) / float(count);
    }
    return 0.5f;
}

void eWeaponChoice::Init(eHuman& who, const Actor::eSensorSubject& what)
{
    human = &who;
    box = Inventory::GetBox(&who);
    brain = dynamic_cast<Actor::eHumanBrain*>(who.GetBrain());
    subject = &what;
}

void eWeaponChoice::Consider(Inventory::eItem* item)
{
    if (!item || !item->GetStuff() || !human || !subject)
        return;
    // Zero skill rules an item out altogether; any other value lets it through and has no
    // influence on its priority.
    if (GetItemSkill(*human, *item) == 0.0f)
        return;
    const eStuff& stuff = *item->GetStuff();
    static const eTag kWeapon("weapon"), kMissile("missile");
    // An item carrying both tags is treated as a weapon.
    if (stuff.allTags.Contains(kWeapon))
        ConsiderWeapon(*item, stuff);
    else if (stuff.allTags.Contains(kMissile))
        ConsiderThrowable(*item, stuff);
}

void eWeaponChoice::ConsiderWeapon(Inventory::eItem& item, const eStuff& stuff)
{
    static const eTag kVisor("visor"), kFlameThrower("flame_thrower"), kRocketLauncher("rocketlauncher");
    // A launcher just fired stays in the box for its long pause.
    if (boxPass && brain && brain->longPauseEnd != 0 && brain->longPauseEnd > ::GetGameTime() &&
        stuff.allTags.Contains(kRocketLauncher))
        return;
    // The ammunition decides the priority, so the kind the weapon would fire is settled first:
    // loaded rounds, a magazine or fuel from the box, or the default filling.
    const eStuff* ammo = nullptr;
    if (stuff.allTags.Contains(kVisor)) {
        ammo = DefaultFilling(stuff);
    } else if (stuff.allTags.Contains(kFlameThrower)) {
        const Inventory::eItem* fuel = FirstInBox(box, BalloonFilter());
        // Without fuel in the first balloon found, the flame thrower is no candidate at all.
        if (!fuel || fuel->GetFillingAmount() == 0)
            return;
        ammo = fuel->GetFillingStuff() ? fuel->GetFillingStuff() : DefaultFilling(stuff);
    } else {
        // An emptied weapon keeps the kind of its last rounds.
        ammo = item.GetFillingStuff();
        if (item.GetFillingAmount() == 0) {
            // With nothing loaded, a matching magazine in the box replaces the remembered kind of
            // the last rounds.
            if (const Inventory::eItem* magazine = FirstInBox(box, stuff.filling))
                ammo = magazine->GetStuff();
            else if (human->GetBrain() && human->GetBrain()->ControlSetting() == 1)
                // The player's soldier does not count on rounds he lacks.
                return;
        }
    }
    if (!ammo)
        ammo = DefaultFilling(stuff);
    const eTargetSelectAmmo::eQuery query(nullptr, ammo, human, subject);
    const eTargetSelectAmmo::eChoice* choice = query.Choose();
    // A tie keeps the earlier item. bestPriority starts at -1, so a choice of priority 0 can still
    // win.
    if (!choice || choice->priority <= bestPriority)
        return;
    if (rangeCheck) {
        const eStuffWeapon* weapon = eStuffWeapon::FromStuff(&stuff);
        const float range = weapon ? weapon->GetRange(ammo) : 0.0f;
        // Both sides are squared to spare a root: range 50 allows up to 2500. The negated test
        // also turns away a distance that is not a number, and a range of 0 leaves only a subject
        // at the very same position.
        if (!(DistanceSq(subject->position, human->GetPosition()) <= range * range))
            return;
    }
    best = &item;
    bestPriority = choice->priority;
}

void eWeaponChoice::ConsiderThrowable(Inventory::eItem& item, const eStuff& stuff)
{
    if (noThrowables)
        return;
    // Marks count only in box passes, so a throwable already in the hand is not held back by one.
    if (boxPass && Actor::eTimedMarks::IsMarked(human, subject->position, &stuff))
        return;
    // Kinds are compared by their eStuff pointer: five grenades of one kind are scored once.
    for (const eStuff* seen : tried)
        if (seen == &stuff)
            return;
    // Noted before scoring, so a kind that fails the tests below is not tried again until tried is
    // cleared.
    tried.push_back(&stuff);
    const eTargetSelectAmmo::eQuery query(nullptr, &stuff, human, subject);
    const eTargetSelectAmmo::eChoice* choice = query.Choose();
    if (!choice || choice->priority <= bestPriority)
        return;
    if (aimCheck) {
        Actor::eWeapon* weapon = human->GetWeaponry().GetThrowerWeapon(const_cast<eStuff*>(&stuff));
        if (!weapon || !eTargetSelector::IsInReach(*weapon, subject->position, subject->LiveActor()))
            return;
        eTarget target;
        // The reach test alone is not enough: the aim point may still come out as none, and then
        // the throwable is dropped.
        eTargetSelector::ChooseAimPoint(target, true, *weapon, *subject, choice);
        if (target.IsNone())
            return;
    }
    best = &item;
    bestPriority = choice->priority;
}

void eWeaponChoice::ConsiderBox()
{
    if (!box)
        return;
    // Copied: scoring never changes the box, but the list stays stable anyway.
    const std::vector<Inventory::eItem*> items = box->Items();
    for (Inventory::eItem* item : items)
        Consider(item);
}

void eWeaponChoice::ChooseForBrain()
{
    Inventory::eHolder* hand = human ? Inventory::GetRightHandHolder(human) : nullptr;
    held = hand ? hand->GetItem() : nullptr;
    rangeCheck = aimCheck = 1;
    // The held item is scored first, so a box item must beat its priority, not just equal it, to
    // replace it.
    if (held) {
        boxPass = 0;
        Consider(held);
    }
    boxPass = 1;
    ConsiderBox();
    if (best)
        return;
    // Without this the second round would skip every throwable the first one had turned down.
    tried.clear();
    // The second round drops the range test for weapons but still demands an aim point for
    // throwables.
    rangeCheck = 0;
    aimCheck = 1;
    if (held) {
        boxPass = 0;
        Consider(held);
    }
    boxPass = 1;
    ConsiderBox();
}

void eWeaponChoice::ChooseForOrder()
{
    Inventory::eHolder* hand = human ? Inventory::GetRightHandHolder(human) : nullptr;
    held = hand ? hand->GetItem() : nullptr;
    rangeCheck = aimCheck = 1;
    if (held) {
        boxPass = 0;
        Consider(held);
        // Unlike ChooseForBrain, a held item that passes ends the search here, even if the box has
        // something of higher priority.
        if (best)
            return;
    }
    boxPass = 1;
    ConsiderBox();
    if (best)
        return;
    tried.clear();
    // Both tests are off now, so distance and aim no longer rule anything out.
    rangeCheck = aimCheck = 0;
    if (held) {
        boxPass = 0;
        Consider(held);
        if (best)
            return;
    }
    boxPass = 1;
    ConsiderBox();
    if (best)
        return;
    tried.clear();
    // With boxPass off, the launcher's pause and the timed marks are ignored as well. fallback is
    // set after this pass whether or not it found an item, so callers must still look at best.
    rangeCheck = aimCheck = boxPass = 0;
    ConsiderBox();
    fallback = 1;
}

} // namespace Human
