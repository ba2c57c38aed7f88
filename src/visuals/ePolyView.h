// Poly views: the view that shows one multi-mesh on a bone (type 5).
//
// The resource layer reads a ".ply" file's four-byte tag and makes an
// ePolyView for "EPLY" or an eBigPolyView (eBigPolyView.h) for "BPLY"; Read
// then takes the rest of the file, from just after the tag, into the view's
// mesh (ReadMesh, a fatal data error naming the file when it is malformed).
// Both cast and receive shadows and count for their bone's box.
//
// A poly view queues its mesh for drawing under the bone's world matrix,
// keeps the mesh in step with the skeleton (skin bones, the group-mesh pool,
// the decals lying on it, refitted when its bone's change counter moves),
// applies texture modifiers and texture morphs to the mesh's materials,
// answers the decal builder which of its meshes lie under a decal, and lets
// animations write the mesh's vertices and texture shift. The view holds one
// reference to its mesh; copies share it unless the copy mode asks for a
// clone. Main thread (or the render thread while it draws).
#pragma once

#include "animation/eView.h"
#include "core/eTag.h"

#include <cstdint>
#include <string>
#include <vector>

class eMultiMesh;
struct eDecalTargets;

class ePolyView : public eView
{
public:
    explicit ePolyView(const std::string& name = std::string());
    ~ePolyView() override;

    void Read(IO::eStream& stream) override;
    eResource* CreateEmpty() const override;
    // The view's copy, then the mesh shared or cloned; the last mesh animation is not copied.
    eResource* CopyFrom(const eResource& source, int flags) override;
    // A view that lost its bone drops its queued mesh changes; one that got
    // a bone marks its poly mesh as taken.
    void OnOwnerChanged() override;
    // The mesh's skin bones bound to the tree of the view's bone.
    void BindToSkeleton(eBone* root) override;
    void Refresh() override;
    int GetType() const override { return TypePoly; }
    void ApplyTexMod(TexMod& mod) override;
    void ReleaseDeviceResources() override;
    void RestoreDeviceResources() override;
    // The mesh's local box (BoxLocal); BoxNone without a mesh.
    int GetBoundingBox(Box3& box, const Matrix34& world) const override;
    void Render(Render::ePipeline* pipeline, const Matrix34& world) override;
    eAnimatedMesh* GetAnimatedMesh() override;
    void CollectBitmaps(std::vector<eBitmap*>& bitmaps) const override;
    void SetLastMeshAnimation(const eTag& name, int32_t frame) override;

    // A big map mesh's view.
    virtual bool IsBigView() const { return false; }
    // Appends a hit when the view is a decal target under the volume.
    virtual void CollectDecalTargets(eDecalTargets& targets, const Matrix34& world);

    // A fresh poly mesh filled from the chunks of the stream.
    virtual void ReadMesh(IO::eStream& stream);
    eMultiMesh* GetMesh() const { return m_mesh; }
    // Takes over the caller's reference: the decals around the old mesh
    // refit, the subtree's meshes leave the group-mesh pool and come back
    // with the new one, and the last mesh animation is forgotten.
    void SetMesh(eMultiMesh* mesh);
    // The mesh of the source view, shared or (copy flag 0x2) cloned.
    void ShareMesh(const ePolyView& source, int flags);
    // The next draw refits and stamps as if the bone had moved.
    void Invalidate() { m_cachedChangeCounter = -1; }
    // The bone's change counter as seen now (the pool calls it when it pools the view).
    void SyncChangeCounter();
    int16_t GetCachedChangeCounter() const { return m_cachedChangeCounter; }
    // The decal views of every entity around the mesh rebuild (decal targets in play only).
    void RefitDecalsInArea();

    const eTag& GetLastMeshAnimation() const override { return m_lastMeshAnimation; }
    int32_t GetLastMeshAnimationFrame() const override { return m_lastMeshAnimationFrame; }
    const std::string& GetResourceName() const { return m_resourceName; }

    // The poly views of a subtree the group-mesh pool takes: of the type
    // (any when negative), not on the water layer, not big, not "NoGroupMesh".
    static void CollectPoolViews(eBone& bone, std::vector<ePolyView*>& views, int type);

protected:
    std::string m_resourceName;

private:
    // What animations write into the mesh, forwarded to it.
    class eMeshAccess : public eAnimatedMesh
    {
    public:
        explicit eMeshAccess(ePolyView& view) : m_view(view) {}
        void Refresh() override;
        int GetVertexCount() const override;
        int GetVertexSize() const override;
        bool HasPositionsOnly() const override { return false; }
        uint8_t* LockVertices(int first, int count) override;
        void UnlockVertices() override;
        void SetLocalBox(const Vector3& minimum, const Vector3& maximum) override;
        void SetTextureShift(float u, float v) override;

    private:
        ePolyView& m_view;
    };

    void ApplyTexModToSubMesh(TexMod& mod, size_t index, bool pooled);

    eTag m_lastMeshAnimation;
    int32_t m_lastMeshAnimationFrame = -1;
    eMultiMesh* m_mesh = nullptr;
    int16_t m_cachedChangeCounter = 0;
    eMeshAccess m_access{*this};
};

namespace Visuals {

// Installs the makers of both poly view kinds; the release drops them.
void RegisterPolyViewResources();
void ReleasePolyViewResources();
// v_boxMesh and the poly views' parts of the bones' services (decal refits
// and targets); part of the view factory's registration.
void RegisterPolyViewServices();
void ReleasePolyViewServices();

} // namespace Visuals
