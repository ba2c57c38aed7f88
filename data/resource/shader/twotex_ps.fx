// The pixel stage of the two-texture kinds. TEX_COUNT 2 (blend): the second
// texture shows where the first one is transparent; TEXMORPH: the first
// fades into the second by the morph weights; TEXMUL: the first times the
// lightmap on coordinate set 1, TEXMUL times. Entry: PS.
#ifndef TEX_COUNT
#define TEX_COUNT 2
#endif
#ifdef FOG_OF_WAR
// The multiply kind has the fog-of-war constants without the map.
#define FOG_WITHOUT_MAP
#endif
#include "common.fxh"
#include "pixel.fxh"

layout(binding = 0) uniform sampler2D s_First;
layout(binding = 1) uniform sampler2D s_Second;

void PS()
{
    vec4 colour = in_Color0;
#ifndef ADDITIVE_PASS
    colour.rgb += ShadowedSun();
#endif
    vec4 first = texture(s_First, in_TexCoord0.xy);
#if defined(TEXMORPH)
    vec4 texel = first * c[PS_MORPH_FIRST] + texture(s_Second, in_TexCoord1.xy) * c[PS_MORPH_SECOND];
#elif defined(TEXMUL)
    vec4 texel = vec4(first.rgb * texture(s_Second, in_TexCoord1.xy).rgb * float(TEXMUL), first.a);
#elif TEX_COUNT > 1
    vec4 texel = vec4(mix(texture(s_Second, in_TexCoord1.xy).rgb, first.rgb, first.a), 1.0);
#else
    vec4 texel = first;
#endif
    colour *= texel;
    colour.rgb *= 2.0;
    out_Target0 = FinishPixel(colour);
}
