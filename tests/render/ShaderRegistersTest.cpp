// The register map is written twice, in C++ for the code that sets the
// constants and in the shaders' common header; both must say the same, and
// no two blocks a draw can set at once may share a register.
#include "render/eShaderRegisters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace Render;

namespace {

std::map<std::string, uint32_t> ShaderDefines()
{
    std::ifstream file(std::string(TARRINE_SOURCE_DIR) + "/data/resource/shader/common.fxh");
    std::map<std::string, uint32_t> defines;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string directive, name;
        uint32_t value = 0;
        if (words >> directive >> name >> value && directive == "#define")
            defines[name] = value;
    }
    return defines;
}

struct eBlock
{
    const char* name;
    uint32_t first, count;
};

bool Overlap(const eBlock& a, const eBlock& b)
{
    return a.first < b.first + b.count && b.first < a.first + a.count;
}

// Skinned vertices read their bones as three rows each from the world rows
// up to the skinned lights; a palette holds at most 25 bones.
constexpr uint32_t kSkinBones = 25;

} // namespace

TEST(ShaderRegisters, TheShadersUseTheRenderersNumbers)
{
    const std::map<std::string, uint32_t> defines = ShaderDefines();
    const struct { const char* shader; uint32_t code; } pairs[] = {
        {"VS_SUN_DIRECTION", Registers::VSSunDirection}, {"VS_SUN_COLOUR", Registers::VSSunColour},
        {"VS_AMBIENT", Registers::VSAmbient},            {"VS_HAZE", Registers::VSHaze},
        {"VS_HAZE_LIMITS", Registers::VSHazeLimits},     {"VS_CAMERA", Registers::VSCamera},
        {"VS_TEXTURE_MATRIX", Registers::VSTextureMatrix}, {"VS_VIEW_PROJECTION", Registers::VSViewProjection},
        {"VS_WORLD", Registers::VSWorld},                {"VS_WIND", Registers::VSWind},
        {"VS_LIGHTS", Registers::VSLights},              {"VS_SKIN_LIGHTS", Registers::VSSkinLights},
        {"VS_FOG_MAP", Registers::VSFogMap},             {"VS_SHADOW_MATRIX", Registers::VSShadowMatrix},
        {"PS_SUN_COLOUR", Registers::PSSunColour},       {"PS_TEXTURE_FACTOR", Registers::PSTextureFactor},
        {"PS_MORPH_FIRST", Registers::PSMorphFirst},     {"PS_MORPH_SECOND", Registers::PSMorphSecond},
        {"PS_FOG_AMOUNT", Registers::PSFogAmount},       {"PS_FOG_BRIGHTNESS", Registers::PSFogBrightness},
        {"PS_SATURATION", Registers::PSSaturation},
    };
    for (const auto& pair : pairs) {
        const auto found = defines.find(pair.shader);
        ASSERT_NE(found, defines.end()) << pair.shader;
        EXPECT_EQ(found->second, pair.code) << pair.shader;
    }
}

TEST(ShaderRegisters, BlocksOfOneSkinnedDrawDoNotShare)
{
    // Pass 0 of a skinned primitive: bones, its two lights, fog of war
    // (skinned variants always take it) and the view.
    const eBlock skinned[] = {
        {"sun", Registers::VSSunDirection, 3},
        {"haze", Registers::VSHaze, 2},
        {"camera", Registers::VSCamera, 1},
        {"texture matrix", Registers::VSTextureMatrix, 2},
        {"view projection", Registers::VSViewProjection, 4},
        {"bones", Registers::VSWorld, 3 * kSkinBones},
        {"skinned lights", Registers::VSSkinLights, 4 * 2},
        {"fog map", Registers::VSFogMap, 4},
    };
    for (const eBlock& a : skinned)
        for (const eBlock& b : skinned)
            if (&a != &b) {
                EXPECT_FALSE(Overlap(a, b)) << a.name << " and " << b.name;
            }
    // A shadow receiver's pass 0 has no lights, so its matrix may take theirs.
    const eBlock shadow = {"shadow matrix", Registers::VSShadowMatrix, 4};
    for (const eBlock& b : skinned)
        if (std::string(b.name) != "skinned lights") {
            EXPECT_FALSE(Overlap(shadow, b)) << b.name;
        }
}

TEST(ShaderRegisters, BlocksOfOneRigidDrawDoNotShare)
{
    const eBlock rigid[] = {
        {"sun", Registers::VSSunDirection, 3},
        {"haze", Registers::VSHaze, 2},
        {"camera", Registers::VSCamera, 1},
        {"texture matrix", Registers::VSTextureMatrix, 2},
        {"view projection", Registers::VSViewProjection, 4},
        {"world", Registers::VSWorld, 3},
        {"wind", Registers::VSWind, 1},
        {"lights", Registers::VSLights, 4 * 4},
        {"fog map", Registers::VSFogMap, 4},
        {"shadow matrix", Registers::VSShadowMatrix, 4},
    };
    for (const eBlock& a : rigid)
        for (const eBlock& b : rigid)
            if (&a != &b) {
                EXPECT_FALSE(Overlap(a, b)) << a.name << " and " << b.name;
            }
}
