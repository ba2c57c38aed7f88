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
    bool found = only == nullptr;
    for (const AssetTool::eGenerator& g : AssetTool::Generators()) {
        if (only && std::strcmp(only, g.name) != 0)
            continue;
        found = true;
        if (!g.write(folder)) {
            std::fprintf(stderr, "assettool: generator '%s' failed\n", g.name);
            return 1;
        }
    }
    if (!found) {
        std::fprintf(stderr, "assettool: no generator named '%s'\n", only);
        return 2;
    }
    return 0;
}
