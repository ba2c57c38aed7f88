// The in-game dialogs' demo data: the damage report rules of
// "/set/damage_report.set" (the truck's engine and wheel, then a default for
// everything else) and their texts under "component/"; the objectives
// window's pictures (an eye, a tick, a cross) and the default portrait
// "skeleton"; the windows' texts.
#include "eAssetTool.h"

#include <cstdint>
#include <cstdlib>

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

const char kObjectives[] = R"({tags "The objectives window and hint"
	{"title" "Objectives"}
	{"primary" "Primary objectives"}
	{"secondary" "Secondary objectives"}
	{"objnew" "New objective"}
	{"objcompleted" "Objective completed"}
	{"objfailed" "Objective failed"}
	{"objstyle" "<c(f0e4c0)>"}
}
)";

const char kHistory[] = R"({tags "The message history window"
	{"title" "Message history"}
}
)";

const char kSpeed[] = R"({tags "The game speed window"
	{"title" "Game speed"}
	{"slow" "slow"}
	{"fast" "fast"}
}
)";

uint32_t Eye(int x, int y)
{
    const int dx = x - 8, dy = y - 8;
    const int r = dx * dx + dy * dy * 3;
    return r < 12 ? 0xff202020u : r < 64 ? 0xffe0e0e0u : 0x00000000u;
}

// The objective arrow, 32 x 32, pointing to the left from its middle: the
// view turns it so that the tip points off the screen toward the objective.
uint32_t ObjectiveArrow(int x, int y)
{
    const int dy = std::abs(y - 16);
    const bool head = x >= 2 && x < 16 && dy <= (x - 2);
    const bool shaft = x >= 16 && x < 30 && dy <= 4;
    return head || shaft ? 0xffffd040u : 0x00000000u;
}

// The arrow swells and shrinks once a cycle; a highlight loops it for a while.
const char kArrowFx[] = R"({animator
  {scale {peak {min 1} {max 1.6}}}
  {timer {duration 0.5}}
}
)";

uint32_t Tick(int x, int y)
{
    const bool on = (x >= 3 && x <= 7 && std::abs(y - (x + 6)) <= 1) || (x >= 7 && std::abs(y - (20 - x)) <= 1);
    return on ? 0xff40d040u : 0x00000000u;
}

uint32_t Cross(int x, int y)
{
    return std::abs(x - y) <= 1 || std::abs(x + y - 15) <= 1 ? 0xffe04040u : 0x00000000u;
}

// A grey head and shoulders on a dark ground.
uint32_t Skeleton(int x, int y)
{
    const int dx = x - 32, dy = y - 24;
    if (dx * dx + dy * dy < 196)
        return 0xffb0b0b0u;
    if (y > 44 && std::abs(dx) < 26 - (64 - y) / 2)
        return 0xff909090u;
    return 0xff283038u;
}

} // namespace

bool WriteDialogAssets(const std::string& gameFolder)
{
    return WriteFile(gameFolder, "resource/set/damage_report.set", kRules) &&
           WriteFile(gameFolder, "resource/interface/text/component.lng", kTexts) &&
           WriteFile(gameFolder, "resource/interface/text/objectives.lng", kObjectives) &&
           WriteFile(gameFolder, "resource/interface/text/message_history.lng", kHistory) &&
           WriteFile(gameFolder, "resource/interface/text/quantspeeddialog.lng", kSpeed) &&
           WritePicture(gameFolder, "/interface/scene/objectives/show", 16, 16, &Eye) &&
           WritePicture(gameFolder, "/interface/scene/objectives/complete", 16, 16, &Tick) &&
           WritePicture(gameFolder, "/interface/scene/objectives/fail", 16, 16, &Cross) &&
           WritePicture(gameFolder, "/interface/scene/objectives/arrow_obj", 32, 32, &ObjectiveArrow) &&
           WriteFile(gameFolder, "resource/interface/scene/objectives/arrow_obj.ebm",
                     "{bitmap\n  {Axis 16 16}\n  {Frame \"arrow_obj.tga\"}\n}\n") &&
           WriteFile(gameFolder, "resource/interface/scene/objectives/arrow_obj.fx", kArrowFx) &&
           WritePicture(gameFolder, "/interface/scene/portrait/skeleton", 64, 64, &Skeleton);
}

} // namespace AssetTool
