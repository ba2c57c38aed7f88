// The pixel stage's shared steps: the sun's shadowed share, the texture
// factor, the fog-of-war darkening and the light preset's saturation.
#include "shadow.fxh"

#if defined(FOG_MAPPED) && !defined(FOG_WITHOUT_MAP)
layout(binding = 2) uniform sampler2D s_FogMap;
#endif

vec3 ShadowedSun()
{
#ifdef SHADOW_RECEIVER
    return ShadowFactor(in_TexCoord4) * c[PS_SUN_COLOUR].rgb * in_Color1.rgb;
#else
    return vec3(0.0);
#endif
}

vec4 FinishPixel(vec4 colour)
{
#ifdef TFACTOR
    colour *= c[PS_TEXTURE_FACTOR];
#endif
#if defined(FOG_MAPPED) && !defined(FOG_WITHOUT_MAP)
    // What the side cannot see is darkened by the amount toward the brightness;
    // the visors' alpha says how far they see (less beyond their near range).
    float hidden = 1.0 - texture(s_FogMap, in_TexCoord3.xy).a;
    colour.rgb = mix(colour.rgb, colour.rgb * c[PS_FOG_BRIGHTNESS].x, hidden * c[PS_FOG_AMOUNT].x);
#endif
    float grey = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
    colour.rgb = mix(vec3(grey), colour.rgb, c[PS_SATURATION].x);
    return clamp(colour, 0.0, 1.0);
}
