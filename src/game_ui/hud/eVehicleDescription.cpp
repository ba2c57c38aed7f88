/*
 * Turns one live unit into the strings and numbers an information window can show. Build first
 * resets the object, then fills independent groups from the unit: names, main gun, machine guns,
 * armour and crew for tanks, and speed for land vehicles. Each group tolerates absent parts by
 * leaving its fields as the reset left them. The static helpers work from their arguments alone,
 * while the local helpers look up tags and texts or format values.
 */
#include "game_ui/hud/eVehicleDescription.h"

#include "core/eFormat.h"
#include "core/eTag.h"
#include "core/eWorldScale.h"
#include "data/eText.h"
#include "entity/eEntityFunctions.h"
#include "entity/eVolume.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/hud/eEntityTexts.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisVehicle.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eStuffWeaponBullet.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <strings.h>

namespace GameControl {

Inventory::eItem* VehicleDescription::FindPlaceItem(const Inventory::eBox* box, const eTag& place)
{
    // A null box is a normal case, because Build passes null when the unit has no inventory.
    if (!box)
        return nullptr;
    for (int y = 0; y < box->GetHeight(); ++y)
        for (int x = 0; x < box->GetWidth(); ++x) {
            const Inventory::eCell cell{int8_t(x), int8_t(y)};
            Inventory::eItem* item = box->GetItemAt(cell);
            // Only the cell a stack starts in counts; its other cells repeat it.
            if (!item || item->GetCell() != cell)
                continue;
            if (item->GetAmount() == 0)
                return nullptr;
            if (item->GetUser() == place)
                return item;
        }
    return nullptr;
}

namespace {

using Core::kMetre;

// A unit's class tags come with its kind (the definition's tags); its own
// tags add to them.
bool Has(const eActor& unit, const char* tag)
{
    return Entity::HasKindTag(&unit, eTag(tag));
}

// Picks the text key by the first matching tag, so the order of the tests matters. An empty key
// means the unit gets no class text. A unit tagged "tank" and "medium" gives
// "entity_info/desc/tank/medium".
std::string ClassKey(const eActor& unit)
{
    if (Has(unit, "marine") || Has(unit, "searchlight") || Has(unit, "tramway"))
        return {};
    if (Has(unit, "armored_car"))
        return "entity_info/desc/armored_car";
    if (Has(unit, "tank")) {
        for (const char* weight : {"light", "medium", "heavy"})
            if (Has(unit, weight))
                return std::string("entity_info/desc/tank/") + weight;
        // A tank without a weight tag falls back to the general tank text.
        return "entity_info/desc/tank";
    }
    for (const char* kind : {"human", "moto", "car", "cannon", "airborne"})
        if (Has(unit, kind))
            return std::string("entity_info/desc/") + kind;
    return {};
}

// Turns a null at any step into an empty string, since building a std::string from a null pointer
// is undefined.
std::string ItemDescription(Inventory::eItem* item)
{
    eStuff* stuff = item ? item->GetStuff() : nullptr;
    const char* text = stuff ? stuff->GetDescription() : nullptr;
    return text ? text : "";
}

std::string FloatText(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Front, side (left), rear, top of a volume's six sides.
std::array<float, 4> FourSides(const Entity::eVolumeGeneric& volume)
{
    return {volume.thickness[0], volume.thickness[2], volume.thickness[4], volume.thickness[1]};
}

// Splits one text into up to four words at white space. With fewer words the remaining entries
// keep their old content, so Build clears the arrays first. Note that found reports that the text
// exists, not that it held four words.
void AngleWords(const std::string& definition, const char* part, std::array<std::string, 4>& words, bool& found)
{
    const std::string key = (Core::format("info/armor_angle/%1%/%2%") % definition % part).str();
    const char* text = Lang::FindText(key.c_str());
    found = text != nullptr;
    if (!text)
        return;
    std::istringstream in(text);
    for (std::string& word : words)
        if (!(in >> word))
            break;
}

// Compares just the prefix length, ignoring case: "Driver2" starts with "driver", while the
// shorter "drive" does not.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

} // namespace

// The first three distances are fixed and the last stretches with the gun. A maximum of 1200 gives
// 10, 30, 70, 1200; 60 keeps the default 90; 5000 is capped at 3400.
std::array<float, 4> VehicleDescription::Ranges(float maxRangeMetres)
{
    std::array<float, 4> ranges{10.0f, 30.0f, 70.0f, 90.0f};
    if (maxRangeMetres > 90.0f)
        ranges[3] = std::min(maxRangeMetres, 3400.0f);
    return ranges;
}

// A crew of 0 is read as "everyone", so (0, 5) gives "5". (3, 5) gives "3 (5)", (5, 5) gives "5"
// and (0, 0) gives an empty text.
std::string VehicleDescription::CrewText(int crew, int total)
{
    if (crew == 0)
        crew = total;
    if (crew == 0)
        return {};
    if (total != 0 && crew != total)
        return (Core::format("%1% (%2%)") % crew % total).str();
    return std::to_string(crew);
}

std::string VehicleDescription::SpeedText(float unitsPerMs)
{
    // At 20 world units to the metre, 1 unit per millisecond is 50 m/s, or 180 km/h. The cast
    // truncates: 0.25 gives 45, and 0.005 gives 0.9, which becomes 0 and so an empty text.
    const int kmh = int(unitsPerMs * 180.0f);
    return kmh ? std::to_string(kmh) : std::string();
}

// Can be called again on the same object, because nothing of the former unit survives the reset.
// The stored pointer requires the unit to outlive any use of it.
void VehicleDescription::Build(eActor& described)
{
    const VehicleDescription empty;
    classText = typeName = primaryWeapon = secondaryWeapon = armourText = crewText = maxSpeed = std::string();
    penetration = empty.penetration;
    rechargeTime = 0.0f;
    machineGuns.clear();
    bodyArmour = turretArmour = std::array<float, 4>{};
    bodyAngles = turretAngles = std::array<std::string, 4>{};
    flags = 0;
    unit = &described;

    typeName = GetEntityTypeName(described);
    // A text written for this very definition wins; the class text is the fallback.
    const std::string special = "info/special/" + described.GetDefinitionName();
    if (const char* text = Lang::FindText(special.c_str()))
        classText = text;
    else if (const std::string key = ClassKey(described); !key.empty())
        classText = Lang::GetText(key.c_str());

    Actor::Weapon::eWeaponry& weaponry = described.GetWeaponry();
    if (Actor::Weapon::ePlace* gun = weaponry.FindWeaponPlace(eTag("gun"))) {
        auto* weapon = gun->GetWeapon();
        if (Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr)
            primaryWeapon = ItemDescription(item);
        // Penetration comes from bullet parameters. A gun with other parameters keeps its name but
        // leaves the table at zero and the flag clear.
        const auto* params = weapon ? dynamic_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams*>(&weapon->GetParams())
                                    : nullptr;
        if (params) {
            // Converts world units to metres: 24000 units become 1200 m.
            const float maxRange = params->maxRange * 0.05f;
            const std::array<float, 4> ranges = Ranges(maxRange);
            for (size_t i = 0; i < 4; ++i) {
                penetration[i].range = ranges[i];
                // Distances beyond the gun's reach show 0: with a reach of 50 m the entries for 70
                // and 90 are 0. The others go back to world units for the damage query.
                penetration[i].value = maxRange < ranges[i] ? 0.0f : params->GetProjectileDamage(ranges[i] * kMetre);
            }
            rechargeTime = params->rechargeTime;
            flags |= FlagPenetration;
        }
    }

    for (const char* name : {"mgun", "mgun1", "mgun2", "mgun3", "mgun4"}) {
        Actor::Weapon::ePlace* place = weaponry.FindWeaponPlace(eTag(name));
        if (!place)
            continue;
        auto* weapon = place->GetWeapon();
        Inventory::eItem* item = weapon ? weapon->GetItem() : nullptr;
        if (!item) {
            // A place may have no weapon item of its own; the unit's inventory is then searched
            // for the item assigned to that place.
            const Inventory::eManager* inventory = Inventory::eManager::OfEntity(&described);
            item = FindPlaceItem(inventory ? inventory->GetBox() : nullptr, eTag(name));
        }
        if (!item)
            continue;
        const std::string type = "desc/weapon/type/" + place->type.Str();
        machineGuns.push_back({Lang::GetText(type.c_str()), ItemDescription(item)});
    }
    // The list follows the order of the place names above, so the first gun found supplies the
    // secondary weapon.
    if (!machineGuns.empty())
        secondaryWeapon = machineGuns.front().weapon;

    if (Has(described, "tank")) {
        const Entity::eVolumeGeneric* body = nullptr;
        const Entity::eVolumeGeneric* turret = nullptr;
        for (const auto& volume : described.GetVolumes().Items()) {
            const Entity::eVolumeGeneric* generic = volume ? volume->GetDescription() : nullptr;
            if (!generic)
                continue;
            // The first volume carrying each tag wins; later ones with the same tag are ignored.
            if (!body && generic->tags.Contains(eTag("body")))
                body = generic;
            if (!turret && generic->tags.Contains(eTag("turret")))
                turret = generic;
        }
        // Starting values that the first side read replaces. Without a body or turret they remain,
        // which is why the text below is written only when one was found.
        float lowest = 1e38f, highest = -1e38f;
        const auto take = [&](const Entity::eVolumeGeneric* volume, std::array<float, 4>& sides, uint32_t flag) {
            if (!volume)
                return;
            sides = FourSides(*volume);
            flags |= flag;
            for (float side : sides) {
                lowest = std::min(lowest, side);
                highest = std::max(highest, side);
            }
        };
        take(body, bodyArmour, FlagBodyArmour);
        take(turret, turretArmour, FlagTurretArmour);
        bool found = false;
        AngleWords(described.GetDefinitionName(), "body", bodyAngles, found);
        if (found)
            flags |= FlagBodyAngles;
        AngleWords(described.GetDefinitionName(), "turret", turretAngles, found);
        if (found)
            flags |= FlagTurretAngles;
        // The range spans both parts: a body of 45, 30, 20, 15 and a turret of 60, 45, 40, 18 give
        // "15 - 60".
        if (body || turret)
            armourText = (Core::format("%1% - %2%") % FloatText(lowest) % FloatText(highest)).str();

        int total = 0, crew = 0;
        const Entity::ePlacer& placer = described.GetPlacer();
        const auto& places = placer.GetPlaces();
        for (size_t i = 0; i < places.size(); ++i) {
            // Places with either of these bits count neither as crew nor in the total.
            if ((places[i].flags & 0x4) || (places[i].options & 0x10))
                continue;
            ++total;
            const std::string& name = places[i].name.Str();
            // Crew seats count even when empty, other places only while taken. Four crew seats and
            // six free places therefore give "4 (10)".
            if (placer.IsPlaceTaken(int(i)) || StartsWithNoCase(name, "driver") || StartsWithNoCase(name, "gunner") ||
                StartsWithNoCase(name, "charger") || StartsWithNoCase(name, "commander"))
                ++crew;
        }
        crewText = CrewText(crew, total);
    }

    // The cast leaves the speed empty for a unit whose chassis is not a vehicle chassis.
    if ((Has(described, "tank") || Has(described, "car") || Has(described, "moto")) && !Has(described, "marine"))
        if (const auto* chassis = dynamic_cast<const Actor::eChassisVehicle*>(&described.GetChassis()))
            maxSpeed = SpeedText(chassis->GetMaxSpeed());
}

} // namespace GameControl
