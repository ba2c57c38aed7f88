#include "scene/eSceneDebugLines.h"

#include "geometry/trace/eWireframe.h"
#include "render/eLineMesh.h"

namespace Scene {

namespace {
constexpr int kDebugLayer = 18;
eRefPtr<eLineMesh> g_debugLines;
} // namespace

void CreateDebugLines()
{
    g_debugLines = eRefPtr<eLineMesh>::Adopt(new eLineMesh(eLineMesh::kMaxLines, kDebugLayer));
    Wireframe::SetDefaultSink(g_debugLines.Get());
}

void DestroyDebugLines()
{
    if (Wireframe::GetDefaultSink() == g_debugLines.Get())
        Wireframe::SetDefaultSink(nullptr);
    g_debugLines.Reset();
}

eLineMesh* GetDebugLines()
{
    return g_debugLines.Get();
}

} // namespace Scene
