// The water material with the reflection of a cube map: the water colour
// with the cube seen along the view reflected about the (bumped) normal.
// The bump texture scrolls with the phase. Entries: VS and PS.
#include "common.fxh"

#define VS_WATER_SUN 1
#define VS_ENVIRONMENT 16
#define PS_ENV_AMOUNT 3
#define PS_WATER_FACTOR 4
#define PS_WATER_COLOUR 5

#ifdef VERTEX_SHADER
void VS()
{
    vec4 position = vec4(in_Position.xyz, 1.0);
    vec3 world = vec3(dot(c[VS_WORLD], position), dot(c[VS_WORLD + 1], position), dot(c[VS_WORLD + 2], position));
    vec4 placed = vec4(world, 1.0);
    gl_Position = vec4(dot(c[VS_VIEW_PROJECTION], placed), dot(c[VS_VIEW_PROJECTION + 1], placed),
                       dot(c[VS_VIEW_PROJECTION + 2], placed), dot(c[VS_VIEW_PROJECTION + 3], placed));
    float phase = c[VS_WATER_SUN].w;
    out_Color0 = vec4(1.0);
    out_Color1 = vec4(0.0);
    out_TexCoord0 = vec4(in_TexCoord0.xy + vec2(phase, 0.5 * phase), 0.0, 1.0);
    out_TexCoord1 = vec4(in_TexCoord0.xy - vec2(0.5 * phase, phase), 0.0, 1.0);
    // The eye's view reflected about the up normal, in object space.
    vec3 view = normalize(in_Position.xyz - c[VS_CAMERA].xyz);
    out_TexCoord2 = vec4(view, 0.0);
    out_TexCoord3 = vec4(0.0);
    out_TexCoord4 = vec4(world, 1.0);
    // The eye is in object space: the haze distance is measured there, its
    // range given in object units.
    float haze = clamp((c[VS_HAZE].y - distance(in_Position.xyz, c[VS_CAMERA].xyz)) * c[VS_HAZE].x, 0.0, 1.0);
#ifdef BOUNDARY_HAZE
    vec4 limits = c[VS_HAZE_LIMITS];
    float edge = min(min(world.x - limits.x, limits.z - world.x), min(world.y - limits.y, limits.w - world.y));
    haze = min(haze, clamp(edge / max(c[VS_HAZE].z, 1.0), 0.0, 1.0));
#endif
    out_Fog = haze;
    // Rows 16 to 18 turn the object into the cube's axes.
    out_TexCoord5 = vec4(c[VS_ENVIRONMENT].xyz, 0.0);
    out_TexCoord6 = vec4(c[VS_ENVIRONMENT + 1].xyz, 0.0);
    out_TexCoord7 = vec4(c[VS_ENVIRONMENT + 2].xyz, 0.0);
}
#endif

#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2D s_Bump;
layout(binding = 3) uniform samplerCube s_Environment;

void PS()
{
    vec3 normal = vec3(0.0, 0.0, 1.0);
#ifdef BUMP
    vec3 a = texture(s_Bump, in_TexCoord0.xy).xyz * 2.0 - 1.0;
    vec3 b = texture(s_Bump, in_TexCoord1.xy).xyz * 2.0 - 1.0;
    normal = normalize(vec3(0.5 * (a.xy + b.xy), 1.0));
#endif
    vec3 r = reflect(normalize(in_TexCoord2.xyz), normal);
    vec3 direction = vec3(dot(vec3(in_TexCoord5.x, in_TexCoord6.x, in_TexCoord7.x), r),
                          dot(vec3(in_TexCoord5.y, in_TexCoord6.y, in_TexCoord7.y), r),
                          dot(vec3(in_TexCoord5.z, in_TexCoord6.z, in_TexCoord7.z), r));
    vec3 reflection = texture(s_Environment, direction).rgb;
    vec4 water = c[PS_WATER_COLOUR];
    vec3 colour = mix(water.rgb, reflection, clamp(c[PS_ENV_AMOUNT].x, 0.0, 1.0));
    // A primitive's own tint, when it carries one.
    if (c[PS_WATER_FACTOR].a > 0.0)
        colour *= c[PS_WATER_FACTOR].rgb;
    out_Target0 = vec4(clamp(colour, 0.0, 1.0), water.a);
}
#endif
