// The description the interface shows of one unit: class text, type name,
// weapons, armour range, crew and maximum speed, plus the main gun's
// penetration at four distances and the armour of body and turret. Built
// on the stack from the unit, its tags, its weapon places, its volumes,
// its places and its chassis; nothing missing is an error, it only leaves
// a field empty and its flag clear. The unit is the only reference kept.
// Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class eActor;
class eTag;
namespace Inventory {
class eBox;
class eItem;
} // namespace Inventory

namespace GameControl {

class VehicleDescription
{
public:
    enum eFlag : uint32_t {
        FlagPenetration = 0x1,
        FlagBodyArmour = 0x2,
        FlagTurretArmour = 0x4,
        FlagBodyAngles = 0x8,
        FlagTurretAngles = 0x10,
    };
    struct ePenetration
    {
        float range = 0.0f; // metres
        float value = 0.0f;
    };
    struct eMachineGun
    {
        std::string type;
        std::string weapon;
    };

    VehicleDescription() = default;
    explicit VehicleDescription(eActor& described) { Build(described); }
    void Build(eActor& unit);

    std::string classText;
    std::string typeName;
    std::string primaryWeapon;
    std::string secondaryWeapon;
    std::string armourText;
    std::string crewText;
    std::string maxSpeed;
    std::array<ePenetration, 4> penetration{};
    float rechargeTime = 0.0f;
    std::vector<eMachineGun> machineGuns;
    std::array<float, 4> bodyArmour{};   // front, side, rear, top
    std::array<float, 4> turretArmour{};
    std::array<std::string, 4> bodyAngles;
    std::array<std::string, 4> turretAngles;
    uint32_t flags = 0;
    eActor* unit = nullptr;

    // The four ranges for a gun of that maximum range in metres.
    static std::array<float, 4> Ranges(float maxRangeMetres);
    // "%1% (%2%)", the plain count, or empty (crew C of T counted places).
    static std::string CrewText(int crew, int total);
    // km/h from world units per millisecond; empty for 0.
    static std::string SpeedText(float unitsPerMs);
    // The first item of the box, cell by cell, that belongs to the weapon
    // place; a cell with an empty stack ends the search without one.
    static Inventory::eItem* FindPlaceItem(const Inventory::eBox* box, const eTag& place);
};

} // namespace GameControl
