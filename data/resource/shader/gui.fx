// The interface materials' pixel stages. Stage 0 is the picture, times the
// sprite's vertex colour. ProgressPS: the picture's alpha is each pixel's
// place in the progress order; a pixel shows, opaque, once the progress in
// register 1's w (the material's Alpharef / 255) has reached it, and is
// cut (clear) before. GrayscalePS: the picture's brightness in every
// channel. SepiaPS: that brightness looked up in the toning picture on
// stage 1, whose row runs from black's tone (left) to white's (right).
// MinimapPS: the large map's picture as it is, its opacity in the vertex
// colour's alpha.
// Entries: ProgressPS, GrayscalePS, SepiaPS, MinimapPS.
layout(binding = 0) uniform sampler2D s_Picture;
layout(binding = 1) uniform sampler2D s_Tone;

#define PS_PROGRESS 1

vec4 Picture()
{
    return in_Color0 * texture(s_Picture, in_TexCoord0.xy);
}

float Brightness(vec3 colour)
{
    return dot(colour, vec3(0.299, 0.587, 0.114));
}

void ProgressPS()
{
    vec4 colour = Picture();
    // Half a step of slack: the reference and the mask are both whole bytes.
    float shown = step(texture(s_Picture, in_TexCoord0.xy).a, c[PS_PROGRESS].w + 0.5 / 255.0);
    out_Target0 = clamp(vec4(colour.rgb, in_Color0.a * shown), 0.0, 1.0);
}

void GrayscalePS()
{
    vec4 colour = Picture();
    out_Target0 = clamp(vec4(vec3(Brightness(colour.rgb)), colour.a), 0.0, 1.0);
}

void SepiaPS()
{
    vec4 colour = Picture();
    // The centre of the tone texel the brightness names, so the filter blends nothing in.
    float width = float(textureSize(s_Tone, 0).x);
    float u = (clamp(Brightness(colour.rgb), 0.0, 1.0) * (width - 1.0) + 0.5) / width;
    // Always the top level: the lookup jumps with the picture's brightness
    // from pixel to pixel, which would pick a smaller level (another tone).
    out_Target0 = clamp(vec4(textureLod(s_Tone, vec2(u, 0.5), 0.0).rgb, colour.a), 0.0, 1.0);
}

void MinimapPS()
{
    out_Target0 = clamp(Picture(), 0.0, 1.0);
}
