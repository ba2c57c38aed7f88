/*
 * Carries an entity from clone to removal and keeps its skeleton in step with its flags, colour,
 * saturation and placement. Setters store a value, and Apply methods push it on to bones and
 * views. Spawn settles the placement, refreshes the skeleton and only then marks the entity
 * spawned; Destroy sends a request that marks it dead, and Finalize sends the removal message.
 * Render fills the shared draw and collect states for one entity, draws its skeleton and resets
 * them. The module functions install the hooks through which bones, views and water reflections
 * ask about an entity.
 */
#include "entity/eEntity.h"
#include "entity/eMaterials.h"
#include "entity/eFXEntity.h"

#include "animation/eView.h"
#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eFormat.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eLODControl.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerrainServices.h"
#include "geometry/eBoundingVolumes.h"
#include "io/eResourceName.h"
#include "platform/system/eClock.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eLightSelection.h"
#include "scene/eSceneState.h"
#include "visuals/eGroupMesh.h"
#include "render/eWaterReflection.h"
#include "visuals/eShapeMesh.h"
#include "visuals/eViewServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Entity {

Core::eConsoleVarBool r_hideZNearClip("r_hideZNearClip", true, "entities fade where they cross the near plane");
Core::eConsoleVarInt r_zNearClipHideMs("r_zNearClipHideMs", 1000, "milliseconds of a full near-plane fade");
Core::eConsoleVarFloat r_zNearClipOpacity("r_zNearClipOpacity", 0.25f, "opacity of an entity faded at the near plane");
Core::eConsoleVarBool r_allowMultipleLights("r_allowMultipleLights", true, "entities are lit by the lights that reach them");

namespace {
int64_t PlatformMilliseconds()
{
    return Platform::MonotonicNanoseconds() / 1000000;
}
eFadeClock g_fadeClock = &PlatformMilliseconds;
} // namespace

void SetFadeClock(eFadeClock clock)
{
    // Null brings back the platform clock, so the pointer can be called without a check.
    g_fadeClock = clock ? clock : &PlatformMilliseconds;
}

} // namespace Entity

namespace {

bool SceneRunning()
{
    // Only the Loaded state counts. In other states Spawn skips the view refresh and pooling, and
    // SetScale sends no messages.
    return Scene::GetLifeState() == Scene::Loaded;
}

// A visit may tell the root of a change, whose handler may reshape the tree
// or let it go: each bone lives until its children are visited, and the
// lists are read by place.
template <class F> void ForEachBone(eBone& bone, const F& visit)
{
    const Bone::eHold hold(bone);
    visit(bone);
    // The child count is read again on each pass, so a list that shrinks during a visit ends the
    // loop sooner instead of being read past its end.
    for (size_t i = 0; i < bone.GetChildren().size(); ++i)
        ForEachBone(*bone.GetChildren()[i], visit);
}

// The entity being drawn reaches outside the player's map limits.
bool g_outsideLimits = false;

// Changes of the stored-and-live state of listed entities; a loader thread
// may touch flags too.
std::atomic<uint64_t> g_storedAndLiveRevision{0};

} // namespace

namespace Entity {
bool IsDrawnOutsideMapLimits()
{
    return g_outsideLimits;
}
} // namespace Entity

eEntity::eEntity()
{
    // An entity counts as raw until CopyFrom makes it a clone; Finalize sends no removal message
    // for a raw one.
    SetFlag(FlagRaw, true);
}

uint64_t eEntity::StoredAndLiveRevision()
{
    // Relaxed order keeps the count itself whole but orders no other memory: a new number says
    // that something changed, not that the other thread's flag writes can already be seen.
    return g_storedAndLiveRevision.load(std::memory_order_relaxed);
}

void eEntity::NoteStoredAndLiveChange()
{
    g_storedAndLiveRevision.fetch_add(1, std::memory_order_relaxed);
}

eEntity::~eEntity()
{
    // The skeleton is reference counted and may outlive the entity in another holder, so its back
    // pointer is cleared, but only if it still points here.
    if (m_skeleton && m_skeleton->GetOwner() == this)
        m_skeleton->SetOwner(nullptr);
    m_skeleton.Reset();
}

// ---- clone

eResource* eEntity::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    const eEntity* from = dynamic_cast<const eEntity*>(&source);
    SetFlag(FlagRaw, false);
    if (!from)
        return this;
    // Only these flags come from the source. The rest, such as inactive, dead or spawned, stay as
    // they are on this entity, so a clone of a spawned entity does not count as spawned itself.
    const uint32_t copied = FlagStoreable | FlagConstrain | FlagNearClipFade | FlagFogable | FlagForceQuantable |
                            FlagNoGroupMesh | FlagIgnoreSaturation;
    WriteFlags((m_flags & ~copied) | (from->m_flags & copied));
    m_definition = from->m_definition;
    m_color = from->m_color;
    m_saturation = from->m_saturation;
    if (from->m_skeleton) {
        if (m_skeleton && m_skeleton->GetOwner() == this)
            m_skeleton->SetOwner(nullptr);
        m_skeleton.Reset();
        const eSkeleton* model = from->m_skeleton.Get();
        if (!from->IsRaw()) {
            // Clones copy the prototype's tree, not what a live entity made of its own.
            const eEntity* prototype = Entity::FindRawEntity(from->m_definition);
            // Without a registered prototype the source's own tree is the model. A prototype that
            // has no skeleton gives null, and EnsureSkeleton below then makes an empty one.
            model = prototype ? prototype->GetSkeleton() : from->m_skeleton.Get();
        }
        if (model) {
            eSkeleton* copy = model->CreateInstance();
            copy->CopyFrom(*model, AcquireCopy);
            m_skeleton = eRefPtr<eSkeleton>::Adopt(copy);
        }
    }
    EnsureSkeleton();
    return this;
}

// ---- skeleton

eSkeleton* eEntity::EnsureSkeleton()
{
    if (!m_skeleton)
        m_skeleton = eRefPtr<eSkeleton>::Adopt(new eSkeleton());
    // The owner is set on each call, not just for a new skeleton, because CopyFrom adopts its copy
    // without an owner and relies on this step.
    m_skeleton->SetOwner(this);
    return m_skeleton.Get();
}

Bone::eAnimationSystem* eEntity::GetAnimationSystem() const
{
    return m_skeleton ? m_skeleton->GetAnimationSystem() : nullptr;
}

void eEntity::ReplaceSkeleton(eSkeleton* skeleton, const std::string& sourcePath)
{
    // This extra reference keeps the old tree alive after m_skeleton is replaced, until its saved
    // state and LOD class have been handed over.
    eRefPtr<eSkeleton> old = m_skeleton;
    float scale = 1.0f;
    if (old) {
        old->OnRemoved();
        // It leaves the lists it stands on.
        old->SetInChangedList(false);
        old->SetInPyramid(false);
        // Read before the swap, since GetScale looks at whatever m_skeleton holds at that moment.
        scale = GetScale();
    }
    m_skeleton = skeleton;
    if (skeleton) {
        skeleton->SetOwner(this);
        skeleton->NotifyViews();
        if (old) {
            skeleton->TakeSavedState(*old);
            skeleton->SetLODClassPointer(old->GetLODClass());
        }
    }
    m_skeletonSource = sourcePath;
    IO::NormalizePath(m_skeletonSource);
    if (old && old->GetOwner() == this)
        old->SetOwner(nullptr);
    old.Reset();
    // The new tree brings its own scale, so the old one is put back when they differ: 1.5 before
    // and 1.0 now leads to SetScale(1.5). With no old skeleton the target is 1.0.
    if (std::fabs(GetScale() - scale) > 0.00001f)
        SetScale(scale);
    SendMessage(MsgVisualStateRebuilt);
    RefreshBoneNotify();
}

// ---- flag groups

void eEntity::SetInactive(bool on)
{
    if (IsInactive() == on)
        return;
    SetFlag(FlagInactive, on);
    ApplyActive();
}

void eEntity::SetConstrain(int mode)
{
    // The mode is shifted into its field and masked, so a value too large for the field loses its
    // high bits instead of changing neighbouring flags.
    WriteFlags((m_flags & ~uint32_t(FlagConstrain)) | ((uint32_t(mode) << kConstrainShift) & FlagConstrain));
}

void eEntity::SetFogable(int mode)
{
    WriteFlags((m_flags & ~uint32_t(FlagFogable)) | ((uint32_t(mode) << kFogableShift) & FlagFogable));
}

void eEntity::SetStoredOpacityMode(int mode)
{
    WriteFlags((m_flags & ~uint32_t(FlagOpacityMode)) | ((uint32_t(mode) << kOpacityModeShift) & FlagOpacityMode));
}

void eEntity::SetColor(uint32_t color)
{
    if (color == m_color)
        return;
    m_color = color;
    ApplyColor();
}

void eEntity::SetSaturation(float saturation)
{
    if (saturation == m_saturation)
        return;
    m_saturation = saturation;
    ApplySaturation();
}

void eEntity::SetIgnoreSaturation(bool on)
{
    if (GetIgnoreSaturation() == on)
        return;
    SetFlag(FlagIgnoreSaturation, on);
    ApplyIgnoreSaturation();
}

// ---- the entity's operations

void eEntity::ApplyActive()
{
    const bool active = !IsInactive();
    if (IsActive() != active) {
        SetFlag(FlagActive, active);
        RefreshBoneNotify();
    }
    // Runs before the skeleton check, because an entity without a skeleton can also start or stop
    // wanting quants.
    UpdateQuantState();
    eSkeleton* skeleton = m_skeleton.Get();
    if (!skeleton)
        return;
    if (!active) {
        skeleton->ForEachView(-1, [](eView& view) {
            // Only views shown at this moment are marked and hidden. Reactivation shows just the
            // marked ones, so a view hidden for another reason stays hidden.
            if (view.HasFlag(eView::FlagShown)) {
                view.SetFlag(eView::FlagHiddenBySkeleton, true);
                view.SetShown(eView::RequestHide);
            }
        });
        skeleton->SetInChangedList(false);
        skeleton->SetInPyramid(false);
    } else {
        skeleton->ForEachView(-1, [](eView& view) {
            if (view.HasFlag(eView::FlagHiddenBySkeleton)) {
                view.SetFlag(eView::FlagHiddenBySkeleton, false);
                view.SetShown(eView::RequestShow);
            }
        });
        // A skeleton still marked changed goes back on the list as well.
        skeleton->SetChanged(true);
        skeleton->OnChangedFlag();
    }
}

void eEntity::ApplyGroupMesh()
{
    if (m_skeleton)
        eGroupMesh::PoolBoneMeshes(*m_skeleton, HasFlag(FlagNoGroupMesh) ? 2 : 0);
}

void eEntity::ApplyColor()
{
    if (!m_skeleton)
        return;
    const bool spawned = IsSpawned();
    const uint32_t color = m_color;
    // For example, before the spawn a bone tinted 0xFF00FF00 keeps that tint while a bone at
    // 0xFFFFFFFF takes the entity's colour; after the spawn both take it. Bones that already have
    // the colour skip the pooling refresh.
    ForEachBone(*m_skeleton, [spawned, color](eBone& bone) {
        // Before the spawn a bone's own colour from the data stays.
        if (!spawned && bone.GetTintColor() != 0xFFFFFFFFu)
            return;
        if (bone.GetTintColor() != color) {
            bone.SetTintColor(color);
            bone.RefreshPooling();
        }
    });
}

void eEntity::RefreshBoneNotify()
{
    if (IsFinalized() || !IsActive() || !m_skeleton)
        return;
    // The mark is dropped and set again so that a skeleton already marked goes through the same
    // change as an unmarked one.
    m_skeleton->SetChanged(false);
    m_skeleton->SetChanged(true);
}

void eEntity::PoolWithSaturation()
{
    if (!m_skeleton || HasFlag(FlagNoGroupMesh))
        return;
    Render::eCollectState& state = Render::CollectState();
    // The collect state is shared, so it holds this entity's saturation only while the pooling
    // runs and then gets the caller's value back. An entity that ignores saturation pools with 0,
    // whatever m_saturation says.
    const float saved = state.scale;
    state.scale = GetIgnoreSaturation() ? 0.0f : m_saturation;
    eGroupMesh::PoolBoneMeshes(*m_skeleton, 0);
    state.scale = saved;
}

void eEntity::ApplyIgnoreSaturation()
{
    PoolWithSaturation();
}

void eEntity::ApplySaturation()
{
    PoolWithSaturation();
}

bool eEntity::IsInFog()
{
    // The sector fog's test answers true for a box in no active sector: in fog.
    if (!SceneRunning() || !m_skeleton)
        return false;
    // A true answer means fogged here, and GetFogState turns it into 0.
    return Entity::IsEntityVisible(m_skeleton->GetViewBox());
}

void eEntity::LatchFogMark()
{
    // GetFogState reads this latch and not the live mark, so a later change of the mark has no
    // effect there until the next latch.
    SetFlag(FlagFogMarkLatch, GetFogMark());
}

int eEntity::GetFogState()
{
    if (!Entity::FogOfWarActive())
        return 1;
    const int fogable = GetFogable();
    const bool subject = fogable == FogAlways || (fogable == FogAuto && HasFlag(FlagFogMarkLatch));
    // An entity in automatic mode whose latch is off gives 1 even inside fog, while one set to
    // FogAlways gives 0 there without needing the latch.
    return subject && IsInFog() ? 0 : 1;
}

void eEntity::ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction)
{
    // Both inputs are copied before anything is written, because out may be m_placement itself. A
    // null position or direction means the current one.
    const Vector3 p = position ? *position : m_placement.T;
    const Vector3 d = direction ? *direction : m_placement.X;
    const int constrain = GetConstrain();
    // Without a constraint or a direction nothing below sets the axes, so a separate output gets
    // the current rotation here.
    if (&out != &m_placement && constrain == ConstrainNone && !direction)
        static_cast<Matrix3&>(out) = m_placement.Axes();
    out.T = p;
    const Vector3 up(0.0f, 0.0f, 1.0f);
    switch (constrain) {
    case ConstrainNone:
        if (direction)
            Matrix34::SetDirection(out, up, d);
        break;
    case ConstrainGround:
        Matrix34::SetDirection(out, up, d);
        // The given height is replaced: a position of (10, 20, 99) over terrain of height 5 gives
        // (10, 20, 5). The entity stays upright on a slope, unlike in the surface mode, which
        // takes its up axis from the terrain normal.
        out.T.z = Scene::GetTerrainHeight(p);
        break;
    case ConstrainZero:
        Matrix34::SetDirection(out, up, d);
        out.T.z = 0.0f;
        break;
    case ConstrainWater: {
        Matrix34::SetDirection(out, up, d);
        float level = 0.0f;
        Terrain::GetWaterLevel(level);
        out.T.z = level;
        break;
    }
    case ConstrainSurface:
        Matrix34::SetDirection(out, Scene::GetTerrainNormal(p), d);
        out.T.z = Scene::GetTerrainHeight(p);
        break;
    default:
        break; // a bad flag word keeps the rotation
    }
}

void eEntity::Refresh()
{
    // The mark is set before the latch below, so an entity first met in fog already counts as
    // marked when Spawn asks for the fog state. Nothing is marked while the scene loads.
    if (Scene::GetLifeState() != Scene::Loading && !GetFogMark() && m_skeleton &&
        Entity::IsEntityVisible(m_skeleton->GetViewBox()))
        SetFogMark(true);
    LatchFogMark();
    SendMessage(MsgVisualStateRebuilt);
    eSkeleton* skeleton = EnsureSkeleton();
    skeleton->UpdateTexMods(1);
    skeleton->NotifyViews();
    ApplyColor();
    RefreshBoneNotify();
    if (!IsInactive())
        skeleton->UpdateBounds(true);
}

void eEntity::UpdatePlacement(int, intptr_t)
{
    if (m_skeleton)
        m_skeleton->SetLocalMatrix(m_placement);
}

void eEntity::OnMessage(const eMessage& message)
{
    switch (message.type) {
    case MsgDescriptionRead:
        if (m_skeleton)
            m_skeleton->NotifyViews();
        break;
    case MsgFinalRemoval:
        if (m_skeleton)
            m_skeleton->OnRemoved();
        // A dead entity has already raised the sweep flag through its destroy request, so only one
        // removed without that request raises it here.
        if (!IsDead())
            Entity::SetSweepFlag();
        break;
    case MsgDestroyRequest:
        SetFlag(FlagDead, true);
        Entity::SetSweepFlag();
        break;
    case MsgVisualStateRebuilt:
        UpdateQuantState();
        break;
    default:
        break;
    }
}

float eEntity::GetNearClipFade(const Box3* box)
{
    if (!GetNearClipFadeBit())
        return 1.0f;
    if (!box && m_skeleton)
        box = &m_skeleton->GetViewBox();
    // Stays true without a box or a camera, so the entity then fades back in. Otherwise a single
    // corner on or behind the near plane is enough to fade it out.
    bool clear = true;
    if (box && Render::CurrentCamera) {
        const eCamera& camera = *Render::CurrentCamera;
        Vector3 corners[8];
        box->GetCorners(Matrix34(), corners);
        // The camera's depth is 0 on the near plane and grows away from the eye.
        for (const Vector3& corner : corners)
            clear = clear && camera.GetDepth(corner) > 0.0f;
    }
    const int64_t now = Entity::g_fadeClock();
    // Several calls within one millisecond move the fade once; the later ones return the level
    // already reached.
    if (now > m_fadeTime) {
        const int64_t hideMs = std::max(1, Entity::r_zNearClipHideMs.value);
        // With 1000 ms for a full fade, 16 ms give 16 * 255 / 1000 = 4 levels, so 255 drops to
        // 251. The minimum of 1 keeps the fade moving when 2 ms would round down to 0, and hideMs
        // is at least 1 so the division holds.
        const int step = int(std::max<int64_t>(1, (now - m_fadeTime) * 255 / hideMs));
        // The default opacity of 0.25 gives 63 as the floor of the fade.
        const int low = int(std::clamp(Entity::r_zNearClipOpacity.value, 0.0f, 1.0f) * 255.0f);
        int level = m_fadeLevel;
        level = clear ? std::min(255, level + step) : std::max(low, level - step);
        m_fadeLevel = uint8_t(level);
        m_fadeTime = now;
    }
    return float(m_fadeLevel) / 255.0f;
}

const eLODClass* eEntity::GetLODControl()
{
    return m_skeleton ? m_skeleton->GetLODClass() : nullptr;
}

// ---- life

void eEntity::SendMessage(int32_t type, intptr_t a, intptr_t b)
{
    // The handler is called directly and not queued, so its effects are in place when this
    // returns.
    OnMessage({type, a, b});
}

// Bit 1 gives the position, bit 2 says its height counts, and bit 4 gives the direction. Bit 2
// matters only together with bit 1: placed = 5 sets position and facing but leaves the height for
// Spawn to find.
void eEntity::SetSpawnPlacement(int placed, const Vector3& position, const Vector3& direction)
{
    if (placed & 1) {
        m_placement.T = position;
        SetFlag(FlagPositionGiven, true);
        SetFlag(FlagHeightGiven, (placed & 2) != 0);
    }
    if (placed & 4) {
        SetFlag(FlagOrientationGiven, true);
        Matrix34 rotation;
        // X is the facing axis, so the rotation is the one that turns +X to the direction. Only
        // the axes are taken over, which leaves the position alone.
        Math::RotationBetween(rotation, Vector3(1.0f, 0.0f, 0.0f), direction);
        m_placement.X = rotation.X;
        m_placement.Y = rotation.Y;
        m_placement.Z = rotation.Z;
    }
}

void eEntity::Spawn()
{
    if (IsSpawned())
        return;
    Core::eDebugStack::Get()->PushText((Core::format("spawn %s") % GetDebugName(this).c_str()).str());
    // A fade read from a saved game goes on.
    if (GetStoredOpacityMode() != 1)
        SetStoredOpacityMode(GetOpacityMode());
    if (!HasFlag(FlagOrientationGiven)) {
        // Kept aside because ComputePlacement may overwrite it. On ground of height 12, an entity
        // placed at z 50 ends at 12, or at 50 when its height was given.
        const float z = m_placement.T.z;
        const Vector3 position = m_placement.T, facing = m_placement.X;
        ComputePlacement(m_placement, &position, &facing);
        if (HasFlag(FlagHeightGiven))
            m_placement.T.z = z;
    } else if (!HasFlag(FlagHeightGiven)) {
        // Computed on a copy, of which only the height is used, because the constraint would also
        // rebuild the axes and lose the given orientation.
        Matrix34 placed = m_placement;
        ComputePlacement(placed, nullptr, nullptr);
        m_placement.T.z = placed.T.z;
    }
    EnsureSkeleton()->SetLocalMatrix(m_placement);
    Refresh();
    // Has to follow Refresh, which latches the fog mark that this state is drawn from.
    SetFlag(FlagFogState, GetFogState() != 0);
    UpdatePlacement(3, 0);
    // Set only after Refresh has applied the colour; set earlier, it would let ApplyColor
    // overwrite the bones' own colours from the data.
    SetFlag(FlagSpawned, true);
    if (SceneRunning()) {
        m_skeleton->ForEachViewRefresh();
        PoolWithSaturation();
    }
    Core::eDebugStack::Get()->Pop();
}

void eEntity::Destroy(int mode)
{
    // Any mode other than 1 or 2 leaves the flag as it was. The request then marks the entity dead
    // and raises the sweep flag; it does not delete anything here.
    if (mode == 1)
        SetFlag(FlagDestroyMode, true);
    else if (mode == 2)
        SetFlag(FlagDestroyMode, false);
    SendMessage(MsgDestroyRequest);
}

void eEntity::Finalize()
{
    Core::eDebugFrame frame("entity:destroy");
    if (IsFinalized())
        return;
    if (!IsRaw())
        SendMessage(MsgFinalRemoval);
    // Set after the message, so the removal handler still sees an entity that is not finalized. A
    // second call returns above and sends nothing.
    SetFlag(FlagFinalized, true);
}

void eEntity::UpdateQuantState()
{
    const bool wanted = !IsInactive() && WantsQuant();
    if (wanted == HasFlag(FlagQuantWanted))
        return;
    // The flag changes before the message goes out, so a handler that comes back here finds
    // nothing to do. Only the step to wanted adds the entity to the active list; the step back
    // just clears the flag and reports it.
    SetFlag(FlagQuantWanted, wanted);
    if (wanted)
        Entity::AddActiveEntity(*this);
    SendMessage(MsgQuantWantedChanged);
}

// ---- placement

void eEntity::SetTransform(const Vector3* position, const Vector3* direction)
{
    ComputePlacement(m_placement, position, direction);
    UpdatePlacement(3, 0);
}

void eEntity::GetRelativePlacement(Matrix34& out)
{
    // The result is the placement measured against the constrained one. Standing at z 15 over
    // ground of height 10 gives an offset of (0, 0, 5); SetRelativePlacement at a spot of height 3
    // then gives z 8.
    Matrix34 constrained = m_placement;
    const Vector3 position = m_placement.T, facing = m_placement.X;
    ComputePlacement(constrained, &position, &facing);
    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, constrained))
        Matrix34::SetIdentity(inverse);
    Matrix34::Multiply(out, m_placement, inverse);
    // The plain difference in world axes replaces the product's translation, and
    // SetRelativePlacement adds it back in the same way.
    out.T = position - constrained.T;
}

void eEntity::SetRelativePlacement(const Matrix34& relative, const Vector3& position)
{
    Matrix34 constrained = m_placement;
    const Vector3 facing = m_placement.X;
    ComputePlacement(constrained, &position, &facing);
    Matrix34 placed;
    Matrix34::Multiply(placed, relative, constrained);
    placed.T = constrained.T + relative.T;
    m_placement = placed;
    UpdatePlacementAll();
}

float eEntity::GetScale()
{
    eBone* scale = m_skeleton ? m_skeleton->GetScaleBone(false) : nullptr;
    // One element is enough, because SetScale writes the same factor on all three axes. Without a
    // scale bone the scale is 1.
    return scale ? scale->GetLocalMatrix().X.x : 1.0f;
}

void eEntity::SetScale(float scale)
{
    if (!m_skeleton || m_skeleton->GetChildren().empty())
        return;
    // The range is 0.1 to 10, so a request for 25 gives 10 and zero or a negative value gives 0.1.
    scale = std::clamp(scale, 0.1f, 10.0f);
    eBone* bone = m_skeleton->GetScaleBone(true);
    Matrix34 matrix;
    Matrix34::Scaling(matrix, Vector3(scale, scale, scale));
    bone->SetLocalMatrix(matrix);
    if (SceneRunning()) {
        SendMessage(MsgVisualStateRebuilt);
        SendMessage(MsgScaleChanged);
    }
}

// ---- drawing

void eEntity::Render(Render::ePipeline* pipeline)
{
    if (!m_skeleton)
        return;
    const eLODLevel* level = nullptr;
    if (const eLODClass* lodClass = GetLODControl()) {
        const Vector3 eye = Render::CurrentCamera ? Render::CurrentCamera->GetEye() : Vector3();
        const Vector3 d = eye - m_placement.T;
        level = lodClass->SelectLevel(std::sqrt(Vector3::Dot(d, d)));
        if (level->IsOff()) {
            // Cleared on this early way out too, so that no level of an earlier entity stays
            // current.
            eLODControl::SetCurrentLevel(nullptr);
            return;
        }
    }
    eLODControl::SetCurrentLevel(level);
    Bone::eDrawState& draw = Bone::DrawState();
    Render::eCollectState& collect = Render::CollectState();
    float opacity = float(m_opacity);
    // The two fades multiply: an opacity of 200 at a near-plane level of 63 gives 200 * 63 / 255,
    // drawn as 49.
    if (Entity::r_hideZNearClip.value)
        opacity *= GetNearClipFade(nullptr);
    const float saturation = GetIgnoreSaturation() ? 0.0f : m_saturation;
    draw.level = level ? level->Number() : 0;
    draw.lodFlags = level ? int32_t(level->flags) : -1;
    draw.opacity = uint8_t(std::clamp(opacity, 0.0f, 255.0f));
    draw.rawEntity = m_definition.empty();
    // The meshes blend by the renderer's highlight byte: a see-through
    // entity is drawn translucent at its opacity, its colours untouched.
    collect.highlight = draw.opacity;
    collect.scale = saturation;
    collect.entityDrawSwitch = true;

    // Primitives keep a pointer into the light list until the frame is
    // drawn, so each entity keeps its own.
    std::unique_ptr<Render::eLightIndexList>& lights = m_lights;
    if (Entity::LandEntity() == this) {
        // The land entity selects no lights and skips the map limit test, so collect.lights is not
        // set for it.
        lightSelection[0] = lightSelection[1] = 0;
    } else {
        const Box3& box = m_skeleton->GetViewBox();
        g_outsideLimits = Entity::OutsideMapLimits(box);
        if (!lights)
            lights = std::make_unique<Render::eLightIndexList>();
        const int count = Render::SelectLights(eBoundingBox3(box), *lights, -1);
        lightSelection[0] = uint16_t(count);
        // Only the low 16 bits of the checksum fit here; the collect state below gets the value
        // uncut.
        lightSelection[1] = uint16_t(Render::LightListChecksum(*lights));
        if (Entity::r_allowMultipleLights.value) {
            collect.lights = lights->Data();
            collect.lightHash = Render::LightListChecksum(*lights);
        }
    }

    m_skeleton->Draw(pipeline);

    // These states are shared, so they go back to neutral values or the next thing drawn would
    // inherit this entity's opacity, saturation and lights. They are reset, not restored to what
    // the caller had.
    draw.level = 0;
    draw.lodFlags = -1;
    draw.opacity = 255;
    draw.rawEntity = false;
    g_outsideLimits = false;
    collect.highlight = 255;
    collect.scale = 1.0f;
    collect.lights = nullptr;
    collect.lightHash = 0;
    collect.entityDrawSwitch = false;
    eLODControl::SetCurrentLevel(nullptr);

    if (GetManager() == 2 && Entity::CurrentManagerValue() == 2) {
        const float size = GetSize();
        // The size counts as at least 20 for the circle: size 90 gives radius 30, size 10 gives 20
        // / 3, about 6.7. The line's height uses the real size plus 20.
        const float radius = std::max(size, 20.0f) / 3.0f;
        uint32_t colour = Entity::kMarkerColor;
        if ((m_kind & KindActor) && Entity::EntityServices().playerColor)
            colour = Entity::EntityServices().playerColor(*this);
        const Vector3 top = m_placement.T + Vector3(0.0f, 0.0f, size + 20.0f);
        eShapeMesh::DrawLine(pipeline, m_placement.T, top, colour, eShapeArea::kLayerInfo);
        eShapeArea circle;
        circle.MakeCircle(radius, radius);
        circle.SetColor(colour);
        Matrix34 at;
        Matrix34::Translation(at, top);
        circle.Render(pipeline, eShapeArea::kLayerInfo, at);
    }
}

// ---- registration

namespace Entity {

namespace {

eEntityType g_entityType;

eEntity* MakeEntity()
{
    return new eEntity();
}

const eEntity* OwnerOf(const eBone& root)
{
    // Gives null both for a root that is not a skeleton and for a skeleton without an owner, so
    // each hook below must choose its answer for that case.
    const eSkeleton* skeleton = dynamic_cast<const eSkeleton*>(&root);
    return skeleton ? skeleton->GetOwner() : nullptr;
}

bool ForbidsMeshPooling(const eBone& root)
{
    const eEntity* owner = OwnerOf(root);
    return owner && owner->HasFlag(eEntity::FlagNoGroupMesh);
}

bool IsRawEntity(const eBone& root)
{
    const eEntity* owner = OwnerOf(root);
    return owner && owner->GetDefinitionName().empty();
}

bool EntityLightsOn(const eBone& root)
{
    const eEntity* owner = OwnerOf(root);
    // A root without an entity counts as lit; one with an entity follows the fog state that Spawn
    // stored.
    return !owner || owner->HasFlag(eEntity::FlagFogState);
}

bool ShownByInterfaceFlags(SpatialPyramid::eViewObject& node)
{
    const eSkeleton* skeleton = dynamic_cast<const eSkeleton*>(&node);
    return skeleton && skeleton->IsShownByInterfaceFlags();
}

} // namespace

void RegisterEntityModule()
{
    r_hideZNearClip.Register();
    r_zNearClipHideMs.Register();
    r_zNearClipOpacity.Register();
    r_allowMultipleLights.Register();
    RegisterEntityKeywords();
    RegisterDamageMaterialKeywords();
    RegisterEntityType(g_entityType, "entity", &MakeEntity);
    RegisterFXEntity();
    Bone::Services().forbidsMeshPooling = &ForbidsMeshPooling;
    Visuals::ViewServices().isRawEntity = &IsRawEntity;
    Visuals::ViewServices().entityLightsOn = &EntityLightsOn;
    Visuals::ViewServices().outsideMapArea = &IsDrawnOutsideMapLimits;
    Render::WaterReflectionServices().shownByInterfaceFlags = &ShownByInterfaceFlags;
}

void ReleaseEntityModule()
{
    // The definitions go first, while the entity types and keywords are still registered.
    ClearDefinitions(true);
    // This hook is cleared only if it is still the one installed here, so a replacement set by
    // other code survives.
    if (Bone::Services().forbidsMeshPooling == &ForbidsMeshPooling)
        Bone::Services().forbidsMeshPooling = nullptr;
    Visuals::ViewServices().isRawEntity = nullptr;
    Visuals::ViewServices().entityLightsOn = nullptr;
    Visuals::ViewServices().outsideMapArea = nullptr;
    Render::WaterReflectionServices().shownByInterfaceFlags = nullptr;
    ResetEntityTypes();
    ReleaseFXEntity();
    ReleaseDamageMaterialKeywords();
    ReleaseEntityKeywords();
}

} // namespace Entity
