// Mesh decals: marks cast onto the surface of a bone's own meshes (wounds on
// a soldier) that move with the bone.
//
// A cast finds the highest triangle of the bone's poly meshes under the
// sprite's centre that faces the cast direction, spreads over its facing
// neighbours, cuts that patch to the sprite's quad, gives it the sprite's
// texture and fades it where it turns away, and stores it in the bone's
// space in the mesh of the bone's decal view for that material and order
// value. Each cast gets an id (never 0) by which it is removed later;
// removal only marks the entry and the geometry is packed at the next draw
// or cast. A view keeps at most 65,536 vertices and 196,608 indices: the
// oldest entries make room, and a cast that alone needs more is refused.
// The pool view (type 6) hangs on the bone and owns its decal views, sorted
// by order value. Main thread; the cast's scratch is process-wide.
#pragma once

#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <cstdint>
#include <vector>

class eBone;
class eSprite;
struct Vector2;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Visuals {
extern Core::eConsoleVarOf<float> r_meshDecalNormalThreshold;
extern Core::eConsoleVarOf<float> r_meshDecalFadeThreshold;
void RegisterMeshDecalVariables();
} // namespace Visuals

// Points on an edge count as inside; clockwise corners (x right, y up) hold their interior.
bool IsPointInTriangle2(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& point);

class eMeshDecalMesh : public ePolyMesh
{
public:
    static constexpr int32_t kMaxVertices = 65536;
    static constexpr int32_t kMaxIndices = 196608;
    static constexpr uint32_t kFormat = 0x152;

    // One sub-mesh with the material (null for an empty copy target).
    explicit eMeshDecalMesh(Render::eMaterial* material = nullptr);

    eResource* CreateEmpty() const override { return new eMeshDecalMesh(); }
    eResource* CopyFrom(const eResource& source, int flags) override;

    // n more places at the end, the buffer grown when short; locked, the caller unlocks.
    void* AllocVertices(int32_t n);
    uint16_t* AllocIndices(int32_t n);
    // The sub-mesh's triangle count follows the used indices.
    void SyncTriangles();

    int32_t usedVertices = 0;
    int32_t usedIndices = 0;
};

struct eMeshDecalEntry
{
    uint32_t id = 0; // 0: removed
    int32_t vertexCount = 0;
    int32_t firstVertex = 0;
    int32_t indexCount = 0;
    int32_t firstIndex = 0;
};

class eMeshDecalView : public ePolyView
{
public:
    // Without a material the view has an empty mesh; order -1.
    explicit eMeshDecalView(Render::eMaterial* material = nullptr, int32_t order = -1);

    eResource* CreateEmpty() const override { return new eMeshDecalView(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    int GetType() const override { return TypePlain; }
    int GetBoundingBox(Box3& box, const Matrix34& world) const override;
    void Render(Render::ePipeline* pipeline, const Matrix34& world) override;

    // The sprite cast along the matrix onto the meshes of the view's bone; the id, or 0.
    uint32_t Cast(uint32_t id, eSprite& sprite, const Matrix34& cast);
    // The entry with the id marked removed.
    void RemoveById(uint32_t id);
    // Room for a cast, the oldest entries removed; false when the cast alone is too big.
    bool MakeRoom(int32_t vertices, int32_t indices);
    void Compact();

    eMeshDecalMesh* GetDecalMesh() const;
    int32_t GetOrder() const { return m_order; }
    const std::vector<eMeshDecalEntry>& GetEntries() const { return m_entries; }
    bool IsDirty() const { return m_dirty; }

private:
    std::vector<eMeshDecalEntry> m_entries;
    bool m_dirty = false;
    int32_t m_order = -1;
};

class eMeshDecalViewPool : public eView
{
public:
    eMeshDecalViewPool() = default;
    ~eMeshDecalViewPool() override;

    eResource* CreateEmpty() const override { return new eMeshDecalViewPool(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    int GetType() const override { return TypeMeshDecalPool; }
    int GetBoundingBox(Box3& box, const Matrix34& world) const override;
    void Render(Render::ePipeline* pipeline, const Matrix34& world) override;

    // The view for the sprite's material and the order (made when missing), then its cast.
    uint32_t Cast(eSprite& sprite, const Matrix34& cast, int32_t order, bool matchTexture);
    void RemoveById(uint32_t id);

    // The bone's pool, attached to it (levels 0 and 1) when it has none.
    static eMeshDecalViewPool& GetForBone(eBone& bone);
    static uint32_t CastOnBone(eBone& bone, eSprite& sprite, const Matrix34& cast, int32_t order, bool matchTexture);
    static void RemoveFromBone(eBone& bone, uint32_t id);

    const std::vector<eMeshDecalView*>& GetViews() const { return m_views; }
    uint32_t GetNextId() const { return m_nextId; }
    void SetNextId(uint32_t id) { m_nextId = id; }

private:
    std::vector<eMeshDecalView*> m_views;
    uint32_t m_nextId = 1;
};
