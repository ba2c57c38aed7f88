// The copies of a collected primitive that the passes besides the main
// drawing receive: shadow casters (layer -2), the fog-of-war layer (17)
// and the water reflection (layer -6, drawn through the mirrored
// reflection camera).
//
// A copy is taken from the frame's primitive pool and queued only when the
// pipeline has that layer (the full pipeline of the main view), so the
// pipelines without it neither draw nor warn. The reflection copy is queued
// only while the reflection is drawn (CollectState().waterReflection).
// Drawing thread only.
#pragma once

#include <cstdint>

namespace Render {

class ePipeline;
class ePrimitive;

void QueueShadowCasterCopy(ePipeline& pipeline, const ePrimitive& primitive);
void QueueFogOfWarCopy(ePipeline& pipeline, const ePrimitive& primitive);
void QueueReflectedCopy(ePipeline& pipeline, const ePrimitive& primitive);

// Whether a primitive takes the shadow-receiving technique: the options ask
// for it (0x200), its colour is more than faintly opaque (top byte above 50)
// and the shader model is above 2 or the layer is one of the ground-like
// layers 2, 3, 5, 6 and 7.
bool ReceivesShadow(const ePrimitive& primitive, uint32_t options, int shaderModel);

} // namespace Render
