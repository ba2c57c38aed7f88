// The view base: the visible part of an entity that hangs on one bone (a
// mesh, a sprite, a decal, a light, a particle emitter).
//
// A view carries its name, render layer, owner bone, a delay and a flag word,
// reads the keywords every view kind shares, and fixes the virtual interface
// through which bones, skeletons, entities, the scene and the renderer drive
// every kind. It sits beside the bone because the two need each other: a bone
// owns, copies and draws its views, and a view reads its bone. The kinds and
// the factory that makes them by keyword (CreateView) belong to the meshes
// module above. Views are counted; a bone's view entry holds one reference,
// the owner link is not one. Main thread only.
#pragma once

#include "animation/eLayerNames.h"
#include "core/eTag.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <utility>
#include <vector>

class eBitmap;
class eBone;
class eSyncer;
struct Vector3;
class TexMod;
struct Box3;
struct Matrix34;
namespace Render {
class ePipeline;
}

// What animations change in the mesh of a view (poly views): mesh-animation
// data writes vertex ranges and the box, UV animations shift the texture
// coordinates.
class eAnimatedMesh
{
public:
    virtual ~eAnimatedMesh() = default;
    // Brings the mesh's data up to date before it is changed.
    virtual void Refresh() = 0;
    virtual int GetVertexCount() const = 0;
    virtual int GetVertexSize() const = 0;
    // The mesh keeps positions only: animation data writes the first 12 bytes of each vertex.
    virtual bool HasPositionsOnly() const = 0;
    // The bytes of vertices first .. first + count - 1 for writing; null when
    // they cannot be locked. Each lock is paired with one unlock.
    virtual uint8_t* LockVertices(int first, int count) = 0;
    virtual void UnlockVertices() = 0;
    virtual void SetLocalBox(const Vector3& minimum, const Vector3& maximum) = 0;
    // Switches the texture-coordinate shift on with this shift.
    virtual void SetTextureShift(float u, float v) = 0;
};

class eView : public eResource
{
public:
    enum eType : int {
        TypePlain = 0,
        TypeSprite = 1, // sprite and decal views
        TypeParticle = 2,
        TypeLight = 3,
        TypePoly = 5, // poly and big poly views
        TypeMeshDecalPool = 6,
    };

    enum eFlag : uint32_t {
        FlagShown = 0x00001,
        FlagHasBox = 0x00002,       // counts for the bone's bounding box
        FlagKindState = 0x00004,    // particle views: exhausted
        FlagHidden = 0x00008,       // "Visible" 0
        FlagGround = 0x00010,
        FlagNotifyOwner = 0x00020,
        FlagKindOption = 0x00040,   // sprite views: "AutoVisible"
        FlagLookCached = 0x00080,   // cleared whenever the look changes
        FlagCastsShadows = 0x00100,
        FlagGetsShadows = 0x00200,
        FlagHiddenBySkeleton = 0x00400,
        FlagFire = 0x00800,
        FlagNightOnly = 0x01000,
        FlagDecalTarget = 0x04000,
        FlagDecalTargetDynamic = 0x08000,
        FlagNoGroupMesh = 0x10000,
        FlagCommonMesh = 0x20000,   // the owner has "commonmesh" or "align"
    };

    // SetShown requests.
    enum eShowRequest : int { RequestShow = 0x1, RequestHide = 0x2, RequestRestart = 0x4 };
    // GetBoundingBox answers.
    enum eBoxAnswer : int { BoxNone = 0, BoxLocal = 1, BoxWorld = 2 };

    static constexpr int kLayerGround = 3;
    // Keyword ids of the view block.
    enum eKeyword : int32_t {
        KW_Layer = 90,
        KW_Ground,
        KW_Visible,
        KW_Name,
        KW_NotifyOwner,
        KW_NoCastShadows,
        KW_NoGetShadows,
        KW_DecalTarget,
        KW_DecalTargetDynamic,
        KW_Fire,
        KW_NoGroupMesh,
        KW_Delay,
        KW_NightOnly,
    };

    eView() = default;
    ~eView() override = default;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override;
    // The resource part, then name, layer, delay and the whole flag word.
    eResource* CopyFrom(const eResource& source, int flags) override;

    // Called by the bone after attaching; the base re-reads the owner.
    virtual void OnOwnerChanged();
    virtual void WriteSyncState(eSyncer& syncer);
    virtual void BindToSkeleton(eBone* root);
    // Reload or rebuild what the view draws.
    virtual void Refresh();
    virtual int GetType() const;
    // Request bits eShowRequest; hiding runs after showing when both are given.
    virtual void SetShown(int request);
    virtual void ApplyTexMod(TexMod& mod);
    // Flag 0x20000 from the owner's parameters "commonmesh" and "align".
    virtual void UpdateFromOwner();
    // Engine events 103 (before a device reset) and 104 (after it).
    virtual void ReleaseDeviceResources();
    virtual void RestoreDeviceResources();
    // eBoxAnswer; BoxLocal fills the box in the view's own frame.
    virtual int GetBoundingBox(Box3& box, const Matrix34& world) const;
    // Queues the view's drawing for this frame.
    virtual void Render(Render::ePipeline* pipeline, const Matrix34& world);
    // The mesh animations change; null for views without one.
    virtual eAnimatedMesh* GetAnimatedMesh() { return nullptr; }
    // Appends the bitmaps the view draws with (a view may name one twice).
    virtual void CollectBitmaps(std::vector<eBitmap*>& bitmaps) const { (void)bitmaps; }
    // The state animation whose mesh data last went to this view, and the
    // number of the key frame that carried it (the poly view keeps them).
    virtual void SetLastMeshAnimation(const eTag& name, int32_t frame) { (void)name; (void)frame; }
    // What SetLastMeshAnimation kept (saved games keep it); the empty name
    // and -1 for views that keep nothing.
    virtual const eTag& GetLastMeshAnimation() const;
    virtual int32_t GetLastMeshAnimationFrame() const { return -1; }

    // The copy mode a bone copies this view with.
    int GetCopyMode() const { return (m_flags & FlagCommonMesh) ? 6 : 2; }

    const eTag& GetName() const { return m_name; }
    void SetName(const eTag& name) { m_name = name; }
    int GetLayer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }
    eBone* GetOwner() const { return m_owner; }
    // The bone's side of attaching and detaching; callers then run OnOwnerChanged.
    void SetOwner(eBone* owner) { m_owner = owner; }
    int32_t GetDelay() const { return m_delay; }
    // The start delay counts down in milliseconds (effects): 0 due, negative started.
    void SetDelay(int32_t delay) { m_delay = delay; }
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    // The look changed: the cache bit goes and the owner's root hears of it.
    void MarkLookChanged();
    // Named render states the view's drawing hands the meshes ("highlight":
    // the player controller's highlight value); 0 when never set.
    void SetRenderState(const eTag& name, int32_t value);
    int32_t GetRenderState(const eTag& name) const;

    static eSDLKeywordList Keywords();

protected:
    // A kind's own keyword list at phase 0: pushed, and true when the next
    // token is one of it (the caller reads it and pops the list); otherwise
    // the common view handling of the phase, and false.
    bool BeginOwnKeyword(int phase, eSDLReader& reader, eSDLKeywordList keywords);

    eTag m_name;
    int m_layer = -1;
    eBone* m_owner = nullptr;
    int32_t m_delay = 0;
    uint32_t m_flags = 0;
    std::vector<std::pair<eTag, int32_t>> m_renderStates;
};

namespace Views {

// Whether the current environment is night (night-only views show only then);
// the environment installs it, none means day.
using NightQuery = bool (*)();
void SetNightQuery(NightQuery query);
bool IsNight();

// The view-draw flags word the views' draw code reads: 0 in a plain draw,
// DrawHelperView while a mission helper's editor view draws.
enum : uint32_t { DrawHelperView = 4 };
uint32_t GetDrawFlags();
void SetDrawFlags(uint32_t flags);

// r_ignoreNoGroupMesh: "NoGroupMesh" is ignored (views and entities).
bool IgnoresNoGroupMesh();

// The view keyword list and r_ignoreNoGroupMesh; the release empties the list.
void RegisterViewKeywords();
void ReleaseViewKeywords();

} // namespace Views
