// Bloom's composite: the blurred small copy of the frame blended over the
// sharp frame. The vertex stage passes the quad through; the pixel stage
// gives the blur an alpha of the bloom strength (c[1].w, up to 0.5) times
// twice its luminance, so bright parts glow over their surroundings while
// dark parts keep their edges.
// Entries: BloomVS, BloomPS.
#ifdef VERTEX_SHADER
void BloomVS()
{
    gl_Position = vec4(in_Position.xyz, 1.0);
    out_TexCoord0 = vec4(in_TexCoord0.xy, 0.0, 1.0);
}
#endif

#ifdef PIXEL_SHADER
layout(binding = 0) uniform sampler2D s0;

void BloomPS()
{
    const vec4 blurred = texture(s0, in_TexCoord0.xy);
    const float luminance = dot(blurred.rgb, vec3(0.299, 0.587, 0.114));
    out_Target0 = vec4(blurred.rgb, clamp(c[1].w * 2.0 * luminance, 0.0, 1.0));
}
#endif
