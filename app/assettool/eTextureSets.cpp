// The texture manager's data: the quality presets "/texture/texturequality"
// (three, by video memory, with the name prefixes they treat apart), the
// texture map "/texture/texturemap" (every map takes the set "common"), the
// set "/texture/common.etf" with its "alpha" group (smoke, dust and a
// four-frame flame), its "light" group (glow, flare, spark) of effect
// pictures under "/texture/particles/" and its "grass" group (the grass
// tuft the grass material draws with), the aliases of
// "resource/set/textures.set", and the demo particle view
// "/fx/demo/campfire.bone" drawn with those pictures.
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
    "\t{grass alpha_channel uncompressed \"/texture/demo/grass_tuft\"}\n"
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

// A fire that glows and smokes: light sparks thrown up and falling back,
// smoke drifting up and fading; both drawn in the sorted effects layer.
const char kCampfire[] =
    "{bone\n"
    "  {ParticleView \"sparks\"\n"
    "    {Generator {EmissionArea {Radius 1 0.5} {Alpha1 30} {Speed 10 4}}\n"
    "      {ParticleInit {Speed 8 3} {Lifetime 1.2 0.4}}}\n"
    "    {Mover {Damping 0.9} {Gravity {Value 1}} {Collisions {Terrain} {Restitution 0.3}}}\n"
    "    {Visualizer\n"
    "      {Stage Initial Collided {{Sprite \"/texture/particles/spark\"}}}\n"
    "      {Stage Dying {{Sprite \"/texture/particles/glow\" {light {linear {min 1} {max 0}}} {timer {duration 0.4}}}\n"
    "        {Flags KillParticle}}}}}\n"
    "  {ParticleView \"smoke\"\n"
    "    {Generator {ParticlesInBlock 2} {EmissionArea {Radius 2 1} {Alpha1 15} {Speed 3 1}}\n"
    "      {ParticleInit {Speed 2 1} {Lifetime 3 1}}}\n"
    "    {Offset 0 0 4}\n"
    "    {Mover {Damping 0.98} {Gravity {Value -0.2}}}\n"
    "    {Visualizer {Stage {{Sprite \"/texture/particles/smoke\" {visibility {linear {min 1} {max 0}}} {timer {duration 3}}}}}}}\n"
    "}\n";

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
           WriteFile(gameFolder, "resource/set/textures.set", kAliases) &&
           WriteFile(gameFolder, "resource/fx/demo/campfire.bone", kCampfire);
}

} // namespace AssetTool
