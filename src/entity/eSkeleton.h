// An entity's skeleton: the root of its bone tree, filed in the view pyramid.
//
// The skeleton wants to hear when anything in its tree moves (the notify-root
// flag): the first change after a refit puts it on the pyramid's list of
// pending refits, and the refit brings its boxes up to date with the tree's
// views (moving it in the pyramid while it is filed there) and clears the
// change flag. It runs the texture-modifier passes over its views and keeps
// what they chose. The entity it belongs to is not owned. Main thread only.
#pragma once

#include "animation/eBone.h"
#include "geometry/eBox.h"
#include "geometry/spatial/eViewPyramid.h"
#include "visuals/eTexMod.h"

#include <string>
#include <vector>

class eGameEntity;

class eSkeleton : public eBone, public SpatialPyramid::eViewObject
{
public:
    eSkeleton();
    ~eSkeleton() override;

    eBone* CreateEmpty() const override { return new eSkeleton(); }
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

    const std::vector<TexModChoice>& GetTexModChoices() const { return m_texModChoices; }
    const std::vector<TextureVariants*>& GetTextureVariants() const { return m_textureVariants; }

private:
    void PassOverViews(TexMod& mod);

    eGameEntity* m_entity = nullptr;
    Box3 m_worldBox;
    Box3 m_secondBox;
    uint16_t m_viewFlags = 0;
    std::vector<TexModChoice> m_texModChoices;
    std::vector<TextureVariants*> m_textureVariants;
};
