// The vertex stage of the sky dome: placed by its world matrix (the dome
// around the camera at water level, turned to the sun), unlit. It hands on
// the texture coordinates and, for the pixel stage's glow, how far the
// vertex lies toward the sun's side: the direction from the camera's place
// at water level (c[VS_CAMERA]) turned into the sun's frame (c[16], c[17]).
// Entry: VS.
#include "common.fxh"

void VS()
{
    vec4 position = vec4(in_Position.xyz, 1.0);
    vec3 world = vec3(dot(c[VS_WORLD], position), dot(c[VS_WORLD + 1], position), dot(c[VS_WORLD + 2], position));
    vec4 placed = vec4(world, 1.0);
    gl_Position = vec4(dot(c[VS_VIEW_PROJECTION], placed), dot(c[VS_VIEW_PROJECTION + 1], placed),
                       dot(c[VS_VIEW_PROJECTION + 2], placed), dot(c[VS_VIEW_PROJECTION + 3], placed));
    vec2 across = world.xy - c[VS_CAMERA].xy;
    vec2 sunFrame = vec2(dot(c[16].xy, across), dot(c[17].xy, across));
    float reach = length(across);
    // -1 under the sun's opposite side, 1 toward where the light comes from.
    float towardSun = reach > 0.0 ? -sunFrame.x / reach : 0.0;
    float height = clamp((world.z - c[VS_CAMERA].z) / 2700.0, 0.0, 1.0);
    out_Color0 = vec4(towardSun, height, 0.0, 1.0);
    out_TexCoord0 = vec4(in_TexCoord0.xy, 0.0, 1.0);
}
