// The shadow map's casters. The vertex is placed as the materials place it
// (world matrix, two bones of the skin palette, or swayed by the wind); in
// the cross modes it first moves away from the light by the push of the
// vertex constants at VS_SHADOW_MATRIX. Casters that are not OPAQUE sample
// their texture so the alpha test cuts them out. The pixel writes: the
// caster's picture (opaque black) for the ground map, or with CROSS the
// depth as colour for the float map (ignored behind a hardware map, NV).
// SMOOTH (ground casters), COMPRESSED_NORMAL and SOFT are taken as given;
// the caster stage has no use for them. Entries: VS, PS.
#include "common.fxh"

#ifdef VERTEX_SHADER
vec3 PlaceThrough(int row, vec3 p)
{
    vec4 q = vec4(p, 1.0);
    return vec3(dot(c[row], q), dot(c[row + 1], q), dot(c[row + 2], q));
}

vec4 Transform(int row, vec4 p)
{
    return vec4(dot(c[row], p), dot(c[row + 1], p), dot(c[row + 2], p), dot(c[row + 3], p));
}

void VS()
{
    vec3 position = in_Position.xyz;
    vec3 world;
#ifdef SKIN
    ivec4 bones = ivec4(in_BlendIndices * 255.0 + 0.5);
    float weight = in_BlendWeight.x;
    world = weight * PlaceThrough(VS_WORLD + 3 * bones.x, position) +
            (1.0 - weight) * PlaceThrough(VS_WORLD + 3 * bones.y, position);
#else
    world = PlaceThrough(VS_WORLD, position);
#endif
#if defined(WIND) || defined(WIND_GLOBAL)
    float sway = sin(c[VS_WIND].z + dot(world.xy, vec2(0.01))) * max(position.z, 0.0);
    world.xy += c[VS_WIND].xy * sway;
#endif
    vec4 placed = vec4(world, 1.0);
#ifdef CROSS
    placed = Transform(VS_SHADOW_MATRIX, placed);
    placed /= placed.w;
#endif
    gl_Position = Transform(VS_VIEW_PROJECTION, placed);
#ifndef OPAQUE
    vec4 uv = vec4(in_TexCoord0.xy, 1.0, 0.0);
    out_TexCoord0 = vec4(dot(c[VS_TEXTURE_MATRIX], uv), dot(c[VS_TEXTURE_MATRIX + 1], uv), 0.0, 1.0);
#endif
    // Depth and w apart, so the pixel divides what was interpolated.
    out_TexCoord1 = vec4(gl_Position.z, gl_Position.w, 0.0, 0.0);
    out_Color0 = vec4(1.0);
}
#endif

#ifdef PIXEL_SHADER
#ifndef OPAQUE
layout(binding = 0) uniform sampler2D s_Caster;
#endif

void PS()
{
#ifdef OPAQUE
    float alpha = 1.0;
#else
    float alpha = texture(s_Caster, in_TexCoord0.xy).a;
#endif
#ifdef CROSS
    float depth = in_TexCoord1.x / in_TexCoord1.y;
    out_Target0 = vec4(depth, depth, depth, alpha);
#else
    out_Target0 = vec4(0.0, 0.0, 0.0, alpha);
#endif
}
#endif
