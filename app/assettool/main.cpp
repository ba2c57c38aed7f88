// assettool <game folder> [-only <generator>]: writes the generated demo assets
// below the game folder ("data/" in the build).
#include "eAssetTool.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "-only") == 0)) {
        std::fprintf(stderr, "usage: assettool <game folder> [-only <generator>]\n"
                             "Writes the demo tree's generated textures, models, animations, maps,\n"
                             "sounds, videos and fonts below <game folder>/resource/.\n");
        return 2;
    }
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const char* only = argc == 4 ? argv[3] : nullptr;
    return AssetTool::RunGenerators(folder, only);
}
