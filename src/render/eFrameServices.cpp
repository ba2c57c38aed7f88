#include "render/eFrameServices.h"

#include "render/eSpriteMesh.h"

namespace Render {

void DrawFramePipeline()
{
    ResetSpriteBatches();
}

void ReleaseStaleTextSurfaces()
{
}

} // namespace Render
