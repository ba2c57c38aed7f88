// The pixel stage of the bump-and-specular material: the diffuse texture
// lit per pixel by the pass's light (the sun with ambient light in the
// first pass, one scene light added in each further pass), the normal from
// the normal map (BUMP), the highlight scaled by the specular map (SPEC).
// Entry: PS.
#ifdef FOG_OF_WAR
// The kind sets the fog-of-war constants without the map (stage 2 holds the specular map).
#define FOG_WITHOUT_MAP
#endif
#include "common.fxh"
#include "pixel.fxh"

#ifndef LIGHT_PARALLEL
#define LIGHT_PARALLEL 2
#endif

#define PS_AMBIENT 4
#define PS_SPECULAR 3
#define PS_SUN_DIRECTION 5

layout(binding = 0) uniform sampler2D s_Diffuse;
#ifdef BUMP
layout(binding = 1) uniform sampler2D s_Bump;
#endif
#ifdef SPEC
layout(binding = 2) uniform sampler2D s_Specular;
#endif

void PS()
{
    vec3 normal = normalize(in_TexCoord1.xyz);
#ifdef BUMP
    // The map's normal in a frame around the surface normal.
    vec3 helper = abs(normal.z) < 0.9 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(helper, normal));
    vec3 bitangent = cross(normal, tangent);
    vec3 mapped = texture(s_Bump, in_TexCoord0.xy).xyz * 2.0 - 1.0;
    normal = normalize(mapped.x * tangent + mapped.y * bitangent + mapped.z * normal);
    vec3 toLight = normalize(in_TexCoord2.xyz);
#else
#ifdef ADDITIVE_PASS
    vec3 toLight = normalize(in_TexCoord2.xyz);
#else
    vec3 toLight = normalize(c[PS_SUN_DIRECTION].xyz);
#endif
#endif
    float attenuation = in_TexCoord2.w;
    float lambert = max(dot(normal, toLight), 0.0) * attenuation;
#ifdef ADDITIVE_PASS
    vec3 lightColour = c[PS_AMBIENT].rgb;
    vec3 diffuseLight = lightColour * lambert;
#else
    float shadow = 1.0;
#ifdef SHADOW_RECEIVER
    shadow = ShadowFactor(in_TexCoord4);
#endif
#ifdef VCOLOR
    vec3 ambient = in_Color0.rgb;
#else
    vec3 ambient = c[PS_AMBIENT].rgb;
#endif
    vec3 diffuseLight = ambient + c[PS_SUN_COLOUR].rgb * lambert * shadow;
#endif
    vec4 texel = texture(s_Diffuse, in_TexCoord0.xy);
    vec4 colour = vec4(texel.rgb * diffuseLight, texel.a);
    vec3 toEye = normalize(in_TexCoord5.xyz);
    vec3 halfway = normalize(toLight + toEye);
    float highlight = lambert > 0.0 ? pow(max(dot(normal, halfway), 0.0), max(c[PS_SPECULAR].w, 1.0)) : 0.0;
#ifdef SPEC
    highlight *= texture(s_Specular, in_TexCoord0.xy).r;
#endif
    colour.rgb += c[PS_SPECULAR].rgb * highlight * attenuation;
    colour *= c[PS_TEXTURE_FACTOR];
#ifdef ADDITIVE_PASS
    out_Target0 = clamp(colour, 0.0, 1.0);
#else
    out_Target0 = FinishPixel(colour);
#endif
}
