// The texture manager: how much texture detail is uploaded, which small
// textures share one texture, and the short '#' names of textures.
//
// Quality presets ("/texture/texturequality") are admitted when their memory
// figure is below the video memory the screen reports; the current preset
// tells every upload how many top mip levels to drop, by name prefix. The
// texture map ("/texture/texturemap") names the common texture set of each
// map; a set ("/texture/<set>.etf") lists groups of textures that are packed
// into one shared, mip-mapped and (unless r_compressCommonTexture is 0)
// DXT-compressed texture when the map loads, found by the group's tag.
// Aliases ("resource/set/textures.set") are what '#' names resolve to; an
// alias's value is taken as it stands, never resolved again. Broken files
// are fatal errors naming file and line. Everything is process-wide,
// reloaded whole by each Load call; main thread, no locks.
#pragma once

#include "core/eRectPacker.h"
#include "core/eTag.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class eBitmap;
class eSurface;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace BitmapManager {

struct eQualityPreset
{
    std::string name;     // lower case
    int32_t defaultLevel = 0;
    uint32_t memory = 0;  // bytes
    std::vector<std::pair<std::string, int32_t>> prefixLevels; // in file order
};

// A group of a common texture set: its tag, the shared texture (one
// reference held) and the rectangles of its images in texture pixels.
struct eCommonTexture
{
    eTag tag;
    eSurface* texture = nullptr;
    std::vector<eIntRect> rects;
};

// Engine event sent before (parameter b 0) and after (1) a set is built.
constexpr int kEventCommonTextures = 1072;

// ---- quality presets
// The presets admitted by the video memory in bytes, in file order; the
// last one becomes current. A missing file leaves none (logged).
void LoadQualityPresets(uint64_t videoMemory);
void ClearQualityPresets();
// The first admitted preset of exactly this name; another name warns and
// takes the last one. Nothing happens without admitted presets.
void SelectQualityPreset(const std::string& name);
int GetPresetCount();
// Null outside 0 .. count - 1.
const eQualityPreset* GetPreset(int index);
// Null when none is current.
const eQualityPreset* GetCurrentPreset();
// Top mip levels to drop for a texture name (0 without a current preset).
int GetQualityLevel(const std::string& name);

// ---- common textures
void LoadTextureMap();
// The map's set (or the default set) when its file exists.
void LoadCommonTextures(const std::string& mapName);
void ReadCommonTextureFile(const std::string& path);
// Packs the images of the bitmaps (each file once) into one texture of the
// format flags (1 opaque, 2 alpha, 0x100 never reduced or compressed) and
// gives the bitmaps that texture; source names the set in the error.
void BuildCommonTexture(const eTag& tag, uint32_t formatFlags, const std::vector<eBitmap*>& bitmaps,
                        const std::string& source = std::string());
// The bitmaps of the common textures go back to textures of their own.
void ReleaseCommonTextures();
const std::vector<eCommonTexture>& CommonTextures();
// Null when no group has the tag.
const eCommonTexture* FindCommonTexture(const eTag& tag);

// ---- aliases
void LoadTextureAliases();
// Null when the key has no alias.
const std::string* FindAlias(const std::string& key);

extern Core::eConsoleVarOf<int> r_compressCommonTexture;

// The console variable and the alias lookup of '#' names; the release
// undoes them and forgets presets, map, common textures and aliases.
void RegisterBitmapManager();
void ReleaseBitmapManager();

} // namespace BitmapManager
