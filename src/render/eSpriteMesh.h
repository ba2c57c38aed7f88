// The sprite batch mesh: a video mesh into which screen and world sprites
// write four vertices each during a frame, over a prebuilt index pattern, and
// primitives that cover their quads.
//
// The buffers are made on the first request (managed pool): 16384 vertices
// (4095 usable quads: a request that would reach the 16384th vertex is
// refused) and 24576 16-bit indices holding 4q, 4q+1, 4q+2, 4q+1, 4q+2, 4q+3
// for quad q, never written again. The vertex buffer stays locked while a
// batch fills. A full batch answers null, once with a warning per frame, and
// the caller skips its sprite. Two shared instances exist while a device
// does: the scene's (world layers) and the dialog layer's; the frame resets
// both once. Main thread.
#pragma once

#include "core/eVector.h"
#include "render/eVideoMesh.h"

#include <cstdint>

namespace Render {
class ePipeline;
class ePrimitive;
} // namespace Render

// Position, normal, diffuse colour, one texture set: vertex format 0x152, 36 bytes.
struct eSpriteVertex
{
    Vector3 position;
    Vector3 normal;
    uint32_t colour;
    float u;
    float v;
};
static_assert(sizeof(eSpriteVertex) == 36, "the sprite vertex layout is 36 bytes");

class eSpriteMesh : public eVideoMesh
{
public:
    static constexpr int kVertexCount = 16384;
    static constexpr int kIndexCount = 24576;
    static constexpr uint32_t kVertexFormat = 0x152;

    eSpriteMesh();
    ~eSpriteMesh() override;

    // Four writable vertices per quad at the batch's end, or null when the
    // batch cannot take n more quads (or there is no device to hold them).
    eSpriteVertex* AllocQuads(int n);
    // The primitive covers the n quads at the batch's end (those AllocQuads
    // handed out), queued when submit is set; the end moves past them.
    void SubmitQuads(Render::ePipeline* pipeline, Render::ePrimitive& primitive, int n, bool submit);
    // Unlocks and starts the batch over.
    void Reset();

    int GetUsedVertices() const { return m_used; }
    bool IsLocked() const { return m_locked != nullptr; }
    bool HasBuffers() const { return GetVertexBuffer() != nullptr; }

private:
    void Setup();

    int m_used = 0;
    eSpriteVertex* m_locked = nullptr;
    bool m_warnedFull = false;
};

namespace Render {

// The two triangles of each quad: 4q, 4q+1, 4q+2, 4q+1, 4q+2, 4q+3.
void FillQuadIndices(uint16_t* indices, int quadCount);

// The shared batches; null while no device exists.
eSpriteMesh* GetSceneSpriteMesh();
eSpriteMesh* GetDialogSpriteMesh();
// The minimap puts a batch of its own in place of the dialog's while it draws.
void SetDialogSpriteMesh(eSpriteMesh* mesh);
// Made after each device creation or reset; released (unlocked first) before it.
void CreateSpriteMeshes();
void ReleaseSpriteMeshes();
// Once per frame: both batches start over.
void ResetSpriteBatches();

} // namespace Render
