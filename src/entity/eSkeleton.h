// An entity's skeleton: the root of its bone tree, filed in the view pyramid.
//
// The skeleton wants to hear when anything in its tree moves (the notify-root
// flag): the first change after a refit puts it on the pyramid's list of
// pending refits, and the refit brings its boxes up to date with the tree's
// views (moving it in the pyramid while it is filed there) and clears the
// change flag. It runs the texture-modifier passes over its views and keeps
// what they chose. A saved game keeps the state of its bones as "BoneSave"
// blocks: read into a saved-state record and applied once the entity has
// spawned. The entity it belongs to is not owned. Main thread only.
#pragma once

#include "animation/eBone.h"
#include "animation/eBoneState.h"
#include "geometry/eBox.h"
#include "geometry/spatial/eViewPyramid.h"
#include "visuals/eTexMod.h"

#include <memory>
#include <string>
#include <vector>

class eGameEntity;

class eSkeleton : public eBone, public SpatialPyramid::eViewObject
{
public:
    eSkeleton();
    ~eSkeleton() override;

    enum eKeyword : int32_t { KW_BoneSave = 359 };

    eBone* CreateEmpty() const override { return new eSkeleton(); }
    // "BoneSave" blocks go to the saved-state record; the rest to the bone.
    void LoadBlock(int phase, eSDLReader& reader) override;
    // The changed handler: the first change after a refit asks for one.
    void OnTreeChanged() override;

    const Box3& GetWorldBox() const override { return m_worldBox; }
    const Box3& GetSecondBox() const override { return m_secondBox; }
    uint16_t GetViewFlags() const override { return m_viewFlags; }
    void SetViewFlags(uint16_t flags) override { m_viewFlags = flags; }
    bool Refit(bool force) override;
    std::string GetDebugName() const override;

    eGameEntity* GetEntity() const { return m_entity; }
    void SetEntity(eGameEntity* entity) { m_entity = entity; }

    // eView::BindToSkeleton on every view of the tree.
    void NotifyViews();
    // Lets every view find the alternatives of its textures.
    void CollectTextureVariants();
    // Asks every view to take the tag's textures (an empty tag: the plain
    // ones); the first invalid request is a warning naming the entity.
    // Answers whether any texture changed.
    bool ApplyTextureModifier(const eTag& tag, bool morph);

    // ---- saved state
    // A "BoneSave" block for every bone of the tree, headed by its path and
    // holding what differs from the bone of that path in the reference
    // skeleton; the top bone only when it has animators to keep.
    void WriteBoneStates(eSDLWriter& writer, eBone* reference);
    // Applies the records read (animators only with an owner) and drops
    // them; a record whose bone is gone is a warning naming where it was read.
    void RestoreSavedState(bool restoreAnimations);
    bool HasSavedState() const { return m_saved != nullptr; }
    // The source's records become this skeleton's (a replaced skeleton).
    void TakeSavedState(eSkeleton& source) { m_saved = std::move(source.m_saved); }
    // The bone that carries the entity's scale, when the tree has one; saved paths start below it.
    eBone* GetScaleBone();

    const std::vector<TexModChoice>& GetTexModChoices() const { return m_texModChoices; }
    const std::vector<TextureVariants*>& GetTextureVariants() const { return m_textureVariants; }

    static eSDLKeywordList Keywords();

private:
    struct eSavedBone
    {
        BoneState state;
        std::string location; // the file and line it was read from
    };

    void PassOverViews(TexMod& mod);

    eGameEntity* m_entity = nullptr;
    Box3 m_worldBox;
    Box3 m_secondBox;
    uint16_t m_viewFlags = 0;
    std::vector<TexModChoice> m_texModChoices;
    std::vector<TextureVariants*> m_textureVariants;
    std::unique_ptr<std::vector<eSavedBone>> m_saved;
};

namespace Entity {

// The skeleton's keyword list ("BoneSave").
void RegisterSkeletonKeywords();
void ReleaseSkeletonKeywords();

} // namespace Entity
