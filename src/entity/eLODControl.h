// Level of detail: named classes of distance thresholds read once from
// "/set/level_of_detail.set" (signature "levelofdetail"), each level adding
// flags to those of the level before it ("off", "nofog", "nogetshadow",
// "nocastshadow"). An entity's draw selects the level of its class by its
// distance from the camera, moved to coarser levels by the player's model
// quality (Render::GetModelQuality), and holds it as the current level
// while its bone tree draws. Format errors are fatal data errors naming the
// file and line. The registry lives from Load to Clear; skeletons hold
// plain pointers into it. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;

struct eLODLevel
{
    enum eFlag : uint32_t {
        NumberMask = 0xFF,
        Off = 0x100,
        NoFog = 0x200,
        NoGetShadow = 0x400,
        NoCastShadow = 0x800,
    };

    uint32_t flags = 0;
    float distance = 0.0f;

    int Number() const { return int(flags & NumberMask); }
    bool IsOff() const { return (flags & Off) != 0; }
};

class eLODClass
{
public:
    // The level of the distance: how many levels, from the first, start at or
    // before it, plus the model-quality bias, held within 0 .. level count;
    // 0 is the full-detail level.
    const eLODLevel* SelectLevel(float distance) const;

    std::string name;
    std::vector<eLODLevel> levels; // distances strictly increasing, the first above 0
};

class eLODControl
{
public:
    static constexpr const char* kFile = "/set/level_of_detail.set";

    // Reads the set file into the registry (after emptying it).
    static void Load();
    // Reads classes from a reader inside the signature block (tests).
    static void Read(eSDLReader& reader);
    static void Clear();
    // The first class of exactly that name, or null.
    static const eLODClass* Find(const std::string& name);
    static const std::vector<eLODClass>& Classes();

    // The level with flags 0 and distance 0.
    static const eLODLevel& FullDetail();
    // Larger values select coarser levels at the same distance (the model quality).
    static int GetBias();

    // The level in force while one entity's bone tree draws; null otherwise.
    static const eLODLevel* GetCurrentLevel();
    static void SetCurrentLevel(const eLODLevel* level);
};
