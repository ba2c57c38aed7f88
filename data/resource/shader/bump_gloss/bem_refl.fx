// The water material with the real reflection: the picture the reflection
// layer drew from the mirrored camera, looked up where the current camera
// sees the water pixel (a point of the water plane is its own mirror
// image), shifted by the scrolling bump texture. Entries: VS and PS.
#include "common.fxh"

#define VS_WATER_SUN 1
#define PS_ENV_AMOUNT 3
#define PS_WATER_FACTOR 4
#define PS_WATER_COLOUR 5
#define PS_REFLECTION_PROJECTION 6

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
    out_TexCoord2 = vec4(0.0);
    out_TexCoord3 = vec4(0.0);
    out_TexCoord4 = placed;
    // The eye is in object space: the haze distance is measured there, its
    // range given in object units.
    float haze = clamp((c[VS_HAZE].y - distance(in_Position.xyz, c[VS_CAMERA].xyz)) * c[VS_HAZE].x, 0.0, 1.0);
#ifdef BOUNDARY_HAZE
    vec4 limits = c[VS_HAZE_LIMITS];
    float edge = min(min(world.x - limits.x, limits.z - world.x), min(world.y - limits.y, limits.w - world.y));
    haze = min(haze, clamp(edge / max(c[VS_HAZE].z, 1.0), 0.0, 1.0));
#endif
    out_Fog = haze;
}
#endif

#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2D s_Bump;
layout(binding = 3) uniform sampler2D s_Reflection;

void PS()
{
    vec2 shift = vec2(0.0);
#ifdef BUMP
    vec3 a = texture(s_Bump, in_TexCoord0.xy).xyz * 2.0 - 1.0;
    vec3 b = texture(s_Bump, in_TexCoord1.xy).xyz * 2.0 - 1.0;
    shift = 0.02 * (a.xy + b.xy);
#endif
    vec4 p = in_TexCoord4;
    vec4 clip = vec4(dot(c[PS_REFLECTION_PROJECTION], p), dot(c[PS_REFLECTION_PROJECTION + 1], p),
                     dot(c[PS_REFLECTION_PROJECTION + 2], p), dot(c[PS_REFLECTION_PROJECTION + 3], p));
    vec2 ndc = clip.xy / max(abs(clip.w), 1e-6) * sign(clip.w);
    vec2 uv = vec2(0.5 * ndc.x + 0.5, 0.5 - 0.5 * ndc.y) + shift;
    vec3 reflection = texture(s_Reflection, uv).rgb;
    vec4 water = c[PS_WATER_COLOUR];
    vec3 colour = mix(water.rgb, reflection, clamp(c[PS_ENV_AMOUNT].x, 0.0, 1.0));
    if (c[PS_WATER_FACTOR].a > 0.0)
        colour *= c[PS_WATER_FACTOR].rgb;
    out_Target0 = vec4(clamp(colour, 0.0, 1.0), water.a);
}
#endif
