// The demo item kinds under "/set/stuff/": the state records ("rifle",
// "hand-only", "tool", "grenade"), the folder's ".presets" (every kind of the folder
// carries the tag "demo"), a bullet-firing rifle (a set of its own for
// armour-piercing rounds) whose calibre comes from its filling, stackable
// cartridges that fly as tracer bullets (handed out 20 at a time), a sniper's
// rifle with its aiming stance, the hand that throws, a satchel charge set
// off beside its target, a sapling to plant, water and a
// canteen filled with it, a grenade pattern with a fragmentation and an
// incendiary grenade made from it (the fragmentation one shows its aim
// cursor while it is held ready), a bandage held only in the hand, a repair
// kit (shown as the canteen's box while it lies about; held like a
// hand-only item but put away into the box), two
// pieces of armour, the anti-personnel mine the demo's mines are, two
// uniforms of the "skin" kind (a field one and a camouflage one, each naming
// the skin it puts on) and "dummy_checker", which stands in for unknown names.
// Every kind but water, the mine and the checker names its world entity under
// "/entity/stuff/".
#include "eAssetTool.h"

namespace AssetTool {

namespace {

struct eStuffFile
{
    const char* name;
    const char* text;
};

const eStuffFile kFiles[] = {
    {".presets", "{Tag \"demo\"}\r\n"},
    {"rifle.fsm", "{state\r\n  {forpick \"pick-item\"}\r\n  {formount \"mount-rifle\"}\r\n"
                  "  {forunmount \"unmount-rifle\"}\r\n  {forhold \"hold-rifle\"}\r\n}\r\n"},
    {"hand-only.fsm", "{state\r\n  {forpick \"pick-item\"}\r\n  {forhold \"hold-nothing\"}\r\n}\r\n"},
    {"tool.fsm", "{state\r\n  {forpick \"pick-item\"}\r\n  {forhold \"hold-nothing\"}\r\n}\r\n"},
    {"grenade.fsm", "{state\r\n  {forpick \"pick-item\"}\r\n  {forhold \"hold-nothing\"}\r\n"
                    "  {forthrow \"throw\"}\r\n}\r\n"},
    {"rifle.weapon", "{weapon_bullet\r\n  {Mass 4.1}\r\n  {Tag \"rifle\"}\r\n  {Entity \"rifle\"}\r\n"
                     "  {Inventory {Size 5 2} {Weight 4} {Fsm \"rifle\"} {link_bone \"hand_right\"}}\r\n"
                     "  {Filling \"bullet9 ammo\" 30}\r\n"
                     "  {Range 300 800}\r\n  {Speed 800}\r\n  {AimingTolerance 5}\r\n"
                     "  {Automatic}\r\n  {Burst {Short 3 1} {Long 8 2} {RangeKoef 0.4}}\r\n"
                     "  {Spreading 0.5 {RadiusTable {300 2} {0 0} {100 0.4}} {BurstAccuracy 100 80 60}}\r\n"
                     "  {ProjectileDamage 50}\r\n  {HealthDamage 30}\r\n  {Curve \"rifle\"}\r\n"
                     "  {RecoveryTime 0.12}\r\n  {RechargeTime 2.5}\r\n"
                     "  {FireSound \"rifle\"}\r\n  {ReloadSound \"rifle\"}\r\n  {Cursor \"default.tga\"}\r\n  {CursorReloading \"busy.tga\"}\r\n"
                     "  {States {Prepare \"hold-rifle\"} {Fire \"fire-rifle\"} {Reload \"reload-rifle\"} {Unload \"unload-rifle\"} {Can_Aim \"can-aim\"}}\r\n"
                     "  {Parameters \"ap\" {ProjectileDamage 80} {AimRange 250}}\r\n}\r\n"},
    // The sniper's rifle: the rifle as it loads and fires, which asks the
    // soldier's machine for its aiming stance while it aims and takes its
    // sniper view after a second of clear shot.
    {"sniper.weapon", "{weapon_bullet\r\n  {Mass 4.1}\r\n  {Tag \"rifle\" \"sniper\"}\r\n  {Entity \"rifle\"}\r\n"
                      "  {Inventory {Size 5 2} {Weight 4} {Fsm \"rifle\"} {link_bone \"hand_right\"}}\r\n"
                      "  {Filling \"bullet9 ammo\" 30}\r\n"
                      "  {Range 300 800}\r\n  {Speed 800}\r\n  {AimingTolerance 5}\r\n"
                      "  {Automatic}\r\n  {Burst {Short 3 1} {Long 8 2} {RangeKoef 0.4}}\r\n"
                      "  {Spreading 0.5 {RadiusTable {300 2} {0 0} {100 0.4}} {BurstAccuracy 100 80 60}}\r\n"
                      "  {ProjectileDamage 50}\r\n  {HealthDamage 30}\r\n  {Curve \"rifle\"}\r\n"
                      "  {RecoveryTime 0.12}\r\n  {RechargeTime 2.5}\r\n"
                      "  {Special {PrepareTime 1}}\r\n"
                      "  {FireSound \"rifle\"}\r\n  {ReloadSound \"rifle\"}\r\n  {Cursor \"default.tga\"}\r\n  {CursorReloading \"busy.tga\"}\r\n"
                      "  {States {Prepare \"hold-rifle\"} {Aim \"aim-rifle\"} {Fire \"fire-rifle\"} {Reload \"reload-rifle\"} {Unload \"unload-rifle\"} {Can_Aim \"can-aim\"}}\r\n"
                      "  {Parameters \"ap\" {ProjectileDamage 80} {AimRange 250}}\r\n}\r\n"},
    {"bullet9.9mm.ammo", "{bullet\r\n  {Mass 0.012}\r\n  {Tag \"stackable\"}\r\n  {Entity \"ammo_9mm\"}\r\n"
                         "  {Inventory {Size 1 1} {Weight 0.1} {Block 20}}\r\n"
                         "  {Trace {Length 3} {View \"/texture/fx/tracer.tga\"}}\r\n}\r\n"},
    {"thrower.hand", "{weapon_throwing\r\n  {Inventory {Size 1 1} {NoView}}\r\n  {Range 30 40}\r\n"
                     "  {States {Aim \"aim-throw\"} {Fire \"throw\"}}\r\n}\r\n"},
    {"water", "{item\r\n  {Mass 0.001}\r\n  {Tag \"stackable\"}\r\n  {Inventory {NoView}}\r\n}\r\n"},
    {"canteen", "{item\r\n  {Mass 0.3}\r\n  {Entity \"canteen\"}\r\n  {Filling \"water\" 10}\r\n  {Preloaded}\r\n"
                "  {Inventory {Size 1 2}}\r\n}\r\n"},
    {"grenade.pattern", "{item\r\n  {Mass 0.6}\r\n  {Tag \"throwable\"}\r\n  {Entity \"grenade\"}\r\n"
                        "  {Inventory {Size 1 1} {Weight 0.6} {Fsm \"grenade\"}}\r\n"
                        "  {Throw {Range 30} {StartAngle 45} {ConstantSpeed 15}}\r\n}\r\n"},
    {"frag.grenade", "{from \"grenade pattern\"\r\n  {Special {PrepareTime 3} {PrepareCursor \"grenade_aim.tga\"} {Mode Detonate}}\r\n"
                     "  {Throw {Range 35}}\r\n  {Damage blastwave {energy 2} {area 2 8}}\r\n}\r\n"},
    {"incendiary.grenade", "{from \"grenade pattern\"\r\n  {Special {PrepareTime 3} {Mode Detonate}}\r\n"
                           "  {Damage fire {radius 4} {heating 2} {time 12}}\r\n}\r\n"},
    // A charge set by hand beside its target: the attack order walks up and
    // lets it go at the target's side, where its short fuse sets it off.
    {"satchel.charge", "{item\r\n  {Mass 1}\r\n  {Tag \"throwable\" \"proximity_charge\" \"explosive\"}\r\n  {Entity \"grenade\"}\r\n"
                       "  {Inventory {Size 1 1} {Weight 1} {Fsm \"grenade\"}}\r\n"
                       "  {Throw {Range 3} {StartAngle 10} {ConstantSpeed 2}}\r\n"
                       "  {Special {PrepareTime 2} {Mode Detonate}}\r\n  {Damage blastwave {energy 4} {area 2 8}}\r\n}\r\n"},
    {"sapling", "{item\r\n  {Mass 0.3}\r\n  {Tag \"sapling\"}\r\n  {Entity \"sapling\"}\r\n"
                "  {Inventory {Size 1 1} {Weight 0.3} {Fsm \"hand-only\"}}\r\n}\r\n"},
    {"bandage", "{item\r\n  {Mass 0.05}\r\n  {Tag \"stackable\" \"medical\"}\r\n  {Entity \"bandage\"}\r\n"
                "  {Inventory {Size 1 1} {Fsm \"hand-only\"}}\r\n}\r\n"},
    {"toolbox.kit", "{item\r\n  {Mass 4}\r\n  {Tag \"repair_kit\"}\r\n  {Entity \"canteen\"}\r\n"
                    "  {Inventory {Size 2 1} {Fsm \"tool\"}}\r\n}\r\n"},
    {"antipersonnel.mine", "{item\r\n  {Mass 0.5}\r\n  {Tag \"explosive\"}\r\n  {Inventory {Size 1 1}}\r\n}\r\n"},
    {"helmet.head", "{item\r\n  {Mass 1.2}\r\n  {Tag \"armor\"}\r\n  {Entity \"helmet\"}\r\n  {Inventory {Size 2 2} {Weight 1.2}}\r\n}\r\n"},
    {"vest.body", "{item\r\n  {Mass 3.5}\r\n  {Tag \"armor\"}\r\n  {Entity \"vest\"}\r\n  {Inventory {Size 2 3} {Weight 3.5}}\r\n}\r\n"},
    {"field.uniform", "{skin\r\n  {Mass 1.5}\r\n  {Tag \"skin\"}\r\n  {Skin \"soldier\"}\r\n  {Entity \"vest\"}\r\n"
                      "  {Inventory {Size 2 2} {Weight 1.5}}\r\n}\r\n"},
    {"camo.uniform", "{skin\r\n  {Mass 1.5}\r\n  {Tag \"skin\"}\r\n  {Skin \"soldier_camo\"}\r\n  {Entity \"vest\"}\r\n"
                     "  {Inventory {Size 2 2} {Weight 1.5}}\r\n}\r\n"},
    {"dummy_checker", "{item\r\n  {Inventory {Size 1 1}}\r\n}\r\n"},
    // The field props: barricade pieces a fortification line uses up, a
    // medkit whose dressings heal a wounded mate, and a fuel can of the
    // trucks' diesel.
    {"barricade.item", "{item\r\n  {Mass 1}\r\n  {Tag \"stackable\"}\r\n  {Inventory {Size 1 1}}\r\n}\r\n"},
    {"dressing", "{item\r\n  {Mass 0.001}\r\n  {Tag \"stackable\"}\r\n  {Inventory {NoView}}\r\n}\r\n"},
    {"field.medkit", "{item\r\n  {Mass 0.4}\r\n  {Tag \"medical\"}\r\n  {Entity \"bandage\"}\r\n"
                     "  {Filling \"dressing\" 100}\r\n  {Preloaded}\r\n  {Inventory {Size 1 1} {Fsm \"hand-only\"}}\r\n}\r\n"},
    {"diesel", "{item\r\n  {Mass 0.001}\r\n  {Tag \"stackable\"}\r\n  {Inventory {NoView}}\r\n}\r\n"},
    {"fuel.can", "{item\r\n  {Mass 1}\r\n  {Entity \"canteen\"}\r\n  {Filling \"diesel\" 20}\r\n  {Preloaded}\r\n"
                 "  {Inventory {Size 1 2} {Fsm \"hand-only\"}}\r\n}\r\n"},
};

} // namespace

bool WriteStuff(const std::string& gameFolder)
{
    for (const eStuffFile& file : kFiles)
        if (!WriteFile(gameFolder, std::string("resource/set/stuff/") + file.name, file.text))
            return false;
    // The cartridges' tracer: a streak bright along its middle, fading to
    // the sides and the tail.
    return WritePicture(gameFolder, "/texture/fx/tracer", 32, 4, [](int x, int y) {
        const uint32_t alpha = uint32_t((y == 1 || y == 2 ? 255 : 96) * (x + 1) / 32);
        return (alpha << 24) | 0xffe080u;
    });
}

} // namespace AssetTool
