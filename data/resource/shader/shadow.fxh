// The shadow map test of a receiving pixel: 1 lit, 0 in shadow. The map's
// coordinates come projective in coordinate set 4; hardware maps (NV)
// compare in the sampler, the float maps of the cross modes against the
// stored depth, FILTER averaging four taps; the ground map (SHADOW) is the
// casters' picture, opaque where a shadow falls.
#ifdef SHADOW_RECEIVER
#ifdef NV
layout(binding = 3) uniform sampler2DShadow s_ShadowMap;
#else
layout(binding = 3) uniform sampler2D s_ShadowMap;
#endif

float ShadowTap(vec4 position, vec2 offset)
{
    vec3 p = position.xyz / max(position.w, 1e-6);
#if defined(NV)
    return texture(s_ShadowMap, vec3(p.xy + offset, p.z));
#elif defined(CROSS_SHADOW)
    float stored = texture(s_ShadowMap, p.xy + offset).r;
    return p.z <= stored + 0.002 ? 1.0 : 0.0;
#else
    return 1.0 - texture(s_ShadowMap, p.xy + offset).a;
#endif
}

float ShadowFactor(vec4 position)
{
#if defined(FILTER) || defined(CROSS_SHADOW)
    vec2 texel = 1.0 / vec2(textureSize(s_ShadowMap, 0));
    return 0.25 * (ShadowTap(position, vec2(-0.5, -0.5) * texel) + ShadowTap(position, vec2(0.5, -0.5) * texel) +
                   ShadowTap(position, vec2(-0.5, 0.5) * texel) + ShadowTap(position, vec2(0.5, 0.5) * texel));
#else
    return ShadowTap(position, vec2(0.0));
#endif
}
#endif
