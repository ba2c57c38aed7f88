/*
 * Hands out runs of quad vertices from one shared buffer and turns them into ranges to draw.
 * AllocQuads returns the batch's end without moving it; SubmitQuads moves it, so each request must
 * be filled and submitted with the same count before the next one, or both get the same vertices.
 * Reset starts the batch over.
 */
#include "visuals/eSpriteMesh.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "visuals/ePrimitiveSubmit.h"

void eSpriteMesh::Setup()
{
    m_vertices.assign(kVertexCount, eSpriteVertex{});
    m_indices.resize(kIndexCount);
    for (int q = 0; q < kIndexCount / 6; ++q) {
        uint16_t* six = &m_indices[size_t(q) * 6];
        const uint16_t first = uint16_t(q * 4);
        six[0] = first;
        six[1] = uint16_t(first + 1);
        six[2] = uint16_t(first + 2);
        six[3] = uint16_t(first + 1);
        six[4] = uint16_t(first + 2);
        six[5] = uint16_t(first + 3);
    }
    m_used = 0;
}

eSpriteVertex* eSpriteMesh::AllocQuads(int n)
{
    if (m_vertices.empty())
        Setup();
    // Testing n alone first keeps 4 * n from overflowing. With 16376 vertices in use one more quad
    // fits; with 16380 it would reach 16384 and is refused.
    if (n < 0 || n >= kVertexCount / 4 || m_used + 4 * n >= kVertexCount) {
        if (!m_warnedFull) {
            m_warnedFull = true;
            LOG_WARNING(Core::format("Sprite batch full: %1% more quads refused with %2% of %3% in use") % n %
                        (m_used / 4) % (kVertexCount / 4 - 1));
        }
        return nullptr;
    }
    if (!m_locked)
        m_locked = m_vertices.data();
    return m_locked + m_used;
}

void eSpriteMesh::SubmitQuads(Render::eRenderQueue* queue, Render::ePrimitive& primitive, int n, bool submit)
{
    // Quads never handed out are never drawn.
    if (n <= 0 || n >= kVertexCount / 4 || m_used + 4 * n >= kVertexCount)
        return;
    Visuals::eQuadRange range;
    // Four vertices make two triangles, so vertex 8 starts at triangle 4.
    range.firstTriangle = m_used / 2;
    range.triangleCount = 2 * n;
    range.firstVertex = m_used;
    range.vertexCount = 4 * n;
    if (Visuals::PrimitiveSubmitter().submitQuads)
        Visuals::PrimitiveSubmitter().submitQuads(queue, primitive, *this, range, submit);
    m_used += 4 * n;
}

void eSpriteMesh::Reset()
{
    m_locked = nullptr;
    m_used = 0;
    m_warnedFull = false;
}
