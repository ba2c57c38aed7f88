/*
 * Turns units and items into the texts and the scheme folder that the interface shows. The type
 * name functions all end in GetEntityText, which tries the configuration first and the language
 * texts after it, while a soldier's personal name bypasses it. Nothing is cached but the
 * normalised scheme folder, so each call looks its text up afresh.
 */
#include "game_ui/hud/eEntityTexts.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "core/eFormat.h"
#include "core/eRegistry.h"
#include "data/eText.h"
#include "entity/eEntity.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"

namespace GameControl {

namespace {

// Built and normalised once, on the first call; the reference stays valid for the rest of the
// program.
const std::string& SchemeFolder()
{
    static const std::string folder = [] {
        std::string path = "/interface/scene/structure/";
        IO::NormalizePath(path);
        return path;
    }();
    return folder;
}

bool IsSoldier(const eEntity& entity)
{
    return (entity.GetKind() & eEntity::KindHuman) != 0;
}

} // namespace

// A given type replaces the definition as the key of the first lookup. For definition "tank" and
// type "crew" the order is "units/crew/desc", "desc/human/crew", "desc/entity/tank"; without a
// type it is "units/tank/desc", then "desc/entity/tank".
std::string GetEntityText(const std::string& definition, const eTag& type, bool* found)
{
    const std::string key = type.IsEmpty() ? definition : type.Str();
    const eRegistryKey desc("units/" + key + "/desc");
    if (desc.Exists()) {
        if (found)
            *found = true;
        // The configured value is a key into the language texts, not the text itself; found
        // reports the configuration entry.
        return Lang::GetText(desc.GetValue().c_str());
    }
    // Cleared before the fallbacks, so the caller's old value does not survive a failed search.
    if (found)
        *found = false;
    if (!type.IsEmpty())
        if (const char* text = Lang::FindText(("desc/human/" + type.Str()).c_str())) {
            if (found)
                *found = true;
            return text;
        }
    if (const char* text = Lang::FindText(("desc/entity/" + definition).c_str())) {
        if (found)
            *found = true;
        return text;
    }
    return std::string();
}

std::string GetEntityTypeName(const eEntity& entity, bool* found)
{
    // Soldiers carry no type tag of their own yet: their definition names them.
    return GetEntityText(entity.GetDefinitionName(), eTag(), found);
}

std::string GetBreedTypeName(const eEntity* entity, const std::string& name, bool* found)
{
    return GetEntityText(entity ? entity->GetDefinitionName() : name, eTag(name), found);
}

// found is written only when the type name is looked up. For a personal name or a missing breed it
// keeps the caller's value, so it should be set beforehand.
std::string GetEntityDisplayName(const eEntity& entity, bool* found)
{
    if (IsSoldier(entity))
        if (const auto* human = dynamic_cast<const eHuman*>(&entity)) {
            const Human::eBreed* breed = human->GetBreed();
            if (!breed)
                return "No breed!!!";
            // A hero goes by his kind's name, everyone else by his own.
            if (!breed->hero)
                return human->GetName();
        }
    return GetEntityTypeName(entity, found);
}

// A configured folder is returned without looking for files in it. A folder derived from the
// definition name counts only if it holds a file "scheme": for "tank" that is "tank/scheme" under
// the scheme folder.
std::string GetEntitySchemePath(const eEntity& entity)
{
    const eRegistryKey configured("units/" + entity.GetDefinitionName() + "/structure");
    if (configured.Exists()) {
        std::string path = SchemeFolder() + configured.GetValue();
        IO::NormalizePath(path);
        return path;
    }
    std::string candidate = entity.GetDefinitionName();
    IO::NormalizePath(candidate);
    candidate = SchemeFolder() + candidate;
    std::string scheme = candidate;
    if (scheme.empty() || scheme.back() != '/')
        scheme += '/';
    scheme += "scheme";
    return IO::FileExists(scheme) ? candidate : std::string();
}

std::string GetItemText(eStuff* stuff, int amount, eStuff* filling, int fillingAmount)
{
    (void)amount;
    std::string text = stuff ? stuff->GetDescription() : "";
    // Only the filling's amount enters the text, without a space: "Rifle" with 5 gives "Rifle(5)".
    // An amount of 0 adds nothing.
    if (filling && fillingAmount != 0)
        text += (Core::format("(%1%)") % fillingAmount).str();
    return text;
}

// A rifle filled with 30, lying there twice, reads "Rifle (30) x 2". Without stuff the description
// is empty, yet an amount other than 1 is still appended.
std::string GetItemHint(const Inventory::eItem& item)
{
    eStuff* stuff = item.GetStuff();
    std::string text = stuff ? stuff->GetDescription() : "";
    if (stuff && !stuff->filling.IsEmpty()) {
        if (item.GetDescription().HasFilling())
            text += (Core::format(" (%1%)") % item.GetFillingAmount()).str();
        else
            text += (Core::format(" (%1%)") % Lang::GetText("desc/stuff/filling_empty")).str();
    }
    if (item.GetAmount() != 1)
        text += (Core::format(" x %1%") % item.GetAmount()).str();
    return text;
}

} // namespace GameControl
