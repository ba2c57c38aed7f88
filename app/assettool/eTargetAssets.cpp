// Whom the demo units shoot and how they aim: "/set/target/select.set" puts
// soldiers and units only located first, those attacking first among them,
// each part nearest first, then the rest nearest first; "/set/target/ammo.set"
// aims at any part of a soldier, at a vehicle's turret when it has one, and
// at the ground around a subject only located.
#include "eAssetTool.h"

namespace AssetTool {

namespace {

const char kSelect[] = R"({selectors
  {selector
    {group
      {select {class "infantry"}}
      {select {class "unknown"}}
      {sort {attacking} distance}
    }
    {group {sort distance}}
  }
}
)";

const char kAmmo[] = R"({select_ammo
  {infantry {"ammo"}}
  {vehicle {"ammo" {volume "turret"}} {"ammo"}}
  {unknown {"ammo" {ground}}}
}
)";

} // namespace

bool WriteTargetRules(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/set/target/select.set", kSelect) &&
           WriteFile(gameFolder, "resource/set/target/ammo.set", kAmmo);
}

} // namespace AssetTool
