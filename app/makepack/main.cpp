// makepack <folder> <pack>: packs every file below the folder into a zip pack.
#include "io/ePackWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: makepack <folder> <pack>\n");
        return 2;
    }
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (!IO::WritePackFromFolder(folder, argv[2]))
    {
        std::fprintf(stderr, "makepack: cannot pack '%s' into '%s'\n", folder.c_str(), argv[2]);
        return 1;
    }
    return 0;
}
