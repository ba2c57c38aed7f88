// Debug line meshes over the recording device: the line limit, the flush,
// the device events and the wireframes drawn into them.
#include "core/eEventMessage.h"
#include "geometry/trace/eTraceShapes.h"
#include "geometry/trace/eWireframe.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eLineMesh.h"
#include "render/eRenderDevice.h"
#include "render/ePrimitiveSubmit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// One call of the submit hook, with the layer read from the mesh at that moment.
struct Submitted
{
    int lines;
    int layer;
};
std::vector<Submitted> g_submitted;

// Takes the place of the real line submitter: it queues nothing in a pipeline, which is why the
// tests can flush with a null one.
void RecordLines(Render::ePipeline*, eLineMesh& mesh, int lines)
{
    g_submitted.push_back({lines, mesh.GetLayer()});
}

class LineMeshes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device must be set before a test creates its mesh, because a mesh made without one
        // has no vertex buffer and takes no lines.
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
        g_submitted.clear();
        Visuals::PrimitiveSubmitter().submitLines = &RecordLines;
    }
    void TearDown() override
    {
        // Assigning a default-constructed submitter removes the pointer to RecordLines, so later
        // tests do not write to g_submitted.
        Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter();
        Wireframe::SetDefaultSink(nullptr);
        // The global pointer is cleared before the wrapper is destroyed, otherwise it would
        // dangle.
        SetRenderDevice(nullptr);
        wrapper.reset();
    }

    // A vertex as the buffer holds it (the mesh must not be locked).
    static eLineVertex Vertex(eLineMesh& mesh, int index)
    {
        // Locks a single vertex for reading. It is copied out before the unlock, and if the lock
        // gives no data the result is a zeroed vertex.
        const void* data = mesh.LockVertices(eVideoMesh::LockRead, index, 1);
        eLineVertex vertex{};
        if (data)
            std::memcpy(&vertex, data, sizeof vertex);
        mesh.UnlockVertices();
        return vertex;
    }

    // Declared before the wrapper, which is built on its address, so that it is destroyed after
    // it.
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

} // namespace

TEST_F(LineMeshes, StopsAtItsCapacityWithOneWarning)
{
    // The request for 40000 lines is cut to kMaxLines, 32760. At two vertices a line that makes
    // 65520 vertices.
    eRefPtr<eLineMesh> mesh = eRefPtr<eLineMesh>::Adopt(new eLineMesh(40000));
    EXPECT_EQ(mesh->GetCapacity(), eLineMesh::kMaxLines);
    EXPECT_EQ(mesh->GetVertexCount(), 2 * eLineMesh::kMaxLines);
    EXPECT_EQ(mesh->GetVertexStride(), 16);
    // There is no index buffer because every line has two vertices of its own.
    EXPECT_EQ(mesh->GetIndexBuffer(), nullptr);
    // Layer 3 is what a mesh gets when the constructor is given no layer.
    EXPECT_EQ(mesh->GetLayer(), 3);
    TestSupport::LogCapture log;
    // The colour holds the line's number and only the second end has y = 1, so a vertex read back
    // later tells which line and which end it belongs to.
    for (int i = 0; i < eLineMesh::kMaxLines; ++i)
        ASSERT_TRUE(mesh->AddLine(Vector3(float(i), 0, 0), Vector3(float(i), 1, 0), uint32_t(i)));
    // Both calls are refused, but only the first may warn: the log must hold one line after the
    // two of them.
    EXPECT_FALSE(mesh->AddLine(Vector3(), Vector3(), 0));
    EXPECT_FALSE(mesh->AddLine(Vector3(), Vector3(), 0));
    EXPECT_EQ(mesh->GetLineCount(), eLineMesh::kMaxLines);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("Line mesh full at 32760 lines", 2));

    mesh->Flush(nullptr);
    ASSERT_EQ(g_submitted.size(), 1u);
    EXPECT_EQ(g_submitted[0].lines, eLineMesh::kMaxLines);
    // The last line sits in the last two vertices.
    const eLineVertex last = Vertex(*mesh, 2 * eLineMesh::kMaxLines - 1);
    EXPECT_EQ(last.colour, uint32_t(eLineMesh::kMaxLines - 1));
    EXPECT_EQ(last.position.y, 1.0f);
    // After a flush the mesh fills from the start again.
    EXPECT_TRUE(mesh->AddLine(Vector3(7, 7, 7), Vector3(), 0));
    // AddLine leaves the buffer locked, and Vertex needs it unlocked for its own read lock.
    mesh->Unlock();
    EXPECT_EQ(Vertex(*mesh, 0).position.x, 7.0f);
}

TEST_F(LineMeshes, FlushQueuesOnePrimitiveOfTheLinesAdded)
{
    eRefPtr<eLineMesh> mesh = eRefPtr<eLineMesh>::Adopt(new eLineMesh(8, 18));
    // A flush with no lines submits nothing, not a primitive of zero lines.
    mesh->Flush(nullptr);
    EXPECT_TRUE(g_submitted.empty());
    EXPECT_TRUE(mesh->AddLine(Vector3(1, 2, 3), Vector3(4, 5, 6), 0xFF00FF00u));
    EXPECT_TRUE(mesh->IsLocked());
    mesh->Unlock();
    // Lines added after an unlock go on behind the earlier ones.
    EXPECT_TRUE(mesh->AddLine(Vector3(7, 8, 9), Vector3(0, 0, 0), 0xFFFF0000u));
    mesh->Flush(nullptr);
    // The flush sets the line count to 0 but leaves the vertices readable. Line n occupies
    // vertices 2n and 2n + 1, so vertex 1 ends the first line and vertex 2 starts the second.
    EXPECT_TRUE(Vector3::Equals(Vertex(*mesh, 1).position, Vector3(4, 5, 6)));
    EXPECT_EQ(Vertex(*mesh, 1).colour, 0xFF00FF00u);
    EXPECT_TRUE(Vector3::Equals(Vertex(*mesh, 2).position, Vector3(7, 8, 9)));
    ASSERT_EQ(g_submitted.size(), 1u);
    // The unlock between the two lines does not split them: one submission carries both.
    EXPECT_EQ(g_submitted[0].lines, 2);
    EXPECT_EQ(g_submitted[0].layer, 18);
    EXPECT_FALSE(mesh->IsLocked());
    EXPECT_EQ(mesh->GetLineCount(), 0);
    mesh->Flush(nullptr);
    EXPECT_EQ(g_submitted.size(), 1u);
}

TEST_F(LineMeshes, ADeviceResetGivesAnEmptyBufferOfTheSameCapacity)
{
    eRefPtr<eLineMesh> mesh = eRefPtr<eLineMesh>::Adopt(new eLineMesh(4));
    mesh->AddLine(Vector3(1, 1, 1), Vector3(2, 2, 2), 1);
    // The line just added is still pending and the buffer still locked. The event must drop the
    // buffer, the lock and the line together.
    eEventMessage(eLineMesh::kEventDeviceLost).Send();
    EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
    EXPECT_FALSE(mesh->IsLocked());
    EXPECT_FALSE(mesh->AddLine(Vector3(), Vector3(), 1));
    // The pending line was lost with its buffer, so there is nothing to submit.
    mesh->Flush(nullptr);
    EXPECT_TRUE(g_submitted.empty());
    eEventMessage(eLineMesh::kEventDeviceReset).Send();
    ASSERT_NE(mesh->GetVertexBuffer(), nullptr);
    EXPECT_EQ(mesh->GetLineCount(), 0);
    EXPECT_EQ(mesh->GetVertexCount(), 8);
    // Vertex 1 held (2, 2, 2) before the loss. Zero here shows that the old contents were not
    // carried over.
    EXPECT_TRUE(Vector3::Equals(Vertex(*mesh, 1).position, Vector3()));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(mesh->AddLine(Vector3(), Vector3(), 1));
    EXPECT_FALSE(mesh->AddLine(Vector3(), Vector3(), 1));
    // A second 104 keeps the buffer and its lines.
    Gfx::eVertexBuffer* buffer = mesh->GetVertexBuffer();
    eEventMessage(eLineMesh::kEventDeviceReset).Send();
    // The reset event makes a buffer only when there is none, so a repeated event does not lose
    // lines already added.
    EXPECT_EQ(mesh->GetVertexBuffer(), buffer);
    EXPECT_EQ(mesh->GetLineCount(), 4);
}

TEST_F(LineMeshes, WithoutADeviceNoLineIsTaken)
{
    SetRenderDevice(nullptr);
    eRefPtr<eLineMesh> mesh = eRefPtr<eLineMesh>::Adopt(new eLineMesh(4));
    EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
    EXPECT_FALSE(mesh->AddLine(Vector3(), Vector3(), 1));
    EXPECT_EQ(mesh->GetLineCount(), 0);
}

TEST_F(LineMeshes, WireframesAndTraceVolumesDrawIntoIt)
{
    eRefPtr<eLineMesh> mesh = eRefPtr<eLineMesh>::Adopt(new eLineMesh(1000));
    // A box has twelve edges, and each is one line.
    EXPECT_TRUE(eLineMesh::AddBox(Vector3(1, 2, 3), Matrix34::Identity, 5, mesh.Get()));
    EXPECT_EQ(mesh->GetLineCount(), 12);
    TraceVolume::eSphere sphere(3.0f);
    sphere.DrawDebug(Matrix34::Identity, *mesh, 6);
    // The sphere adds one line for each entry in the index list of GeodesicSphere::Get(1), on top
    // of the box's 12.
    EXPECT_EQ(mesh->GetLineCount(), 12 + int(TraceVolume::GeodesicSphere::Get(1).indices.size()));
    // Without a mesh and without a default one the lines are dropped.
    EXPECT_FALSE(eLineMesh::AddCone(2.0f, 0.5f, Matrix34::Identity, 1));
}
