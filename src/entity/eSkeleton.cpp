/*
 * Runs the root bone of an entity's tree: it keeps the world boxes used by the view pyramid,
 * passes decal and shadow settings down to the views, and saves and restores bone states. A tree
 * change raises the root's changed flag, which files the skeleton on the pyramid's changed list;
 * UpdateBounds then shifts or rebuilds the boxes and moves the pyramid entry. Loading a saved game
 * only collects states, cuts and view names in m_saved, and RestoreSavedState applies them later
 * to the finished tree. The flag bits in m_flags record which lists hold the skeleton, so they
 * must change together with those lists.
 */
#include "entity/eSkeleton.h"

#include "animation/eView.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eSDLReader.h"
#include "geometry/eSDLTypes.h"
#include "data/eSDLWriter.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eLODControl.h"
#include "entity/terrain/eTerritory.h"
#include "render/eRenderEnvironment.h"
#include "scene/eSceneState.h"
#include "visuals/eDecalView.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMultiMesh.h"
#include "visuals/ePolyView.h"

#include <algorithm>
#include <cmath>

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[7];
// The position in this table sets the keyword id, counted from KW_BoneSave, so the order must
// match eKeyword: "ViewVolume" at index 2 gets 359 + 2 = 361.
const char* const kKeywordNames[7] = {"BoneSave", "WorkingViews", "ViewVolume", "Center", "Extent", "TexMods",
                                      "CutBones"};

uint32_t g_serialCounter = 0;

// How far the shadow rays of the four top corners reach.
constexpr float kShadowReach = 10000.0f;

// Writes parents before their children, each with its path relative to start. The start bone gets
// a block only when its state holds animators; bones below it are written regardless.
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

// The reference's bones below bone that the skeleton (from start) no longer
// has, each the top of what went: a cut bone does not come back on loading.
void CollectCutBones(const eBone& bone, const eBone& referenceStart, eBone& start, std::vector<std::string>& cut)
{
    for (const eBone* child : bone.GetChildren()) {
        BoneState state;
        state.BuildPath(*child, &referenceStart);
        // The search stops at the first missing bone. If an arm and the hand below it are both
        // gone, only the arm's path is listed, since cutting the arm takes the hand with it.
        if (!BoneState::FindBone(state, &start))
            cut.push_back(state.path);
        else
            CollectCutBones(*child, referenceStart, start, cut);
    }
}

} // namespace

eSkeleton::eSkeleton()
{
    SetNameTag(eTag("root"));
    SetFlag(FlagNotifyRoot, true);
    m_serial = g_serialCounter++;
}

eSkeleton::~eSkeleton()
{
    m_saved.reset();
    for (Render::eOcclusionQuery*& query : m_queries)
        if (query) {
            query->Drop();
            query = nullptr;
        }
    // The flag is cleared before the update because UpdateChangedListEntry and UpdatePyramidEntry
    // read it to choose between adding and removing. Without these calls the pyramid would keep a
    // pointer to a destroyed skeleton.
    if (m_flags & FlagInChangedList) {
        m_flags &= uint16_t(~FlagInChangedList);
        UpdateChangedListEntry();
    }
    if (m_flags & FlagInPyramid) {
        m_flags &= uint16_t(~FlagInPyramid);
        UpdatePyramidEntry();
    }
}

void eSkeleton::ResetSerialCounter()
{
    g_serialCounter = 0;
}

uint16_t eSkeleton::GetSkeletonFlags() const
{
    // The changed state lives in the bone flags, so the bit of the same meaning in m_flags is
    // masked out and filled in from there.
    return uint16_t((m_flags & ~FlagChanged) | ((GetFlags() & FlagRootChanged) ? FlagChanged : 0));
}

std::string eSkeleton::GetDebugName() const
{
    return eEntity::GetDebugName(m_owner);
}

// ---- resource

void eSkeleton::CopyClassFields(const eBone& source, int flags)
{
    eBone::CopyClassFields(source, flags);
    const eSkeleton* from = dynamic_cast<const eSkeleton*>(&source);
    if (!from || (flags & CopyWithoutViews))
        return;
    m_alternatives = from->m_alternatives;
    m_textureList = from->m_textureList;
    m_configured = from->m_configured;
    // The list and pyramid bits are left out on purpose: they tell where this object is
    // registered, not the source. The decal and shadow bits are missing too, because they go
    // through their setters below, which check that some view can carry them.
    const uint16_t copied = FlagViewVolume | FlagSpecialView | FlagDecalReceiver | FlagNoCastShadows |
                            FlagNoGetShadows | FlagHuman | FlagItem | FlagVehicle;
    m_flags = uint16_t((m_flags & ~copied) | (from->m_flags & copied));
    m_viewVolumeMin = from->m_viewVolumeMin;
    m_viewVolumeMax = from->m_viewVolumeMax;
    m_decalOrder = from->m_decalOrder;
    m_lodClass = from->m_lodClass;
    // Each skeleton makes its own queries instead of sharing the source's, since the destructor
    // drops them. One that already exists is kept, so copying twice does not leak, and a null from
    // New leaves the slot empty.
    for (int kind = 0; kind < 2; ++kind)
        if (!m_queries[kind])
            if (Render::eOcclusionQuery* query = Render::eOcclusionQuery::New()) {
                query->SetUp(this, kind == 1);
                m_queries[kind] = query;
            }
    SetDecal((from->m_flags & FlagUseDecal) != 0);
    SetShadow((from->m_flags & FlagUseShadow) != 0);
}

void eSkeleton::LoadBlock(int phase, eSDLReader& reader)
{
    // Negative phases carry no skeleton keyword and belong to eBone. The special-view flag is
    // worked out after the base class has handled the end phase.
    if (phase < 0) {
        eBone::LoadBlock(phase, reader);
        if (phase == PhaseEnd)
            UpdateSpecialView();
        return;
    }
    // The skeleton's keywords are on the reader just long enough to look at one token. They must
    // come off again before eBone reads a block that is not ours.
    reader.PushKeywords(Keywords());
    if (!reader.Peek(SDL::kKeyword)) {
        reader.PopKeywords();
        eBone::LoadBlock(phase, reader);
        return;
    }
    const int32_t id = reader.ReadKeyword();
    reader.PopKeywords();
    switch (id) {
    case KW_BoneSave: {
        // The state is only stored here. It is applied by RestoreSavedState, and HasSavedState
        // reports true from the first such block on.
        if (!m_saved)
            m_saved = std::make_unique<eSavedState>();
        eSavedBone saved;
        saved.state.Read(reader);
        m_saved->bones.push_back(std::move(saved));
        break;
    }
    case KW_WorkingViews:
        if (!m_saved)
            m_saved = std::make_unique<eSavedState>();
        m_saved->workingViews.Read(reader);
        break;
    case KW_CutBones:
        if (!m_saved)
            m_saved = std::make_unique<eSavedState>();
        while (reader.Peek(SDL::kString))
            m_saved->cut.push_back(reader.ReadString());
        break;
    case KW_ViewVolume:
        ReadViewVolume(reader);
        break;
    case KW_TexMods:
        ReadTexModAlternatives(reader);
        break;
    default:
        // "Center" and "Extent" outside "ViewVolume" read nothing more.
        break;
    }
}

// Reads "Center" and "Extent" blocks in either order; a repeated one overrides the earlier. The
// extent is a half size: centre (0, 0, 5) with extent (1, 1, 5) gives a volume from (-1, -1, 0) to
// (1, 1, 10). The result is relative to the skeleton's position, which UpdateBoundingBoxes adds.
void eSkeleton::ReadViewVolume(eSDLReader& reader)
{
    Vector3 centre, extent;
    reader.PushKeywords(Keywords());
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword)) {
            // Both error branches pop before raising, so that an error leaving this method does
            // not leave the keywords pushed on the reader.
            reader.PopKeywords();
            reader.ReadKeyword(); // the reader's own error
        }
        const int32_t id = reader.ReadKeyword();
        if (id == KW_Center)
            centre = SDL::ReadVector3(reader);
        else if (id == KW_Extent)
            extent = SDL::ReadVector3(reader);
        else {
            reader.PopKeywords();
            reader.RaiseError("eSkeleton", 377, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
    reader.PopKeywords();
    SetSkeletonFlag(FlagViewVolume, true);
    m_viewVolumeMin = centre - extent;
    m_viewVolumeMax = centre + extent;
}

void eSkeleton::SaveState(eSDLWriter& writer, eBone* reference)
{
    writer.PushKeywords(Keywords());
    // Paths are counted from the scale bone where there is one, here and in the reference.
    // Otherwise a scale bone present in just one of the trees would lengthen its paths and the
    // bones below would not match. RestoreSavedState picks its start the same way.
    eBone* start = GetScaleBone(false);
    if (!start)
        start = this;
    eBone* referenceStart = reference;
    if (eSkeleton* skeleton = dynamic_cast<eSkeleton*>(reference))
        if (eBone* scale = skeleton->GetScaleBone(false))
            referenceStart = scale;
    WriteStatesBelow(writer, *start, *start, referenceStart);
    std::vector<std::string> cut;
    if (referenceStart)
        CollectCutBones(*referenceStart, *referenceStart, *start, cut);
    if (!cut.empty()) {
        writer.OpenBlock(KW_CutBones);
        for (const std::string& path : cut)
            writer.WriteString(path);
        writer.Apply(eSDLWriter::BlockEndLine);
    }

    // Names of the particle views now shown, each kept once however many views share it. The block
    // is left out when there are none.
    eTags working;
    bool any = false;
    VisitViews(*start, eView::TypeParticle, [&](eView& view) {
        if (view.HasFlag(eView::FlagShown) && !working.Contains(view.GetName())) {
            working.Insert(view.GetName());
            any = true;
        }
    });
    if (any) {
        writer.OpenBlock(KW_WorkingViews);
        working.Write(writer, nullptr);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

void eSkeleton::RestoreSavedState(bool restoreAnimations)
{
    if (!m_saved)
        return;
    // Without an owner the animations are not restored, whatever the caller asked for.
    if (!m_owner)
        restoreAnimations = false;
    eBone* start = GetScaleBone(false);
    if (!start)
        start = this;
    bool cut = false;
    // Cuts come first, so that states are loaded into the tree as it was when saved. An empty path
    // is not looked up, and a bone that is missing or has no parent to be detached from is
    // skipped.
    for (const std::string& path : m_saved->cut) {
        BoneState state;
        state.path = path;
        eBone* bone = path.empty() ? nullptr : BoneState::FindBone(state, start);
        if (!bone || !bone->GetParent())
            continue;
        // This has to happen before the Release below, which may destroy the bone and its meshes.
        eGroupMesh::PoolBoneMeshes(*bone, eGroupMesh::ModeRemove);
        // The parent's reference, handed back by Detach, is the last one.
        bone->Detach();
        bone->Release();
        cut = true;
    }
    for (const eSavedBone& saved : m_saved->bones)
        // A bone the skeleton no longer has is skipped.
        if (eBone* bone = BoneState::FindBone(saved.state, start))
            bone->LoadState(saved.state, restoreAnimations);
    // Views of any type with a saved name are shown and restarted, and an empty name matches every
    // view of the tree.
    for (const eTag& name : m_saved->workingViews)
        ForEachView(-1, [&name](eView& view) {
            if (name.IsEmpty() || view.GetName() == name)
                view.SetShown(eView::RequestShow | eView::RequestRestart);
        });
    // Dropping the state makes a second call return at the top, so the cuts and states are applied
    // once.
    m_saved.reset();
    InvalidateWorldMatrix();
    // Volumes, links and places bound to what went find their bones again.
    if (cut && m_owner)
        m_owner->SendMessage(eEntity::MsgVisualStateRebuilt);
}

// ---- owner and queries

eBone* eSkeleton::GetScaleBone(bool create)
{
    // Only the first child can be the scale bone. With no children the result is null even when
    // create is true, since there is nothing to put it above.
    const std::vector<eBone*>& children = GetChildren();
    if (children.empty())
        return nullptr;
    const eTag name(kScaleBoneName);
    if (children.front()->GetNameTag() == name)
        return children.front();
    if (!create)
        return nullptr;
    // Above the first top bone, and first itself: GetScale reads the first
    // child, so a tree with several top bones gets one scale bone only.
    eBone* first = children.front();
    // With top bones A and B the root ends up holding the scale bone and B, with A below the scale
    // bone. The pointer to A was copied beforehand because children refers to the live list, which
    // Detach changes.
    first->Detach(); // the root's reference is ours now
    eBone* scale = new eBone();
    scale->SetNameTag(name);
    first->SetParent(scale);
    scale->SetParent(this, true);
    return scale;
}

bool eSkeleton::IsShownByInterfaceFlags() const
{
    // The kinds are tested in a fixed order and the first match decides: a skeleton flagged both
    // vehicle and human follows switch 0 alone, while a plain human also reacts to switch 1.
    if (m_flags & FlagVehicle)
        return Entity::HighlightSwitch(0);
    if (m_flags & FlagHuman)
        return Entity::HighlightSwitch(0) || Entity::HighlightSwitch(1);
    if (m_flags & FlagItem) {
        if (!Entity::HighlightSwitch(2) || !m_owner || !(m_owner->GetKind() & eEntity::KindGameEntity))
            return false;
        // Linked items stay unhighlighted. If no isLinked service is set, the item counts as not
        // linked.
        return !(Entity::EntityServices().isLinked && Entity::EntityServices().isLinked(*m_owner));
    }
    return false;
}

// ---- boxes and the pyramid

void eSkeleton::SetChanged(bool on)
{
    const bool was = (GetFlags() & FlagRootChanged) != 0;
    if (was == on)
        return;
    // Setting the flag reaches OnChangedFlag through OnTreeChanged, so a direct call here would
    // run it twice. Clearing it has no such path and calls OnChangedFlag itself.
    if (on) {
        SetNotifyFlag(true); // runs OnTreeChanged
    } else {
        SetNotifyFlag(false);
        OnChangedFlag();
    }
}

void eSkeleton::OnTreeChanged()
{
    OnChangedFlag();
}

void eSkeleton::SetInChangedList(bool on)
{
    if (bool(m_flags & FlagInChangedList) == on)
        return;
    SetSkeletonFlag(FlagInChangedList, on);
    UpdateChangedListEntry();
}

void eSkeleton::SetInPyramid(bool on)
{
    if (bool(m_flags & FlagInPyramid) == on)
        return;
    SetSkeletonFlag(FlagInPyramid, on);
    UpdatePyramidEntry();
}

// Only adds to the list. When the changed flag has been cleared this does nothing, so leaving the
// list takes a SetInChangedList(false).
void eSkeleton::OnChangedFlag()
{
    if ((GetFlags() & FlagRootChanged) && m_owner && !m_owner->IsRaw())
        SetInChangedList(true);
}

void eSkeleton::UpdateChangedListEntry()
{
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    if (m_flags & FlagInChangedList)
        pyramid.AddChanged(this);
    else
        pyramid.RemoveChanged(this);
}

// FlagInPyramid says whether the skeleton should be filed, m_filed whether the pyramid took it.
// They can differ when Insert reports failure or the pyramid was not initialised, so removing and
// moving depend on m_filed.
void eSkeleton::UpdatePyramidEntry()
{
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    if (!pyramid.IsInitialised())
        return;
    const Vector3 centre = m_viewBox.Center();
    if (!(m_flags & FlagInPyramid)) {
        if (m_filed)
            pyramid.Remove(this, m_filedCentre);
        m_filed = false;
        return;
    }
    // The pyramid finds the entry by the centre it was filed under, so the old centre goes in with
    // the new one and is replaced only afterwards.
    if (m_filed) {
        pyramid.Move(this, m_filedCentre, centre);
        m_filedCentre = centre;
        return;
    }
    m_filed = pyramid.Insert(this, centre);
    m_filedCentre = centre;
}

// A fixed view volume replaces measuring: both boxes are the volume placed at the owner's
// position. Otherwise each box starts as that single point and is grown by the meshes or the
// views, so it contains the position even when nothing else is there.
void eSkeleton::UpdateBoundingBoxes()
{
    const Vector3 p = m_owner ? m_owner->GetPosition() : GetWorldPosition();
    if (m_flags & FlagViewVolume) {
        m_meshBox = Box3(p + m_viewVolumeMin, p + m_viewVolumeMax);
        SetSkeletonFlag(FlagHasExtent, true);
        m_viewBox = m_meshBox;
    } else {
        m_meshBox = Box3(p, p);
        GetMeshBoundingBox(m_meshBox);
        const Vector3 size = m_meshBox.max - m_meshBox.min;
        // One axis longer than 1 is enough: a size of (0.5, 0.5, 2) has extent, (0.9, 0.9, 0.9)
        // has not. Without extent no shadow box is computed.
        SetSkeletonFlag(FlagHasExtent, size.x > 1.0f || size.y > 1.0f || size.z > 1.0f);
        m_viewBox = Box3(p, p);
        GetBoundingBox(m_viewBox, false);
    }
    if (!(m_flags & FlagHasExtent))
        return;
    m_shadowBox = m_meshBox;
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory || !territory->HasHeightmap())
        return;
    const Gfx::eVector3 sun = Render::GetSunDirection();
    const Vector3 d(sun.x, sun.y, sun.z);
    // The two bits of corner choose the x and y sides, so corner 2 is min x and max y, at the top
    // of the mesh box. Where a ray along the sun direction meets the terrain, the shadow box grows
    // to include that point; a miss adds nothing.
    for (int corner = 0; corner < 4; ++corner) {
        const Vector3 top((corner & 1) ? m_meshBox.max.x : m_meshBox.min.x,
                          (corner & 2) ? m_meshBox.max.y : m_meshBox.min.y, m_meshBox.max.z);
        Vector3 hit;
        if (territory->IntersectRay(top, top + d * kShadowReach, hit))
            m_shadowBox.AddPoint(hit);
    }
}

uint32_t eSkeleton::RefreshPhaseKey() const
{
    // Entities without a slot (outside the scene's id map) would all share
    // one key: each takes its own from the skeleton's creation number, above
    // the 16-bit slot keys. Never from anything a run does not repeat (an
    // address): boxes refitted on other quants reach what the quant reads.
    const int16_t slot = m_owner ? m_owner->GetSlotId() : int16_t(-1);
    // Slot 7 gives key 7, and no slot key exceeds 65535. Without a slot, serial 5 gives 65536 + 5
    // = 65541, so the two ranges stay apart.
    if (slot != -1)
        return uint32_t(uint16_t(slot));
    return m_serial + 0x10000u;
}

bool eSkeleton::UpdateBounds(bool force)
{
    // A forced update of an unchanged skeleton marks it first; otherwise the next test would
    // return before the boxes are rebuilt.
    if (force && !(GetFlags() & FlagRootChanged))
        SetChanged(true);
    if (!(GetFlags() & FlagRootChanged))
        return true;
    // These owners are not tracked, so the caller is told the skeleton is settled although its
    // flag stays set.
    if (!m_owner || m_owner->IsRaw() || m_owner == Entity::LandEntity())
        return true;
    // The periodic tick is taken as before. Its phase comes from the owner's
    // slot: drawing refits too, and must not draw from the synchronised generator.
    const bool full = force || m_refreshDeadline.TickPeriodic(kRefreshPeriod, RefreshPhaseKey()) || m_lookChanged;
    const Vector3& position = m_owner->GetPosition();
    // The cheap path assumes the shape is unchanged and shifts the three boxes by the owner's
    // movement. The changed flag stays set and false is returned, so updates go on until a full
    // rebuild clears it.
    if (!full) {
        // A step of at most 0.00001 on each axis is ignored, and m_lastPosition is left as it was.
        // Small steps therefore add up: after two of 0.000006 the difference is 0.000012 and the
        // boxes move.
        const Vector3 delta = position - m_lastPosition;
        if (std::fabs(delta.x) <= 0.00001f && std::fabs(delta.y) <= 0.00001f && std::fabs(delta.z) <= 0.00001f)
            return false;
        for (Box3* box : {&m_viewBox, &m_meshBox, &m_shadowBox}) {
            box->min += delta;
            box->max += delta;
        }
    } else {
        // The boxes are measured before the flag is cleared, and the pyramid entry below then uses
        // the new view box.
        UpdateBoundingBoxes();
        SetChanged(false);
        m_lookChanged = false;
    }
    m_lastPosition = position;
    // SetInPyramid does nothing when the flag is already set, so a filed skeleton is moved
    // directly. The first time round, SetInPyramid inserts it at the centre of the current view
    // box.
    if (m_flags & FlagInPyramid) {
        SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
        if (pyramid.IsInitialised() && m_filed) {
            pyramid.Move(this, m_filedCentre, m_viewBox.Center());
            m_filedCentre = m_viewBox.Center();
        }
    } else {
        SetInPyramid(true);
    }
    return full;
}

// ---- settings

bool eSkeleton::HasDecalView()
{
    bool found = false;
    ForEachView(eView::TypeSprite, [&found](eView& view) { found = found || dynamic_cast<eDecalView*>(&view); });
    return found;
}

// Without a decal view the flag is forced off even when on is requested, so it cannot claim a
// decal that does not exist. Views already in the wanted state are not switched again.
void eSkeleton::SetDecal(bool on)
{
    if (!HasDecalView()) {
        SetSkeletonFlag(FlagUseDecal, false);
        return;
    }
    SetSkeletonFlag(FlagUseDecal, on);
    ForEachView(eView::TypeSprite, [on](eView& view) {
        if (auto* decal = dynamic_cast<eDecalView*>(&view); decal && decal->IsProjected() != on)
            decal->SetSwitch(on);
    });
}

void eSkeleton::SetDecalOrder(uint8_t order)
{
    if (!HasDecalView()) {
        m_decalOrder = 0;
        return;
    }
    m_decalOrder = order;
    ForEachView(eView::TypeSprite, [order](eView& view) {
        // Rebuild runs only for decals whose stamp really changes, so setting the same order again
        // costs no rebuild.
        if (auto* decal = dynamic_cast<eDecalView*>(&view); decal && decal->GetStamp() != order) {
            decal->SetStamp(order);
            decal->Rebuild();
        }
    });
}

// A tree can have a shadow if it holds a poly view or a sprite named "shadow"; with neither the
// flag is forced off. When the flag already has the wanted value the views are not touched, so a
// later change to FlagNoCastShadows or FlagNoGetShadows reaches them through here only when the
// setting flips.
void eSkeleton::SetShadow(bool on)
{
    const eTag shadowName("shadow");
    bool can = false;
    ForEachView(-1, [&](eView& view) {
        can = can || view.GetType() == eView::TypePoly ||
              (view.GetType() == eView::TypeSprite && view.GetName() == shadowName);
    });
    if (!can) {
        SetSkeletonFlag(FlagUseShadow, false);
        return;
    }
    if (bool(m_flags & FlagUseShadow) == on)
        return;
    SetSkeletonFlag(FlagUseShadow, on);
    // Casting and receiving are decided separately. With on true and FlagNoCastShadows set, cast
    // is false and get is true: the "shadow" sprite is hidden and meshes cast nothing, yet they
    // still receive shadows.
    const bool cast = on && !(m_flags & FlagNoCastShadows);
    const bool get = on && !(m_flags & FlagNoGetShadows);
    ForEachView(-1, [&](eView& view) {
        if (view.GetType() == eView::TypeSprite && view.GetName() == shadowName) {
            view.SetFlag(eView::FlagHidden, !cast);
        } else if (view.GetType() == eView::TypePoly) {
            view.SetFlag(eView::FlagCastsShadows, cast);
            view.SetFlag(eView::FlagGetsShadows, get);
        }
    });
}

void eSkeleton::SetLODClass(const std::string& name)
{
    m_lodClass = eLODControl::Find(name);
}

void eSkeleton::Describe()
{
    if (DDA::eSectionScope stamp{"stamp"}) {
        // The properties edit local copies and the setters store the result. Writing the flag
        // directly would make SetShadow see no difference and skip the views.
        bool decal = (m_flags & FlagUseDecal) != 0;
        if (DDA::PropertyBool("decal", decal))
            SetDecal(decal);
        int order = m_decalOrder;
        // Clamped before the cast, because the order is held in 8 bits: 300 becomes 255 rather
        // than wrapping to 44, and -5 becomes 0.
        if (DDA::PropertyInt("order", order))
            SetDecalOrder(uint8_t(std::clamp(order, 0, 255)));
    }
    bool shadow = (m_flags & FlagUseShadow) != 0;
    if (DDA::PropertyBool("shadow", shadow))
        SetShadow(shadow);
    if (DDA::eSectionScope texmods{"texmods"})
        DescribeTexMods();
}

// ---- passes

void eSkeleton::NotifyViews()
{
    ForEachView(-1, [this](eView& view) { view.BindToSkeleton(this); });
}

void eSkeleton::RefreshViews()
{
    ForEachView(-1, [](eView& view) { view.Refresh(); });
}

void eSkeleton::ReleaseViewResources()
{
    ForEachView(-1, [](eView& view) { view.ReleaseDeviceResources(); });
}

void eSkeleton::RestoreViewResources()
{
    ForEachView(-1, [](eView& view) { view.RestoreDeviceResources(); });
}

void eSkeleton::BindSkins()
{
    ForEachView(eView::TypePoly, [this](eView& view) {
        if (auto* poly = dynamic_cast<ePolyView*>(&view); poly && poly->GetMesh())
            poly->GetMesh()->BindSkin(poly->GetOwner(), this);
    });
}

// The flag caches whether some view is special, so it has to be worked out again after the views
// change.
void eSkeleton::UpdateSpecialView()
{
    bool special = false;
    ForEachView(-1, [&special](eView& view) { special = special || view.HasFlag(kViewSpecial); });
    SetSkeletonFlag(FlagSpecialView, special);
}

void eSkeleton::OnDefinitionLoaded()
{
    // A tree read from a bone file never ran the skeleton's own end phase.
    UpdateSpecialView();
    // Passing the current flags back in looks idle but clears a setting that no view of the loaded
    // tree can carry. SetDecal also brings the decal views into line with the flag.
    SetDecal((m_flags & FlagUseDecal) != 0);
    SetShadow((m_flags & FlagUseShadow) != 0);
    // Raw prototypes get the no-cast and no-receive bits written into their poly views, which can
    // only take flags away here. The same pass notes whether some poly view is a decal target,
    // static or dynamic.
    if (m_owner && m_owner->IsRaw()) {
        const bool noCast = (m_flags & FlagNoCastShadows) != 0, noGet = (m_flags & FlagNoGetShadows) != 0;
        bool receiver = false;
        ForEachView(eView::TypePoly, [&](eView& view) {
            if (noCast)
                view.SetFlag(eView::FlagCastsShadows, false);
            if (noGet)
                view.SetFlag(eView::FlagGetsShadows, false);
            receiver = receiver || view.HasFlag(eView::FlagDecalTarget) || view.HasFlag(eView::FlagDecalTargetDynamic);
        });
        BindSkins();
        SetSkeletonFlag(FlagDecalReceiver, receiver);
        UpdateTexMods(0);
    }
    // The highlight bits read by IsShownByInterfaceFlags are set for game entities alone. A
    // service that is not set counts as a no, and a bit left from a copied skeleton is cleared.
    const bool game = m_owner && (m_owner->GetKind() & eEntity::KindGameEntity);
    const Entity::eEntityServices& services = Entity::EntityServices();
    SetSkeletonFlag(FlagHuman, game && (m_owner->GetKind() & eEntity::KindHuman));
    SetSkeletonFlag(FlagItem, game && services.carriesItem && services.carriesItem(*m_owner));
    SetSkeletonFlag(FlagVehicle, game && services.isVehicle && services.isVehicle(*m_owner));
}

void eSkeleton::OnRemoved()
{
    // While the whole scene is being destroyed the views are left alone; hiding and restarting
    // them is for a single removal.
    if (Scene::GetLifeState() == Scene::Destroying)
        return;
    if (m_flags & FlagDecalReceiver)
        ForEachView(eView::TypePoly, [](eView& view) { view.SetFlag(kViewMarkedAtRemoval, true); });
    ForEachView(-1, [](eView& view) { view.SetShown(eView::RequestHide | eView::RequestRestart); });
}

eSDLKeywordList eSkeleton::Keywords()
{
    return g_keywords;
}

namespace Entity {

// Links the static nodes into the list that Keywords hands out. It must run before a skeleton is
// loaded or saved, since until then that list is null.
void RegisterSkeletonKeywords()
{
    for (int i = 0; i < 7; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], eSkeleton::KW_BoneSave + i);
}

void ReleaseSkeletonKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
