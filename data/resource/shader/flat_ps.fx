// The flat shape of the silhouette and highlight layers: the texture
// factor's colour; with TEXTURED the alpha of the object's own texture,
// which the alpha test then cuts at the reference, else the factor's alpha.
// Entry: PS.
#include "common.fxh"

layout(binding = 0) uniform sampler2D s_Diffuse;

void PS()
{
    vec4 colour = c[PS_TEXTURE_FACTOR];
#ifdef TEXTURED
    colour.a = texture(s_Diffuse, in_TexCoord0.xy).a;
#endif
    out_Target0 = colour;
}
