// The ammunition rules: which ammunition suits a subject and how to aim it.
#include "ai/brains/eTargetSelector.h"

#include "data/eSDLReader.h"
#include "entity/eVolume.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eActorCover.h"
#include "units/eBrain.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"

#include <cmath>

namespace {

// Kept in file order, which Choose relies on: the first rule that yields a choice wins.
std::vector<eTargetSelectAmmo> g_rules;

struct eOption
{
    const char* name;
    uint8_t flag;
};
const eOption kOptions[] = {
    {"ground", eTargetSelectAmmoChoice::FlagGround},
    {"volume", eTargetSelectAmmoChoice::FlagVolume},
    {"enable_for_ai", eTargetSelectAmmoChoice::FlagEnableForAi},
    {"enable_for_user", eTargetSelectAmmoChoice::FlagEnableForUser},
    {"enable_for_human_user", eTargetSelectAmmoChoice::FlagEnableForHumanUser},
    {"check_grenade", eTargetSelectAmmoChoice::FlagCheckGrenade},
    {"ready_for_shot", eTargetSelectAmmoChoice::FlagReadyForShot},
    {"charging", eTargetSelectAmmoChoice::FlagCharging},
};

// Reads the ammunition tags, then one block per option. An option name alone switches its flag on;
// a following 0 switches it off.
void ReadChoice(eSDLReader& reader, eTargetSelectAmmoChoice& choice)
{
    choice.ammo.Parse(reader.ReadString(), ' ');
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadIdentifier(true);
        const eOption* option = nullptr;
        for (const eOption& known : kOptions)
            if (name == known.name)
                option = &known;
        // The option is dereferenced below, which relies on RaiseError not returning.
        if (!option)
            reader.RaiseError("eTargetSelectAmmo", 182, "unexpected token");
        bool on = true;
        if (reader.Peek(SDL::kInteger))
            on = reader.ReadInteger() != 0;
        choice.flags = on ? uint8_t(choice.flags | option->flag) : uint8_t(choice.flags & ~option->flag);
        // The part name is read after the optional integer and is expected even when the flag is
        // being switched off.
        if (option->flag == eTargetSelectAmmoChoice::FlagVolume)
            choice.part = eTag(reader.ReadString());
        reader.ReadBlockEnd();
    }
}

// The part is there and whole (a part without a component does not count).
bool HasWholePart(const eActor& actor, const eTag& part)
{
    for (const auto& volume : actor.GetVolumes().Items()) {
        const auto* component = static_cast<const Actor::eComponent*>(volume->GetComponent());
        if (!component || component->state != Actor::eComponentGeneric::StateWork)
            continue;
        if (volume->GetDescription() && volume->GetDescription()->tags.Contains(part))
            return true;
    }
    return false;
}

} // namespace

// Appends to the table without clearing it, so a second load on its own would double the rules;
// LoadAll clears first.
void eTargetSelectAmmo::Load(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eTargetSelectAmmo rule;
        rule.classTag = eTag(reader.ReadIdentifier(true));
        if (reader.Peek(SDL::kIdentifier)) {
            const std::string& cover = reader.ReadIdentifier(true);
            if (cover == "in_bush")
                rule.cover = CoverInBush;
            else if (cover == "in_cover")
                rule.cover = CoverInCover;
            else
                reader.RaiseError("eTargetSelectAmmo", 156, "unexpected token");
        }
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            rule.choices.emplace_back();
            ReadChoice(reader, rule.choices.back());
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
        // The first written ranks highest; the catch-all answers last.
        const int32_t count = int32_t(rule.choices.size());
        for (int32_t i = 0; i < count; ++i)
            rule.choices[size_t(i)].priority = count - 1 - i;
        rule.choices.emplace_back();
        g_rules.push_back(std::move(rule));
    }
}

// Pointers that Choose returned lead into this table and dangle after this call.
void eTargetSelectAmmo::Clear()
{
    g_rules.clear();
}

const std::vector<eTargetSelectAmmo>& eTargetSelectAmmo::Rules()
{
    return g_rules;
}

// Works out whether the asked ammunition is what the weapon holds or is loading. Without a weapon
// or ammunition both flags keep their defaults.
eTargetSelectAmmo::eQuery::eQuery(const Actor::eWeapon* weapon, const eStuff* asked, const eActor* asking,
                                  const Actor::eSensorSubject* about)
    : ammo(asked), actor(asking), subject(about)
{
    if (!weapon || !ammo)
        return;
    const Actor::Weapon::eAmmo& supply = weapon->GetAmmo();
    const uint16_t f = supply.GetFlags();
    const bool unloading = (f & Actor::Weapon::eAmmo::FlagUnloading) != 0;
    const bool loadingNow = (f & Actor::Weapon::eAmmo::FlagLoading) != 0;
    // While unloading nothing counts as current, so neither flag is set. While loading, the stuff
    // on its way in is compared, not the stuff still in place.
    const eStuff* current = unloading ? nullptr : loadingNow ? supply.GetLoadingStuff() : supply.GetStuff();
    // The match runs one way: the weapon's stuff may carry more name tags than the asked
    // ammunition, but not fewer.
    if (current && current->nameTags.ContainsAll(ammo->nameTags)) {
        ready = !loadingNow && !unloading;
        loading = loadingNow && !unloading;
    }
}

// Returns the first fitting choice of the first rule that has one, or null. A rule whose choices
// all fail does not end the search; later rules of the same class are still tried. The pointer
// belongs to the rule table.
const eTargetSelectAmmo::eChoice* eTargetSelectAmmo::eQuery::Choose() const
{
    eTargetClass cls;
    if (!subject || !ammo || !eTargetSelector::GetTargetClass(*subject, cls))
        return nullptr;
    // An actor without a brain, or no actor at all, is treated as setting 0 and so needs the flag
    // for the AI.
    const int control = actor && actor->GetBrain() ? actor->GetBrain()->ControlSetting() : 0;
    const bool humanActor = actor && actor->HasGeneric() && actor->GetGeneric().props.Contains(eTag("human"));
    eActor* target = subject->LiveActor();
    for (const eTargetSelectAmmo& rule : g_rules) {
        if (rule.classTag != cls.tag)
            continue;
        if (rule.cover != CoverNone) {
            if (!target)
                continue;
            const int kind = target->GetCover().place.cover_class;
            // The in_bush rule wants cover class 3 exactly, while in_cover takes any class but 0,
            // 3 included. For one target class an in_bush rule therefore has to be written before
            // an in_cover rule or a rule without a cover word, or those may answer first.
            if (rule.cover == CoverInBush ? kind != 3 : kind == 0)
                continue;
        }
        for (const eChoice& choice : rule.choices) {
            if (!ammo->allTags.ContainsAll(choice.ammo))
                continue;
            if (!choice.Has(eChoice::FlagEnableForAi) && control == 0)
                continue;
            if (!choice.Has(eChoice::FlagEnableForUser) && control == 1)
                continue;
            // This comes on top of the user flag: a human actor under setting 1 needs both flags,
            // any other actor only the first.
            if (!choice.Has(eChoice::FlagEnableForHumanUser) && control == 1 && humanActor)
                continue;
            // Two conditions for a grenade: the thrower stands at least the damage radius away,
            // and a live target is protected from him by its cover. With a radius of 8 m, a target
            // 6 m away is refused. Without an actor neither is tested.
            if (choice.Has(eChoice::FlagCheckGrenade) && actor) {
                const Vector3 d = actor->GetPosition() - subject->position;
                if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < ammo->GetPossibleDamageRadius())
                    continue;
                if (target && !target->GetCover().IsProtectedFrom(actor->GetPosition()))
                    continue;
            }
            if (choice.Has(eChoice::FlagReadyForShot) && !ready)
                continue;
            if (choice.Has(eChoice::FlagCharging) && !loading)
                continue;
            // Keeps the choice from naming a part that is gone; ChooseAimPoint later passes the
            // same part tag to PickRandomPart.
            if (choice.Has(eChoice::FlagVolume) && (!target || !HasWholePart(*target, choice.part)))
                continue;
            return &choice;
        }
    }
    return nullptr;
}
