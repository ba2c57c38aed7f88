/*
 * Assembles the GLSL text of vertex and pixel shaders by joining string fragments, and compiles
 * nothing itself. One route wraps a caller's shader body between a preamble and an epilogue, the
 * other returns a complete program that imitates fixed-function drawing from values in a uniform
 * block. Both routes open with the same preamble per stage, so a wrapped stage and a fixed one
 * agree on attributes, varyings and bindings. The order of the fragments matters, because GLSL
 * wants the version line first and declarations before their use.
 */
#include "platform/gfx/eGLInternal.h"

#include <cstring>

namespace Gfx {

namespace {
// The device's own uniform blocks; their layout matches eGLStateBlock and eGLFixedBlock.
const char kStateBlock[] = R"(
layout(std140, binding = 2) uniform GfxStateBlock {
    vec4 viewport;
    vec4 depthRange;
    vec4 fogColor;
    vec4 fogParams;
    ivec4 modes;
    vec4 alphaRef;
    vec4 clipPlanes[6];
    ivec4 clipMask;
} gfx;
)";

// The version directive must stay on the first line of the string, since GLSL accepts nothing but
// blanks and comments before it. The output locations 0 to 10 pair with the inputs of
// kPixelPreamble by number and type, not by name, so a change here needs the same change there.
// Redeclaring gl_PerVertex sizes gl_ClipDistance to 6, the length of gfx.clipPlanes and of the
// loops that fill it.
const char kVertexPreamble[] = R"(#version 450 core
layout(std140, binding = 0) uniform VertexConstants { vec4 c[256]; };
layout(location = 0) in vec4 in_Position;
layout(location = 1) in vec4 in_BlendWeight;
layout(location = 2) in vec4 in_BlendIndices;
layout(location = 3) in vec4 in_Normal;
layout(location = 4) in vec4 in_Color0;
layout(location = 5) in vec4 in_Color1;
layout(location = 6) in vec4 in_Tangent;
layout(location = 7) in vec4 in_Binormal;
layout(location = 8) in vec4 in_TexCoord0;
layout(location = 9) in vec4 in_TexCoord1;
layout(location = 10) in vec4 in_TexCoord2;
layout(location = 11) in vec4 in_TexCoord3;
layout(location = 12) in vec4 in_TexCoord4;
layout(location = 13) in vec4 in_TexCoord5;
layout(location = 14) in vec4 in_TexCoord6;
layout(location = 15) in vec4 in_TexCoord7;
out gl_PerVertex { vec4 gl_Position; float gl_PointSize; float gl_ClipDistance[6]; };
layout(location = 0) out vec4 out_Color0;
layout(location = 1) out vec4 out_Color1;
layout(location = 2) out vec4 out_TexCoord0;
layout(location = 3) out vec4 out_TexCoord1;
layout(location = 4) out vec4 out_TexCoord2;
layout(location = 5) out vec4 out_TexCoord3;
layout(location = 6) out vec4 out_TexCoord4;
layout(location = 7) out vec4 out_TexCoord5;
layout(location = 8) out vec4 out_TexCoord6;
layout(location = 9) out vec4 out_TexCoord7;
layout(location = 10) out float out_Fog;
)";

// The inputs repeat the vertex outputs location by location. The constants have a binding of their
// own, so both stages can declare an array named c without sharing data. Of the four targets, only
// out_Target0 passes through the alpha test and the fog in GfxFinishPixel, though a failed alpha
// test discards the fragment for all of them.
const char kPixelPreamble[] = R"(#version 450 core
layout(std140, binding = 1) uniform PixelConstants { vec4 c[224]; };
layout(location = 0) in vec4 in_Color0;
layout(location = 1) in vec4 in_Color1;
layout(location = 2) in vec4 in_TexCoord0;
layout(location = 3) in vec4 in_TexCoord1;
layout(location = 4) in vec4 in_TexCoord2;
layout(location = 5) in vec4 in_TexCoord3;
layout(location = 6) in vec4 in_TexCoord4;
layout(location = 7) in vec4 in_TexCoord5;
layout(location = 8) in vec4 in_TexCoord6;
layout(location = 9) in vec4 in_TexCoord7;
layout(location = 10) in float in_Fog;
layout(location = 0) out vec4 out_Target0;
layout(location = 1) out vec4 out_Target1;
layout(location = 2) out vec4 out_Target2;
layout(location = 3) out vec4 out_Target3;
)";

// Undefining the macro comes first, or the real main would be renamed too. Fog and point size get
// defaults before UserMain, so a body that never writes them still leaves defined values. The clip
// distances come afterwards because they need the final gl_Position. A plane whose bit is clear
// gets 1.0, which clips nothing: a mask of 5 tests planes 0 and 2. The planes must be in clip
// space here, whereas the fixed vertex program dots them with the world position.
const char kVertexEpilogue[] = R"(
#undef main
void main()
{
    out_Fog = 1.0;
    gl_PointSize = 1.0;
    UserMain();
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = (gfx.clipMask.x & (1 << i)) != 0 ? dot(gl_Position, gfx.clipPlanes[i]) : 1.0;
}
)";

// Alpha test against the reference in 0..255, then fog (vertex factor or the table by eye depth).
const char kPixelFinish[] = R"(
void GfxFinishPixel()
{
    if (gfx.modes.x != 0) {
        float a = floor(clamp(out_Target0.a, 0.0, 1.0) * 255.0 + 0.5);
        float r = gfx.alphaRef.x;
        bool pass = true;
        switch (gfx.modes.x) {
        case 1: pass = false; break;
        case 2: pass = a < r; break;
        case 3: pass = a == r; break;
        case 4: pass = a <= r; break;
        case 5: pass = a > r; break;
        case 6: pass = a != r; break;
        case 7: pass = a >= r; break;
        default: pass = true; break;
        }
        if (!pass)
            discard;
    }
    if (gfx.modes.z != 0) {
        float f = in_Fog;
        if (gfx.modes.y != 0) {
            float d = 1.0 / gl_FragCoord.w;
            if (gfx.modes.y == 3)
                f = (gfx.fogParams.y - d) / max(gfx.fogParams.y - gfx.fogParams.x, 1e-6);
            else if (gfx.modes.y == 1)
                f = exp(-gfx.fogParams.z * d);
            else
                f = exp(-(gfx.fogParams.z * d) * (gfx.fogParams.z * d));
        }
        out_Target0.rgb = mix(gfx.fogColor.rgb, out_Target0.rgb, clamp(f, 0.0, 1.0));
    }
}
)";

// Target 0 starts at zero because GfxFinishPixel reads it back, even when the body wrote nothing
// there. Since the body is an ordinary function, an early return in it still reaches the alpha
// test and fog.
const char kPixelEpilogue[] = R"(
#undef main
void main()
{
    out_Target0 = vec4(0.0);
    UserMain();
    GfxFinishPixel();
}
)";

// Each member is built from 16-byte units, so std140 adds no padding: flags begin at byte 288, the
// lights at 720 with 80 bytes apiece, and the block ends at 1360. Inserting or resizing a member
// shifts all that follow, and the structure that fills the buffer must shift with it.
const char kFixedBlock[] = R"(
struct GfxLight {
    vec4 diffuse;
    vec4 ambient;
    vec4 position;   // w: type
    vec4 direction;
    vec4 attenuation; // a0, a1, a2, range
};
layout(std140, binding = 3) uniform GfxFixedBlock {
    mat4 world;
    mat4 view;
    mat4 projection;
    vec4 ambient;
    vec4 textureFactor;
    vec4 materialDiffuse;
    vec4 materialAmbient;
    vec4 materialSpecular;
    vec4 materialEmissive;
    ivec4 flags;       // lighting, vertex parts (1 normal, 2 diffuse, 4 specular), material sources, specular on
    ivec4 colorOps[8]; // op, arg1, arg2, arg0
    ivec4 alphaOps[8];
    ivec4 stageMisc[8]; // texcoord index, result arg, has texture, 0
    ivec4 lightMask;
    ivec4 fogVertex;    // vertex fog mode, fog on
    GfxLight lights[8];
} ff;
)";

// Material sources are packed two bits each: flags.z = 9 takes diffuse from the first vertex color
// (9 & 3 = 1), ambient from the second (9 >> 2 & 3 = 2) and emissive from the material. A source
// the vertex lacks falls back to the material. Pre-transformed positions are multiplied by w so
// that the later perspective divide cancels out while interpolation stays perspective-correct: an
// input w of 0.25 gives w and eye depth 4. Linear fog from 10 to 50 at depth 20 yields (50 - 20) /
// 40 = 0.75, and clamping waits for the pixel stage.
const char kFixedVertexMain[] = R"(
vec4 MaterialColor(int source, vec4 material, vec4 diffuse, vec4 specular)
{
    if (source == 1 && (ff.flags.y & 2) != 0)
        return diffuse;
    if (source == 2 && (ff.flags.y & 4) != 0)
        return specular;
    return material;
}

void main()
{
    vec4 diffuse = (ff.flags.y & 2) != 0 ? in_Color0 : vec4(1.0);
    vec4 specular = (ff.flags.y & 4) != 0 ? in_Color1 : vec4(0.0);
    vec4 worldPos = vec4(0.0, 0.0, 0.0, 1.0);
    float eyeDepth = 0.0;
    if (gfx.modes.w != 0) {
        // Pre-transformed: x, y in pixels of the render target, z in 0..1, w = 1 / eye depth.
        float w = in_Position.w != 0.0 ? 1.0 / in_Position.w : 1.0;
        vec2 ndc = vec2((in_Position.x - gfx.viewport.x) / gfx.viewport.z * 2.0 - 1.0,
                        1.0 - (in_Position.y - gfx.viewport.y) / gfx.viewport.w * 2.0);
        float range = gfx.depthRange.y - gfx.depthRange.x;
        float z = range != 0.0 ? (in_Position.z - gfx.depthRange.x) / range : in_Position.z;
        gl_Position = vec4(ndc * w, z * w, w);
        eyeDepth = w;
    } else {
        worldPos = ff.world * vec4(in_Position.xyz, 1.0);
        vec4 eye = ff.view * worldPos;
        gl_Position = ff.projection * eye;
        eyeDepth = abs(eye.z);
    }
    gl_PointSize = 1.0;
    if (ff.flags.x != 0 && gfx.modes.w == 0) {
        int sources = ff.flags.z;
        vec4 matDiffuse = MaterialColor(sources & 3, ff.materialDiffuse, diffuse, specular);
        vec4 matAmbient = MaterialColor(sources >> 2 & 3, ff.materialAmbient, diffuse, specular);
        vec4 matEmissive = MaterialColor(sources >> 4 & 3, ff.materialEmissive, diffuse, specular);
        vec3 n = (ff.flags.y & 1) != 0 ? normalize(mat3(ff.world) * in_Normal.xyz) : vec3(0.0);
        vec3 lit = vec3(0.0);
        vec3 lightAmbient = vec3(0.0);
        for (int i = 0; i < 8; ++i) {
            if ((ff.lightMask.x & (1 << i)) == 0)
                continue;
            GfxLight light = ff.lights[i];
            float attenuation = 1.0;
            vec3 toLight;
            if (int(light.position.w) == 3) {
                toLight = -normalize(light.direction.xyz);
            } else {
                vec3 d = light.position.xyz - worldPos.xyz;
                float dist = length(d);
                if (light.attenuation.w > 0.0 && dist > light.attenuation.w)
                    continue;
                toLight = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
                float a = light.attenuation.x + light.attenuation.y * dist + light.attenuation.z * dist * dist;
                attenuation = a > 0.0 ? 1.0 / a : 1.0;
            }
            lit += max(dot(n, toLight), 0.0) * attenuation * light.diffuse.rgb;
            lightAmbient += attenuation * light.ambient.rgb;
        }
        vec3 color = matEmissive.rgb + (ff.ambient.rgb + lightAmbient) * matAmbient.rgb + lit * matDiffuse.rgb;
        out_Color0 = vec4(clamp(color, 0.0, 1.0), matDiffuse.a);
        out_Color1 = vec4(0.0);
    } else {
        out_Color0 = diffuse;
        out_Color1 = specular;
    }
    vec4 tc[8] = vec4[8](in_TexCoord0, in_TexCoord1, in_TexCoord2, in_TexCoord3,
                         in_TexCoord4, in_TexCoord5, in_TexCoord6, in_TexCoord7);
    out_TexCoord0 = tc[ff.stageMisc[0].x & 7];
    out_TexCoord1 = tc[ff.stageMisc[1].x & 7];
    out_TexCoord2 = tc[ff.stageMisc[2].x & 7];
    out_TexCoord3 = tc[ff.stageMisc[3].x & 7];
    out_TexCoord4 = tc[ff.stageMisc[4].x & 7];
    out_TexCoord5 = tc[ff.stageMisc[5].x & 7];
    out_TexCoord6 = tc[ff.stageMisc[6].x & 7];
    out_TexCoord7 = tc[ff.stageMisc[7].x & 7];
    out_Fog = 1.0;
    if (ff.fogVertex.y != 0) {
        if (ff.fogVertex.x == 3)
            out_Fog = (gfx.fogParams.y - eyeDepth) / max(gfx.fogParams.y - gfx.fogParams.x, 1e-6);
        else if (ff.fogVertex.x == 1)
            out_Fog = exp(-gfx.fogParams.z * eyeDepth);
        else if (ff.fogVertex.x == 2)
            out_Fog = exp(-(gfx.fogParams.z * eyeDepth) * (gfx.fogParams.z * eyeDepth));
        else
            out_Fog = specular.a;
    }
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = (gfx.clipMask.x & (1 << i)) != 0 ? dot(worldPos, gfx.clipPlanes[i]) : 1.0;
}
)";

// Stages run in order until a color op of 1, each reading what earlier ones left in current or
// temp. With stage 0 disabled, the diffuse color passes straight through. An argument is selected
// by its low four bits, then complemented by 0x10, then spread from alpha by 0x20, so 0x32 means 1
// - texel.a in all channels. A stage without a texture reads white, which leaves a modulate
// unchanged. Results are clamped per stage: op 9 on 0.75 and 0.5 gives 1.5, stored as 1. Specular
// is added after the last stage, before alpha test and fog.
const char kFixedPixelMain[] = R"(
layout(binding = 0) uniform sampler2D gfx_Stage[8];

vec4 Argument(int arg, vec4 current, vec4 diffuse, vec4 specular, vec4 texel, vec4 temp)
{
    vec4 v;
    switch (arg & 15) {
    case 0: v = diffuse; break;
    case 1: v = current; break;
    case 2: v = texel; break;
    case 3: v = ff.textureFactor; break;
    case 4: v = specular; break;
    case 5: v = temp; break;
    default: v = vec4(1.0); break;
    }
    if ((arg & 0x10) != 0)
        v = vec4(1.0) - v;
    if ((arg & 0x20) != 0)
        v = vec4(v.a);
    return v;
}

vec4 Operate(int op, vec4 a1, vec4 a2, vec4 a0, vec4 diffuse, vec4 texel, vec4 current)
{
    switch (op) {
    case 2: return a1;
    case 3: return a2;
    case 4: return a1 * a2;
    case 5: return a1 * a2 * 2.0;
    case 6: return a1 * a2 * 4.0;
    case 7: return a1 + a2;
    case 8: return a1 + a2 - 0.5;
    case 9: return (a1 + a2 - 0.5) * 2.0;
    case 10: return a1 - a2;
    case 11: return a1 + a2 - a1 * a2;
    case 12: return mix(a2, a1, diffuse.a);
    case 13: return mix(a2, a1, texel.a);
    case 14: return mix(a2, a1, ff.textureFactor.a);
    case 15: return a1 + a2 * (1.0 - texel.a);
    case 16: return mix(a2, a1, current.a);
    case 24: return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
    case 25: return a0 + a1 * a2;
    case 26: return mix(a2, a1, a0);
    default: return current;
    }
}

void main()
{
    vec4 diffuse = in_Color0;
    vec4 specular = in_Color1;
    vec4 current = diffuse;
    vec4 temp = vec4(0.0);
    vec4 tc[8] = vec4[8](in_TexCoord0, in_TexCoord1, in_TexCoord2, in_TexCoord3,
                         in_TexCoord4, in_TexCoord5, in_TexCoord6, in_TexCoord7);
    for (int i = 0; i < 8; ++i) {
        ivec4 co = ff.colorOps[i];
        if (co.x == 1)
            break;
        ivec4 ao = ff.alphaOps[i];
        vec4 texel = ff.stageMisc[i].z != 0 ? texture(gfx_Stage[i], tc[i].xy) : vec4(1.0);
        vec4 color = Operate(co.x, Argument(co.y, current, diffuse, specular, texel, temp),
                             Argument(co.z, current, diffuse, specular, texel, temp),
                             Argument(co.w, current, diffuse, specular, texel, temp), diffuse, texel, current);
        vec4 alpha = ao.x == 1 ? current
                               : Operate(ao.x, Argument(ao.y, current, diffuse, specular, texel, temp),
                                         Argument(ao.z, current, diffuse, specular, texel, temp),
                                         Argument(ao.w, current, diffuse, specular, texel, temp), diffuse, texel,
                                         current);
        vec4 result = clamp(vec4(color.rgb, alpha.a), 0.0, 1.0);
        if (ff.stageMisc[i].y == 5)
            temp = result;
        else
            current = result;
    }
    if (ff.flags.w != 0)
        current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);
    out_Target0 = current;
    GfxFinishPixel();
}
)";

// A body that starts with its own #version line loses it: the preamble has one.
const char* SkipVersionLine(const char* body)
{
    // The scan uses its own pointer, so a body without the directive is returned whole, leading
    // blanks included. The result points into the caller's string and lives only as long as it
    // does.
    const char* p = body;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        ++p;
    // Eight is the length of the directive's name. The comparison stops at a terminator, so a
    // shorter or empty body is fine.
    if (std::strncmp(p, "#version", 8) != 0)
        return body;
    const char* end = std::strchr(p, '\n');
    // With no newline the directive is all there is, and the result is the empty string at its
    // terminator.
    return end ? end + 1 : p + std::strlen(p);
}
} // namespace

// Wraps a body that has its own main. A null body counts as empty; the epilogue then calls a
// UserMain that does not exist, so the failure shows up when the GLSL is compiled, not here.
std::string ComposeShaderSource(eShaderStage stage, const char* body)
{
    std::string source = stage == eShaderStage::Vertex ? kVertexPreamble : kPixelPreamble;
    // Both stages need this block: the vertex epilogue reads the clip planes from it, and
    // GfxFinishPixel the alpha and fog state.
    source += kStateBlock;
    // This goes in after the preamble, whose in_Fog and out_Target0 it uses, and before the
    // epilogue that calls it.
    if (stage == eShaderStage::Pixel)
        source += kPixelFinish;
    source += "#define main UserMain\n#line 1\n";
    source += SkipVersionLine(body ? body : "");
    // Both epilogues begin with a newline, so a body that ends without one, even in a line
    // comment, cannot swallow the #undef.
    source += stage == eShaderStage::Vertex ? kVertexEpilogue : kPixelEpilogue;
    return source;
}

// Needs no renaming, as the fixed programs bring their own main. The text depends on the stage
// alone; everything that varies between draws is read from the uniform blocks.
std::string FixedFunctionSource(eShaderStage stage)
{
    std::string source = stage == eShaderStage::Vertex ? kVertexPreamble : kPixelPreamble;
    source += kStateBlock;
    // Both stages read ff: the vertex program for transforms and lights, the pixel program for
    // stage operations and the texture factor.
    source += kFixedBlock;
    if (stage == eShaderStage::Vertex) {
        source += kFixedVertexMain;
    } else {
        // GfxFinishPixel must be defined ahead of the fixed main that calls it.
        source += kPixelFinish;
        source += kFixedPixelMain;
    }
    return source;
}

} // namespace Gfx
