#include "eAssetTool.h"

#include "platform/system/eFileSystem.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

namespace AssetTool {

bool WriteFixedTextures(const std::string& gameFolder);
bool WriteSounds(const std::string& gameFolder);
bool WriteEnvironment(const std::string& gameFolder);
bool WriteMedia(const std::string& gameFolder);
bool WriteAnimations(const std::string& gameFolder);
bool WriteMeshes(const std::string& gameFolder);
bool WriteStateMachines(const std::string& gameFolder);
bool WriteMaterialTextures(const std::string& gameFolder);
bool WriteMaps(const std::string& gameFolder);
bool WritePages(const std::string& gameFolder);
bool WriteMenuPictures(const std::string& gameFolder);
bool WriteTerrain(const std::string& gameFolder);
bool WriteFonts(const std::string& gameFolder);
bool WriteTextureSets(const std::string& gameFolder);
bool WriteInterfacePictures(const std::string& gameFolder);
bool WriteHudPictures(const std::string& gameFolder);
bool WriteUnitPanelPictures(const std::string& gameFolder);
bool WriteInventoryPictures(const std::string& gameFolder);
bool WriteActionAssets(const std::string& gameFolder);
bool WriteSkinPictures(const std::string& gameFolder);
bool WriteStuff(const std::string& gameFolder);
bool WriteGuiMaterials(const std::string& gameFolder);
bool WriteMiniMapAssets(const std::string& gameFolder);
bool WriteThreatAssets(const std::string& gameFolder);
bool WriteCannons(const std::string& gameFolder);
bool WriteAnimals(const std::string& gameFolder);
bool WriteBoarding(const std::string& gameFolder);
bool WriteLandPatches(const std::string& gameFolder);
bool WriteRailway(const std::string& gameFolder);
bool WriteAircraft(const std::string& gameFolder);
bool WriteFireAssets(const std::string& gameFolder);
bool WriteStructures(const std::string& gameFolder);
bool WritePointAssets(const std::string& gameFolder);
bool WriteConditionAssets(const std::string& gameFolder);
bool WriteSkeletonActionAssets(const std::string& gameFolder);
bool WritePathers(const std::string& gameFolder);
bool WriteVision(const std::string& gameFolder);
bool WriteTargetRules(const std::string& gameFolder);
bool WriteDialogAssets(const std::string& gameFolder);
bool WriteCoverAssets(const std::string& gameFolder);

// One line per asset kind; each generator lives in a file of its own.
const std::vector<eGenerator>& Generators()
{
    static const std::vector<eGenerator> list = {
        {"fixed textures", &WriteFixedTextures},
        {"sounds", &WriteSounds},
        {"music and videos", &WriteMedia},
        {"animations", &WriteAnimations},
        {"meshes", &WriteMeshes},
        {"state machines", &WriteStateMachines},
        {"material textures", &WriteMaterialTextures},
        {"maps", &WriteMaps},
        {"menu pages", &WritePages},
        {"menu pictures", &WriteMenuPictures},
        {"terrain", &WriteTerrain},
        {"environment", &WriteEnvironment},
        {"fonts", &WriteFonts},
        {"texture sets", &WriteTextureSets},
        {"interface pictures", &WriteInterfacePictures},
        {"HUD pictures", &WriteHudPictures},
        {"unit panel pictures", &WriteUnitPanelPictures},
        {"inventory window pictures", &WriteInventoryPictures},
        {"player actions", &WriteActionAssets},
        {"skin pictures", &WriteSkinPictures},
        {"item kinds", &WriteStuff},
        {"interface materials", &WriteGuiMaterials},
        {"maps and their marks", &WriteMiniMapAssets},
        {"threat markers", &WriteThreatAssets},
        {"crewed guns", &WriteCannons},
        {"animals", &WriteAnimals},
        {"boarding", &WriteBoarding},
        {"land patches", &WriteLandPatches},
        {"railway", &WriteRailway},
        {"test aircraft", &WriteAircraft},
        {"fires", &WriteFireAssets},
        {"structures and shields", &WriteStructures},
        {"mission points", &WritePointAssets},
        {"weather crates", &WriteConditionAssets},
        {"skeleton actions", &WriteSkeletonActionAssets},
        {"pather types", &WritePathers},
        {"vision and unmasking", &WriteVision},
        {"target rules", &WriteTargetRules},
        {"in-game dialogs", &WriteDialogAssets},
        {"cover icons", &WriteCoverAssets},
    };
    return list;
}

bool WritePicture(const std::string& gameFolder, const std::string& path, int width, int height,
                  const std::function<uint32_t(int x, int y)>& colour)
{
    return WriteFile(gameFolder, "resource" + path + ".tga", PaintTarga(width, height, colour));
}

namespace {

// Whether path already holds exactly bytes. The read goes through the engine's
// file layer, which opens without blocking: a plain stream waited for a
// writer at a pipe for ever. Whatever stands there and is not a regular file
// (a pipe, a socket, a device, a folder, or a link to one) sets notRegular;
// a socket cannot be opened at all, so the kind is asked of the path itself.
bool HoldsAlready(const std::string& path, const std::string& bytes, bool& notRegular)
{
    notRegular = false;
    const Platform::FileHandle in = Platform::OpenFile(path, Platform::FILE_OPEN_READ);
    if (in == Platform::INVALID_FILE) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        notRegular = std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
        return false;
    }
    bool same = Platform::FileLength(in) == int64_t(bytes.size());
    if (same) {
        std::string old(bytes.size() + 1, '\0');
        same = Platform::ReadFile(in, old.data(), old.size()) == int64_t(bytes.size()) &&
               std::memcmp(old.data(), bytes.data(), bytes.size()) == 0;
    }
    Platform::CloseFile(in);
    return same;
}

} // namespace

namespace {

// The paths the running generator has written so far (null between runs).
std::set<std::string>* g_written = nullptr;

bool WriteBytes(const std::string& gameFolder, const std::string& relative, const std::string& bytes);

} // namespace

bool WriteFile(const std::string& gameFolder, const std::string& relative, const std::string& bytes)
{
    if (g_written)
        g_written->insert(std::filesystem::path(relative).lexically_normal().generic_string());
    return WriteBytes(gameFolder, relative, bytes);
}

namespace {

bool WriteBytes(const std::string& gameFolder, const std::string& relative, const std::string& bytes)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::path(gameFolder) / relative;
    bool notRegular = false;
    if (HoldsAlready(path.string(), bytes, notRegular))
        return true;
    if (notRegular) {
        // Not something this tool made: left alone rather than replaced.
        std::fprintf(stderr, "assettool: cannot write '%s': not a regular file\n", path.c_str());
        return false;
    }
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "assettool: cannot create folder '%s': %s\n", path.parent_path().c_str(),
                     error.message().c_str());
        return false;
    }
    // A fresh name of its own, so nothing left at a fixed temporary name (a
    // pipe included) is opened or written through.
    std::string temporary;
    const Platform::FileHandle out = Platform::CreateTemporaryBeside(path.string(), temporary);
    if (out == Platform::INVALID_FILE) {
        std::fprintf(stderr, "assettool: cannot write beside '%s': %s\n", path.c_str(),
                     Platform::LastErrorText().c_str());
        return false;
    }
    const bool written = Platform::WriteFile(out, bytes.data(), bytes.size());
    const std::string writeError = written ? std::string() : Platform::LastErrorText();
    const bool closed = Platform::CloseFile(out);
    if (!written || !closed) {
        std::fprintf(stderr, "assettool: cannot write '%s': %s\n", temporary.c_str(),
                     written ? Platform::LastErrorText().c_str() : writeError.c_str());
        Platform::RemoveFile(temporary);
        return false;
    }
    if (!Platform::RenameFile(temporary, path.string())) {
        std::fprintf(stderr, "assettool: cannot rename '%s' to '%s': %s\n", temporary.c_str(), path.c_str(),
                     Platform::LastErrorText().c_str());
        Platform::RemoveFile(temporary);
        return false;
    }
    return true;
}

// The record of what each generator wrote, beside the game's folders.
constexpr const char* kRecordName = ".assettool-written";

using eWritten = std::map<std::string, std::set<std::string>>; // generator -> paths

// Files earlier versions wrote before the record existed, by the generator
// that wrote them; they go like any other path a generator writes no more.
const eWritten& Retired()
{
    static const eWritten retired = {
        {"meshes", {"resource/entity/demo/skeleton.def"}},
    };
    return retired;
}

// Only a plain path below the game folder is ever removed: the record is a
// file in the data tree and may have been edited by hand.
bool IsPlainRelative(const std::string& path)
{
    const std::filesystem::path p(path);
    if (path.empty() || p.is_absolute() || p.lexically_normal().generic_string() != path)
        return false;
    for (const std::filesystem::path& part : p)
        if (part == ".." || part == ".")
            return false;
    return true;
}

eWritten ReadRecord(const std::string& gameFolder)
{
    eWritten record;
    const std::string path = gameFolder + kRecordName;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        const std::string file = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (tab == 0 || !IsPlainRelative(file)) {
            std::fprintf(stderr, "assettool: %s:%d: ignored: not \"<generator><tab><relative path>\"\n",
                         path.c_str(), number);
            continue;
        }
        record[line.substr(0, tab)].insert(file);
    }
    return record;
}

bool WriteRecord(const std::string& gameFolder, const eWritten& record)
{
    std::string text = "# Files the asset tool wrote, by generator; one it writes no more is removed.\n";
    for (const auto& [generator, files] : record)
        for (const std::string& file : files)
            text += generator + '\t' + file + '\n';
    return WriteBytes(gameFolder, kRecordName, text);
}

// Removes a stale output and the folders it leaves empty, up to the game folder.
void RemoveStale(const std::string& gameFolder, const std::string& relative, const std::string& generator)
{
    namespace fs = std::filesystem;
    const fs::path root(gameFolder);
    const fs::path path = root / relative;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status))
        return;
    if (!fs::is_regular_file(status)) {
        std::fprintf(stderr, "assettool: left '%s' alone: not a regular file\n", path.c_str());
        return;
    }
    if (!fs::remove(path, error)) {
        std::fprintf(stderr, "assettool: cannot remove stale '%s': %s\n", path.c_str(), error.message().c_str());
        return;
    }
    std::fprintf(stderr, "assettool: removed '%s': generator '%s' writes it no more\n", path.c_str(),
                 generator.c_str());
    for (fs::path folder = fs::path(relative).parent_path(); !folder.empty(); folder = folder.parent_path())
        if (!fs::remove(root / folder, error))
            break; // not empty (or not removable): the folders above are not empty either
}

} // namespace

int RunGenerators(const std::string& gameFolder, const char* only)
{
    const eWritten before = [&] {
        eWritten record = ReadRecord(gameFolder);
        for (const auto& [generator, files] : Retired())
            record[generator].insert(files.begin(), files.end());
        return record;
    }();
    eWritten now;
    std::set<std::string> ran; // generators that ran through
    bool found = only == nullptr;
    bool failed = false;
    for (const eGenerator& g : Generators()) {
        if (only && std::strcmp(only, g.name) != 0)
            continue;
        found = true;
        g_written = &now[g.name];
        const bool ok = g.write(gameFolder);
        g_written = nullptr;
        if (!ok) {
            std::fprintf(stderr, "assettool: generator '%s' failed\n", g.name);
            failed = true;
            break;
        }
        ran.insert(g.name);
    }
    if (!found) {
        std::fprintf(stderr, "assettool: no generator named '%s'\n", only);
        return 2;
    }

    std::set<std::string> writtenNow;
    for (const auto& [generator, files] : now)
        writtenNow.insert(files.begin(), files.end());
    std::set<std::string> known;
    for (const eGenerator& g : Generators())
        known.insert(g.name);
    // A generator's old paths go once it has run through; on a whole run so
    // do those of generators that exist no more.
    eWritten record = now;
    for (const auto& [generator, files] : before) {
        const bool through = ran.count(generator) != 0 || (!only && !failed && known.count(generator) == 0);
        for (const std::string& file : files) {
            if (!through) {
                record[generator].insert(file); // not run (or failed): still its own
                continue;
            }
            if (writtenNow.count(file) != 0)
                continue;
            // Another generator that did not run this time may still write it.
            bool claimed = false;
            for (const auto& [other, theirs] : before)
                claimed = claimed || (other != generator && ran.count(other) == 0 && known.count(other) != 0 &&
                                      theirs.count(file) != 0);
            if (!claimed)
                RemoveStale(gameFolder, file, generator);
        }
    }
    for (auto it = record.begin(); it != record.end();)
        it = it->second.empty() ? record.erase(it) : std::next(it);
    if (!WriteRecord(gameFolder, record) && !failed)
        return 1;
    return failed ? 1 : 0;
}

} // namespace AssetTool
