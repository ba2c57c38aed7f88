// The render batches of the particle manager: one per sprite texture and
// render layer, plus the point batch (batch 0) of particles without a
// visualizer.
//
// A batch's mesh is a video mesh of the renderer: the point batch's holds
// 16-byte points (position, colour) drawn as a point list; a quad batch's
// holds four 36-byte vertices a quad over a 16-bit index pattern built once
// per growth. A batch grows by 2000 up to 16000 at the start of the frame
// after one that overflowed, and one slot always stays free; a batch made
// during a quant starts empty and overflowed, so its first frame already
// draws. Vertices are locked on the first particle of a frame, flushed as
// render primitives and unlocked after the frame. Drawing thread only.
#pragma once

#include "core/eRectPacker.h"
#include "core/tPoint2.h"
#include "render/eSpriteMesh.h"
#include "render/eVideoMesh.h"

#include <cstdint>

class eSprite;
struct Matrix34;

namespace Render {
class eMaterial;
class ePipeline;
} // namespace Render

namespace ParticleSystem {

struct Particle;

// The vertex buffer of the point batch: points only, drawn as a point list.
class ePointMesh : public eVideoMesh
{
public:
    static constexpr uint32_t kVertexFormat = 0x42;

    explicit ePointMesh(int32_t capacity);
    void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) override;
};

struct eBatchKey
{
    eSprite* sprite = nullptr;
    int32_t surfaceKind = 1; // 1 alpha, 2 light
    int32_t layer = 4;
};

// The key of a sprite: layer 4, or layer 13 for the common textures tagged
// "alpha" (kind 1) and "light" (kind 2).
eBatchKey BatchKeyOf(eSprite* sprite);

class eParticleBatch
{
public:
    static constexpr int32_t kGrowth = 2000;
    static constexpr int32_t kMaxCapacity = 16000;
    static constexpr int32_t kQuadVertexFormat = 0x152;

    // The point batch when the key has no sprite; one reference to the sprite.
    explicit eParticleBatch(const eBatchKey& key, bool pointBatch);
    ~eParticleBatch();
    eParticleBatch(const eParticleBatch&) = delete;
    eParticleBatch& operator=(const eParticleBatch&) = delete;

    // Same layer, and both without sprite or sprites whose materials show one texture.
    bool Matches(const eBatchKey& key) const;

    // After an overflow: 2000 more (up to 16000) and a new mesh.
    void Grow();
    // One particle at the frame's time; false when it did not fit. A trace
    // particle may bring its orientation made beforehand (eSprite::MakeTraceMatrices).
    bool Add(Particle& particle, int32_t now, const Matrix34* trace = nullptr);
    // A primitive for count particles from first (count 0: all written).
    void Flush(Render::ePipeline* pipeline, int32_t first, int32_t count);
    // The quads added since the last partial flush.
    void FlushPending(Render::ePipeline* pipeline);
    // Unlocks after the frame; the count goes back to 0.
    void EndFrame();
    // The interface other drawers of quads use (the weather): the key of a
    // sprite, one quad's four vertices reserved (null once full, which sets
    // the full flag), the frame's quads submitted, and the unlock that puts
    // the count back to 0.
    static eBatchKey KeyFromSprite(eSprite* sprite) { return BatchKeyOf(sprite); }
    eSpriteVertex* Lock();
    void Submit(Render::ePipeline* pipeline) { Flush(pipeline, 0, 0); }
    void Unlock() { EndFrame(); }
    bool IsFull() const { return m_overflow || m_count + 1 >= m_capacity; }
    void SetFull() { m_overflow = true; }
    // Particles the last frame drew.
    int32_t GetDrawnLastFrame() const { return m_drawn; }

    eSprite* GetSprite() const { return m_sprite; }
    int32_t GetLayer() const { return m_layer; }
    int32_t GetSurfaceKind() const { return m_surfaceKind; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetCount() const { return m_count; }
    bool IsOverflowed() const { return m_overflow; }
    bool IsPointBatch() const { return m_pointBatch; }
    bool IsLocked() const { return m_vertices != nullptr; }
    eVideoMesh* GetMesh() const { return m_mesh; }
    Render::eMaterial* GetMaterial() const;
    // Blend kinds 4, 6 and 7 add light.
    bool IsAdditive() const;

private:
    // A sprite's quad corners and texture coordinates, kept for the sprites
    // that follow each other within one locked frame (nothing changes a
    // sprite's texture while the frame's particles are built).
    struct eQuadLayout
    {
        const eSprite* sprite = nullptr;
        int frame = -1;
        eIntRect source;
        Point2i pivot;
        float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
        float uL = 0.0f, uR = 0.0f, vT = 0.0f, vB = 0.0f;
    };
    const eQuadLayout& LayoutOf(const eSprite& sprite);
    void BuildQuad(Particle& particle, int32_t now, uint8_t* vertices, const Matrix34* trace);
    bool LockVertices();
    void DropLock();

    eSprite* m_sprite = nullptr;
    int32_t m_surfaceKind = 1;
    int32_t m_layer = -1;
    eVideoMesh* m_mesh = nullptr;
    Render::eMaterial* m_material = nullptr; // the point batch's
    bool m_pointBatch = false;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    bool m_overflow = true;
    uint8_t* m_vertices = nullptr;
    int32_t m_flushed = 0;
    int32_t m_drawn = 0;
    eQuadLayout m_layout;
};

// The quad batch of the particle system's users.
using eQuadBatch = eParticleBatch;

} // namespace ParticleSystem
