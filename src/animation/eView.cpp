/*
 * Reads the settings that views of every kind share and gives neutral answers to the virtual calls
 * a kind leaves alone. Loading runs in phases: the start takes an optional name, each call in
 * between takes at most one keyword, and the end settles the ground layer. RegisterViewKeywords
 * must have filled the keyword list before blocks are read. Loading, owner changes and show
 * requests all edit one flag word, which a copy takes over whole.
 */
#include "animation/eView.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_keywordNodes[13];
// The order must match eKeyword, because ids are handed out by position: "Fire" at index 9 becomes
// 90 + 9 = 99, which is KW_Fire.
const char* const kKeywordNames[13] = {"Layer",       "Ground",      "Visible",       "Name",
                                       "NotifyOwner", "NoCastShadows", "NoGetShadows", "DecalTarget",
                                       "DecalTargetDynamic", "Fire",  "NoGroupMesh",   "Delay",
                                       "NightOnly"};

Core::eConsoleVarBool r_ignoreNoGroupMesh("r_ignoreNoGroupMesh", false, "views ignore \"NoGroupMesh\"");

Views::NightQuery g_nightQuery = nullptr;
uint32_t g_drawFlags = 0;

} // namespace

namespace Views {

uint32_t GetDrawFlags()
{
    return g_drawFlags;
}

void SetDrawFlags(uint32_t flags)
{
    g_drawFlags = flags;
}

bool IgnoresNoGroupMesh()
{
    return r_ignoreNoGroupMesh.value;
}

void SetNightQuery(NightQuery query)
{
    g_nightQuery = query;
}

bool IsNight()
{
    // Without an installed query this is false, so night-only views stay unshown.
    return g_nightQuery && g_nightQuery();
}

void RegisterViewKeywords()
{
    for (int i = 0; i < 13; ++i)
        eSDLKeyword::Register(g_keywordNodes[i], g_keywords, kKeywordNames[i], eView::KW_Layer + i);
    r_ignoreNoGroupMesh.Register();
}

void ReleaseViewKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Views

eSDLKeywordList eView::Keywords()
{
    return g_keywords;
}

// On true the list stays pushed, since the caller still has to read the keyword with it and then
// pop it. On false it is already popped, so the common handling starts with the reader's lists as
// they were.
bool eView::BeginOwnKeyword(int phase, eSDLReader& reader, eSDLKeywordList keywords)
{
    if (phase == 0) {
        reader.PushKeywords(keywords);
        if (reader.Peek(SDL::kKeyword))
            return true;
        reader.PopKeywords();
    }
    // The qualified name matters: a virtual call would land in the kind's own LoadBlock, which may
    // have called here, and recurse.
    eView::LoadBlock(phase, reader);
    return false;
}

void eView::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseStart) {
        eResource::LoadBlock(phase, reader);
        // A view block may start with its name.
        if (reader.Peek(SDL::kIdentifier) || reader.Peek(SDL::kString) || reader.Peek(SDL::kInteger))
            m_name = eTag(reader.ReadToken(0).Text());
        return;
    }
    if (phase == PhaseEnd) {
        eResource::LoadBlock(phase, reader);
        // Settled only at the end so that "Layer" and "Ground" may come in either order. A layer
        // given by name wins; a ground view still at -1 gets layer 3.
        if ((m_flags & FlagGround) && m_layer == -1)
            m_layer = kLayerGround;
        return;
    }

    reader.PushKeywords(Keywords());
    // The view's list has to come off before the base class reads, so that it meets the reader
    // without these keywords.
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
        return;
    }
    switch (reader.ReadKeyword()) {
    case KW_Layer: {
        const int layer = GetLayerId(reader.ReadIdentifier().c_str());
        // The table's special negative ids are refused along with unknown names: "zpass" (-4)
        // raises the error just as -1 does.
        if (layer < 0)
            reader.RaiseError("eView", __LINE__, "Unknown layer");
        m_layer = layer;
        break;
    }
    case KW_Ground:
        m_flags |= FlagGround;
        break;
    case KW_Visible:
        SetFlag(FlagHidden, !reader.ReadOptionalBool());
        break;
    case KW_Name:
        m_name = eTag(reader.ReadString());
        break;
    case KW_NotifyOwner:
        m_flags |= FlagNotifyOwner;
        break;
    case KW_NoCastShadows:
        m_flags &= ~uint32_t(FlagCastsShadows);
        break;
    case KW_NoGetShadows:
        m_flags &= ~uint32_t(FlagGetsShadows);
        break;
    case KW_DecalTarget:
        m_flags |= FlagDecalTarget;
        break;
    case KW_DecalTargetDynamic:
        m_flags |= FlagDecalTargetDynamic;
        break;
    case KW_Fire:
        // Fire implies night-only, so SetShown holds such a view back by day without a separate
        // "NightOnly".
        m_flags |= FlagFire | FlagNightOnly;
        break;
    case KW_NoGroupMesh:
        // The console variable is read at load time and decides the stored flag; when it is on,
        // the keyword clears the flag.
        SetFlag(FlagNoGroupMesh, !r_ignoreNoGroupMesh.value);
        break;
    case KW_Delay:
        m_delay = SecondsToMs(reader.ReadFloat());
        break;
    case KW_NightOnly:
        m_flags |= FlagNightOnly;
        break;
    default:
        break;
    }
    reader.PopKeywords();
}

eResource* eView::CreateEmpty() const
{
    return new eView();
}

// The source must be an eView, as the cast is unchecked. The owner link and the named render
// states are not copied here.
eResource* eView::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const eView& view = static_cast<const eView&>(source);
    m_name = view.m_name;
    m_layer = view.m_layer;
    m_delay = view.m_delay;
    m_flags = view.m_flags;
    return this;
}

void eView::OnOwnerChanged()
{
    UpdateFromOwner();
}

void eView::WriteSyncState(eSyncer&)
{
}

void eView::BindToSkeleton(eBone*)
{
}

void eView::Refresh()
{
}

int eView::GetType() const
{
    return TypePlain;
}

void eView::SetShown(int request)
{
    if (request & RequestShow) {
        // A show request by day clears the flag of a night-only view, even one shown until then.
        // The answer is taken at the request, so nightfall alone does not change it.
        const bool shown = !(m_flags & FlagNightOnly) || (g_nightQuery && g_nightQuery());
        SetFlag(FlagShown, shown);
    }
    if (request & RequestHide)
        m_flags &= ~uint32_t(FlagShown);
}

void eView::ApplyTexMod(TexMod&)
{
}

void eView::UpdateFromOwner()
{
    // A detached view keeps the flag from its last owner, and with it the copy mode.
    if (!m_owner)
        return;
    // The name alone counts: "commonmesh" is written without a value.
    SetFlag(FlagCommonMesh, m_owner->GetParamsValue(eTag("commonmesh")) || m_owner->GetParamsValue(eTag("align")));
}

void eView::ReleaseDeviceResources()
{
}

void eView::RestoreDeviceResources()
{
}

int eView::GetBoundingBox(Box3&, const Matrix34&) const
{
    return BoxNone;
}

void eView::Render(Render::ePipeline*, const Matrix34&)
{
}

// Replacing a stored value in place keeps one entry per name, which lets GetRenderState stop at
// its first match.
void eView::SetRenderState(const eTag& name, int32_t value)
{
    for (auto& [tag, stored] : m_renderStates)
        if (tag == name) {
            stored = value;
            return;
        }
    m_renderStates.emplace_back(name, value);
}

int32_t eView::GetRenderState(const eTag& name) const
{
    for (const auto& [tag, stored] : m_renderStates)
        if (tag == name)
            return stored;
    return 0;
}

void eView::MarkLookChanged()
{
    m_flags &= ~uint32_t(FlagLookCached);
    // Without an owner, clearing the cache bit is all that happens.
    eBone* bone = m_owner;
    if (!bone)
        return;
    // The root's change handler may let the owner go, and this view with it,
    // take this view off it or hang it on another tree: both live until the
    // end, the look goes to the tree the bone is in by then (the view may
    // have no owner now), and a root let go hears nothing more.
    eHoldIfCounted<eView> self(*this);
    Bone::eHold owner(*bone);
    bone->NotifyRootChanged(true);
    Bone::eHold root(bone->GetRoot());
    if (!root.OwnerLetGo())
        bone->GetRoot()->OnLookChanged();
}

const eTag& eView::GetLastMeshAnimation() const
{
    // Static because the function returns a reference, which must outlive the call.
    static const eTag none;
    return none;
}
