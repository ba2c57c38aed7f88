// The occlusion test's boxes: their corners come in world space and are
// only placed through the view-projection; nothing else reaches the pixels,
// whose colour is never written. Entry: VS.
#include "common.fxh"

void VS()
{
    vec4 placed = vec4(in_Position.xyz, 1.0);
    gl_Position = vec4(dot(c[VS_VIEW_PROJECTION], placed), dot(c[VS_VIEW_PROJECTION + 1], placed),
                       dot(c[VS_VIEW_PROJECTION + 2], placed), dot(c[VS_VIEW_PROJECTION + 3], placed));
    out_Color0 = vec4(1.0);
    out_Fog = 1.0;
}
