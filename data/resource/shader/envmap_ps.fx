// The pixel stage of the environment-map kind: the lit diffuse texture plus
// the cube map's reflection, scaled by the mask's red channel (MASK) or by
// the amount constant. Entry: PS.
#ifdef FOG_OF_WAR
// The kind sets the fog-of-war constants without the map (stage 2 holds the mask).
#define FOG_WITHOUT_MAP
#endif
#include "common.fxh"
#include "pixel.fxh"

layout(binding = 0) uniform sampler2D s_Diffuse;
layout(binding = 1) uniform samplerCube s_Environment;
#ifdef MASK
layout(binding = 2) uniform sampler2D s_Mask;
#endif

void PS()
{
    vec4 colour = in_Color0;
    colour.rgb += ShadowedSun();
    colour *= texture(s_Diffuse, in_TexCoord0.xy);
    colour.rgb *= 2.0;
#ifdef MASK
    float amount = texture(s_Mask, in_TexCoord2.xy).r;
#else
    float amount = c[PS_MORPH_FIRST].x;
#endif
    colour.rgb += texture(s_Environment, in_TexCoord1.xyz).rgb * amount;
    out_Target0 = FinishPixel(colour);
}
