/*
 * Follows the default debug line list through one scene's life, using a recording device in place
 * of a real one. Wireframe shapes are refused before the scene's init, accepted while its line
 * lists exist and refused again once its destruction has ended.
 */
#include "geometry/trace/eWireframe.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eLineMesh.h"
#include "render/eRenderDevice.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

TEST(SceneDebugLines, TheSceneKeepsTheDefaultLineMeshWhileItExists)
{
    Gfx::eRecordingDevice device;
    eRenderDevice wrapper(&device, nullptr);
    SetRenderDevice(&wrapper);
    Wireframe::SetDefaultSink(nullptr);
    EXPECT_FALSE(eLineMesh::AddCone(2.0f, 0.5f, Matrix34::Identity, 1));

    Scene::BeginSceneInit();
    eLineMesh* debug = Scene::GetDebugLines();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->GetLayer(), 3);
    EXPECT_EQ(debug->GetCapacity(), 32000);
    // The overlays' two other scratch lists.
    ASSERT_NE(Scene::GetDebugLines(Scene::DebugLinesLayer18), nullptr);
    EXPECT_EQ(Scene::GetDebugLines(Scene::DebugLinesLayer18)->GetLayer(), 18);
    EXPECT_EQ(Scene::GetDebugLines(Scene::DebugLinesLayer18)->GetCapacity(), 1);
    EXPECT_EQ(Scene::GetDebugLines(Scene::DebugLinesLayer20)->GetLayer(), 20);
    EXPECT_EQ(Scene::GetDebugLines(Scene::DebugLinesLayer20)->GetCapacity(), 10000);
    EXPECT_TRUE(eLineMesh::AddCone(2.0f, 0.5f, Matrix34::Identity, 1));
    EXPECT_EQ(debug->GetLineCount(), 121);
    Scene::EndLoadPhases();
    Scene::BeginSceneDestroy();
    // Beginning the destruction does not yet drop the lists; the pointer stays the same until
    // EndSceneDestroy.
    EXPECT_EQ(Scene::GetDebugLines(), debug);
    Scene::EndSceneDestroy();
    EXPECT_EQ(Scene::GetDebugLines(), nullptr);
    EXPECT_EQ(Scene::GetDebugLines(Scene::DebugLinesLayer20), nullptr);
    EXPECT_FALSE(eLineMesh::AddBoundingBox(Box3(), Matrix34::Identity, 1));
    // The wrapper and device are locals, so the global pointer is cleared before they go out of
    // scope.
    SetRenderDevice(nullptr);
}
