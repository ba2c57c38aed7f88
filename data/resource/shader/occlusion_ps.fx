// The occlusion test's pixels: counted by the query, never written (the
// layer switches colour writes off). Entry: PS.
#include "common.fxh"

void PS()
{
    out_Target0 = vec4(0.0, 0.0, 0.0, 1.0);
}
