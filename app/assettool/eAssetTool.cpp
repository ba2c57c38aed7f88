#include "eAssetTool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
bool WriteTerrain(const std::string& gameFolder);
bool WriteFonts(const std::string& gameFolder);
bool WriteTextureSets(const std::string& gameFolder);
bool WriteInterfacePictures(const std::string& gameFolder);
bool WriteSkinPictures(const std::string& gameFolder);
bool WriteStuff(const std::string& gameFolder);
bool WriteGuiMaterials(const std::string& gameFolder);
bool WriteCannons(const std::string& gameFolder);
bool WriteBoarding(const std::string& gameFolder);
bool WriteLandPatches(const std::string& gameFolder);
bool WriteRailway(const std::string& gameFolder);
bool WriteFireAssets(const std::string& gameFolder);
bool WriteStructures(const std::string& gameFolder);
bool WritePointAssets(const std::string& gameFolder);
bool WriteConditionAssets(const std::string& gameFolder);
bool WriteSkeletonActionAssets(const std::string& gameFolder);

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
        {"terrain", &WriteTerrain},
        {"environment", &WriteEnvironment},
        {"fonts", &WriteFonts},
        {"texture sets", &WriteTextureSets},
        {"interface pictures", &WriteInterfacePictures},
        {"skin pictures", &WriteSkinPictures},
        {"item kinds", &WriteStuff},
        {"interface materials", &WriteGuiMaterials},
        {"crewed guns", &WriteCannons},
        {"boarding", &WriteBoarding},
        {"land patches", &WriteLandPatches},
        {"railway", &WriteRailway},
        {"fires", &WriteFireAssets},
        {"structures and shields", &WriteStructures},
        {"mission points", &WritePointAssets},
        {"weather crates", &WriteConditionAssets},
        {"skeleton actions", &WriteSkeletonActionAssets},
    };
    return list;
}

bool WritePicture(const std::string& gameFolder, const std::string& path, int width, int height,
                  const std::function<uint32_t(int x, int y)>& colour)
{
    return WriteFile(gameFolder, "resource" + path + ".tga", PaintTarga(width, height, colour));
}

bool WriteFile(const std::string& gameFolder, const std::string& relative, const std::string& bytes)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::path(gameFolder) / relative;
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (old == bytes)
                return true;
        }
    }
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "assettool: cannot create folder '%s': %s\n", path.parent_path().c_str(),
                     error.message().c_str());
        return false;
    }
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "assettool: cannot write '%s': %s\n", temporary.c_str(), std::strerror(errno));
            fs::remove(temporary, error);
            return false;
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        std::fprintf(stderr, "assettool: cannot rename '%s' to '%s': %s\n", temporary.c_str(), path.c_str(),
                     error.message().c_str());
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace AssetTool
