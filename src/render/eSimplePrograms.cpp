/*
 * Generates the GLSL of the simple material's programs by putting #define lines, chosen by the
 * bits of a key, in front of two fixed bodies, and compiles each on first request. The key is also
 * the index into the tables of programs and failure flags, so a lookup after the first costs no
 * compilation. ReleaseSimplePrograms empties both kinds of table, after which any key can be built
 * again.
 */
#include "render/eSimplePrograms.h"

#include "platform/gfx/eGfxDevice.h"
#include "render/eRenderDevice.h"

namespace Render {

namespace {

// A blend index arrives divided by 255, so times 255 plus 0.5, cut to an integer, restores it:
// index 2 selects 13 + 3 * 2 = c19 to c21. The texture coordinate is extended with 1 so that the
// third element of each matrix column acts as an offset. In the fog, c4.x is one over the range
// and c4.y its far end: for a haze from 100 to 300 they are 0.005 and 300, and a distance of 200
// gives 0.5.
const char kVertexBody[] = R"(
void main()
{
    vec4 position = vec4(in_Position.xyz, 1.0);
#ifdef SKIN
    // Two bones: the weight for the first index, the rest for the second;
    // the indices arrive as a colour, red first.
    int first = 13 + 3 * int(in_BlendIndices.x * 255.0 + 0.5);
    int second = 13 + 3 * int(in_BlendIndices.y * 255.0 + 0.5);
    float weight = in_BlendWeight.x;
    vec4 world = vec4(weight * vec3(dot(c[first], position), dot(c[first + 1], position), dot(c[first + 2], position)) +
                      (1.0 - weight) * vec3(dot(c[second], position), dot(c[second + 1], position),
                                            dot(c[second + 2], position)), 1.0);
#else
    vec4 world = vec4(dot(c[13], position), dot(c[14], position), dot(c[15], position), 1.0);
#endif
    gl_Position = vec4(dot(c[9], world), dot(c[10], world), dot(c[11], world), dot(c[12], world));
#ifdef VCOLOR
    out_Color0 = in_Color0;
#else
    out_Color0 = vec4(1.0);
#endif
#if TEXCOORDS > 0
    vec4 uv = vec4(in_TexCoord0.xy, 1.0, 0.0);
    out_TexCoord0 = vec4(dot(c[7], uv), dot(c[8], uv), 0.0, 1.0);
#endif
#if TEXCOORDS > 1
    out_TexCoord1 = in_TexCoord1;
#endif
    // Linear range fog: 1 at the haze's near distance, 0 at its far one.
    out_Fog = clamp((c[4].y - distance(world.xyz, c[6].xyz)) * c[4].x, 0.0, 1.0);
}
)";

// The colour is clamped at the very end, so a doubled value may pass 1 and be brought back by the
// factor: 0.8 doubled and multiplied by 0.5 is 0.8, not 0.5. A saturation of 0 gives grey and 1
// leaves the colour alone. The additive variant blackens the colour but keeps the alpha, which the
// alpha test still needs.
const char kPixelBody[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main()
{
    vec4 colour = in_Color0;
#ifdef TEXTURED
    colour *= texture(s0, in_TexCoord0.xy);
#endif
#ifdef MOD2X
    colour.rgb *= 2.0;
#endif
#ifdef TFACTOR
    colour *= c[2];
#endif
    float grey = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
    colour.rgb = mix(vec3(grey), colour.rgb, c[10].x);
#ifdef ADDITIVE_PASS
    // Further passes add the light of scene lights, which are not drawn yet.
    colour.rgb = vec3(0.0);
#endif
    out_Target0 = clamp(colour, 0.0, 1.0);
}
)";

Gfx::eVertexShader* g_vertex[kSimpleVertexKeys] = {};
Gfx::ePixelShader* g_pixel[kSimplePixelKeys] = {};
bool g_vertexFailed[kSimpleVertexKeys] = {};
bool g_pixelFailed[kSimplePixelKeys] = {};

// The program of a slot, compiled on first use; a failure is not tried again every draw.
template <class T, class Create> T* Build(T*& slot, bool& failed, Create create)
{
    // The slot is set back to null on failure, so callers see either a usable program or null.
    if (!slot && !failed && Gfx::Failed(create(&slot))) {
        slot = nullptr;
        failed = true;
    }
    return slot;
}

template <class T> void ReleaseAll(T*& shader)
{
    if (shader)
        shader->Release();
    shader = nullptr;
}
} // namespace

std::string SimpleVertexSource(uint32_t key)
{
    std::string source;
    // Undoes SimpleVertexKey: six input layouts, then the same six skinned. Key 9 is skinned, and
    // 9 % 6 = 3 means vertex colour (bit 0) and 3 >> 1 = 1 texture set.
    if (key >= 6)
        source += "#define SKIN\n";
    const uint32_t input = key % 6;
    if (input & 1)
        source += "#define VCOLOR\n";
    source += "#define TEXCOORDS " + std::to_string(input >> 1 & 3) + "\n";
    return source + kVertexBody;
}

std::string SimplePixelSource(uint32_t key)
{
    // One bit per define: key 5 gives TEXTURED and MOD2X. The defines come before the body because
    // its #ifdef lines are evaluated in order.
    std::string source;
    if (key & 1)
        source += "#define TEXTURED\n";
    if (key & 2)
        source += "#define TFACTOR\n";
    if (key & 4)
        source += "#define MOD2X\n";
    if (key & 8)
        source += "#define ADDITIVE_PASS\n";
    return source + kPixelBody;
}

Gfx::eVertexShader* SimpleVertexProgram(uint32_t key)
{
    eRenderDevice* device = RenderDevice();
    // A call without a device does not mark the key as failed, so it is tried once a device
    // exists. The program returned stays owned by the table; callers do not release it.
    if (!device || key >= kSimpleVertexKeys)
        return nullptr;
    return Build(g_vertex[key], g_vertexFailed[key], [&](Gfx::eVertexShader** shader) {
        return device->CreateVertexShader(SimpleVertexSource(key).c_str(), shader);
    });
}

Gfx::ePixelShader* SimplePixelProgram(uint32_t key)
{
    eRenderDevice* device = RenderDevice();
    if (!device || key >= kSimplePixelKeys)
        return nullptr;
    return Build(g_pixel[key], g_pixelFailed[key], [&](Gfx::ePixelShader** shader) {
        return device->CreatePixelShader(SimplePixelSource(key).c_str(), shader);
    });
}

void ReleaseSimplePrograms()
{
    for (Gfx::eVertexShader*& shader : g_vertex)
        ReleaseAll(shader);
    for (Gfx::ePixelShader*& shader : g_pixel)
        ReleaseAll(shader);
    // Failures are forgotten too, otherwise a key that failed on the old device would stay null on
    // the next one.
    for (bool& failed : g_vertexFailed)
        failed = false;
    for (bool& failed : g_pixelFailed)
        failed = false;
}

} // namespace Render
