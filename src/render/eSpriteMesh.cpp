/*
 * Hands out runs of quad vertices from one locked buffer and turns each written run into a
 * primitive. AllocQuads points at the batch's end without moving it; SubmitQuads, called next with
 * the same count, describes that run and moves the end past it. Reset unlocks the buffer and goes
 * back to vertex zero. The Render functions hold the two shared batches and reset each one before
 * releasing it.
 */
#include "render/eSpriteMesh.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "render/ePrimitiveSubmit.h"

namespace {
eSpriteMesh* g_sceneSprites = nullptr;
eSpriteMesh* g_dialogSprites = nullptr;
} // namespace

eSpriteMesh::eSpriteMesh() : eVideoMesh(false, false) {}

eSpriteMesh::~eSpriteMesh()
{
    Reset();
}

void eSpriteMesh::Setup()
{
    Create(kVertexFormat, kVertexCount, kIndexCount);
    m_used = 0;
    uint16_t* indices = LockIndices(LockWrite, 0, 0);
    if (!indices)
        return;
    Render::FillQuadIndices(indices, kIndexCount / 6);
    UnlockIndices();
}

// Two calls with no SubmitQuads between them return the same vertices, since m_used does not
// change here.
eSpriteVertex* eSpriteMesh::AllocQuads(int n)
{
    if (!HasBuffers())
        Setup();
    if (n < 0 || n >= kVertexCount / 4 || m_used + 4 * n >= kVertexCount) {
        if (!m_warnedFull) {
            m_warnedFull = true;
            LOG_WARNING(Core::format("Sprite batch full: %1% more quads refused with %2% of %3% in use") % n %
                        (m_used / 4) % (kVertexCount / 4 - 1));
        }
        return nullptr;
    }
    if (!m_locked)
        m_locked = static_cast<eSpriteVertex*>(LockVertices(LockWrite, 0, 0));
    return m_locked ? m_locked + m_used : nullptr;
}

void eSpriteMesh::SubmitQuads(Render::ePipeline* pipeline, Render::ePrimitive& primitive, int n, bool submit)
{
    // Quads never handed out are never drawn.
    if (n <= 0 || n >= kVertexCount / 4 || m_used + 4 * n >= kVertexCount)
        return;
    Visuals::eQuadRange range;
    // Four vertices make two triangles, so with 8 vertices used the next quad starts at triangle
    // 4.
    range.firstTriangle = m_used / 2;
    range.triangleCount = 2 * n;
    range.firstVertex = m_used;
    range.vertexCount = 4 * n;
    if (Visuals::PrimitiveSubmitter().submitQuads)
        Visuals::PrimitiveSubmitter().submitQuads(pipeline, primitive, *this, range, submit);
    // Moves even when submit is false, so that the next AllocQuads does not overwrite the vertices
    // this primitive covers.
    m_used += 4 * n;
}

void eSpriteMesh::Reset()
{
    if (m_locked) {
        UnlockVertices();
        m_locked = nullptr;
    }
    m_used = 0;
    m_warnedFull = false;
}

namespace Render {

void FillQuadIndices(uint16_t* indices, int quadCount)
{
    for (int q = 0; q < quadCount; ++q) {
        uint16_t* six = indices + size_t(q) * 6;
        // For 4096 quads the last one starts at 16380 and ends at 16383, well within 16 bits.
        const uint16_t first = uint16_t(q * 4);
        six[0] = first;
        six[1] = uint16_t(first + 1);
        six[2] = uint16_t(first + 2);
        six[3] = uint16_t(first + 1);
        six[4] = uint16_t(first + 2);
        six[5] = uint16_t(first + 3);
    }
}

eSpriteMesh* GetSceneSpriteMesh() { return g_sceneSprites; }
eSpriteMesh* GetDialogSpriteMesh() { return g_dialogSprites; }

void SetDialogSpriteMesh(eSpriteMesh* mesh)
{
    eRefPtr<eSpriteMesh>::Assign(g_dialogSprites, mesh);
}

void CreateSpriteMeshes()
{
    ReleaseSpriteMeshes();
    g_sceneSprites = new eSpriteMesh();
    g_dialogSprites = new eSpriteMesh();
}

void ReleaseSpriteMeshes()
{
    for (eSpriteMesh** slot : {&g_sceneSprites, &g_dialogSprites}) {
        if (!*slot)
            continue;
        (*slot)->Reset();
        // The slot is cleared before Release, so the getters no longer return a mesh that may be
        // destroyed.
        eSpriteMesh* mesh = *slot;
        *slot = nullptr;
        mesh->Release();
    }
}

void ResetSpriteBatches()
{
    for (eSpriteMesh* mesh : {g_sceneSprites, g_dialogSprites})
        if (mesh)
            mesh->Reset();
}

} // namespace Render
