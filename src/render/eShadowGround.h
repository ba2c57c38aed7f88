// What the shadow pass asks of the map's ground view: the world boxes of the
// cells the current camera sees. The big poly view of the views' layer, above
// the renderer, answers it; the shadows find it among the world skeleton's
// views (the first of type 5 that has it). Drawing thread only.
#pragma once

#include "geometry/eBox.h"

#include <vector>

namespace Render {
namespace Shadow {

class eShadowGround
{
public:
    // Valid until the view next recomputes them (at a camera change).
    virtual const std::vector<Box3>& GetVisibleCellBoxes() = 0;

protected:
    ~eShadowGround() = default;
};

} // namespace Shadow
} // namespace Render
