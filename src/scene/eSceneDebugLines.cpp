/*
 * Creates the three debug line meshes, lends the main one to the wireframe code as its default
 * sink, and withdraws it again before the meshes are dropped.
 */
#include "scene/eSceneDebugLines.h"

#include "geometry/trace/eWireframe.h"
#include "render/eLineMesh.h"

namespace Scene {

namespace {

struct eMeshShape
{
    int capacity;
    int layer;
};
// -1: the line mesh's default layer.
constexpr eMeshShape kShapes[3] = {{32000, -1}, {1, 18}, {10000, 20}};

eRefPtr<eLineMesh> g_debugLines[3];

} // namespace

void CreateDebugLines()
{
    for (int i = 0; i < 3; ++i)
        g_debugLines[i] = eRefPtr<eLineMesh>::Adopt(new eLineMesh(kShapes[i].capacity, kShapes[i].layer));
    Wireframe::SetDefaultSink(g_debugLines[DebugLinesMain].Get());
}

void DestroyDebugLines()
{
    // A sink installed by other code stays; the main mesh is withdrawn before the resets so that
    // the sink can't outlive it.
    if (Wireframe::GetDefaultSink() == g_debugLines[DebugLinesMain].Get())
        Wireframe::SetDefaultSink(nullptr);
    for (eRefPtr<eLineMesh>& mesh : g_debugLines)
        mesh.Reset();
}

eLineMesh* GetDebugLines(int which)
{
    return which >= 0 && which < 3 ? g_debugLines[which].Get() : nullptr;
}

} // namespace Scene
