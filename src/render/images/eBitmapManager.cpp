/*
 * Fills one process-wide state object from text files and turns the groups of a common texture set
 * into shared textures. LoadTextureMap supplies the set names that LoadCommonTextures looks up;
 * the set's file then goes through ReadCommonTextureFile, which hands group after group to
 * BuildCommonTexture. The quality preset has to be chosen before that, since the build asks it how
 * many mip levels to drop. The shared textures and their bitmaps are held by counted references
 * until ReleaseCommonTextures, which also runs before a new set is read.
 */
#include "render/images/eBitmapManager.h"

#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/images/eBitmap.h"
#include "render/images/eImage.h"
#include "render/eSurface.h"

#include <algorithm>
#include <map>
#include <memory>

namespace BitmapManager {

Core::eConsoleVarInt r_compressCommonTexture("r_compressCommonTexture", 1,
                                             "not 0: common textures are compressed (DXT5 for alpha groups, else DXT1)");

namespace {

const char kQualityFile[] = "/texture/texturequality";
const char kMapFile[] = "/texture/texturemap";
const char kAliasFile[] = "resource/set/textures.set";

// Bits of a surface format. The first two exclude each other, so the alpha_channel option clears
// one as it sets the other.
constexpr uint32_t kOpaque = 1;
constexpr uint32_t kAlpha = 2;
constexpr uint32_t kNeverReduced = 0x100;
constexpr uint32_t kMipLevels = 0x10;
constexpr uint32_t kTextureKind = 1;

// The index current is either a valid place in presets or -1 for none, so code that changes
// presets has to set it as well.
struct eState
{
    std::vector<eQualityPreset> presets;
    int current = -1;
    std::string defaultSet;
    std::map<std::string, std::string> sets;
    std::vector<eCommonTexture> commons;
    std::vector<eBitmap*> commonBitmaps; // one reference each
    std::map<std::string, std::string> aliases;
};

// Built on the first call, so it can be used during static initialisation in whatever order that
// runs.
eState& State()
{
    static eState state;
    return state;
}

void LogLine(const std::string& text)
{
    Core::eLogStream log(1);
    log << text;
    log.EndLine();
}

// The start of the name equals the prefix, letter case aside.
bool StartsWithFolded(const std::string& name, const std::string& prefix)
{
    // Keeps the loop below inside the name, which may be shorter than the prefix.
    if (name.size() < prefix.size())
        return false;
    // The casts keep characters above 127 from turning into negative table indices where char is
    // signed.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Core::kAnsiLower[(unsigned char)name[i]] != Core::kAnsiLower[(unsigned char)prefix[i]])
            return false;
    return true;
}

// FindAlias in the form the resource name code calls back; value stays untouched when there is no
// alias.
bool LookUpAlias(const std::string& key, std::string& value)
{
    const std::string* found = FindAlias(key);
    if (!found)
        return false;
    value = *found;
    return true;
}

// Parts joined by '/' where the part before does not end in one.
void AppendPart(std::string& key, const std::string& part)
{
    // An empty key gets a slash too, so the result starts with one: "a", "b/" and "c" grow to
    // "/a", "/a/b/" and "/a/b/c".
    if (key.empty() || key.back() != '/')
        key += '/';
    key += part;
}

} // namespace

// ---- quality presets

void LoadQualityPresets(uint64_t videoMemory)
{
    ClearQualityPresets();
    if (!eSDLReader::FileExists(kQualityFile)) {
        LogLine(std::string("No texture quality presets: \"") + kQualityFile + "\" not found");
        return;
    }
    eState& state = State();
    eSDLReader reader(kQualityFile, "texturequality");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eQualityPreset preset;
        preset.name = reader.ReadIdentifier(true);
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            // The first token tells the two kinds of inner block apart: a quoted prefix with its
            // level, or a bare word with its number.
            if (reader.Peek(SDL::kString)) {
                std::string prefix = reader.ReadString();
                const int32_t level = reader.ReadInteger();
                // The order of the file decides in GetQualityLevel, so a longer prefix must be
                // listed before a shorter one that it begins with.
                preset.prefixLevels.emplace_back(std::move(prefix), level);
            } else {
                const std::string word = reader.ReadIdentifier(true);
                if (word == "default")
                    preset.defaultLevel = reader.ReadInteger();
                else if (word == "memory")
                    preset.memory = reader.ReadUnsigned();
                else
                    reader.RaiseError(__FILE__, __LINE__, "unexpected token");
            }
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
        // The test is strict: a preset that asks for exactly the video memory present is dropped.
        // One without a memory entry counts as 0 bytes.
        if (uint64_t(preset.memory) < videoMemory)
            state.presets.push_back(std::move(preset));
    }
    // Without admitted presets this is 0 - 1 = -1, the mark for none.
    state.current = int(state.presets.size()) - 1;
    std::string names;
    for (const eQualityPreset& preset : state.presets)
        names += " " + preset.name;
    LogLine("Texture quality presets for " + std::to_string(videoMemory) + " bytes of video memory:" +
            (names.empty() ? std::string(" none") : names));
}

void ClearQualityPresets()
{
    State().presets.clear();
    State().current = -1;
}

void SelectQualityPreset(const std::string& name)
{
    eState& state = State();
    // Also serves as the search's "not found yet" mark: the loop below ends as soon as current is
    // no longer negative.
    state.current = -1;
    if (state.presets.empty())
        return;
    // The comparison is exact and the stored names are lower case, so a name with capitals ends in
    // the fallback.
    for (size_t i = 0; i < state.presets.size() && state.current < 0; ++i)
        if (state.presets[i].name == name)
            state.current = int(i);
    if (state.current < 0) {
        LOG_WARNING(Core::format("Texture quality preset '%s' not found. Using top available quality.") % name);
        state.current = int(state.presets.size()) - 1;
    }
    LogLine("Texture quality preset: " + state.presets[size_t(state.current)].name);
}

int GetPresetCount()
{
    return int(State().presets.size());
}

// The pointer leads into the preset list and is good only until the presets are loaded or cleared
// again. An index of -1 gives null, which GetCurrentPreset relies on.
const eQualityPreset* GetPreset(int index)
{
    return index >= 0 && index < GetPresetCount() ? &State().presets[size_t(index)] : nullptr;
}

const eQualityPreset* GetCurrentPreset()
{
    return GetPreset(State().current);
}

int GetQualityLevel(const std::string& name)
{
    const eQualityPreset* preset = GetCurrentPreset();
    if (!preset)
        return 0;
    // The first match wins, not the longest. With "/texture/ui" at 0, then "/texture" at 2, and a
    // default of 1, "/Texture/UI/a" gets 0, "/texture/wall" gets 2 and "/model/a" gets 1.
    for (const auto& [prefix, level] : preset->prefixLevels)
        if (StartsWithFolded(name, prefix))
            return level;
    return preset->defaultLevel;
}

// ---- common textures

void LoadTextureMap()
{
    eState& state = State();
    state.sets.clear();
    state.defaultSet.clear();
    if (!eSDLReader::FileExists(kMapFile)) {
        LogLine(std::string("No common texture sets: \"") + kMapFile + "\" not found");
        return;
    }
    eSDLReader reader(kMapFile, "texturemap");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "default") {
            state.defaultSet = SDL::NormalisePath(reader.ReadString());
        } else if (word == "map") {
            // Read in a statement of its own: an assignment evaluates its right side first, so
            // reading both strings in one line would swap map and set. A map listed twice keeps
            // its last set.
            std::string map = SDL::NormalisePath(reader.ReadString());
            state.sets[map] = SDL::NormalisePath(reader.ReadString());
        } else {
            reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void LoadCommonTextures(const std::string& mapName)
{
    const eState& state = State();
    // The keys were normalised when the map file was read, so the name asked for must be
    // normalised too or it would not match.
    const auto found = state.sets.find(SDL::NormalisePath(mapName));
    const std::string& set = found != state.sets.end() ? found->second : state.defaultSet;
    const std::string path = SDL::NormalisePath("/texture/" + set + ".etf");
    // Without the file nothing is released or sent either, and the common textures already built
    // stay in use.
    if (eSDLReader::FileExists(path))
        ReadCommonTextureFile(path);
}

void ReadCommonTextureFile(const std::string& path)
{
    eEventMessage(kEventCommonTextures, 0, 0).Send();
    // Has to come before the groups are read: a bitmap still showing the old shared texture would
    // count as uploaded below and be left out of the new set.
    ReleaseCommonTextures();
    eSDLReader reader(path, "textures");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const eTag tag(reader.ReadIdentifier(true));
        // A group is opaque unless it says otherwise; "alpha_channel uncompressed" turns 1 into 2
        // and then into 0x102.
        uint32_t format = kOpaque;
        while (reader.Peek(SDL::kIdentifier)) {
            const std::string option = reader.ReadIdentifier(true);
            if (option == "alpha_channel")
                format = (format & ~kOpaque) | kAlpha;
            else if (option == "uncompressed")
                format |= kNeverReduced;
            else
                reader.RaiseError(__FILE__, __LINE__, "unexpected token");
        }
        // Held while the group is read: a fatal error unwinds in tests.
        std::vector<eRefPtr<eBitmap>> held;
        while (reader.Peek(SDL::kString)) {
            const std::string name = SDL::NormalisePath(reader.ReadString());
            // Bitmap::Get never fails, so without this test a name that has no file would put the
            // checker texture into the group.
            if (!IO::ResolveFileName(name))
                continue;
            // Adopt takes over the reference that Get hands out, so skipping the bitmap below
            // gives it back.
            eRefPtr<eBitmap> bitmap = eRefPtr<eBitmap>::Adopt(Bitmap::Get(name));
            // One uploaded already keeps its texture; one listed twice packs once.
            if (bitmap->GetSurface() || bitmap->GetFrameSurfaces() ||
                std::any_of(held.begin(), held.end(),
                            [&bitmap](const eRefPtr<eBitmap>& other) { return other.Get() == bitmap.Get(); }))
                continue;
            held.push_back(bitmap);
        }
        reader.ReadBlockEnd();
        // Plain pointers are enough for the call: held keeps the bitmaps alive during it, and
        // BuildCommonTexture adds references of its own.
        std::vector<eBitmap*> bitmaps;
        for (const eRefPtr<eBitmap>& bitmap : held)
            bitmaps.push_back(bitmap.Get());
        BuildCommonTexture(tag, format, bitmaps, path);
    }
    eEventMessage(kEventCommonTextures, 0, 1).Send();
}

void BuildCommonTexture(const eTag& tag, uint32_t formatFlags, const std::vector<eBitmap*>& bitmaps,
                        const std::string& source)
{
    // Each image file once, by its path, numbered as it is found.
    struct eImageSlot
    {
        std::string path;
        // Borrowed from the first bitmap that named the path, so that bitmap's images must stay
        // open until the pixels are copied.
        Bitmap::eImage* image;
    };
    std::vector<eImageSlot> images;
    // The slot of frame f of bitmap b is frameSlots[b][f]. Two bitmaps with the files a, b and b,
    // c get the slots 0, 1 and 1, 2, and only three images are packed.
    std::vector<std::vector<size_t>> frameSlots(bitmaps.size());
    std::vector<eAtlasPacker::eEntry> entries;
    for (size_t b = 0; b < bitmaps.size(); ++b) {
        eBitmap& bitmap = *bitmaps[b];
        bitmap.OpenImages();
        for (size_t f = 0; f < bitmap.GetFrames().size(); ++f) {
            const std::string path = bitmap.GetFramePath(int(f));
            size_t slot = 0;
            while (slot < images.size() && images[slot].path != path)
                ++slot;
            if (slot == images.size()) {
                Bitmap::eImage* image = bitmap.GetImages()[f].get();
                const Point2i size = image->GetSize();
                entries.push_back({{0, 0, size.x, size.y}, int(slot)});
                images.push_back({path, image});
            }
            frameSlots[b].push_back(slot);
        }
    }
    auto releaseImages = [&bitmaps] {
        for (eBitmap* bitmap : bitmaps)
            bitmap->ReleaseImages();
    };
    // Without a single frame no record is made, so the group's tag is not added to the common
    // textures.
    if (entries.empty()) {
        releaseImages();
        return;
    }
    int width = 0, height = 0;
    if (!eAtlasPacker::Pack(entries, width, height)) {
        // The bitmaps can outlive this call, so their image readers are closed before the error,
        // which may unwind.
        releaseImages();
        RAISE_FATAL(Core::format("Bitmap is too big (group \"%1%\" of \"%2%\")") % tag.Str() % source);
    }
    // Goes back from packing order to slot order through the index, so it does not matter how Pack
    // leaves the entries sorted.
    std::vector<eIntRect> placed(images.size());
    for (const eAtlasPacker::eEntry& entry : entries)
        placed[size_t(entry.index)] = entry.rect;

    // Held by a local owner while it is filled, so a fatal error from an image gives the surface
    // back when it unwinds.
    eRefPtr<eSurface> texture =
        eRefPtr<eSurface>::Adopt(new eSurface({width, height}, kTextureKind, formatFlags | kMipLevels));
    eCommonTexture record;
    record.tag = tag;
    bool alpha = false;
    for (size_t slot = 0; slot < images.size(); ++slot) {
        images[slot].image->LoadToSurface(*texture, placed[slot]);
        // One image with alpha is enough to mark the whole texture, since its images are drawn
        // from the same surface.
        alpha = alpha || images[slot].image->HasAlpha();
        record.rects.push_back(placed[slot]);
    }
    // The order matters: mip levels are made from the finished pixels, the top ones can go only
    // once smaller ones exist, and compression comes last so that it works on the levels that
    // remain.
    texture->GenerateMipmaps();
    texture->SetAlpha(alpha);
    texture->DropMipLevels(GetQualityLevel(std::string()));
    // The variable is read at each build, so a change shows with the next set that is built, not
    // in textures already made.
    if (r_compressCommonTexture.value != 0 && !(formatFlags & kNeverReduced))
        texture->Compress((formatFlags & kAlpha) ? Gfx::FMT_DXT5 : Gfx::FMT_DXT1);
    // This reference belongs to the record and is dropped in ReleaseCommonTextures; the local
    // owner's ends with this function.
    texture->AddRef();
    record.texture = texture.Get();
    State().commons.push_back(std::move(record));

    for (size_t b = 0; b < bitmaps.size(); ++b) {
        eBitmap& bitmap = *bitmaps[b];
        std::vector<eBitmap::eFrame>& frames = bitmap.Frames();
        for (size_t f = 0; f < frames.size(); ++f)
            frames[f].rect = placed[frameSlots[b][f]];
        bitmap.ShareSurface(texture.Get());
        bitmap.SetFlags(bitmap.GetFlags() | eBitmap::Common);
        bitmap.ReleaseImages();
        // Keeps the bitmap alive while it is listed, so that ReleaseCommonTextures can still take
        // the shared texture away from it.
        bitmap.AddRef();
        State().commonBitmaps.push_back(&bitmap);
    }
}

void ReleaseCommonTextures()
{
    eState& state = State();
    // Both lists leave the state before any reference is given up, so whatever a release sets off
    // finds them already empty.
    std::vector<eCommonTexture> commons = std::move(state.commons);
    std::vector<eBitmap*> bitmaps = std::move(state.commonBitmaps);
    state.commons.clear();
    state.commonBitmaps.clear();
    // Drops the record's reference only; the texture lives on while bitmaps still share it, which
    // ends in the loop below.
    for (eCommonTexture& record : commons)
        eRefPtr<eSurface>::Assign(record.texture, nullptr);
    for (eBitmap* bitmap : bitmaps) {
        bitmap->ShareSurface(nullptr);
        bitmap->SetFlags(bitmap->GetFlags() & ~uint32_t(eBitmap::Common));
        // Must be the last step, as it may delete the bitmap.
        bitmap->Release();
    }
}

const std::vector<eCommonTexture>& CommonTextures()
{
    return State().commons;
}

// The pointer leads into the list of common textures; building another group or releasing the set
// makes it invalid.
const eCommonTexture* FindCommonTexture(const eTag& tag)
{
    for (const eCommonTexture& record : State().commons)
        if (record.tag == tag)
            return &record;
    return nullptr;
}

// ---- aliases

void LoadTextureAliases()
{
    eState& state = State();
    state.aliases.clear();
    const std::string path = IO::MakeResourceName(kAliasFile);
    if (!eSDLReader::FileExists(path))
        return;
    eSDLReader reader(path);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // The outer block's name, quoted or bare, is read only to get past it and takes no part in
        // the key.
        if (reader.Peek(SDL::kString))
            reader.ReadString();
        else
            reader.ReadIdentifier();
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            const std::string folder = reader.ReadString();
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string subfolder = reader.ReadString();
                while (reader.Peek(SDL::kBlockStart)) {
                    reader.ReadBlockStart();
                    if (reader.ReadIdentifier(true) == "add") {
                        // The target comes first in the file and the short name after it, so it is
                        // kept until the key is complete. In folder "ui", subfolder "icons", the
                        // entry add "/texture/a" "b" maps "/ui/icons/b" to "/texture/a". A
                        // repeated key keeps its last target.
                        const std::string texture = reader.ReadString();
                        std::string key;
                        AppendPart(key, folder);
                        AppendPart(key, subfolder);
                        AppendPart(key, reader.ReadString());
                        state.aliases[SDL::NormalisePath(key)] = SDL::NormalisePath(texture);
                    } else if (!reader.Peek(SDL::kBlockEnd)) {
                        // Other words may stand only as empty blocks.
                        reader.RaiseError(__FILE__, __LINE__, "unexpected token");
                    }
                    reader.ReadBlockEnd();
                }
                reader.ReadBlockEnd();
            }
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
    }
}

// The key is compared as it stands, so it must already have the normalised form under which
// LoadTextureAliases stored it.
const std::string* FindAlias(const std::string& key)
{
    const auto found = State().aliases.find(key);
    return found != State().aliases.end() ? &found->second : nullptr;
}

void RegisterBitmapManager()
{
    r_compressCommonTexture.Register();
    IO::SetTextureAliasLookup(&LookUpAlias);
}

void ReleaseBitmapManager()
{
    // Unhooked first, so that no '#' name is looked up in tables that are being emptied.
    IO::SetTextureAliasLookup(nullptr);
    // The state holds plain pointers whose references its own destructor would not give back, so
    // this must run before exit.
    ReleaseCommonTextures();
    ClearQualityPresets();
    State().sets.clear();
    State().defaultSet.clear();
    State().aliases.clear();
}

} // namespace BitmapManager
