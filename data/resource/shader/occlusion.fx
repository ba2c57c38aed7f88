// The occlusion test's boxes: the unit cube placed by the box's matrix
// (world rows 13 to 15) and the view-projection; the pixels are only
// counted by the query (colour writes are off unless the boxes are shown,
// in black). Entries: VS and PS.
#include "common.fxh"

#ifdef VERTEX_SHADER
void VS()
{
    vec4 corner = vec4(in_Position.xyz, 1.0);
    vec4 placed = vec4(dot(c[VS_WORLD], corner), dot(c[VS_WORLD + 1], corner), dot(c[VS_WORLD + 2], corner), 1.0);
    gl_Position = vec4(dot(c[VS_VIEW_PROJECTION], placed), dot(c[VS_VIEW_PROJECTION + 1], placed),
                       dot(c[VS_VIEW_PROJECTION + 2], placed), dot(c[VS_VIEW_PROJECTION + 3], placed));
    out_Color0 = vec4(1.0);
    out_Fog = 1.0;
}
#endif

#ifdef PIXEL_SHADER
void PS()
{
    out_Target0 = c[PS_TEXTURE_FACTOR];
}
#endif
