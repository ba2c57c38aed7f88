// The vertex stage of every material: places the vertex (through its world
// matrix, two bones of the skin palette, swayed by the wind, or a grass
// vertex swayed by its own phase), lights it,
// passes its texture coordinates through the texture matrix and works out
// the haze. Entry: VS.
#include "common.fxh"
#include "lighting.fxh"

vec3 PointThrough(int row, vec3 p)
{
    vec4 q = vec4(p, 1.0);
    return vec3(dot(c[row], q), dot(c[row + 1], q), dot(c[row + 2], q));
}

vec3 VectorThrough(int row, vec3 v)
{
    return vec3(dot(c[row].xyz, v), dot(c[row + 1].xyz, v), dot(c[row + 2].xyz, v));
}

void VS()
{
    vec3 position = in_Position.xyz;
    vec3 normal = in_Normal.xyz;
#ifdef COMPRESSED_NORMAL
    normal = normal * 2.0 - 1.0;
#endif
    vec3 world;
    vec3 worldNormal;
#ifdef SKIN
    // Two bones a vertex: the weight is the first one's share. The indices
    // come as a colour, the first in red, the second in green.
    ivec4 bones = ivec4(in_BlendIndices * 255.0 + 0.5);
    float weight = in_BlendWeight.x;
    int first = VS_WORLD + 3 * bones.x, second = VS_WORLD + 3 * bones.y;
    world = weight * PointThrough(first, position) + (1.0 - weight) * PointThrough(second, position);
    worldNormal = weight * VectorThrough(first, normal) + (1.0 - weight) * VectorThrough(second, normal);
#else
    world = PointThrough(VS_WORLD, position);
    worldNormal = VectorThrough(VS_WORLD, normal);
#endif
    worldNormal = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : vec3(0.0, 0.0, 1.0);
#if defined(WIND) || defined(WIND_GLOBAL)
    // The sway grows with the height above the object's foot.
    float sway = sin(c[VS_WIND].z + dot(world.xy, vec2(0.01))) * max(position.z, 0.0);
    world.xy += c[VS_WIND].xy * sway;
#elif defined(GRASS)
    // Grass vertices are placed already; each tuft sways by its own phase
    // (second texture set, y), the more the higher up the blade (x).
    float sway = sin(c[VS_WIND].z + in_TexCoord1.y * 6.2831853) * in_TexCoord1.x;
    world.xy += c[VS_WIND].xy * sway;
#endif
    vec4 placed = vec4(world, 1.0);
    gl_Position = vec4(dot(c[VS_VIEW_PROJECTION], placed), dot(c[VS_VIEW_PROJECTION + 1], placed),
                       dot(c[VS_VIEW_PROJECTION + 2], placed), dot(c[VS_VIEW_PROJECTION + 3], placed));

#ifdef VCOLOR
    vec4 vertexColour = in_Color0;
#else
    vec4 vertexColour = vec4(1.0);
#endif
// Textured sprites hand the colour over at full scale (the pixel stage
// multiplies by MOD_X 1); untextured variants double it there, so every
// untextured vertex colour, a sprite's too, comes at half scale.
#if defined(SPRITE) && TEXCOORDS > 0
    const float scale = 1.0;
#else
    const float scale = 0.5;
#endif
    float sunShare;
    vec3 light = VertexLight(world, worldNormal, sunShare);
#if LIGHTS == 0
    light = vec3(1.0);
#endif
    out_Color0 = vec4(scale * light * vertexColour.rgb, vertexColour.a);
#ifdef DECAL
    out_Color0.a *= c[VS_AMBIENT].w;
#endif
    out_Color1 = vec4(scale * sunShare * vertexColour.rgb, 0.0);

#if defined(DECAL)
    // Decals put their texture on whatever they lie on by its world position.
    vec4 uv = vec4(world, 1.0);
#elif UV_FROM_POSITION
    vec4 uv = vec4(position.xy, 1.0, 0.0);
#elif TEXCOORDS > 0
    vec4 uv = vec4(in_TexCoord0.xy, 1.0, 0.0);
#else
    vec4 uv = vec4(0.0, 0.0, 1.0, 0.0);
#endif
    out_TexCoord0 = vec4(dot(c[VS_TEXTURE_MATRIX], uv), dot(c[VS_TEXTURE_MATRIX + 1], uv), 0.0, 1.0);
#if defined(REPLICATE_T0_T1)
    out_TexCoord1 = out_TexCoord0;
#elif TEXCOORDS > 1
    out_TexCoord1 = vec4(in_TexCoord1.xy, 0.0, 1.0);
#else
    out_TexCoord1 = out_TexCoord0;
#endif
#ifdef REFLECTION_CUBE
    // The view reflected about the normal looks the cube map up.
    out_TexCoord1 = vec4(reflect(normalize(world - c[VS_CAMERA].xyz), worldNormal), 0.0);
#endif
    out_TexCoord2 = out_TexCoord0;
#ifdef FOG_MAPPED
    out_TexCoord3 = vec4(dot(c[VS_FOG_MAP], placed), dot(c[VS_FOG_MAP + 1], placed), 0.0, 1.0);
#endif
#ifdef SHADOW_RECEIVER
    out_TexCoord4 = vec4(dot(c[VS_SHADOW_MATRIX], placed), dot(c[VS_SHADOW_MATRIX + 1], placed),
                         dot(c[VS_SHADOW_MATRIX + 2], placed), dot(c[VS_SHADOW_MATRIX + 3], placed));
#endif

    // Linear range haze: 1 at the near distance, 0 at the far one.
    float haze = clamp((c[VS_HAZE].y - distance(world, c[VS_CAMERA].xyz)) * c[VS_HAZE].x, 0.0, 1.0);
#ifdef BOUNDARY_HAZE
    // Toward the map's edge the haze thickens over the boundary distance.
    vec4 limits = c[VS_HAZE_LIMITS];
    float edge = min(min(world.x - limits.x, limits.z - world.x), min(world.y - limits.y, limits.w - world.y));
    haze = min(haze, clamp(edge / max(c[VS_HAZE].z, 1.0), 0.0, 1.0));
#endif
    out_Fog = haze;
}
