// The pixel stage of the base material: the lit vertex colour times the
// diffuse texture, doubled by MOD_X 2 (the vertex stage hands the colour
// over at half scale), plus the sun where the shadow map lets it through.
// Untextured variants (TEXCOORDS 0) show the vertex colour at full scale.
// ADDITIVE_PASS variants carry only the scene lights of a further pass.
// Entry: PS.
#include "common.fxh"
#include "pixel.fxh"

layout(binding = 0) uniform sampler2D s_Diffuse;

void PS()
{
    vec4 colour = in_Color0;
#ifndef ADDITIVE_PASS
    colour.rgb += ShadowedSun();
#endif
#if TEXCOORDS > 0
    colour *= texture(s_Diffuse, in_TexCoord0.xy);
    colour.rgb *= float(MOD_X);
#else
    colour.rgb *= 2.0 * float(MOD_X);
#endif
    out_Target0 = FinishPixel(colour);
}
