// The blur's vertex stage: the quad is already in clip space; the seven
// coordinate sets are the quad's first pair moved by the taps' offsets,
// which the pass puts in c[0] to c[6] (one texel apart, along one axis).
void main()
{
    gl_Position = vec4(in_Position.xyz, 1.0);
    const vec2 uv = in_TexCoord0.xy;
    out_TexCoord0 = vec4(uv + c[0].xy, 0.0, 1.0);
    out_TexCoord1 = vec4(uv + c[1].xy, 0.0, 1.0);
    out_TexCoord2 = vec4(uv + c[2].xy, 0.0, 1.0);
    out_TexCoord3 = vec4(uv + c[3].xy, 0.0, 1.0);
    out_TexCoord4 = vec4(uv + c[4].xy, 0.0, 1.0);
    out_TexCoord5 = vec4(uv + c[5].xy, 0.0, 1.0);
    out_TexCoord6 = vec4(uv + c[6].xy, 0.0, 1.0);
}
