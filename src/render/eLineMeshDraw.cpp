#include "render/eLineMeshDraw.h"

#include "render/eRenderDevice.h"
#include "visuals/eLineMesh.h"

namespace Render {

void DrawLineMesh(eRenderDevice& device, const eLineMesh& mesh, int lineCount)
{
    // The count is the primitive's: the mesh has started over since its flush.
    if (lineCount > mesh.GetCapacity())
        lineCount = mesh.GetCapacity();
    if (lineCount <= 0 || !mesh.HasVertices())
        return;
    device.SetFVF(eLineMesh::kVertexFormat);
    device.DrawPrimitiveUP(Gfx::PT_LINELIST, uint32_t(lineCount), mesh.GetVertices(), sizeof(eLineVertex));
}

} // namespace Render
