// An entity's skeleton: the root bone of its tree, filed in the view pyramid.
//
// Besides the bones and views it owns through eBone, the skeleton keeps the
// link to its owner entity (not owned; the entity holds the skeleton), three
// world boxes (views, meshes, shadow footprint) that follow the owner, its
// place on the pyramid's list of changed skeletons and in the pyramid, the
// decal and shadow settings it passes to its views, the bone states of a
// saved game until they are restored, the scale bone, the texture-modifier
// data (which textures have variants, which texmods are configured and which
// are applied), the level-of-detail class and the interface highlight bits.
//
// A change anywhere in the tree marks the skeleton changed, which puts a
// skeleton with a live owner on the changed list; each update then shifts
// its boxes with the owner until its 0.4 s deadline (or a forced update)
// rebuilds them from the views and it leaves the list. Raw prototypes and
// the land entity are never tracked. Main thread only.
#pragma once

#include "animation/eBone.h"
#include "animation/eBoneState.h"
#include "animation/eView.h"
#include "core/eQuantTimer.h"
#include "core/eTags.h"
#include "geometry/eBox.h"
#include "geometry/spatial/eViewPyramid.h"
#include "render/eOcclusionQuery.h"
#include "visuals/eTexMod.h"

#include <memory>
#include <string>
#include <vector>

class eEntity;
class eLODClass;

// A texture-modifier entry: kind 0 applies to every texture that has the
// variant, kind 1 (resolved) to its own texture record only.
using eTexModEntry = TexModChoice;

class eSkeleton : public eBone, public SpatialPyramid::eViewObject, public Render::eOcclusionBoxOwner
{
public:
    enum eKeyword : int32_t {
        KW_BoneSave = 359,
        KW_WorkingViews = 360,
        KW_ViewVolume = 361,
        KW_Center = 362,
        KW_Extent = 363,
        KW_TexMods = 364,
        KW_CutBones = 365,
    };

    enum eSkeletonFlag : uint16_t {
        FlagShadowUpdate = 0x0001, // the shadow is asked to be drawn anew
        FlagUseDecal = 0x0002,
        FlagUseShadow = 0x0004,
        FlagInChangedList = 0x0008,
        FlagInPyramid = 0x0010,
        FlagChanged = 0x0020, // kept in the bone flags (eBone::FlagRootChanged)
        FlagViewVolume = 0x0040,
        FlagSpecialView = 0x0080,
        FlagHasExtent = 0x0100,
        FlagNoCastShadows = 0x0200,
        FlagNoGetShadows = 0x0400,
        FlagDecalReceiver = 0x0800,
        FlagHuman = 0x1000,
        FlagItem = 0x2000,
        FlagVehicle = 0x4000,
    };

    // View flag of a view none of whose textures has a variant.
    static constexpr uint32_t kViewNoTextureVariants = 0x2000;
    // View flag 0x10 of a special view, 0x4 of a view marked at removal.
    static constexpr uint32_t kViewSpecial = 0x10;
    static constexpr uint32_t kViewMarkedAtRemoval = 0x4;
    static constexpr const char* kScaleBoneName = "##scaleBone##";
    static constexpr float kRefreshPeriod = 0.4f;

    eSkeleton();
    ~eSkeleton() override;

    // ---- resource
    eBone* CreateEmpty() const override { return new eSkeleton(); }
    eSkeleton* CreateInstance() const { return new eSkeleton(); }
    void LoadBlock(int phase, eSDLReader& reader) override;
    // The bones' states against a reference skeleton (saved games).
    void SaveState(eSDLWriter& writer, eBone* reference);

    // ---- owner and queries
    eEntity* GetOwner() const { return m_owner; }
    void SetOwner(eEntity* owner) { m_owner = owner; }
    eBone* GetScaleBone(bool create);
    bool IsShownByInterfaceFlags() const;
    uint16_t GetSkeletonFlags() const;
    bool HasFlagBits(uint16_t bits) const { return (GetSkeletonFlags() & bits) != 0; }
    const Box3& GetViewBox() const { return m_viewBox; }
    const Box3& GetMeshBox() const { return m_meshBox; }
    const Box3& GetShadowBox() const { return m_shadowBox; }
    uint32_t GetSerial() const { return m_serial; }
    const Vector3& GetViewVolumeMin() const { return m_viewVolumeMin; }
    const Vector3& GetViewVolumeMax() const { return m_viewVolumeMax; }
    uint8_t GetDecalOrder() const { return m_decalOrder; }
    uint8_t morphStep = 0;

    // ---- boxes and the pyramid
    void SetChanged(bool on);
    void SetInChangedList(bool on);
    void SetInPyramid(bool on);
    virtual void OnChangedFlag();
    virtual void UpdateChangedListEntry();
    virtual void UpdatePyramidEntry();
    void UpdateBoundingBoxes();
    // True when settled (the boxes were rebuilt, or nothing needs tracking).
    bool UpdateBounds(bool force);
    // The phase key of the periodic full rebuild: the owner's slot, or one of
    // this skeleton's own (from its serial) for an owner without a slot.
    uint32_t RefreshPhaseKey() const;

    // ---- eBone and view-pyramid faces
    void OnTreeChanged() override;
    // The next refit measures the boxes again at once, not at the periodic
    // refresh (a sprite started late would stay culled until then).
    void OnLookChanged() override { m_lookChanged = true; }
    const Box3& GetWorldBox() const override { return m_viewBox; }
    const Box3& GetSecondBox() const override { return m_shadowBox; }
    uint16_t GetViewFlags() const override { return m_flags; }
    void SetViewFlags(uint16_t flags) override { m_flags = flags; }
    bool Refit(bool force) override { return UpdateBounds(force); }
    std::string GetDebugName() const override;
    const Box3& GetOcclusionBox(bool second) const override { return second ? m_shadowBox : m_viewBox; }
    Render::eOcclusionQuery* GetOcclusionQuery(int kind) const { return m_queries[kind ? 1 : 0]; }

    // ---- settings
    void SetDecal(bool on);
    void SetDecalOrder(uint8_t order);
    void SetShadow(bool on);
    void SetNoCastShadows(bool on) { SetSkeletonFlag(FlagNoCastShadows, on); }
    void SetNoGetShadows(bool on) { SetSkeletonFlag(FlagNoGetShadows, on); }
    void SetDecalReceiver(bool on) { SetSkeletonFlag(FlagDecalReceiver, on); }
    void RequestShadowUpdate() { SetSkeletonFlag(FlagShadowUpdate, true); }
    void SetLODClass(const std::string& name);
    const eLODClass* GetLODClass() const { return m_lodClass; }
    void SetLODClassPointer(const eLODClass* lodClass) { m_lodClass = lodClass; }
    // The "stamp", "shadow" and "texmods" properties, inside the owner's "view" section.
    void Describe();

    // ---- passes over all views of the tree (kind -1: all)
    void NotifyViews();
    void RefreshViews();
    void ReleaseViewResources();
    void RestoreViewResources();
    void BindSkins();
    void OnDefinitionLoaded();
    void OnRemoved();
    // Applies the saved bone states and working views, then drops them.
    void RestoreSavedState(bool restoreAnimations);
    bool HasSavedState() const { return m_saved != nullptr; }
    void TakeSavedState(eSkeleton& source) { m_saved = std::move(source.m_saved); }
    // Calls the visitor for every view of the kind, bone by bone depth first.
    template <class F> void ForEachView(int kind, const F& visit) { VisitViews(*this, kind, visit); }
    // The same over the subtree of one bone.
    template <class F> static void ForEachViewBelow(eBone& bone, int kind, const F& visit)
    {
        VisitViews(bone, kind, visit);
    }

    // ---- texture modifiers (eSkeletonTexMod.cpp)
    void UpdateTexMods(int mode);
    void ApplyTexMod(const eTag& name, bool morph);
    void ApplyTexModEntry(const eTexModEntry& entry, bool morph);
    void ApplyTexModList(const std::vector<eTexModEntry>& entries);
    eTag GetTexMod() const;
    bool IsUniformTexMod() const;
    eTag PickTexModAlternative(const eTag& name, bool* found);
    void AddTexModTwins(std::vector<eTexModEntry>& entries) const;
    void ReadTexModAlternatives(eSDLReader& reader);
    void ReadTexMod(eSDLReader& reader);
    void WriteTexMod(eSDLWriter& writer, const eSkeleton* reference) const;
    void DescribeTexMods();
    void ListTexModChoices(std::vector<std::string>& choices, const std::string* baseTexture) const;
    // The same without a skeleton: the choices depend only on the selection.
    static void ListTexModChoicesFor(std::vector<std::string>& choices, const std::string* baseTexture);

    struct eAlternative
    {
        eTag name;
        eTag alternative;
    };
    const std::vector<TextureVariants*>& GetTextureList() const { return m_textureList; }
    const std::vector<eAlternative>& GetTexModAlternatives() const { return m_alternatives; }
    const std::vector<eTexModEntry>& GetConfiguredTexMods() const { return m_configured; }
    const std::vector<eTexModEntry>& GetAppliedTexMods() const { return m_applied; }

    static bool EntriesEqual(const eTexModEntry& a, const eTexModEntry& b);
    static bool ArraysEqual(const std::vector<eTexModEntry>& a, const std::vector<eTexModEntry>& b);

    // The process-wide creation counter; the scene sets it to 0 at its start.
    static void ResetSerialCounter();

    static eSDLKeywordList Keywords();

protected:
    // The skeleton's own settings (from another skeleton only) and its queries.
    void CopyClassFields(const eBone& source, int flags) override;

private:
    struct eSavedBone
    {
        BoneState state;
    };
    struct eSavedState
    {
        std::vector<eSavedBone> bones;
        eTags workingViews;
        // Paths of the bones cut off since the skeleton was made.
        std::vector<std::string> cut;
    };

    // A visit may tell the root of a change, whose handler may reshape the
    // tree or let it go: each bone lives until its views and children are
    // visited, and its lists are read by place (they may move meanwhile).
    template <class F> static void VisitViews(eBone& bone, int kind, const F& visit)
    {
        const Bone::eHold hold(bone);
        for (size_t i = 0; i < bone.GetViews().size(); ++i) {
            eView* view = bone.GetViews()[i].view;
            if (view && (kind < 0 || view->GetType() == kind))
                visit(*view);
        }
        for (size_t i = 0; i < bone.GetChildren().size(); ++i)
            VisitViews(*bone.GetChildren()[i], kind, visit);
    }
    void SetSkeletonFlag(uint16_t flag, bool on) { m_flags = uint16_t(on ? (m_flags | flag) : (m_flags & ~flag)); }
    bool HasDecalView();
    void UpdateSpecialView();
    void ReadViewVolume(eSDLReader& reader);
    void RunTexModPass(TexMod& pass);

    // What each frame's bounds update of a moving skeleton reads and writes
    // stands together, ahead of the rest.
    eEntity* m_owner = nullptr;
    uint16_t m_flags = FlagUseDecal | FlagUseShadow;
    uint8_t m_decalOrder = 0;
    eQuantTimer m_refreshDeadline;
    bool m_lookChanged = false;
    // Where the view pyramid holds it: the boxes may be measured anew (by
    // anyone) before it moves or leaves, and a leave at the new centre would
    // miss the leaf that still points at it.
    bool m_filed = false;
    Vector3 m_filedCentre;
    Vector3 m_lastPosition;
    Box3 m_viewBox;
    Box3 m_meshBox;
    Box3 m_shadowBox;
    std::unique_ptr<eSavedState> m_saved;
    Vector3 m_viewVolumeMin;
    Vector3 m_viewVolumeMax;
    uint32_t m_serial = 0;
    std::vector<TextureVariants*> m_textureList;
    std::vector<eAlternative> m_alternatives;
    std::vector<eTexModEntry> m_configured;
    std::vector<eTexModEntry> m_applied;
    const eLODClass* m_lodClass = nullptr;
    Render::eOcclusionQuery* m_queries[2] = {nullptr, nullptr};
};

namespace Entity {

// The skeleton's keyword list.
void RegisterSkeletonKeywords();
void ReleaseSkeletonKeywords();

} // namespace Entity
