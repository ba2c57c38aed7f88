// Vertex lighting: the sun and up to six scene lights of four registers each
// (colour and outer cone cosine; position and 1 / (inner - outer); range and
// the three attenuation terms; direction and the spot falloff).
#ifdef SKIN
#define LIGHT_BASE VS_SKIN_LIGHTS
#else
#define LIGHT_BASE VS_LIGHTS
#endif

vec3 SceneLight(int index, vec3 position, vec3 normal)
{
    int r = LIGHT_BASE + 4 * index;
    vec3 toLight = c[r + 1].xyz - position;
    float distanceToLight = length(toLight);
    if (distanceToLight > c[r + 2].x || distanceToLight <= 0.0)
        return vec3(0.0);
    toLight /= distanceToLight;
    float terms = c[r + 2].y + c[r + 2].z * distanceToLight + c[r + 2].w * distanceToLight * distanceToLight;
    float attenuation = terms > 0.0 ? 1.0 / terms : 1.0;
    // Point and directional records carry an outer cosine of 0: no cone.
    float outer = c[r].w;
    float spot = 1.0;
    if (outer > 0.0) {
        float cosine = dot(-toLight, normalize(c[r + 3].xyz));
        spot = pow(clamp((cosine - outer) * c[r + 1].w, 0.0, 1.0), c[r + 3].w);
    }
    return c[r].rgb * max(dot(normal, toLight), 0.0) * attenuation * spot;
}

// Ambient and sun (with the sun in this pass) plus the pass's scene lights.
vec3 VertexLight(vec3 position, vec3 normal, out float sunShare)
{
    vec3 light = vec3(0.0);
    sunShare = 0.0;
#if LIGHTS > 0
#ifdef PARALLEL_LIGHT
    light += c[VS_AMBIENT].rgb;
    sunShare = max(dot(normal, c[VS_SUN_DIRECTION].xyz), 0.0);
#ifndef SHADOW_RECEIVER
    light += c[VS_SUN_COLOUR].rgb * sunShare;
#endif
#endif
    for (int i = 0; i < LIGHTS - 1; ++i)
        light += SceneLight(i, position, normal);
#endif
    return light;
}
