/*
 * Collects coloured debug lines in memory, two vertices to a line, and hands them to a shared
 * submitter on Flush. AddLine opens the write cursor on demand; Flush closes it, submits what was
 * gathered and starts the count again at zero. A lost device drops the vertices along with their
 * lines, and a reset allocates them anew, so lines are refused in between.
 */
#include "visuals/eLineMesh.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "visuals/ePrimitiveSubmit.h"

namespace Visuals {

ePrimitiveSubmitter& PrimitiveSubmitter()
{
    static ePrimitiveSubmitter submitter;
    return submitter;
}

} // namespace Visuals

// Capacity is clamped to 0 .. kMaxLines; a layer of -1 stands for layer 3.
eLineMesh::eLineMesh(int capacity, int layer)
    : m_capacity(capacity > kMaxLines ? kMaxLines : (capacity < 0 ? 0 : capacity)), m_layer(layer == -1 ? 3 : layer)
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
    m_vertices.assign(size_t(m_capacity) * 2, eLineVertex{});
}

void eLineMesh::ReleaseVertices()
{
    Unlock();
    m_vertices.clear();
    m_vertices.shrink_to_fit();
    // The lines went with the vertices; a flush must not draw what is gone.
    m_count = 0;
}

void eLineMesh::Lock()
{
    // An open cursor is kept, so successive lines follow each other; without vertices it stays
    // null, which AddLine takes as a refusal.
    if (m_cursor || m_vertices.empty())
        return;
    // Writing resumes behind the lines already held: after 5 lines, at vertex 10.
    m_cursor = m_vertices.data() + size_t(m_count) * 2;
}

void eLineMesh::Unlock()
{
    m_cursor = nullptr;
}

bool eLineMesh::AddLine(const Vector3& from, const Vector3& to, uint32_t colour)
{
    Lock();
    // Between the device events there are no vertices to write to.
    if (!m_cursor)
        return false;
    if (m_count >= m_capacity) {
        // One warning per fill; Flush arms it again.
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

void eLineMesh::Flush(Render::eRenderQueue* queue)
{
    Unlock();
    m_warnedFull = false;
    if (m_count == 0)
        return;
    // Without a submitter the lines are still discarded, so the mesh cannot stay full.
    if (Visuals::PrimitiveSubmitter().submitLines)
        Visuals::PrimitiveSubmitter().submitLines(queue, *this, m_count);
    m_count = 0;
}

void eLineMesh::OnEvent(eEventMessage& message)
{
    if (message.id == kEventDeviceLost)
        ReleaseVertices();
    else if (message.id == kEventDeviceReset && m_vertices.empty())
        Setup();
}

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
