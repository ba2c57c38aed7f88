#include "eAssetTool.h"

#include "platform/system/eFileSystem.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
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

bool WriteFile(const std::string& gameFolder, const std::string& relative, const std::string& bytes)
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

} // namespace AssetTool
