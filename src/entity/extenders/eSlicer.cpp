/*
 * Tears a bone with all below it off a game entity and gives it to a newly spawned piece, and
 * keeps the list of cuts so that a load can repeat them. Slice spawns the piece, records the cut
 * and calls Cut, which copies bone and volumes to the piece before taking the bone from the
 * source. Load only reads names and ids; the next refresh runs Restore, which finds the pieces by
 * id and goes through the same Cut. A piece has a slicer too, holding the id of its source.
 */
#include "entity/extenders/eSlicer.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/physics/ePlacement.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntityServices.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "entity/eVolume.h"
#include "geometry/eBox.h"
#include "geometry/eSDLTypes.h"
#include "geometry/trace/eTraceShapes.h"
#include "scene/eSceneIds.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Entity {

namespace {

constexpr const char* kSource = "eSlicer";
constexpr float kMovingSpeed = 0.00001f;
constexpr float kScaleTolerance = 0.00001f;
// The sphere a piece without volumes gets, against its bounding radius.
constexpr float kSphereShare = 0.71428573f;

const eTag& SlicerName()
{
    static const eTag name("slicer");
    return name;
}

// The bone of the piece below which the torn bone is hung; a definition used for pieces must have
// it.
const eTag& BasisName()
{
    static const eTag name("basis");
    return name;
}

// Null both for an entity without a skeleton and for a missing bone, so callers need a single
// test.
eBone* FindBone(const eGameEntity& entity, const eTag& name)
{
    eSkeleton* skeleton = entity.GetSkeleton();
    return skeleton ? skeleton->FindBone(name) : nullptr;
}

// The radius around the position that holds the shown meshes' box; without
// a shown mesh the farthest bone, and never less than one world unit, so a
// piece always gets a body.
float BoundingRadius(eGameEntity& piece)
{
    eSkeleton* skeleton = piece.GetSkeleton();
    const Vector3 centre = piece.GetPosition();
    float radius = 0.0f;
    Box3 box;
    if (skeleton && skeleton->GetBoundingBox(box, false)) {
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of the counter choose max or min for each axis: corner 5 is binary
            // 101 and gives max.x, min.y, max.z. All eight are measured because the centre is the
            // piece's position, which need not be the middle of the box.
            const Vector3 at((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                             (corner & 4) ? box.max.z : box.min.z);
            radius = std::max(radius, (at - centre).Length());
        }
    } else if (skeleton) {
        // Walks the whole tree with a stack of its own, the root included.
        std::vector<eBone*> pending{skeleton};
        while (!pending.empty()) {
            eBone* bone = pending.back();
            pending.pop_back();
            radius = std::max(radius, (bone->GetWorldMatrix().T - centre).Length());
            pending.insert(pending.end(), bone->GetChildren().begin(), bone->GetChildren().end());
        }
    }
    return std::max(radius, 1.0f);
}

} // namespace

eSlicer::eSlicer()
{
    // Saved with the entity: the cuts are what a load makes again.
    m_flags |= (1u << eGameEntity::EventRefresh) | FlagSaved;
}

eSlicer::~eSlicer() = default;

eResource* eSlicer::CopyFrom(const eResource& source, int mode)
{
    // Cuts and source id stay behind on purpose of this body: they name the pieces and the source
    // of one particular entity, so a copy starts without them.
    eExtender::CopyFrom(source, mode);
    return this;
}

eSlicer* eSlicer::OfEntity(const eEntity* entity)
{
    // Only looks the extender up and gives null for an entity that has none; SliceEntity is the
    // one that creates it.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    return dynamic_cast<eSlicer*>(static_cast<const eGameEntity*>(entity)->FindExtender(SlicerName()));
}

eGameEntity* eSlicer::SliceEntity(eGameEntity& entity, const eTag& bone, const std::string& definition,
                                  const eTag& event)
{
    eSlicer* slicer = dynamic_cast<eSlicer*>(entity.GetOrCreateExtender(SlicerName()));
    return slicer ? slicer->Slice(bone, definition, event) : nullptr;
}

// ---- text

void eSlicer::Load(eSDLReader& reader)
{
    // The text is an optional source id, then one block per cut: the bone's name, an optional
    // piece id and an optional event. The optional parts are told apart by their token type, so an
    // id has to stay an integer and an event a string.
    if (reader.Peek(SDL::kInteger)) {
        uint16_t id = Scene::ReadStoredId(reader, kNoSource, "Slicer source");
        // The "none" value must not go through the remapping, which is for ids of entities.
        if (id != kNoSource)
            Scene::RemapEntityId(id);
        m_sourceId = id;
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eSlicerCut cut;
        cut.bone = eTag(reader.ReadString());
        if (reader.Peek(SDL::kInteger)) {
            uint16_t id = Scene::ReadStoredId(reader, kNoSource, "Slicer piece");
            if (id != kNoSource) {
                Scene::RemapEntityId(id);
                cut.pieceId = id;
            }
        }
        if (reader.Peek(SDL::kString))
            cut.event = eTag(reader.ReadString());
        reader.ReadBlockEnd();
        m_cuts.push_back(std::move(cut));
    }
}

void eSlicer::Save(eSDLWriter& writer, const eExtender*)
{
    // A piece keeps the id of its source even when it holds no cuts itself.
    if (m_sourceId != kNoSource)
        writer.WriteInteger(int32_t(m_sourceId));
    for (const eSlicerCut& cut : m_cuts) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteString(cut.bone.Str());
        // The id is left out when the piece is gone or has no slot. The cut itself is still
        // written, as the bone has to come off again after a load.
        if (const eGameEntity* piece = cut.piece.Get(); piece && piece->GetSlotId() != -1)
            writer.WriteInteger(int32_t(uint16_t(piece->GetSlotId())));
        if (!cut.event.IsEmpty())
            writer.WriteString(cut.event.Str());
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void eSlicer::OnEvent(const eEntityEvent& event)
{
    if (event.event == uint32_t(eGameEntity::EventRefresh) && m_owner)
        Restore();
}

// ---- slicing

eGameEntity* eSlicer::Slice(const eTag& boneName, const std::string& definition, const eTag& event)
{
    if (!m_owner)
        return nullptr;
    eGameEntity& source = *m_owner;
    eBone* bone = FindBone(source, boneName);
    // Refused before anything is spawned, so a missing or hidden bone leaves no stray piece
    // behind.
    if (!bone || !bone->IsVisible())
        return nullptr;
    // What the cut spawns and triggers may let go of the source.
    eRefPtr<eGameEntity> hold(&source);
    // Copied now, because the spawn below may change the source, and the bone's matrix is needed
    // after it.
    const Matrix34 world = bone->GetWorldMatrix();

    eEntitySpawn spawn(definition);
    spawn.SetSource(&source, false).SetPosition(world.T).SetManager(uint8_t(source.GetFlags() & eEntity::FlagManager));
    eEntity* made = spawn.SpawnGameEntity();
    if (!made) {
        Core::LogWarning(kSource, __LINE__,
                         Core::format("piece \"%s\" of %s not spawned") % definition.c_str() %
                             eEntity::GetDebugName(&source).c_str());
        return nullptr;
    }
    eRefPtr<eGameEntity> piece(static_cast<eGameEntity*>(made));
    // The spawn was given only the position; this sets the full placement from the bone's matrix.
    piece->Placement() = PlacementAtBone(world);

    if (eSlicer* own = dynamic_cast<eSlicer*>(piece->GetOrCreateExtender(SlicerName())))
        own->m_sourceId = uint16_t(source.GetSlotId());
    if (!source.GetFogMark()) {
        piece->SetFogMark(false);
        piece->LatchFogMark();
    }
    eSlicerCut cut;
    cut.bone = boneName;
    cut.piece = piece.Get();
    // Only stored here. Restore is what raises it, when the cut is repeated after a load.
    cut.event = event;
    m_cuts.push_back(cut);
    // Cut gets a reference into m_cuts, so nothing it calls may add to that list. The entry stays
    // even if the bone could not be hung on the piece.
    Cut(source, m_cuts.back(), *piece);

    if (source.IsSimulating()) {
        source.StartSimulation(true, "slicer");
        piece->StartSimulation(true, "slicer");
    }
    piece->ApplyObstacleId();
    piece->UpdateObstacleZone(true);
    const Vector3 velocity = source.GetVelocity();
    // Comes after the simulation has been started, since a simulator is needed to take the speed.
    // Below the threshold the source counts as resting and the piece gets no velocity.
    if (velocity.Length() > kMovingSpeed)
        if (Physics::eBodySimulator* body = piece->GetSimulator())
            body->SetVelocity(velocity);
    piece->UpdatePlacement(3, 0);
    // The references held here end with the return; a caller that keeps the piece needs one of its
    // own.
    return piece.Get();
}

void eSlicer::Cut(eGameEntity& source, const eSlicerCut& cut, eGameEntity& piece)
{
    // The copy has to come first, as RemoveBone releases the original. The source loses the bone
    // even when the piece could not take it.
    MovePart(piece, source, cut.bone, BasisName());
    RemoveBone(cut.bone, source);
}

bool eSlicer::MoveBone(eGameEntity& piece, eGameEntity& source, const eTag& boneName, const eTag& basisName)
{
    eBone* bone = FindBone(source, boneName);
    eBone* basis = FindBone(piece, basisName);
    if (!bone || !basis) {
        // When both are missing, the source's bone is the one reported.
        const eTag& missing = bone ? basisName : boneName;
        Core::LogWarning(kSource, __LINE__,
                         Core::format("bone \"%s\" not present in %s") % missing.Str().c_str() %
                             eEntity::GetDebugName(bone ? &piece : &source).c_str());
        return false;
    }
    // Tested before the copy is made, so a refusal has nothing to undo.
    if (!Bone::FitsBelow(*basis, *bone)) {
        Core::LogWarning(kSource, __LINE__,
                         Core::format("bone \"%s\" of %s below \"%s\" would nest deeper than %d levels") %
                             boneName.Str().c_str() % eEntity::GetDebugName(&source).c_str() %
                             basisName.Str().c_str() % Bone::kMaxBoneDepth);
        return false;
    }
    eBone* copy = static_cast<eBone*>(bone->Acquire(eResource::AcquireCopy));
    // The copy stands as the torn bone stood: its second row is turned when
    // the piece's frame and the bone's differ in hand (a mirrored bone under
    // a proper piece, or a piece a save left mirrored).
    const bool mirroredBone = bone->GetWorldMatrix().Determinant() < 0.0f;
    const bool mirroredPiece = piece.GetPlacement().Determinant() < 0.0f;
    // A mirrored bone (determinant below zero) under a proper piece gives -1; with both mirrored,
    // or neither, it is 1. Apart from this the local matrix is the identity, so the bone sits
    // exactly on the basis and its old offset from its parent is dropped.
    const float c = mirroredBone != mirroredPiece ? -1.0f : 1.0f;
    Matrix34 local = Matrix34::Identity;
    local.Y.y = c;
    copy->SetLocalMatrix(local);
    copy->SetParent(basis);
    if (eSkeleton* skeleton = piece.GetSkeleton())
        skeleton->NotifyViews();
    piece.SendMessage(eEntity::MsgVisualStateRebuilt);
    if (!source.HasFlag(eEntity::FlagNoGroupMesh))
        if (Bone::Services().poolBoneMeshes)
            Bone::Services().poolBoneMeshes(*copy, 1);
    return true;
}

void eSlicer::MovePart(eGameEntity& piece, eGameEntity& source, const eTag& boneName, const eTag& basisName)
{
    // Has to run before the bone is copied: what it changes on the source afterwards would not
    // reach the copy.
    if ((source.GetKind() & eEntity::KindActor) && GameEntityServices().updatePendingComponents)
        GameEntityServices().updatePendingComponents(source);
    // The result is not used. A piece that got no bone still goes through the steps below and
    // receives at least the sphere.
    MoveBone(piece, source, boneName, basisName);
    if (eSkeleton* skeleton = piece.GetSkeleton())
        skeleton->SetLocalMatrix(piece.GetPlacement());
    const float scale = source.GetScale();
    // The tolerance keeps a mere rounding difference from setting the scale again.
    if (std::fabs(scale - piece.GetScale()) > kScaleTolerance)
        piece.SetScale(scale);

    float mass = 0.0f;
    for (const std::unique_ptr<eVolume>& volume : source.GetVolumes().Items()) {
        const eVolumeGeneric* description = volume->GetDescription();
        // Relies on MoveBone having run: the torn bones are in the piece by now, so a volume
        // belongs to it when its bone is found there.
        if (!description || !FindBone(piece, description->bone))
            continue;
        // Copied, not moved: this loop leaves the source's own volumes in place.
        auto copy = std::make_unique<eVolume>(*volume);
        copy->SetOwner(&piece);
        // Density times volume, so a density of 2 and a shape of volume 3 add 6. The sum serves
        // only the test against zero below and is not handed to the body.
        if (const TraceVolume::eConvex* shape = copy->GetShape())
            mass += description->density * shape->GetVolume();
        piece.GetVolumes().Append(std::move(copy));
    }

    // Measured after bone, placement and scale are set, since each of them can change the reach.
    const float radius = BoundingRadius(piece);
    // Also true when volumes did come along but had no shape or no density.
    if (mass == 0.0f) {
        // Nothing came along to collide with: a sphere of most of its reach.
        auto sphere = std::make_unique<eVolume>(boneName);
        eVolumeGeneric* description = sphere->GetDescription();
        // On the torn bone; a piece that could not take it holds it at its root.
        eSkeleton* skeleton = piece.GetSkeleton();
        description->bone = FindBone(piece, boneName) || !skeleton ? boneName : skeleton->GetNameTag();
        Matrix34::SetIdentity(description->local);
        // With a radius of 7 the sphere gets about 5. Adopt takes over the new object, so nothing
        // here deletes it.
        description->shape = eRefPtr<TraceVolume::eConvex>::Adopt(new TraceVolume::eSphere(radius * kSphereShare));
        sphere->SetShape(description->shape.Get());
        sphere->SetOwner(&piece);
        piece.GetVolumes().Append(std::move(sphere));
    }
    piece.SendMessage(eEntity::MsgDescriptionRead);
    piece.SendMessage(eEntity::MsgVisualStateRebuilt);
    piece.RebuildAreas();
    // Set up last, when the volume list is complete.
    if (Physics::eBodySimulator* body = piece.GetSimulator())
        body->Setup();
}

void eSlicer::ReportMissingBone(const eTag& boneName, const eGameEntity& source)
{
    // The definition's raw entity tells the two cases apart: a bone it has but the source lacks
    // was cut earlier, while one it lacks too was never there.
    const eEntity* raw = FindRawEntity(source.GetDefinitionName());
    const eSkeleton* skeleton = raw ? raw->GetSkeleton() : nullptr;
    const bool had = skeleton && const_cast<eSkeleton*>(skeleton)->FindBone(boneName);
    Core::LogWarning(kSource, __LINE__,
                     Core::format(had ? "bone \"%s\" already cutted from entity %s" : "bone \"%s\" not found in entity %s") %
                         boneName.Str().c_str() % eEntity::GetDebugName(&source).c_str());
}

void eSlicer::RemoveBone(const eTag& boneName, eGameEntity& source)
{
    eBone* bone = FindBone(source, boneName);
    if (!bone) {
        ReportMissingBone(boneName, source);
        return;
    }
    // The hook gets the bone while it is still whole and attached; after the Release below the
    // pointer must not be used.
    if (Bone::Services().poolBoneMeshes)
        Bone::Services().poolBoneMeshes(*bone, 2);
    bone->Detach();
    bone->Release();
    source.SendMessage(eEntity::MsgVisualStateRebuilt);
}

// ---- after a load

void eSlicer::Restore()
{
    // Needs an owner, which OnEvent has checked. The extra reference keeps it alive through the
    // events raised below.
    eGameEntity& owner = *m_owner;
    eRefPtr<eGameEntity> hold(&owner);
    // On a piece: the cut that fills it is stored at the source, so the source has to be spawned
    // as well.
    if (m_sourceId != kNoSource)
        if (eEntity* source = FindEntityById(m_sourceId))
            source->Spawn();
    // Goes by index and reads the size anew each pass, because a raised event may add cuts while
    // the loop runs.
    for (size_t i = 0; i < m_cuts.size(); ++i) {
        eSlicerCut& cut = m_cuts[i];
        // A cut made in this session has already taken its bone.
        if (cut.piece.Get() && !FindBone(owner, cut.bone))
            continue;
        eEntity* found = cut.pieceId == -1 ? nullptr : FindEntityById(uint16_t(cut.pieceId));
        // The saved id serves this first restore only; from now on the link
        // tells whether the piece lives, and an entity that takes the id after
        // the piece is gone is not this cut's piece.
        cut.pieceId = -1;
        eGameEntity* piece =
            found && (found->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(found) : nullptr;
        if (!piece) {
            // No piece came back, but the cut stands: the bone goes, with nothing to receive it.
            RemoveBone(cut.bone, owner);
            continue;
        }
        cut.piece = piece;
        eBone* bone = FindBone(owner, cut.bone);
        if (!bone) {
            ReportMissingBone(cut.bone, owner);
            continue;
        }
        // Only a warning; the cut is still made with the matrix as it is.
        if (!IsOrthonormal(bone->GetWorldMatrix(), 0.001f))
            Core::LogWarning(kSource, __LINE__,
                             Core::format("Non-orthonormalized world matrix for \"%s\" in entity %s") %
                                 cut.bone.Str().c_str() % eEntity::GetDebugName(&owner).c_str());
        // Taken as a copy, so that it no longer depends on the entry in m_cuts once other code
        // runs.
        const eTag event = cut.event;
        eRefPtr<eGameEntity> held(piece);
        Cut(owner, cut, *piece);
        if (!event.IsEmpty()) {
            Interaction::eInfo info(&owner);
            info.SetEffector(piece);
            info.SetName(event);
            info.RaiseMappedEvent("slice_load");
            // The event can kill the owner. The remaining cuts and the restart of the simulation
            // are then dropped.
            if (owner.IsDead())
                return;
        }
    }
    // Once after all cuts, so several of them cost a single restart.
    if (owner.IsSimulating())
        owner.StartSimulation(true, "slicer");
}

namespace {
eExtenderRegistration g_slicerKind;
} // namespace

void RegisterSlicer()
{
    RegisterExtender(g_slicerKind, "slicer", []() -> eExtender* { return new eSlicer(); });
}

} // namespace Entity
