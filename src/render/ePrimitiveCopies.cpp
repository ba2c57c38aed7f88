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

void QueueShadowCasterCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    QueueCopy(pipeline, primitive, LayerShadowCaster);
}

void QueueFogOfWarCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    QueueCopy(pipeline, primitive, LayerFogOfWar);
}

void QueueReflectedCopy(ePipeline& pipeline, const ePrimitive& primitive)
{
    if (CollectState().waterReflection)
        QueueCopy(pipeline, primitive, LayerWaterReflection);
}

bool ReceivesShadow(const ePrimitive& primitive, uint32_t options, int shaderModel)
{
    if (!(options & 0x200) || (primitive.textureFactor >> 24) <= 50)
        return false;
    const int layer = primitive.layer;
    return shaderModel > 2 || layer == 2 || layer == 3 || layer == 5 || layer == 6 || layer == 7;
}

} // namespace Render
