// The texture manager's data: the quality presets "/texture/texturequality"
// (three, by video memory, with the name prefixes they treat apart), the
// texture map "/texture/texturemap" (every map takes the set "common"), the
// set "/texture/common.etf" with its "alpha" group (smoke, dust and a
// four-frame flame) and its "light" group (glow, flare, spark) of effect
// pictures under "/texture/particles/", and the aliases of
// "resource/set/textures.set".
#include "eAssetTool.h"
#include "eParticleImages.h"

#include <string>
#include <vector>

namespace AssetTool {

namespace {

const char kQuality[] =
    "; Texture detail by video memory: a preset is offered when its memory figure (bytes)\n"
    "; is below the video memory; it drops its default number of top mip levels from\n"
    "; every texture, or the level of the first prefix the texture's name begins with.\n"
    "{texturequality\n"
    "\t{detail_low {default 1} {memory 0} {\"/interface/\" 0} {\"/texture/common/\" 0}}\n"
    "\t{detail_medium {default 0} {memory 67108864} {\"/map/\" 1} {\"/interface/\" 0}}\n"
    "\t{detail_high {default 0} {memory 134217728}}\n"
    "}\n";

const char kMap[] =
    "; The common texture set of each map (\"/texture/<set>.etf\"), the default for the others.\n"
    "{texturemap\n"
    "\t{default \"common\"}\n"
    "\t{map \"demo\" \"common\"}\n"
    "}\n";

const char kSet[] =
    "; Groups of small textures packed into one shared texture when a map loads:\n"
    "; the group's tag, its options (alpha_channel, uncompressed), then its textures.\n"
    "{textures\n"
    "\t{alpha alpha_channel \"/texture/particles/smoke\" \"/texture/particles/dust\" "
    "\"/texture/particles/flame\"}\n"
    "\t{light \"/texture/particles/glow\" \"/texture/particles/flare\" \"/texture/particles/spark\"}\n"
    "}\n";

const char kAliases[] =
    "; Texture aliases: \"#/<folder>/<subfolder>/<name>\" stands for the path of its entry.\n"
    "{textures\n"
    "\t{\"effects\"\n"
    "\t\t{\"fire\" {add \"/texture/particles/flame\" \"flame\"} {add \"/texture/particles/smoke\" \"smoke\"}}\n"
    "\t\t{\"light\" {add \"/texture/particles/glow\" \"glow\"} {add \"/texture/particles/flare\" \"flare\"}\n"
    "\t\t\t{add \"/texture/particles/spark\" \"spark\"}}\n"
    "\t}\n"
    "\t{\"demo\" {\"ground\" {add \"/map/demo/grass\" \"grass\"} {add \"/map/demo/dirt\" \"dirt\"}}}\n"
    "}\n";

bool WritePicture(const std::string& gameFolder, const eParticlePicture& picture)
{
    return WriteFile(gameFolder, "resource/texture/particles/" + picture.name + ".tga",
                     PaintTarga(picture.width, picture.height,
                                [&picture](int x, int y) { return PaintParticle(picture, x, y); }));
}

} // namespace

bool WriteTextureSets(const std::string& gameFolder)
{
    std::vector<eParticlePicture> pictures = AlphaGroupPictures();
    for (const eParticlePicture& picture : LightGroupPictures())
        pictures.push_back(picture);
    for (const eParticlePicture& picture : pictures)
        if (!WritePicture(gameFolder, picture))
            return false;
    std::string flame = "{bitmap\n  {Animation Play Loop}\n";
    for (int n = 1; n <= 4; ++n)
        flame += "  {Frame \"flame0" + std::to_string(n) + ".tga\" 100}\n";
    flame += "}\n";
    return WriteFile(gameFolder, "resource/texture/particles/flame.ebm", flame) &&
           WriteFile(gameFolder, "resource/texture/texturequality", kQuality) &&
           WriteFile(gameFolder, "resource/texture/texturemap", kMap) &&
           WriteFile(gameFolder, "resource/texture/common.etf", kSet) &&
           WriteFile(gameFolder, "resource/set/textures.set", kAliases);
}

} // namespace AssetTool
