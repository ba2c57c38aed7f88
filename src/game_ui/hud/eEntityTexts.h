// The one source of unit names, unit type texts, structure-scheme folders
// and item texts for the interface.
//
// Texts come from the configuration tree ("units/<key>/desc", its value
// looked up in the language texts), then the language texts
// ("desc/human/<type>", "desc/entity/<definition>"); a soldier who is no
// hero is named by his personal name. Nothing found gives an empty text,
// never an error. The scheme folder "/interface/scene/structure/" is built
// on first use. Main thread.
#pragma once

#include "core/eTag.h"

#include <string>

class eEntity;
class eStuff;

namespace Inventory {
class eItem;
}

namespace GameControl {

// The description of a definition name or, when given, a type tag; found
// (when given) tells whether a configured or localised text was found.
std::string GetEntityText(const std::string& definition, const eTag& type, bool* found = nullptr);
std::string GetEntityTypeName(const eEntity& entity, bool* found = nullptr);
// The type text of a breed (or definition) name: "units/<name>/desc", then
// "desc/human/<name>", then "desc/entity/" with the entity's definition name
// (the name itself without an entity).
std::string GetBreedTypeName(const eEntity* entity, const std::string& name, bool* found = nullptr);
// The name shown for a unit: a soldier's personal name, else his or the
// entity's type text.
std::string GetEntityDisplayName(const eEntity& entity, bool* found = nullptr);
// The folder of the unit's structure scheme, or empty without one.
std::string GetEntitySchemePath(const eEntity& entity);
// The stuff's description, with "(n)" of a loaded filling.
std::string GetItemText(eStuff* stuff, int amount, eStuff* filling, int fillingAmount);
// The hint of an item lying in the world: its description; when its kind
// takes fillings " (n)" of its filling, or the empty-filling text in the
// brackets; then " x n" of an amount other than 1.
std::string GetItemHint(const Inventory::eItem& item);

} // namespace GameControl
