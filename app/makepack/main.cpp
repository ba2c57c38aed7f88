// makepack [-e] <folder> <pack>: packs every file below the folder into a zip
// pack; -e enciphers it with the pack key of VELMORAND_PACK_KEY.
#include "io/eIOStreamCrypt.h"
#include "io/eIOSystem.h"
#include "io/ePackWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUsage()
{
    // The three %s in the text take their values by position: the variable's name twice, then the
    // registry key.
    std::fprintf(stderr,
                 "usage: makepack [-e] <folder> <pack>\n"
                 "Packs every file below <folder> into the zip pack <pack>, names relative to the folder.\n"
                 "The game reads \"resource.pak\" (the resource tree), the numbered patches \"1.pat\", \"2.pat\", ...\n"
                 "(each holding one \".patch\" file) and \"localization.pak\" from its game folder and from\n"
                 "every enabled mod's folder; later ones override earlier ones.\n"
                 "  -e  encipher the pack (AES-128 blocks) with the pass phrase in %s;\n"
                 "      the game then needs the same phrase, in %s or the registry key \"%s\".\n",
                 IO::CryptKeyVariable(), IO::CryptKeyVariable(), IO::CryptKeySetting());
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool encipher = argc > 1 && std::strcmp(argv[1], "-e") == 0;
    if (encipher)
        ++first;
    // Exactly two arguments must remain after the option: "-e data out.pak" gives argc 4 and first
    // 2, so 4 - 2 passes, while "-e data" leaves 1 and gets the usage text. This also keeps the
    // argv reads below in range.
    if (argc - first != 2)
    {
        PrintUsage();
        return 2;
    }
    std::string folder = argv[first];
    const std::string pack = argv[first + 1];
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // Checked before any packing, so a missing phrase ends the run with no file written; a plain
    // pack needs no key.
    if (encipher && !IO::LoadCryptKeyFromSettings())
    {
        std::fprintf(stderr, "makepack: -e needs the pass phrase in %s\n", IO::CryptKeyVariable());
        return 2;
    }
    // An enciphered pack is made from a plain one beside it, which then goes.
    const std::string plain = encipher ? pack + ".plain.s_tmp" : pack;
    std::string reason;
    bool ok = IO::WritePackFromFolder(folder, plain, 6, &reason);
    if (ok && encipher)
    {
        ok = IO::EncipherPack(plain, pack);
        // The plain pack goes whether or not enciphering succeeded; ok still holds that result.
        IO::System::DeleteFile(plain);
    }
    if (!ok)
    {
        // EncipherPack is not handed reason, so when that step fails the text is empty and the
        // colon is left out.
        std::fprintf(stderr, "makepack: cannot pack '%s' into '%s'%s%s\n", folder.c_str(), pack.c_str(),
                     reason.empty() ? "" : ": ", reason.c_str());
        return 1;
    }
    return 0;
}
