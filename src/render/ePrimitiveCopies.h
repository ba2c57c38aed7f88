// The copies of a collected primitive that the passes besides the main
// drawing receive: the fog-of-war layer (17) and the water reflection
// (layer -6, drawn through the mirrored reflection camera); shadow casters
// go to their layer as caster records (Shadow::QueueCaster).
//
// A copy is taken from the frame's primitive pool and queued only when the
// pipeline has that layer (the full pipeline of the main view), so the
// pipelines without it neither draw nor warn. The reflection copy is queued
// only while the reflection is drawn (mode 2 and CollectState().waterReflection),
// for the layers 0 to 16 but the water's own; it keeps its layer (the
// reflection layer draws them in layer order) with its culling reversed.
// Drawing thread only.
#pragma once

namespace Render {

class ePipeline;
class ePrimitive;

void QueueFogOfWarCopy(ePipeline& pipeline, const ePrimitive& primitive);
void QueueReflectedCopy(ePipeline& pipeline, const ePrimitive& primitive);

} // namespace Render
