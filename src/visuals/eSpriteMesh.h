// The sprite quad batch: one large vertex buffer into which sprites write
// four vertices each during a frame, over a prebuilt index pattern, and
// primitives that cover their quads.
//
// The buffers are made on the first request: 16384 vertices (4095 usable
// quads: a request that would reach the 16384th vertex is refused) and 24576
// indices holding 4q, 4q+1, 4q+2, 4q+1, 4q+2, 4q+3 for quad q. A full batch
// answers null, once with a warning per frame, and the caller skips its
// sprite. The renderer resets the batch once per frame. Main thread.
#pragma once

#include "geometry/eVector.h"
#include "io/eResource.h"

#include <cstdint>
#include <vector>

namespace Render {
class eRenderQueue;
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

class eSpriteMesh : public eResource
{
public:
    static constexpr int kVertexCount = 16384;
    static constexpr int kIndexCount = 24576;
    static constexpr uint32_t kVertexFormat = 0x152;

    // Four writable vertices per quad at the batch's end, or null when the
    // batch cannot take n more quads.
    eSpriteVertex* AllocQuads(int n);
    // The primitive covers the n quads at the batch's end (those AllocQuads
    // handed out), queued when submit is set; the end moves past them.
    void SubmitQuads(Render::eRenderQueue* queue, Render::ePrimitive& primitive, int n, bool submit);
    // Unlocks and starts the batch over.
    void Reset();

    int GetUsedVertices() const { return m_used; }
    bool IsLocked() const { return m_locked != nullptr; }
    bool HasBuffers() const { return !m_vertices.empty(); }
    const std::vector<eSpriteVertex>& GetVertices() const { return m_vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }

private:
    void Setup();

    std::vector<eSpriteVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    int m_used = 0;
    eSpriteVertex* m_locked = nullptr;
    bool m_warnedFull = false;
};
