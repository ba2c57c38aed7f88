/*
 * Parses the level-of-detail classes into one global registry and picks a level for a distance.
 * Read builds each class with rising distances and levels numbered from 1, and SelectLevel relies
 * on that order when it turns a count plus the bias into an index. Results are plain pointers into
 * the registry or to the static full-detail level, so those into the registry must be dropped
 * before Read or Clear changes it.
 */
#include "entity/eLODControl.h"

#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "io/eResourceName.h"
#include "render/eRenderOptions.h"

#include <algorithm>
#include <cstring>

namespace {

std::vector<eLODClass> g_classes;
const eLODLevel g_fullDetail;
const eLODLevel* g_current = nullptr;

struct eFlagWord
{
    const char* word;
    uint32_t bit;
};
const eFlagWord kFlagWords[] = {
    {"off", eLODLevel::Off},
    {"nofog", eLODLevel::NoFog},
    {"nogetshadow", eLODLevel::NoGetShadow},
    {"nocastshadow", eLODLevel::NoCastShadow},
};

} // namespace

const eLODLevel* eLODClass::SelectLevel(float distance) const
{
    int count = 0;
    for (const eLODLevel& level : levels) {
        // Stopping at the first level beyond the distance works only because Read enforces rising
        // distances; a level starting exactly at the distance counts as reached.
        if (level.distance > distance)
            break;
        ++count;
    }
    // A negative bias would reach below full detail: it stays there. Summed
    // wide, so no option value can wrap the sum.
    const int64_t sum = int64_t(count) + int64_t(eLODControl::GetBias());
    // With levels at 20, 40 and 80, distance 50 counts 2: bias 1 gives 3, the level at 80; bias 4
    // is held at 3; bias -5 gives 0, full detail.
    const int n = int(std::min<int64_t>(std::max<int64_t>(sum, 0), int64_t(levels.size())));
    return n == 0 ? &g_fullDetail : &levels[size_t(n - 1)];
}

void eLODControl::Load()
{
    Clear();
    std::string path = kFile;
    IO::NormalizePath(path);
    eSDLReader reader(path, "levelofdetail");
    Read(reader);
}

void eLODControl::Read(eSDLReader& reader)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eLODClass lodClass;
        lodClass.name = reader.ReadString();
        float last = 0.0f;
        uint32_t flags = 0;
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            // The level number fills the low 8 bits, so a 256th level would carry into the Off bit
            // (0x100).
            if (lodClass.levels.size() >= eLODLevel::NumberMask)
                reader.RaiseError("eLODControl", 125,
                                  (Core::format("LOD class '%1%' has more than 255 levels") % lodClass.name).str());
            eLODLevel level;
            // Keeps the flags of the level before but replaces its number: after level 1 with
            // "nofog" (0x201), level 2 starts as 0x202.
            level.flags = (flags & ~uint32_t(eLODLevel::NumberMask)) | uint32_t(lodClass.levels.size() + 1);
            if (reader.ReadIdentifier(true) != "distance")
                reader.RaiseError("eLODControl", 125, "unexpected token");
            level.distance = reader.ReadFloat();
            // The negated test also rejects NaN; last starts at 0, so the first distance must be
            // above 0.
            if (!(level.distance > last))
                reader.RaiseError("eLODControl", 93, "Distance should be farther than previous one");
            last = level.distance;
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string& word = reader.ReadIdentifier(true);
                const auto found = std::find_if(std::begin(kFlagWords), std::end(kFlagWords),
                                                [&word](const eFlagWord& f) { return word == f.word; });
                if (found == std::end(kFlagWords))
                    reader.RaiseError("eLODControl", 117, "unexpected token");
                level.flags |= found->bit;
                reader.ReadBlockEnd();
            }
            flags = level.flags;
            lodClass.levels.push_back(level);
            reader.ReadBlockEnd();
        }
        if (lodClass.levels.empty())
            reader.RaiseError("eLODControl", 130, (Core::format("Empty LOD class '%1%'") % lodClass.name).str());
        reader.ReadBlockEnd();
        g_classes.push_back(std::move(lodClass));
    }
}

void eLODControl::Clear()
{
    g_classes.clear();
    // The current level may point into a class just destroyed, so it goes with them.
    g_current = nullptr;
}

const eLODClass* eLODControl::Find(const std::string& name)
{
    for (const eLODClass& lodClass : g_classes)
        if (lodClass.name == name)
            return &lodClass;
    return nullptr;
}

const std::vector<eLODClass>& eLODControl::Classes()
{
    return g_classes;
}

const eLODLevel& eLODControl::FullDetail()
{
    return g_fullDetail;
}

int eLODControl::GetBias()
{
    return Render::GetModelQuality();
}

const eLODLevel* eLODControl::GetCurrentLevel()
{
    return g_current;
}

void eLODControl::SetCurrentLevel(const eLODLevel* level)
{
    g_current = level;
}
