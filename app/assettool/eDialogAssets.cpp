// The in-game dialogs' demo data: the damage report rules of
// "/set/damage_report.set" (the truck's engine and wheel, then a default for
// everything else) and their texts under "component/".
#include "eAssetTool.h"

namespace AssetTool {

namespace {

// Bullets first (a hit), then any cause at all (a script's breakage), so a
// rule with an empty source comes last: it matches every report.
const char kRules[] = R"({damage_reports
  {source "bullet"
    {target "truck"}
    {component "engine" {injured "component/engine_hit"} {broken "component/engine_broken"}}
    {component "wheel" "wheels" {injured "component/wheel_hit"} {broken "component/wheel_broken"}}
    {default {injured "component/hit"} {broken "component/broken"}}
  }
  {source ""
    {component "engine" {injured "component/engine_hit"} {broken "component/engine_broken"}}
    {component "wheel" {injured "component/wheel_hit"} {broken "component/wheel_broken"}}
    {default {injured "component/hit"} {broken "component/broken"}}
  }
}
)";

// "format" heads every label: the style its lines are drawn in.
const char kTexts[] = R"({tags "Damage reports over the units"
	{"format" "<f(arial_hq)s(12)c(ffd040)>"}
	{"engine_hit" "Engine damaged"}
	{"engine_broken" "Engine broken"}
	{"wheel_hit" "Wheels damaged"}
	{"wheel_broken" "Wheels broken"}
	{"hit" "%1% damaged"}
	{"broken" "%1% broken"}
}
)";

} // namespace

bool WriteDialogAssets(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/set/damage_report.set", kRules) &&
           WriteFile(gameFolder, "resource/interface/text/component.lng", kTexts);
}

} // namespace AssetTool
