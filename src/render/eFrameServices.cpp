#include "render/eFrameServices.h"

#include "visuals/eMultiMesh.h"

namespace Render {

namespace {
eMultiMesh* g_sceneSprites = nullptr;
eMultiMesh* g_dialogSprites = nullptr;
} // namespace

eMultiMesh* GetSceneSpriteMesh() { return g_sceneSprites; }
eMultiMesh* GetDialogSpriteMesh() { return g_dialogSprites; }

void SetSpriteMeshes(eMultiMesh* scene, eMultiMesh* dialog)
{
    g_sceneSprites = scene;
    g_dialogSprites = dialog;
}

void DrawFramePipeline()
{
    if (g_sceneSprites)
        g_sceneSprites->ReleaseVideo();
    if (g_dialogSprites)
        g_dialogSprites->ReleaseVideo();
}

void ReleaseStaleTextSurfaces()
{
}

} // namespace Render
