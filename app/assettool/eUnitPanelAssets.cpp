// The unit panels' demo pictures: unit icons under
// "/interface/scene/unit_icon/" (the demo's vehicles and gun by definition
// name, "stub", the scroll buttons and "no_crew"), the squad role icons,
// member marks and "squad_icon" under "/interface/scene/squad/", the
// soldier's meters, bars, weapon backgrounds and experience stars under
// "/interface/scene/human/", the vehicle's meters, fuel bar, crew roles and
// description icons under "/interface/scene/vehicle/", and
// the trucks' damage schemes under "/interface/scene/structure/<truck>/" with
// one material per component ("engine" over the bonnet, "wheel" over the
// wheels) so a broken component shows in its own place. Each picture has a
// plain colour of its own, so a read-back tells them apart.
#include "eAssetTool.h"

#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

constexpr uint32_t kClear = 0;

// A framed plate: a dark rim around the face.
bool Plate(const std::string& game, const std::string& path, int w, int h, uint32_t face)
{
    return WritePicture(game, path, w, h, [=](int x, int y) {
        return (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 0xFF101010u : face;
    });
}

bool Fill(const std::string& game, const std::string& path, int w, int h, uint32_t face)
{
    return WritePicture(game, path, w, h, [=](int, int) { return face; });
}

// A component's mask: white inside the rectangle, clear elsewhere, on the
// scheme's 100 x 140 grid.
bool Mask(const std::string& game, const std::string& path, int left, int top, int right, int bottom)
{
    return WritePicture(game, path, 100, 140, [=](int x, int y) {
        return (x >= left && x < right && y >= top && y < bottom) ? 0xFFFFFFFFu : kClear;
    });
}

std::string Material(const std::string& diffuse)
{
    return "{material \"simple\"\n\t{Diffuse \"" + diffuse + "\"}\n\t{Blend BLEND}\n}\n";
}

} // namespace

bool WriteUnitPanelPictures(const std::string& game)
{
    const std::string icons = "/interface/scene/unit_icon/";
    bool ok = Plate(game, icons + "truck", 104, 52, 0xFF3C6E3Cu) && Plate(game, icons + "truck_mg", 104, 52, 0xFF4C7E3Cu) &&
              Plate(game, icons + "convoy_truck", 104, 52, 0xFF3C6E5Cu) &&
              Plate(game, icons + "towed_gun", 104, 52, 0xFF6E6E3Cu) && Plate(game, icons + "field_gun", 104, 52, 0xFF6E5E3Cu) &&
              Plate(game, icons + "crewed_gun", 104, 52, 0xFF7E6E3Cu) && Plate(game, icons + "stub", 104, 52, 0xFF505A64u) &&
              Plate(game, icons + "scroll_up", 40, 12, 0xFF8A8A50u) && Plate(game, icons + "scroll_down", 40, 12, 0xFF8A8A50u) &&
              WritePicture(game, icons + "no_crew", 104, 52, [](int x, int y) {
                  return (x == y * 2 || x == 103 - y * 2) ? 0xFFD02020u : kClear;
              });
    const std::string squad = "/interface/scene/squad/";
    static const char* const kRoles[] = {"none",   "tank",    "armored_car", "car",      "cannon",  "vehicle",  "bazooker",
                                         "sniper", "rifleman", "flamer",     "mgunner", "smgunner", "soldier", "squad"};
    uint32_t shade = 0xFF405060u;
    for (const char* role : kRoles) {
        ok = ok && Plate(game, squad + role, 22, 22, shade);
        shade += 0x000A0604u;
    }
    // The marks are white, tinted by the damage colour when drawn.
    ok = ok && Fill(game, squad + "mark_human", 12, 25, 0xFFFFFFFFu) && Fill(game, squad + "mark_cannon", 12, 25, 0xFFFFFFFFu) &&
         Fill(game, squad + "mark_vehicle", 12, 25, 0xFFFFFFFFu) &&
         WritePicture(game, squad + "squad_icon", 24, 24, [](int x, int y) {
             return (x - 12) * (x - 12) + (y - 12) * (y - 12) < 121 ? 0xFFE0C040u : kClear;
         });
    const std::string human = "/interface/scene/human/";
    ok = ok && Plate(game, human + "meters", 98, 25, 0xFF202020u) && Fill(game, human + "health_color", 88, 5, 0xFFE02020u) &&
         Fill(game, human + "power_color", 88, 5, 0xFF2060E0u) && Plate(game, human + "primary_weapon_bkg", 115, 43, 0xFF34404Cu) &&
         Plate(game, human + "secondary_weapon_bkg", 71, 43, 0xFF34404Cu) &&
         WritePicture(game, human + "exp_level", 24, 24, [](int x, int y) { return x + y > 10 && x + y < 38 ? 0xFFF0D020u : kClear; }) &&
         WritePicture(game, human + "exp_level_empty", 24, 24,
                      [](int x, int y) { return x + y > 10 && x + y < 38 ? 0xFF606060u : kClear; });
    const std::string vehicle = "/interface/scene/vehicle/";
    ok = ok && Plate(game, vehicle + "meters", 98, 20, 0xFF202020u) && Plate(game, vehicle + "meter", 49, 13, 0xFF202020u) &&
         Fill(game, vehicle + "fuel_color", 88, 10, 0xFFE0A020u);
    for (const char* role : {"driver", "gunner", "charger", "commander"})
        ok = ok && Plate(game, vehicle + role, 10, 10, 0xFFC0C0C0u);
    for (const char* row : {"weapon_primary", "weapon_secondary", "armor", "crew", "max_speed"})
        ok = ok && Plate(game, vehicle + "desc_icon/" + row, 14, 14, 0xFF90A0B0u);
    // The truck's scheme: the background, an outline, the bonnet and the wheels.
    const std::string structure = "/interface/scene/structure/";
    ok = ok && Fill(game, structure + "bkg", 100, 140, 0xFF303848u);
    for (const char* truck : {"truck", "convoy_truck"}) {
        const std::string folder = structure + truck + "/";
        ok = ok &&
             WritePicture(game, folder + "scheme", 100, 140, [](int x, int y) {
                 const bool body = x >= 30 && x < 70 && y >= 10 && y < 130;
                 const bool edge = body && (x == 30 || x == 69 || y == 10 || y == 129);
                 return edge ? 0xFF8090A0u : kClear;
             }) &&
             Mask(game, folder + "engine_mask", 34, 14, 66, 44) && Mask(game, folder + "wheel_mask", 20, 100, 30, 126) &&
             WriteFile(game, "resource" + folder + "engine.mtl", Material(folder + "engine_mask")) &&
             WriteFile(game, "resource" + folder + "wheel.mtl", Material(folder + "wheel_mask"));
    }
    return ok;
}

} // namespace AssetTool
