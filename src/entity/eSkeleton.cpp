#include "entity/eSkeleton.h"

#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_boneSaveNode;
const char* const kScaleBoneName = "##scaleBone##";

void WriteStatesBelow(eSDLWriter& writer, eBone& bone, eBone& start, eBone* reference)
{
    BoneState state;
    state.BuildPath(bone, &start);
    bone.SaveState(state, reference);
    if (&bone != &start || !state.animators.empty()) {
        writer.OpenBlock(eSkeleton::KW_BoneSave);
        state.Write(writer);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    for (eBone* child : bone.GetChildren())
        WriteStatesBelow(writer, *child, start, reference);
}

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

// ---- saved state

namespace Entity {

void RegisterSkeletonKeywords()
{
    eSDLKeyword::Register(g_boneSaveNode, g_keywords, "BoneSave", eSkeleton::KW_BoneSave);
}

void ReleaseSkeletonKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity

eSDLKeywordList eSkeleton::Keywords()
{
    return g_keywords;
}

void eSkeleton::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0) {
        eBone::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(Keywords());
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eBone::LoadBlock(phase, reader);
        return;
    }
    reader.ReadKeyword();
    reader.PopKeywords();
    if (!m_saved)
        m_saved = std::make_unique<std::vector<eSavedBone>>();
    eSavedBone saved;
    saved.location = reader.CurrentLexer().Location();
    saved.state.Read(reader);
    m_saved->push_back(std::move(saved));
}

eBone* eSkeleton::GetScaleBone()
{
    const std::vector<eBone*>& children = GetChildren();
    if (!children.empty() && children.front()->GetNameTag() == eTag(kScaleBoneName))
        return children.front();
    return nullptr;
}

void eSkeleton::WriteBoneStates(eSDLWriter& writer, eBone* reference)
{
    eBone* start = GetScaleBone();
    if (!start)
        start = this;
    eBone* referenceStart = reference;
    if (eSkeleton* skeleton = dynamic_cast<eSkeleton*>(reference))
        if (eBone* scale = skeleton->GetScaleBone())
            referenceStart = scale;
    writer.PushKeywords(Keywords());
    WriteStatesBelow(writer, *start, *start, referenceStart);
    writer.PopKeywords();
}

void eSkeleton::RestoreSavedState(bool restoreAnimations)
{
    if (!m_saved)
        return;
    if (!m_entity)
        restoreAnimations = false;
    eBone* start = GetScaleBone();
    if (!start)
        start = this;
    for (const eSavedBone& saved : *m_saved) {
        eBone* bone = BoneState::FindBone(saved.state, start);
        if (!bone) {
            // The skeleton changed since the game was saved; the other bones still load.
            Core::LogWarningString("eSkeleton", __LINE__,
                                   (Core::format("BoneSave \"%1%\": no such bone in the skeleton (%2%)") %
                                    saved.state.path % saved.location)
                                       .str());
            continue;
        }
        bone->LoadState(saved.state, restoreAnimations);
    }
    m_saved.reset();
    InvalidateWorldMatrix();
}
