#include "entity/eSkeleton.h"

#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eFormat.h"

namespace {

template <class F> void ForEachView(eBone& bone, const F& visit)
{
    for (const eBone::eViewEntry& entry : bone.GetViews())
        if (entry.view)
            visit(*entry.view);
    for (eBone* child : bone.GetChildren())
        ForEachView(*child, visit);
}

} // namespace

eSkeleton::eSkeleton()
{
    SetFlag(FlagNotifyRoot, true);
}

eSkeleton::~eSkeleton()
{
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    if (m_viewFlags & FlagPending)
        pyramid.RemovePending(this);
    if (m_viewFlags & FlagRegistered)
        pyramid.Remove(this, m_worldBox.Center());
}

void eSkeleton::OnTreeChanged()
{
    if (m_viewFlags & FlagPending)
        return;
    m_viewFlags |= FlagPending;
    SpatialPyramid::GetViewPyramid().AddChanged(this);
}

bool eSkeleton::Refit(bool)
{
    const Vector3 oldCentre = m_worldBox.Center();
    Box3 box;
    if (!GetBoundingBox(box, false))
        box = Box3(GetWorldPosition(), GetWorldPosition());
    m_worldBox = box;
    m_secondBox = box;
    if (m_viewFlags & FlagRegistered)
        SpatialPyramid::GetViewPyramid().Move(this, oldCentre, m_worldBox.Center());
    SetNotifyFlag(false);
    return true;
}

std::string eSkeleton::GetDebugName() const
{
    // The entity's own label ([id], {definition}) comes with the entity classes.
    return m_entity ? std::string("(entity)") : std::string("NULL!");
}

void eSkeleton::NotifyViews()
{
    ForEachView(*this, [this](eView& view) { view.BindToSkeleton(this); });
}

void eSkeleton::PassOverViews(TexMod& mod)
{
    ForEachView(*this, [&mod](eView& view) { view.ApplyTexMod(mod); });
}

void eSkeleton::CollectTextureVariants()
{
    TexMod pass(&m_texModChoices, &m_textureVariants, nullptr, TexMod::FlagCollect);
    PassOverViews(pass);
}

bool eSkeleton::ApplyTextureModifier(const eTag& tag, bool morph)
{
    TexModChoice request{0, tag, nullptr};
    TexMod pass(&m_texModChoices, &m_textureVariants, &request, morph ? TexMod::FlagMorph : 0);
    PassOverViews(pass);
    if (!pass.firstError.empty())
        Core::LogWarning(__FILE__, __LINE__, Core::format("%1% (%2%)") % pass.firstError % GetDebugName());
    return pass.changed != 0;
}
