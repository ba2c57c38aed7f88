// Every shipped shader effect through glslangValidator, as the device would
// compile it (the device's preamble and epilogue around the variant body):
// with no macro, with each of its macros on its own, and with every variant
// the shipped materials ask for in a range of drawing situations.
#include "PipelineTestSupport.h"
#include "MaterialSituations.h"
#include "ShaderSources.h"
#include "TestSupport.h"

#include "platform/gfx/eGfxShaderSource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eMaterialServices.h"
#include "render/eRenderOptions.h"
#include "render/eShaders.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace Render;
namespace fs = std::filesystem;

namespace {

// One macro as it is tried on its own. An empty definition means the macro is merely defined,
// without a value.
struct eMacro
{
    const char* name;
    const char* definition;
};

// The macros each effect knows, every one with a value it takes.
const std::map<std::string, std::vector<eMacro>>& EffectMacros()
{
    // Keys are paths below the shader folder without the extension, and they must match the
    // shipped files exactly. A macro may appear more than once to try several values, as TEXCOORDS
    // does with 0 and 3 for simple_ps. An effect with an empty list is still validated in its
    // plain form.
    static const std::map<std::string, std::vector<eMacro>> table = {
        {"simple_vs",
         {{"SKIN", ""},          {"WIND_GLOBAL", ""},     {"WIND", ""},          {"SPRITE", ""},
          {"DECAL", ""},         {"VCOLOR", ""},          {"TEXCOORDS", "3"},    {"LIGHTS", "7"},
          {"UV_FROM_POSITION", "1"}, {"BOUNDARY_HAZE", ""}, {"COMPRESSED_NORMAL", ""}, {"PARALLEL_LIGHT", ""},
          {"REPLICATE_T0_T1", ""}, {"FOGMAP", ""},        {"FOG_OF_WAR", ""},    {"SHADOW", ""},
          {"GRASS", ""},
          {"CROSS_SHADOW", ""},  {"NV", ""},              {"FILTER", ""},        {"ATI_DEPTH", ""},
          {"REFLECTION_MASK", ""}, {"REFLECTION_CUBE", ""}}},
        {"simple_ps",
         {{"TFACTOR", ""}, {"TEXCOORDS", "0"}, {"TEXCOORDS", "3"}, {"MOD_X", "1"}, {"ADDITIVE_PASS", ""},
          {"FOGMAP", ""}, {"FOG_OF_WAR", ""}, {"SHADOW", ""}, {"CROSS_SHADOW", ""}, {"NV", ""}, {"FILTER", ""},
          {"ATI_DEPTH", ""}}},
        {"twotex_ps",
         {{"ADDITIVE_PASS", ""}, {"TEX_COUNT", "1"}, {"TEX_COUNT", "2"}, {"TFACTOR", ""}, {"TEXMORPH", ""},
          {"TEXMUL", "2"}, {"FOGMAP", ""}, {"FOG_OF_WAR", ""}, {"SHADOW", ""}, {"CROSS_SHADOW", ""}, {"NV", ""},
          {"FILTER", ""}, {"ATI_DEPTH", ""}}},
        {"envmap_ps",
         {{"TFACTOR", ""}, {"MASK", ""}, {"FOG_OF_WAR", ""}, {"SHADOW", ""}, {"CROSS_SHADOW", ""}, {"NV", ""},
          {"FILTER", ""}, {"ATI_DEPTH", ""}}},
        {"flat_ps", {{"TEXTURED", ""}}},
        {"occlusion", {}},
        {"sky_vs", {}},
        {"sky_ps", {}},
        {"gui", {}},
        {"bump_gloss/bump_gloss_vs",
         {{"SKIN", ""}, {"BUMP", ""}, {"SPEC", ""}, {"VCOLOR", ""}, {"BOUNDARY_HAZE", ""}, {"LIGHT_PARALLEL", "0"},
          {"LIGHT_PARALLEL", "1"}, {"ADDITIVE_PASS", ""}, {"FOGMAP", ""}, {"FOG_OF_WAR", ""}, {"SHADOW", ""},
          {"CROSS_SHADOW", ""}, {"NV", ""}, {"FILTER", ""}}},
        {"bump_gloss/bump_gloss_ps",
         {{"BUMP", ""}, {"SPEC", ""}, {"VCOLOR", ""}, {"LIGHT_PARALLEL", "0"}, {"LIGHT_PARALLEL", "1"},
          {"ADDITIVE_PASS", ""}, {"FOGMAP", ""}, {"FOG_OF_WAR", ""}, {"SHADOW", ""}, {"CROSS_SHADOW", ""}, {"NV", ""},
          {"FILTER", ""}, {"ATI_DEPTH", ""}}},
        {"shadow/sm", {{"SKIN", ""}, {"WIND", ""}, {"WIND_GLOBAL", ""}, {"CROSS", ""}, {"OPAQUE", ""}}},
        {"bump_gloss/bem", {{"BUMP", ""}, {"BOUNDARY_HAZE", ""}}},
        {"bump_gloss/bem_refl", {{"BUMP", ""}, {"BOUNDARY_HAZE", ""}, {"REAL_REFLECTION", ""}}},
    };
    return table;
}

std::string ShaderFolder()
{
    return std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader";
}

// Validates every source in one run of the validator; the failures' output, or empty.
std::string Validate(const std::map<std::string, std::string>& sources, const fs::path& folder)
{
    std::string arguments;
    // Each key is used as a file name directly in the folder, so it must contain no slash. Its
    // extension matters too: glslangValidator takes the stage from .vert or .frag.
    for (const auto& [name, text] : sources) {
        const fs::path file = folder / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the validator reads it.
        std::ofstream(file, std::ios::binary) << text;
        // The quotes keep a path with spaces together as one shell argument.
        arguments += " '" + file.string() + "'";
    }
    // The pipe carries only standard output, so error output is merged into it to appear in the
    // test's message.
    const std::string command = "glslangValidator" + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "glslangValidator cannot be started";
    std::string output;
    char buffer[4096];
    // Reads to the end before pclose, since a validator with much to report would otherwise block
    // on a full pipe.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // A missing validator usually shows up here rather than at popen: the shell itself starts,
    // then exits with a nonzero status, and its message is already in the output.
    const int status = pclose(pipe);
    return status == 0 ? std::string() : "glslangValidator failed:\n" + output;
}

// Builds the complete source of one entry for one macro list, which must end with a null pair.
// Only the exact name "VS" selects the vertex stage; any other entry, such as "SepiaPS", is
// wrapped as a pixel shader.
std::string Compose(const std::string& effect, const std::string& entry, const Shader::ShaderMacro* macros)
{
    const bool vertex = entry == "VS";
    std::unique_ptr<Shader::eEffect> compiled = Shader::CompileEffect(effect, macros, false);
    const std::string body = Shader::ComposeVariant(*compiled, entry, macros, vertex);
    return Gfx::ComposeShaderSource(vertex ? Gfx::eShaderStage::Vertex : Gfx::eShaderStage::Pixel, body.c_str());
}

class ShaderValidation : public PipelineTest::RecordingPipeline
{
};

} // namespace

TEST_F(ShaderValidation, EveryEffectWithEachOfItsMacrosAlone)
{
    // Every effect in the folder is in the table, so none goes unchecked.
    std::set<std::string> shipped;
    // (The post-processing effects have a test of their own below.)
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(ShaderFolder())) {
        // The relative path without its extension gives the table's form of the name, for example
        // "bump_gloss/bem" for bem.fx in that folder. generic_string keeps the slashes forward on
        // any platform.
        const std::string name = fs::relative(entry.path(), ShaderFolder()).replace_extension().generic_string();
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (entry.path().extension() == ".fx" && name.rfind("postprocess/", 0) != 0)
            shipped.insert(name);
    }
    std::set<std::string> known;
    for (const auto& [effect, macros] : EffectMacros())
        known.insert(effect);
    // Comparing the whole sets catches both directions: a shipped effect missing from the table,
    // and a table entry whose file is gone.
    EXPECT_EQ(shipped, known);

    std::map<std::string, std::string> sources;
    for (const auto& [effect, macros] : EffectMacros()) {
        // An effect named for one stage has that entry; the others have both.
        const std::string suffix = effect.substr(effect.size() - 3);
        // The suffix is the last three characters, so an effect's name needs at least that many;
        // "gui" just fits. "sky_vs" is narrowed to VS alone, while "occlusion" keeps both entries.
        std::vector<std::string> entries = {"VS", "PS"};
        if (suffix == "_vs" || suffix == "_ps")
            entries = {suffix == "_vs" ? "VS" : "PS"};
        // The interface materials' effect: pixel entries of its own names.
        if (effect == "gui")
            entries = {"ProgressPS", "GrayscalePS", "SepiaPS", "MinimapPS"};
        for (const std::string& entry : entries) {
            const std::string extension = entry == "VS" ? ".vert" : ".frag";
            // Only the last part of the path is kept, because the files are written side by side.
            // Those last parts must therefore differ between effects, or one source would replace
            // another in the map. The two standard entries differ by extension, and other entries
            // add their name, as in "gui-SepiaPS".
            const std::string file = fs::path(effect).filename().string() + (entry == "VS" || entry == "PS" ? "" : "-" + entry);
            const Shader::ShaderMacro none[] = {{nullptr, nullptr}};
            sources[file + "-plain" + extension] = Compose(effect, entry, none);
            // Numbering keeps repeated macros apart: the two TEXCOORDS values of simple_ps become
            // "simple_ps-1-TEXCOORDS.frag" and "simple_ps-2-TEXCOORDS.frag".
            int n = 0;
            for (const eMacro& macro : macros) {
                const Shader::ShaderMacro list[] = {{macro.name, macro.definition}, {nullptr, nullptr}};
                sources[file + "-" + std::to_string(n++) + "-" + macro.name + extension] =
                    Compose(effect, entry, list);
            }
        }
    }
    EXPECT_EQ(Validate(sources, TestSupport::ScratchFolder("shader-macros")), "");
}

TEST_F(ShaderValidation, EveryVariantTheShippedMaterialsAskFor)
{
    RenderTest::eShippedResources resources;
    SetMaterialOptions(true, true, true, true);
    // Many materials and situations ask for the same shader, and the set keeps each distinct
    // source once. Its size also guards against a loop that found no materials and would otherwise
    // pass with nothing checked.
    std::set<std::string> bodies;
    for (const fs::directory_entry& file : fs::directory_iterator(fs::path(TARRINE_SOURCE_DIR) /
                                                                  "data/resource/material")) {
        if (file.path().extension() != ".mtl")
            continue;
        eRefPtr<eMaterial> material = eRefPtr<eMaterial>::Adopt(
            eMaterial::FromFile("/material/" + file.path().filename().string(), 1, 3));
        for (const RenderTest::eMaterialSituation& s : RenderTest::kMaterialSituations)
            RenderTest::ForEachVariant(*material, s, [&](int pass, Gfx::eVertexShader* vs, Gfx::ePixelShader* ps) {
                // Inside the lambda a failed ASSERT leaves only this call, so the remaining
                // variants and materials are still visited.
                ASSERT_NE(vs, nullptr) << file.path() << " layer " << s.layer << " pass " << pass;
                ASSERT_NE(ps, nullptr) << file.path() << " layer " << s.layer << " pass " << pass;
                // The leading letter records the stage, which the source text alone would not tell
                // once both kinds share the set.
                bodies.insert("v" + Gfx::eRecordingDevice::ShaderSource(vs));
                bodies.insert("p" + Gfx::eRecordingDevice::PixelShaderSource(ps));
            });
    }
    // The services and the options outlive this test, so both are set back before the next one
    // runs.
    MaterialServices() = eMaterialServices();
    SetMaterialOptions(false, false, false, false);
    // Six kinds in a handful of situations ask for dozens of different variants.
    EXPECT_GE(bodies.size(), 40u);
    std::map<std::string, std::string> sources;
    int n = 0;
    for (const std::string& body : bodies) {
        const bool vertex = body[0] == 'v';
        // The number is the body's place in the sorted set, pixel bodies first because 'p' sorts
        // before 'v'. Adding 1 to the pointer skips the stage letter, which is not part of the
        // shader.
        sources["variant-" + std::to_string(n++) + (vertex ? ".vert" : ".frag")] =
            Gfx::ComposeShaderSource(vertex ? Gfx::eShaderStage::Vertex : Gfx::eShaderStage::Pixel, body.c_str() + 1);
    }
    EXPECT_EQ(Validate(sources, TestSupport::ScratchFolder("shader-variants")), "");
}

// The post-process shaders: the blur's and the luminance's files whole, and
// both entries of the bloom's effect.
TEST_F(ShaderValidation, ThePostProcessShaders)
{
    std::map<std::string, std::string> sources;
    // These files are loaded as plain code with no effect or entry to choose, so the stage has to
    // be given beside each name.
    for (const auto& [file, vertex] : std::vector<std::pair<std::string, bool>>{
             {"postprocess/blur/7samples.vsh", true},
             {"postprocess/blur/7samples.psh", false},
             {"postprocess/luminance.psh", false}}) {
        const std::string code = Shader::LoadShaderCode(file).bytes;
        // Stops with the file's name if nothing was loaded, before an empty body is wrapped and
        // handed to the validator.
        ASSERT_FALSE(code.empty()) << file;
        std::string name = file;
        // Flattens the path so that no subfolder is needed: "postprocess/blur/7samples.vsh" is
        // written as "postprocess-blur-7samples.vsh.vert". The old extension stays in the name and
        // the appended one sets the stage.
        std::replace(name.begin(), name.end(), '/', '-');
        sources[name + (vertex ? ".vert" : ".frag")] =
            Gfx::ComposeShaderSource(vertex ? Gfx::eShaderStage::Vertex : Gfx::eShaderStage::Pixel, code.c_str());
    }
    const Shader::ShaderMacro none[] = {{nullptr, nullptr}};
    // Compiled once for both entries. Compose would not do here, as it would take "BloomVS" for a
    // pixel entry; the stage comes from the list below instead.
    std::unique_ptr<Shader::eEffect> bloom = Shader::CompileEffect("postprocess/bloom", none, false);
    for (const auto& [entry, vertex] : std::vector<std::pair<std::string, bool>>{{"BloomVS", true}, {"BloomPS", false}}) {
        // Checked before composing, so a renamed entry is reported by name.
        ASSERT_TRUE(bloom->HasEntry(entry)) << entry;
        const std::string body = Shader::ComposeVariant(*bloom, entry, none, vertex);
        sources["bloom-" + entry + (vertex ? ".vert" : ".frag")] =
            Gfx::ComposeShaderSource(vertex ? Gfx::eShaderStage::Vertex : Gfx::eShaderStage::Pixel, body.c_str());
    }
    EXPECT_EQ(Validate(sources, TestSupport::ScratchFolder("shader-postprocess")), "");
}
