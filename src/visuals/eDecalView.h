// The decal view: a sprite laid onto the world under it instead of floating
// (shadow blobs under units, marks, stamps).
//
// A flat decal writes the sprite's quad once into its own mesh and hands it
// to the group-mesh pool. A projected decal (the default) asks the scene
// for the decal-target poly views whose box meets its own and either cuts
// their triangles to its quad (one transit mesh each, pooled when it can
// be) or, when dynamic or on a raw entity, re-draws their whole index
// lists; a texture matrix from world space puts the sprite's texture on
// them. A bump material or a dynamic flat decal draws as a plain sprite.
// Decals are built at their first draw after anything that could change
// them (the bone moved, the stamp byte, a target, the projection switch)
// and kept until invalidated. The view holds one reference to a private
// copy of the sprite's material, to its decal mesh and to each transit
// mesh; pooled transit meshes leave the pool before they go. Main thread;
// the target list, the clipper and the dynamic switch are process-wide and
// used by one build at a time.
#pragma once

#include "geometry/eMatrix.h"
#include "render/ePrimitive.h"
#include "render/eVideoMesh.h"
#include "visuals/eSpriteView.h"

#include <cstdint>
#include <vector>

class eMultiMesh;
class ePolyView;
class eTransitMesh;
struct eDecalTargetHit;
struct eSpriteVertex;
namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Render {
class eMaterial;
}

namespace Visuals {
extern Core::eConsoleVarOf<float> r_stampResolutionScale;
} // namespace Visuals

// One run of triangles a decal draws: a target's indices copied into the
// decal mesh, or a transit mesh with buffers of its own.
struct eDecalPiece
{
    eMultiMesh* mesh = nullptr;    // the target's mesh or the piece's transit mesh (held by the view)
    ePolyView* target = nullptr;   // counted; null for transit pieces
    Matrix34 world;
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
    int32_t subMesh = 0;           // whose vertex format is used
    uint8_t ownBuffers = 0;        // 1: the piece mesh's indices, 0: the decal mesh's
};

// The decal's pieces with the texture matrix that maps world positions
// onto the sprite's texture; vertex format 0x152 for its own quad.
class eDecalMesh : public eVideoMesh
{
public:
    explicit eDecalMesh(bool systemMemory);
    ~eDecalMesh() override;

    void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) override;

    // Every target reference dropped, the list emptied.
    void ClearPieces();
    // False once a target view has been taken away (view flag 0x4).
    bool PiecesValid() const;
    void SetFormat(uint32_t format, int32_t stride)
    {
        m_vertexFormat = format;
        m_vertexStride = stride;
        m_indicesPerPrimitive = 3;
    }

    std::vector<eDecalPiece> pieces;
    Matrix44 textureMatrix;
};

class eDecalView : public eSpriteView
{
public:
    enum eDecalFlag : uint16_t { OwnerShadow = 0x1, Dynamic = 0x2, Pooled = 0x4, Clipped = 0x8 };
    // In the orientation word beside "UseDirection".
    static constexpr int kProjected = 0x20;
    enum eKeyword : int32_t { KW_OwnerShadow = 859, KW_Dynamic = 860 };

    eDecalView();
    ~eDecalView() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override { return new eDecalView(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    void Refresh() override;
    void ApplyTexMod(TexMod& mod) override;
    int GetBoundingBox(Box3& box, const Matrix34& world) const override;
    void Render(Render::ePipeline* pipeline, const Matrix34& world) override;
    // The skeleton's per-view switch: projected or flat.
    void SetSwitch(bool on) override { SetProjected(on); }

    void SetProjected(bool on);
    // The skeleton calls it when the stamp byte changes.
    virtual void Rebuild() { Invalidate(); }
    // Built no more: the next draw builds again.
    void Invalidate();
    void CloneMaterial();
    void EnsureBuilt(const Matrix34& world);
    void Build(const Matrix34& world, bool rebuild);
    // The matrix scaled by r_stampResolutionScale in x and y unless the
    // sprite's animator scales; one process-wide result.
    const Matrix34& GetStampMatrix(const Matrix34& matrix) const;
    bool IsPlainSprite() const;
    bool IsProjected() const { return (m_orientation & kProjected) != 0; }

    uint16_t GetDecalFlags() const { return m_decalFlags; }
    void SetDecalFlag(uint16_t flag, bool on)
    {
        m_decalFlags = uint16_t(on ? m_decalFlags | flag : m_decalFlags & ~flag);
    }
    uint8_t GetStamp() const { return m_stamp; }
    void SetStamp(uint8_t stamp) { m_stamp = stamp; }
    Render::eMaterial* GetDecalMaterial() const { return m_material; }
    eDecalMesh* GetDecalMesh() const { return m_decalMesh; }
    const std::vector<eTransitMesh*>& GetTransitMeshes() const { return m_transits; }
    const Render::ePrimitive& GetTemplate() const { return m_template; }
    int32_t GetCachedCounter() const { return m_cachedCounter; }
    const Vector3& GetRelativeMin() const { return m_relativeMin; }
    const Vector3& GetRelativeMax() const { return m_relativeMax; }

    static eSDLKeywordList DecalKeywords();

private:
    void UpdatePooled();
    void DropTransitMeshes();
    void BuildFlat(const eSpriteVertex quad[4], const Matrix34& world);
    void PrepareTemplate();
    // The material as the group-mesh pool takes it: no deformation or texture matrix.
    void ResetMaterialForPool();
    bool ShadowModeHides() const;

    Render::eMaterial* m_material = nullptr;
    Render::ePrimitive m_template;
    int32_t m_cachedCounter = -1;
    eDecalMesh* m_decalMesh = nullptr;
    Vector3 m_relativeMin;
    Vector3 m_relativeMax;
    std::vector<eTransitMesh*> m_transits;
    uint16_t m_decalFlags = 0;
    uint8_t m_stamp = 0;
};

namespace Visuals {

void RegisterDecalViewKeywords();
void ReleaseDecalViewKeywords();

} // namespace Visuals
