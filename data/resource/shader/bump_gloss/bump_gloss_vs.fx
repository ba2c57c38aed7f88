// The vertex stage of the bump-and-specular material: works in object
// space (the sun, the lights and the eye come in object space), hands the
// pixel stage the normal, the direction toward the pass's light with its
// attenuation, and the direction toward the eye. Entry: VS.
#include "common.fxh"

#ifndef LIGHT_PARALLEL
#define LIGHT_PARALLEL 2
#endif

vec3 Through(int row, vec4 p)
{
    return vec3(dot(c[row], p), dot(c[row + 1], p), dot(c[row + 2], p));
}

void VS()
{
    vec3 position = in_Position.xyz;
    vec3 normal = in_Normal.xyz;
#ifdef SKIN
    // Skinned into the world by two bones, then back into the object's own space.
    ivec4 bones = ivec4(in_BlendIndices * 255.0 + 0.5);
    float weight = in_BlendWeight.x;
    int first = VS_WORLD + 3 * bones.x, second = VS_WORLD + 3 * bones.y;
    vec3 world = weight * Through(first, vec4(position, 1.0)) + (1.0 - weight) * Through(second, vec4(position, 1.0));
    vec3 worldNormal = weight * Through(first, vec4(normal, 0.0)) + (1.0 - weight) * Through(second, vec4(normal, 0.0));
    position = Through(92, vec4(world, 1.0));
    normal = Through(92, vec4(worldNormal, 0.0));
#else
    vec3 world = Through(VS_WORLD, vec4(position, 1.0));
#endif
    vec4 placed = vec4(world, 1.0);
    gl_Position = vec4(dot(c[VS_VIEW_PROJECTION], placed), dot(c[VS_VIEW_PROJECTION + 1], placed),
                       dot(c[VS_VIEW_PROJECTION + 2], placed), dot(c[VS_VIEW_PROJECTION + 3], placed));

    vec3 toLight = c[VS_SUN_DIRECTION].xyz;
    float attenuation = 1.0;
#ifdef ADDITIVE_PASS
#ifdef SKIN
    int r = VS_SKIN_LIGHTS;
#else
    int r = VS_LIGHTS;
#endif
#if LIGHT_PARALLEL == 1
    toLight = -c[r + 3].xyz;
#else
    toLight = c[r + 1].xyz - position;
    float d = length(toLight);
    toLight = d > 0.0 ? toLight / d : vec3(0.0, 0.0, 1.0);
    float terms = c[r + 2].y + c[r + 2].z * d + c[r + 2].w * d * d;
    attenuation = d > c[r + 2].x ? 0.0 : (terms > 0.0 ? 1.0 / terms : 1.0);
    float outer = c[r].w;
    if (outer > 0.0) {
        float cosine = dot(-toLight, normalize(c[r + 3].xyz));
        attenuation *= pow(clamp((cosine - outer) * c[r + 1].w, 0.0, 1.0), c[r + 3].w);
    }
#endif
#endif

#ifdef VCOLOR
    out_Color0 = in_Color0;
#else
    out_Color0 = vec4(1.0);
#endif
    out_Color1 = vec4(0.0);
    out_TexCoord0 = vec4(in_TexCoord0.xy, 0.0, 1.0);
    out_TexCoord1 = vec4(normal, 0.0);
    out_TexCoord2 = vec4(toLight, attenuation);
#ifdef FOG_MAPPED
    out_TexCoord3 = vec4(dot(c[VS_FOG_MAP], placed), dot(c[VS_FOG_MAP + 1], placed), 0.0, 1.0);
#endif
#ifdef SHADOW_RECEIVER
    out_TexCoord4 = vec4(dot(c[VS_SHADOW_MATRIX], placed), dot(c[VS_SHADOW_MATRIX + 1], placed),
                         dot(c[VS_SHADOW_MATRIX + 2], placed), dot(c[VS_SHADOW_MATRIX + 3], placed));
    out_Color1 = vec4(1.0);
#endif
    out_TexCoord5 = vec4(c[VS_CAMERA].xyz - position, 0.0);

    // The eye is in object space: the haze distance is measured there, its
    // range given in object units.
    float haze = clamp((c[VS_HAZE].y - distance(position, c[VS_CAMERA].xyz)) * c[VS_HAZE].x, 0.0, 1.0);
#ifdef BOUNDARY_HAZE
    vec4 limits = c[VS_HAZE_LIMITS];
    float edge = min(min(world.x - limits.x, limits.z - world.x), min(world.y - limits.y, limits.w - world.y));
    haze = min(haze, clamp(edge / max(c[VS_HAZE].z, 1.0), 0.0, 1.0));
#endif
    out_Fog = haze;
}
