// The demo item kinds under "/set/stuff/": the state records ("rifle",
// "hand-only", "grenade"), the folder's ".presets" (every kind of the folder
// carries the tag "demo"), a rifle, stackable cartridges, water and a
// canteen filled with it, a grenade pattern with a fragmentation and an
// incendiary grenade made from it (the fragmentation one shows the hold
// cursor while it is prepared), a bandage held only in the hand, two
// pieces of armour and "dummy_checker", which stands in for unknown names.
// Every kind but water and the checker names its world entity under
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
    {"grenade.fsm", "{state\r\n  {forpick \"pick-item\"}\r\n  {forhold \"hold-nothing\"}\r\n"
                    "  {forthrow \"throw\"}\r\n}\r\n"},
    {"rifle.weapon", "{item\r\n  {Mass 4.1}\r\n  {Tag \"rifle\"}\r\n  {Entity \"rifle\"}\r\n"
                     "  {Inventory {Size 5 2} {Weight 4} {Fsm \"rifle\"} {link_bone \"hand_right\"}}\r\n}\r\n"},
    {"9mm.ammo", "{item\r\n  {Mass 0.012}\r\n  {Tag \"stackable\"}\r\n  {Entity \"ammo_9mm\"}\r\n  {Inventory {Size 1 1} {Weight 0.1}}\r\n}\r\n"},
    {"water", "{item\r\n  {Mass 0.001}\r\n  {Tag \"stackable\"}\r\n  {Inventory {NoView}}\r\n}\r\n"},
    {"canteen", "{item\r\n  {Mass 0.3}\r\n  {Entity \"canteen\"}\r\n  {Filling \"water\" 10}\r\n  {Preloaded}\r\n"
                "  {Inventory {Size 1 2}}\r\n}\r\n"},
    {"grenade.pattern", "{item\r\n  {Mass 0.6}\r\n  {Tag \"throwable\"}\r\n  {Entity \"grenade\"}\r\n"
                        "  {Inventory {Size 1 1} {Weight 0.6} {Fsm \"grenade\"}}\r\n"
                        "  {Throw {Range 30} {StartAngle 45} {ConstantSpeed 15}}\r\n}\r\n"},
    {"frag.grenade", "{from \"grenade pattern\"\r\n  {Special {PrepareTime 3} {PrepareCursor \"hold.tga\"} {Mode Detonate}}\r\n"
                     "  {Throw {Range 35}}\r\n  {Damage blastwave {energy 2} {area 2 8}}\r\n}\r\n"},
    {"incendiary.grenade", "{from \"grenade pattern\"\r\n  {Special {PrepareTime 3} {Mode Detonate}}\r\n"
                           "  {Damage fire {radius 4} {heating 2} {time 12}}\r\n}\r\n"},
    {"bandage", "{item\r\n  {Mass 0.05}\r\n  {Tag \"stackable\" \"medical\"}\r\n  {Entity \"bandage\"}\r\n"
                "  {Inventory {Size 1 1} {Fsm \"hand-only\"}}\r\n}\r\n"},
    {"helmet.head", "{item\r\n  {Mass 1.2}\r\n  {Tag \"armor\"}\r\n  {Entity \"helmet\"}\r\n  {Inventory {Size 2 2} {Weight 1.2}}\r\n}\r\n"},
    {"vest.body", "{item\r\n  {Mass 3.5}\r\n  {Tag \"armor\"}\r\n  {Entity \"vest\"}\r\n  {Inventory {Size 2 3} {Weight 3.5}}\r\n}\r\n"},
    {"dummy_checker", "{item\r\n  {Inventory {Size 1 1}}\r\n}\r\n"},
};

} // namespace

bool WriteStuff(const std::string& gameFolder)
{
    for (const eStuffFile& file : kFiles)
        if (!WriteFile(gameFolder, std::string("resource/set/stuff/") + file.name, file.text))
            return false;
    return true;
}

} // namespace AssetTool
