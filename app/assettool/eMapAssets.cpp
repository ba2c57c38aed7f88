// The demo map's ground, "/map/demo/land.ply": the big-mesh terrain of
// eMapMesh (320 x 320 quads, 512 m a side, six buildings) and its four
// textures beside it: grass, the road's dirt, plastered walls, roof tiles;
// the land entity's definition; the map file (the land, the map limits with
// the water level, the map's crates, dropped from a height so that they fall
// and settle as the mission starts, and their tags), the mission "demo"
// (three players with their diplomacy, the fog switch, soldiers of two
// players (tagged "blue" and "patrol" for the mission's selectors; the
// second blue rifleman starts on a saved eMoveTask across the tip of
// the hollow under the water level, where he swims, a third on one to a
// near point on dry ground, who then, a sniper's rifle in hand, waits 40 s
// and takes one aimed shot at the red rifleman who walked west), the officer of the second (looking around,
// pausing, looking back, over and over: an animation list in his brain's
// orders) and the first's truck, a convoy east of the start (a truck with its
// driver in the cab, its brain on a saved eMoveTask north, towing a field
// gun), the mission's
// crates, one named "supply_crate", the soldiers' kit (a rifle in the hand,
// cartridges, a filled canteen and a helmet on), a spare rifle on the
// ground beside the first blue soldiers, a fragmentation grenade
// armed to go off 3 s in beside the truck, an incendiary one beside a crate
// that its fire sets alight, a charged crate and pillar that a
// small blast beside them throws up and topples some seconds in, a puff of
// smoke "/entity/demo/smoke.def" (beside it the dust, splash, shockwave and
// debris the interactions spawn), a house that burns room by room, a crater
// in the grass beside the road
// and the entity manager switched on, and the mission's helper data: its
// events, the zones over the two mines, round the cottage and over a landing
// ground, the variable "wave", the modifier file "demo.mod" (Red's armour
// halved, Blue's weapons 1.2 times as accurate), the edifice "cottage", the landing waypoint and the Red platoon's
// patrol route p1, p2, p3, which the start trigger sends it on as the squad
// "red_patrol", starts the looping battle music, fades in, prints its order, runs the 30 s timer and flies
// the camera trajectory "intro" (play opens on "startview"); the
// reinforcement "convoy", whose arrival lands a truck at "landing", and the
// three calls of "mortar", which land nowhere (the bar calls it at once); the
// objectives "hold" (marked by the village's map point, which the
// objective arrow points to) and the hidden "patrol"; the triggers "night" (night and
// rain and an autosave at the second wave), "convoy_landed", "alarm" (the go
// event with Blue by the supply crate: Red opens fire, hurries and holds, the
// officer calls the alarm and gets a grenade, the patrol fires near p2 and
// the rider waiting by the convoy is seated in a free place of its truck),
// "win" (three waves: "hold" completed and the mission won) and "minefield"
// (Red's mines in the zone "mine")), a mechanic with a repair kit sent at
// once to mend the broken engine of a truck parked by the east edge, away
// from the fighting (his order names the truck by its actor id, given in its
// entry; he stands at the engine already), and a wounded rifleman with a
// bandage sent to bandage himself, the editors' helper view,
// the item remap that makes the supply crate a plain crate, and the map's
// scene mod, which gives the crate props of this map a colour of their own.
#include "eAssetTool.h"
#include "eMapMesh.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace AssetTool {

namespace {

// A repeatable speckle from the pixel's coordinates.
uint32_t Speckle(int x, int y)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return (h ^ (h >> 15)) & 0x1F;
}

uint32_t Argb(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

uint32_t Grass(int x, int y)
{
    const uint32_t s = Speckle(x, y);
    return Argb(60 + s, 110 + s * 2, 40 + s / 2);
}

uint32_t Dirt(int x, int y)
{
    const uint32_t s = Speckle(x, y);
    return Argb(120 + s * 2, 95 + s, 60 + s / 2);
}

uint32_t Wall(int x, int y)
{
    const uint32_t s = Speckle(x, y) / 2;
    const bool joint = y % 16 == 0 || (x + (y / 16) * 8) % 32 == 0;
    return joint ? Argb(150, 140, 125) : Argb(215 + s, 205 + s, 185 + s);
}

uint32_t Roof(int x, int y)
{
    const uint32_t s = Speckle(x, y) / 2;
    const bool gap = y % 8 == 0 || (x + (y / 8) * 4) % 16 == 0;
    return gap ? Argb(90, 30, 25) : Argb(165 + s, 60 + s, 45);
}

// The terrain's own game entity: the scene makes it from this file; the
// map's Land block gives it the map mesh.
const char kLand[] = R"({land
  {Extender "land" {Heightmap "/map/demo/land.hmp"}}
  {Extender "grass" {Grass "/map/demo/land.grs"}}
  {Props "land"}
}
)";

// The ground spans 0..10240 on both axes; the north clipper is the upper half.
// The land entity takes the map's first id (0x0): the map's own start at 0x1.
const char kMap[] = R"({map
  {Land {Skeleton {VolumeView "/map/demo/land.ply"}}}
  {Clips
    {"[auto]"
      {world 0 0 10240 10240}
      {camera 512 512 9728 9728}
      {pather 256 256 9984 9984}
      {distance 200 850}
      {viewAngle 20 50}
      {water -35}
    }
    {"north"
      {world 0 5120 10240 10240}
      {camera 512 5632 9728 9728}
      {pather 256 5376 9984 9984}
      {distance 200 600}
      {viewAngle 25 50}
    }
  }
  {Entity "crate" 0x1 {Position 1500 1500 80} {Constrain none} {Simulation {State}}}
  {Entity "crate" 0x2 {Position 1540 1500 120} {Constrain none} {Turn 30} {Simulation {State}}}
  {Entity "crate_prop" 0x3 {Position 1520 1560}}
  {Entity "shell_crater" 0x4 {Position 2000 2400}}
  {Entity "embankment" 0x5 {Position 2600 2400}}
  {Tags "depot" 0x1}
  {Tags "depot" 0x2}
}
)";

// A soldier whose entry has no "Inventory" of his own takes his breed's kit
// as the scene is made (the convoy's driver among them); the red walker, the
// convoy's rider and the villager carry only a canteen, so they stay unarmed.
// The two riflemen south of the broken truck by the east edge board it
// from their orders at the start (the truck by the start has its seats
// taken and its cab kept free for the player): they walk to its door and
// take the cab's driver and commander places.
const char kMission[] = R"({mission
  {Players
    {user 0}
    {count 3}
    {alias 0 "Blue company"}
    {alias 1 "Red platoon"}
    {alias 2 "Villagers"}
    {diplomacy
      2 1 0
      1 2 0
      0 0 2}
  }
  {Fog 1}
  {Environment "day"}
  {Human "rifleman" 0x8000 {Position 1300 1400} {Player 0} {AutoOperatable} {Brain {Control 1}}}
  {Human "rifleman" 0x8001 {Position 1340 1420} {Player 0} {Brain {Control 1} {Orders {eMoveTask 1980 2140} {attack 0x8012}}}}
  {Human "sniper" 0x8002 {Position 1380 1400} {Player 0} {AutoOperatable} {Brain {Control 1} {Orders {eWait 40000 0} {attack point 1500 1500 20 2}}}}
  {Human "rifleman" 0x8013 {Position 1260 1380} {Player 0} {Brain {Control 1} {Orders {eMoveTask 1200 1340} {eWait 40000 0} {eAimedShot "sniper" entity 0x8012}}}}
  {Human "rifleman" 0x8003 {Position 6200 6400} {Player 1} {Skin "red"}}
  {Human "rifleman" 0x8004 {Position 6240 6420} {Player 1} {Skin "red"}}
  {Human "rifleman" 0x8012 {Position 2750 1400} {Player 1} {Skin "red"} {Brain {Orders {eMoveTask 2100 1400}}}}
  {Entity "supply_crate" 0x8005 {Position 1320 1300}}
  {Entity "officer" 0x8006 {Position 6280 6400} {Player 1} {Brain {Orders {ePlayAnimations "look_around 1.5 -look_around" 1 256 -1 cycle_delay 4 1 delay 0.5 0.2 current 0 0}}}}
  {Entity "truck" 0x8007 {Position 1450 1350} {Turn 90} {Player 0} {Able "emit_passangers_on_enemy"} {Brain "vehicle" {State "vehicle"}}}
  {Entity "field_gun" 0x8009 {Position 1450 1254} {Turn 90}}
  {LinkTrailer 0x8009 0x8007}
  {Entity "smoke" 0x8008 {Position 1700 1200}}
  {Entity "house" 0x800a {Position 1620 1460}}
  {Entity "crater" 0x800b {Position 4000 3900}}
  {Entity "sandbags" 0x8014 {Position 1000 1300}}
  {Entity "low_wall" 0x8015 {Position 1000 1200}}
  {Entity "crate_charged" 0x800c {Position 1900 1300}}
  {Entity "pillar_charged" 0x800d {Position 2000 1300}}
  {Entity "lamp_post" 0x800E {Position 1100 1600}}
  {Entity "radar" 0x800F {Position 1000 1700}}
  {Entity "cottage" 0x8010 {Position 1160 1730}}
  {Entity "truck_mg" 0x8011 {Position 1450 1330} {Player 0} {Brain "vehicle"}}
  {Link 0x8011 {0x8007 "mg"}}
  {Human "rifleman" 0x80EA {MID 50} {Position 1450 1330} {Player 0}}
  {Link 0x80EA {0x8011 "gunner"}}
  {Human "rifleman" 0x80E6 {Position 1450 1350} {Player 0}}
  {Human "rifleman" 0x80E7 {Position 1450 1350} {Player 0}}
  {Link 0x80E6 {0x8007 "seat1"}}
  {Link 0x80E7 {0x8007 "seat2"}}
  {Entity "bridge" 0x8040 {Position 2750 2400}}
  {Entity "shield_post" 0x8041 {Position 1250 1520}}
  {Entity "crewed_gun" 0x8042 {Position 2200 1600} {Turn 90} {Brain "vehicle"}}
  {Human "rifleman" 0x80EB {MID 51} {Position 2180 1600} {Player 0}}
  {Link 0x80EB {0x8042 "gunner"}}
  {Entity "crate_growing" 0x8058 {Position 1560 1600}}
  {Entity "rail_straight" 0x8070 {Position 2520 2400 4} {Constrain none}}
  {Entity "rail_switch" 0x8071 {Position 2600 2400 4} {Constrain none}}
  {Entity "rail_straight" 0x8072 {Position 2680 2400 4} {Constrain none}}
  {Entity "locomotive" 0x8090 {Position 2590 2400} {Player 0} {Chassis {Gear 1} {Links 0x8091}}}
  {Entity "rail_car" 0x8091 {Position 2510 2400} {Player 0} {Chassis {Links 0x8090}}}
  {Entity "convoy_truck" 0x8080 {Position 3800 1500} {Turn 90} {Player 0} {Brain "vehicle" {Control 1} {Orders {eMoveTask 3700 2100}}}}
  {Entity "towed_gun" 0x8081 {Position 3800 1404} {Turn 90} {Player 0}}
  {LinkTrailer 0x8081 0x8080}
  {Human "rifleman" 0x8082 {Position 3790 1510} {Player 0} {Brain {Control 1}}}
  {Link 0x8082 {0x8080 "driver"}}
  {Tags "supply" 0x8005}
  {Human "rifleman" 0x80B0 {Position 3950 1500} {Player 0} {Brain {Control 1}}}
  {Tags "rider" 0x80B0}
  {Tags "convoy" 0x8080}
  {Tags "blue" 0x8000}
  {Tags "blue" 0x8001}
  {Tags "blue" 0x8002}
  {Tags "blue" 0x8013}
  {Tags "patrol" 0x8003}
  {Tags "patrol" 0x8004}
  {Tags "officer" 0x8006}
  {Entity "mine" 0x80A0 {Position 1480 1520} {Extender "mine" {Mined} {Miner 1}} {Extender "stuff" {Item "mine antipersonnel"}}}
  {Entity "mine" 0x80A1 {Position 1500 1520} {Extender "mine" {Mined} {Miner 0}} {Extender "stuff" {Item "mine antipersonnel"}}}
  {Entity "map_point" 0x80A2 {Position 1160 1800} {Extender "map_point" {name "village"} {team "blue"} {show MiniMap} {allow {spawn "rifleman"}}}}
  {Entity "spawn_point" 0x80A3 {Position 1200 1800} {Extender "spawn_point" {mapPoint "village"} {pos 1}}}
  {Tags "hold_point" 0x80A2}
  {Entity "radio" 0x80A4 {Position 1280 1460}}
  {Entity "bush8" 0x80A5 {Position 1240 1470} {TexMod "autumn"}}
  {Human "rifleman" 0x80A6 {Position 700 2600} {Player 2} {Brain {State "civilian"}}}
  {Entity "grenade" 0x8020 {Position 1520 1250} {Extender "stuff" {Item "frag grenade"} {Preparation 3}}}
  {Entity "rifle" 0x8021 {Position 1320 1480} {Extender "stuff" {Item "rifle weapon"}}}
  {Entity "crate_burnable" 0x8030 {Position 2300 1100}}
  {Entity "grenade" 0x8031 {Position 2340 1100} {Extender "stuff" {Item "incendiary grenade"} {Preparation 3}}}
  {Inventory 0x8000 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "canteen" filled {cell 5 0}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x8001 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "canteen" filled {cell 5 0}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x8002 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "sapling" {cell 3 2}} {item "canteen" filled {cell 5 0}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x8013 {box {item "sniper weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}}}}
  {Inventory 0x8003 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "canteen" filled {cell 5 0}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x8004 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "canteen" filled {cell 5 0}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x8006 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}} {item "canteen" filled {cell 5 0}} {item "helmet head" {cell 0 2} {user "head"}}}}
  {Inventory 0x8011 {box {item "rifle weapon" {cell 0 0} {user "mg"}} {item "9mm ammo" 60 {cell 0 2}}}}
  {Inventory 0x80E6 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}}}}
  {Inventory 0x80E7 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}}}}
  {Inventory 0x80EA {box {item "canteen" filled {cell 5 0}}}}
  {Inventory 0x80EB {box {item "canteen" filled {cell 5 0}}}}
  {Inventory 0x8012 {box {item "canteen" filled {cell 5 0}}}}
  {Inventory 0x80B0 {box {item "canteen" filled {cell 5 0}}}}
  {Inventory 0x80A6 {box {item "canteen" filled {cell 5 0}}}}
  {Entity "hare" 0x80A7 {MID 46} {Position 900 2500} {Player 2}}
  {Entity "truck" 0x80C4 {MID 45} {Position 8500 1000} {Turn 90} {Player 0} {Component "engine" {State broken}}}
  {Human "rifleman" 0x80C5 {Position 8541 1047} {Player 0} {Brain {Control 1} {Orders {eSmartRepair 1 45 ""}}}}
  {Inventory 0x80C5 {box {item "toolbox kit" {cell 0 0} {user "hand_right"}} {item "canteen" filled {cell 5 0}}}}
  {Human "rifleman" 0x80C6 {Position 8450 1050} {Player 0} {Extender "vitality" {Health {current 60}}} {Brain {Control 1} {Orders {eHeal}}}}
  {Inventory 0x80C6 {box {item "bandage" {cell 0 0}} {item "canteen" filled {cell 5 0}}}}
  {Entity "aircraft" 0x80F0 {MID 41} {Position 300 300} {Turn 45} {Player 0}}
  {Tags "aircraft" 0x80F0}
  {Inventory 0x80F0 {box {item "rifle weapon" {cell 0 0} {user "bomb"}} {item "9mm ammo" 60 {cell 0 2}}}}
  {Human "rifleman" 0x80E8 {MID 48} {Position 8520 850} {Player 0} {Brain {Control 1} {Orders {eBoard 2 0x80C4 "" 0 0 0 0 0 0}}}}
  {Human "rifleman" 0x80E9 {MID 49} {Position 8560 870} {Player 0} {Brain {Control 1} {Orders {eBoard 2 0x80C4 "" 0 0 0 0 0 0}}}}
  {Inventory 0x80E8 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}}}}
  {Inventory 0x80E9 {box {item "rifle weapon" {cell 0 0} {user "hand_right"}} {item "9mm ammo" 30 {cell 2 2}}}}
  {EntityManager {Enabled} {CountScale "x1"}}
  {Covers
    {Sector {Name "Hill"} {Priority 2} {Type "snipe_cover"} {Position 1400 1500} {Orientation 0}}
    {Sector {Automatic 0x800a 0 -60}}
    {Sector {Off} {Type "hide_stand"} {Position 1700 1500} {Orientation 1.5708}}
  }
  {Helpers
    {event "go"}
    {event "alarm"}
    {event "patrol_done"}
    {event "reinf_called"}
    {event "reinf_arrived"}
    {zone "circle" {position 1490 1520 0} {Name "mine"} {Radius 60}}
    {zone "poly" {position 1160 1730 0} {Name "village"} {Point -90 -90} {Point -90 90} {Point 90 90} {Point 90 -90}}
    {zone "circle" {position 3000 3000 0} {Name "landing"} {Radius 200}}
    {vars {"wave"}}
    {modifiers {file {name "demo.mod"}}}
    {edifice {"cottage" {entities 32784}}}
    {functions
      {"count_waves" {loop 3 {delay {time 10}} {set_i {var "wave$"} {op "+"} {value 1}}}}
    }
    {waypoints
      {"landing" {position 3000 3000 0}}
    }
    {waypoints "patrol"
      {"p1" {position 6000 6300 0} {transition "p2"}}
      {"p2" {position 5800 6200 0} {transition "p1"} {transition "p3" {weight 3} {filter {tag "patrol"}}}}
      {"p3" {position 5500 6100 0} {commands {event {event "patrol_done"}}}}
    }
    {reinforcements {scoreTotal 10} {scoreCurrent 10}
      {"convoy" {score 5} {delay 10} {eventStart "reinf_called"} {eventEnd "reinf_arrived"} {waypoint "landing"}
        {text "reinforcement_bar/convoy"} {hint "reinforcement_bar/convoy_hint"} {image "convoy_truck"}}
      {"mortar" {score 3} {delay 75} {count 3} {text "reinforcement_bar/mortar"} {hint "reinforcement_bar/mortar_hint"}}
    }
    {cameras
      {"startview" {"key000" {position 1160 1330 600} {look_at 1160 1730 0} {fov 45}}}
      {"intro"
        {"key000" {position 760 1330 500} {look_at 1160 1730 0} {fov 45}}
        {"key001" {time 2} {position 1160 1250 450} {look_at 1160 1730 0} {fov 45}}
        {"key002" {time 4} {position 1560 1330 500} {look_at 1160 1730 0} {fov 45}}
      }
    }
    {tasks
      {"hold" {desc "mission/single/demo/demo/hold"} {point "hold_point"} {primary 1}}
      {"patrol" {desc "mission/single/demo/demo/patrol"} {state "hidden"}}
    }
    {triggers
      {"start" {actions {music {start "/music/demo/battle"} {loop 1}} {set_i {var "wave$"} {value 0}} {event {event "go"} {delay 3}} {call {function "count_waves"}}
        {squad_create {selector {tag "patrol"}} {name "red_patrol"}} {squad_to_waypoint {squad "red_patrol"} {waypoint "p1"}}
        {fade {on 0}} {con {text "Hold the crossroads"}} {task {name "hold"} {state "show"}} {timer {time "0:30"}}
        {scenario {camera {name "intro"}} {force_auto_complete 1}}}}
      {"night" {condition {terms {"1.cmp_i" {var "wave$"} {op ">="} {value "2"}}}} {actions {environment {name "night_rain"}} {autosave}}}
      {"convoy_landed" {condition {terms {"1.event" {id "reinf_arrived"}}}} {actions {spawn {entity "truck"} {waypoint "landing"}}}}
      {"alarm" {condition {terms {"1.event" {id "go"}} {"2.near" {units {tag "blue"}} {near_to {tag "supply"}} {distance 10}}}}
        {actions
          {actor_state {selector {player 2}} {fire_mode open} {movement {speed fast}} {ai {no_retreat on}}}
          {talk {selector {tag "officer"}} {text "mission/demo/alarm"}}
          {inventory {selector {tag "officer"}} {action add} {item "frag grenade"}}
          {actor_fire {selector {tag "patrol"}} {attack position} {waypoint "p2"} {deviate 1}}
          {linker {selector {tag "convoy"}} {entities {tag "rider"}}}}}
      {"air_strike" {condition {terms {"1.cmp_i" {var "wave$"} {op ">="} {value "1"}}}}
        {actions {air_state {selector {tag "aircraft"}} {altitude 40}}
          {air_attack {selector {tag "aircraft"}} {enemies {tag "patrol"}} {force_placement 1} {random_weapon 0}}}}
      {"win" {condition {terms {"1.cmp_i" {var "wave$"} {op ">="} {value "3"}}}}
        {actions {task {name "hold"} {state "complete"}} {gameover {result "win"}}}}
      {"minefield" {condition {terms {"1.mined" {player 1} {type "antipersonnel"} {zone "mine"} {infill "1"}}}}}
    }
  }
}
)";

// The editors' mark of a helper (waypoints and zones): a small sprite on one
// bone, which the helper moves onto its position.
// The demo's modifier file: Red's soldiers take half the damage, Blue's
// weapons shoot a fifth tighter.
const char kDemoModifiers[] = R"({modifiers
  {modifier {name "red_armour"} {filter {include {player {player 2}}}} {parameters {armor {scale 0.5}}}}
  {modifier {name "blue_accuracy"} {filter {include {player {player 1}}}} {parameters {accuracy {place "*"} {scale 1.2}}}}
}
)";

const char kHelperView[] = R"({entity
  {Skeleton {Bone "helper"}}
  {SpriteView {Sprite "/texture/fx/smoke.tga"} {Name "mark"} {Offset 0 0 10}}
}
)";

// A puff of smoke: the sprite shows after a short delay for one second
// and the engine hum plays once; then the effect removes itself. The
// sprite shows only while its timer runs (AutoVisible), so its texture is a
// still one: a texture that plays its own frames would keep it visible
// from the load on.
const char kSmoke[] = R"({fx
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/fx/smoke.tga" {timer {duration 1}}} {Name "puff"} {Offset 0 0 40} {Delay 0.2}
    {AutoVisible}}
  {Sound "world/engine"}
}
)";

// A soft grey disc.
uint32_t Smoke(int x, int y)
{
    const float dx = (float(x) + 0.5f) / 32.0f - 1.0f, dy = (float(y) + 0.5f) / 32.0f - 1.0f;
    const float d = std::min(dx * dx + dy * dy, 1.0f);
    return uint32_t(255.0f * (1.0f - d)) << 24 | 0x00B0B0B0u;
}

// What the interactions spawn: puffs of dust and splashes (effects) and a
// splinter of a broken crate (a small loose body).
const char kDust[] = R"({fx
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/common/animated.ebm" {timer {duration 0.6}}} {Name "dust"} {Offset 0 0 4}}
}
)";

const char kSplash[] = R"({fx
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/common/animated.ebm" {timer {duration 0.4}}} {Name "splash"} {Offset 0 0 2}}
}
)";

// The flash of an inventory going up: a brief, wide puff.
const char kShockwave[] = R"({fx
  {Skeleton {Bone "root"}}
  {SpriteView {Sprite "/texture/common/animated.ebm" {timer {duration 0.3}}} {Name "shockwave"} {Offset 0 0 10}}
}
)";

// A splinter shows the crate's mesh and with it the crate's obstacle
// outline, so it is an obstacle of the crate's kind.
const char kDebris[] = R"({game_entity
  {Skeleton "/mesh/demo/crate.bone"}
  {Constrain ground}
  {Props "wood" "debris"}
  {Collider "debris"}
  {ObstacleId "crate"}
  {Mass 2}
  {Volume "splinter"
    {Bone "crate"}
    {Position 0 0 1}
    {Box 6 2 2}
    {Thickness 2}
  }
}
)";

// The map's item remap: the mission's supply crate is the plain crate.
const char kRemap[] = R"({item_remap
  {"supply_crate" "crate"}
}
)";

// The map's scene mod: its crate props are painted.
const char kModCrateProp[] = R"({entity
  {Skeleton "/mesh/demo/crate.bone"}
  {LODClass "prop"}
  {Constrain ground}
  {Color 0xffb07040}
}
)";

// The campaign's second mission: the same ground, a small fight at the
// outpost, and east of it a convoy: a truck with its driver in the cab
// towing a gun on its drive north.
const char kOutpost[] = R"({mission
  {Players
    {user 0}
    {count 2}
    {alias 0 "Blue company"}
    {alias 1 "Red platoon"}
    {diplomacy
      2 1
      1 2}
  }
  {Fog 1}
  {Environment "day"}
  {Human "rifleman" 0x8000 {Position 1300 1400} {Player 0} {Brain {Control 1}}}
  {Human "rifleman" 0x8001 {Position 1340 1420} {Player 0} {Brain {Control 1}}}
  {Human "rifleman" 0x8002 {Position 2600 2400} {Player 1} {Skin "red"}}
  {Entity "convoy_truck" 0x8080 {Position 3800 1500} {Turn 90} {Player 0} {Brain "vehicle" {Control 1} {Orders {eMoveTask 3700 2100}}}}
  {Entity "towed_gun" 0x8081 {Position 3800 1404} {Turn 90} {Player 0}}
  {LinkTrailer 0x8081 0x8080}
  {Human "rifleman" 0x8082 {Position 3790 1510} {Player 0} {Brain {Control 1}}}
  {Link 0x8082 {0x8080 "driver"}}
})";

} // namespace

bool WriteMaps(const std::string& gameFolder)
{
    struct eTexture
    {
        const char* file;
        uint32_t (*colour)(int x, int y);
    };
    const eTexture textures[] = {{"grass.tga", &Grass}, {"dirt.tga", &Dirt}, {"wall.tga", &Wall}, {"roof.tga", &Roof}};
    bool ok = WriteFile(gameFolder, "resource/map/demo/land.ply", MapMeshFile(eMapLayout()));
    for (const eTexture& texture : textures)
        ok = ok && WriteFile(gameFolder, std::string("resource/map/demo/") + texture.file,
                             PaintTarga(64, 64, texture.colour));
    return ok && WriteFile(gameFolder, "resource/entity/service/land/land", kLand) &&
           // The demo mission is the first of the campaign "demo"; the ground it
           // shares with the second stays in /map/demo/, which holds no map entry.
           WriteFile(gameFolder, "resource/map/single/demo/demo/map", kMap) &&
           WriteFile(gameFolder, "resource/map/single/demo/demo/demo.mi", WithRedSquad(WithFieldProps(WithDemoSquad(WithWeatherCrates(kMission))))) &&
           WriteFile(gameFolder, "resource/map/single/demo/outpost/map", kMap) &&
           WriteFile(gameFolder, "resource/map/single/demo/outpost/outpost.mi", kOutpost) &&
           WriteFile(gameFolder, "resource/entity/demo/smoke.def", kSmoke) &&
           WriteFile(gameFolder, "resource/texture/fx/smoke.tga", PaintTarga(64, 64, &Smoke)) &&
           WriteFile(gameFolder, "resource/entity/demo/dust.def", kDust) &&
           WriteFile(gameFolder, "resource/entity/demo/splash.def", kSplash) &&
           WriteFile(gameFolder, "resource/entity/demo/debris.def", kDebris) &&
           WriteFile(gameFolder, "resource/entity/demo/shockwave.def", kShockwave) &&
           WriteFile(gameFolder, "resource/map/single/demo/demo/remap.set", kRemap) &&
           WriteFile(gameFolder, "resource/map/single/demo/demo/demo.mod", kDemoModifiers) &&
           WriteFile(gameFolder, "resource/entity/editor/helper_view.def", kHelperView) &&
           WriteFile(gameFolder, "resource/map/single/demo/demo/mod/entity/demo/crate_prop.def", kModCrateProp);
}

} // namespace AssetTool
