// Fitting the sun's shadow map to the view: the shadow matrix S that takes
// a world point to the map's clip space (x and y in -1..1, depth 0..1).
//
// The fit follows the part of the view between the lowest and highest
// ground and warps it with a trapezoidal transform, so the near part of
// the footprint gets more texels than the far part; a nearly vertical view
// or a footprint without a usable trapezoid gets a plain orthographic crop.
// Every depth range is at least 0.00001 deep and an empty one takes the
// view's own, and a result that is not finite falls back to the crop (then
// to the light's own matrix), so no NaN or inverted depth reaches a shader.
// Pure functions of their inputs; the global form reads the shadow state
// and the cameras. Drawing thread.
#pragma once

#include "geometry/eBox.h"
#include "geometry/eMatrix.h"

#include <vector>

class eCamera;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {
namespace Shadow {

struct eFitInputs
{
    // The shadow frame's (limited) copy of the view camera.
    const eCamera* view = nullptr;
    // The light camera's view-projection, placed for this frame.
    Matrix44 light;
    float groundLow = 0.0f;
    float groundHigh = 0.0f;
    int mode = 3;
    float maxCasterHeight = 0.0f;
    // Mode 2: the boxes whose light depth bounds the map.
    const std::vector<Box3>* depthBoxes = nullptr;
};

Matrix44 FitProjection(const eFitInputs& inputs);
// The heights the fit works between: the ground (raised to the casters in
// modes 3 and 4) cut to what the view's left corners reach.
void FitHeights(const eFitInputs& inputs, float& low, float& high);
Matrix44 FitOrthographic(const eFitInputs& inputs, float low, float high);

// The shadow state's S from the current camera, ShadowMapCamera and the ground heights.
void FitProjection();

// The part of segment a-b between the heights: 0, 1 or 2 points, the first
// toward a. The count.
int ClipEdgeToHeights(const Vector3& a, const Vector3& b, float low, float high, Vector3 out[2]);
// (min, max) of the transformed depth of every box corner; (1e38, -1e38) for none.
void BoxesDepthRange(const std::vector<Box3>& boxes, const Matrix44& matrix, float& zmin, float& zmax);

extern Core::eConsoleVarOf<bool> r_tsmMoveTopLine;
extern Core::eConsoleVarOf<bool> t_tsmScaleTopLine;

} // namespace Shadow
} // namespace Render
