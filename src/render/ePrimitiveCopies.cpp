#include "render/ePrimitiveCopies.h"

#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"

namespace Render {

namespace {

void QueueCopy(ePipeline& pipeline, const ePrimitive& primitive, int32_t layer)
{
    if (!pipeline.FindLayer(layer))
        return;
    ePrimitive* copy = new ePrimitive(primitive);
    copy->layer = layer;
    copy->Submit(pipeline);
}

} // namespace

void QueueFogOfWarCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    QueueCopy(pipeline, primitive, LayerFogOfWar);
}

void QueueReflectedCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    if (CollectState().waterReflection)
        QueueCopy(pipeline, primitive, LayerWaterReflection);
}

} // namespace Render
