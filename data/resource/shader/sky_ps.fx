// The pixel stage of the sky dome: its texture as it is, brightened toward
// the sun low over the horizon. No light, no haze. Entry: PS.
#include "common.fxh"

layout(binding = 0) uniform sampler2D s_Diffuse;

void PS()
{
    vec4 colour = texture(s_Diffuse, in_TexCoord0.xy);
    float toward = clamp(in_Color0.x, 0.0, 1.0);
    float low = 1.0 - clamp(in_Color0.y, 0.0, 1.0);
    colour.rgb += vec3(0.35, 0.3, 0.2) * toward * toward * low;
    out_Target0 = clamp(vec4(colour.rgb, 1.0), 0.0, 1.0);
}
