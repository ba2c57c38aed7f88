/*
 * Collects coloured lines in a locked vertex buffer and hands them over as one primitive per
 * flush. The write cursor doubles as the lock flag: adding a line locks on demand, and flushing,
 * device loss and destruction unlock. Flushing resets the line count but not the buffer, so
 * drawing relies on the count stored in the primitive.
 */
#include "render/eLineMesh.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eRenderDevice.h"
#include "render/ePrimitiveSubmit.h"

namespace Visuals {

// Shared by all line meshes and created on first use. While submitLines is unset, Flush discards
// the lines.
ePrimitiveSubmitter& PrimitiveSubmitter()
{
    static ePrimitiveSubmitter submitter;
    return submitter;
}

} // namespace Visuals

// Capacity is clamped before Setup sizes the buffer from it: 40000 becomes 32760 and -5 becomes 0.
eLineMesh::eLineMesh(int capacity, int layer)
    : eVideoMesh(false, false),
      m_capacity(capacity > kMaxLines ? kMaxLines : (capacity < 0 ? 0 : capacity)),
      m_layer(layer == -1 ? 3 : layer)
{
    Setup();
    Subscribe(kEventDeviceLost);
    Subscribe(kEventDeviceReset);
}

eLineMesh::~eLineMesh()
{
    Unlock();
}

void eLineMesh::Setup()
{
    // Two vertices per line, no indices.
    Create(kVertexFormat, 2 * m_capacity, 0);
}

void eLineMesh::Lock()
{
    if (m_cursor)
        return;
    // Resumes behind the lines already held: with 5 lines, writing continues at vertex 10.
    if (void* data = LockVertices(LockWrite, 0, 0))
        m_cursor = static_cast<eLineVertex*>(data) + size_t(m_count) * 2;
}

void eLineMesh::Unlock()
{
    if (!m_cursor)
        return;
    UnlockVertices();
    m_cursor = nullptr;
}

bool eLineMesh::AddLine(const Vector3& from, const Vector3& to, uint32_t colour)
{
    Lock();
    // Without a vertex buffer (no device, or between the device events) nothing is taken.
    if (!m_cursor)
        return false;
    // Checked before writing, since the cursor itself has no bound.
    if (m_count >= m_capacity) {
        if (!m_warnedFull) {
            m_warnedFull = true;
            LOG_WARNING(Core::format("Line mesh full at %1% lines: further lines are dropped until the next flush") %
                        m_capacity);
        }
        return false;
    }
    *m_cursor++ = {from, colour};
    *m_cursor++ = {to, colour};
    ++m_count;
    return true;
}

void eLineMesh::Flush(Render::ePipeline* pipeline)
{
    // The buffer must be unlocked before it can be drawn from.
    Unlock();
    m_warnedFull = false;
    if (m_count == 0)
        return;
    if (Visuals::PrimitiveSubmitter().submitLines)
        Visuals::PrimitiveSubmitter().submitLines(pipeline, *this, m_count);
    m_count = 0;
}

void eLineMesh::Draw(Render::ePipeline*, const Render::ePrimitiveRange& range)
{
    eRenderDevice* device = RenderDevice();
    // The count is the primitive's: the mesh has started over since its flush.
    const int lines = range.primitiveCount < m_capacity ? range.primitiveCount : m_capacity;
    if (!device || !GetVertexBuffer() || lines <= 0)
        return;
    device->SetFVF(kVertexFormat);
    device->SetStreamSource(GetVertexBuffer(), uint32_t(GetVertexStride()), 0);
    // Takes the number of lines, not of vertices.
    device->DrawPrimitive(Gfx::PT_LINELIST, 0, uint32_t(lines));
}

void eLineMesh::OnEvent(eEventMessage& message)
{
    if (message.id == kEventDeviceLost) {
        // Unlocking first also clears the cursor, which would otherwise point into the released
        // buffer.
        Unlock();
        ReleaseBuffers();
        // The lines went with the buffer; a flush must not draw what is gone.
        m_count = 0;
    } else if (message.id == kEventDeviceReset && !GetVertexBuffer()) {
        // Skipped if a buffer still exists, so a reset without a preceding loss keeps the
        // collected lines.
        Setup();
    }
}

// This and the three helpers below pass a null mesh on unchanged; choosing the default mesh is
// left to Wireframe.
bool eLineMesh::AddBox(const Vector3& halfSizes, const Matrix34& matrix, uint32_t colour, eLineMesh* mesh)
{
    return Wireframe::AddBox(halfSizes, matrix, colour, mesh);
}

bool eLineMesh::AddBoundingBox(const Box3& box, const Matrix34& matrix, uint32_t colour, eLineMesh* mesh)
{
    return Wireframe::AddBoundingBox(box, matrix, colour, mesh);
}

bool eLineMesh::AddSphere(float radius, const Matrix34& matrix, uint32_t colour, eLineMesh* mesh)
{
    return Wireframe::AddSphere(radius, matrix, colour, mesh);
}

bool eLineMesh::AddCone(float slantLength, float openingAngle, const Matrix34& matrix, uint32_t colour,
                        eLineMesh* mesh)
{
    return Wireframe::AddCone(slantLength, openingAngle, matrix, colour, mesh);
}
