/*
 * Seats entities in the named places of a carrier and keeps the links that tie an entity to a
 * carrier's bone. A placer reads its places from definition text, binds them to bones of its
 * owner's skeleton and fills them; occupying a place runs a link request, which writes both ends:
 * carrier and bone into the occupant's link, the occupant into the carrier's list. Many steps send
 * messages whose handlers may change the same lists, so the loops around them walk a copy or an
 * index. Keywords must be registered before loading or saving, and bones resolved before occupants
 * are spawned.
 */
#include "entity/physics/ePlacement.h"

#include "entity/eEntityFunctions.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eEntitySpawn.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eSkeleton.h"
#include "geometry/eMatrix.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"

#include <algorithm>

namespace Entity {

namespace {

// The ids run on without gaps from 109 and must keep the order of kKeywordNames, because
// registration pairs name i with KW_Place + i: KW_Group is 113, so its name has to stand at index
// 4. The readers use 0 for "no keyword here", which no entry may take.
enum eKeyword : int32_t {
    KW_Place = 109,
    KW_State,
    KW_LinkBone,
    KW_HandleBone,
    KW_Group,
    KW_Broken,
    KW_TurnOff,
    KW_Sensor,
    KW_Shadow,
    KW_Visible,
    KW_Targetable,
    KW_Entity,
    KW_Unlinked,
    KW_Attach,
    KW_Obstacle,
    KW_Auto,
    KW_Enable,
    KW_Disable,
    KW_External,
    KW_Visor,
    KW_UseVision,
    KW_Worker,
    KW_Flexible,
    KW_Crew,
    KW_NoCollectWhenSpawn,
    KW_NoCollect,
    KW_Stealth,
    KW_Remove,
    KW_Pose,
    KW_OpenForCrush,
};
// 138 - 109 + 1 = 30 names. The array has this fixed size, so an enum entry added without its name
// would leave a null pointer in the table and shift the names behind it.
constexpr int kKeywordCount = KW_OpenForCrush - KW_Place + 1;
const char* const kKeywordNames[kKeywordCount] = {
    "Place",    "State",     "LinkBone",           "HandleBone", "Group",   "Broken",  "TurnOff", "Sensor",
    "Shadow",   "Visible",   "Targetable",         "Entity",     "Unlinked", "Attach",  "Obstacle", "Auto",
    "Enable",   "Disable",   "External",           "Visor",      "UseVision", "Worker", "Flexible", "Crew",
    "NoCollectWhenSpawn", "NoCollect", "Stealth", "Remove", "Pose", "OpenForCrush"};

// Null until RegisterPlacerKeywords runs; Load and Save both push this list, so they depend on
// that call.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

// The entered and left messages go to the occupant, with one pair for seated and one for attached
// occupants, chosen by OptionAttach; kMsgCrewLeft goes to the carrier instead.
constexpr int32_t kMsgEnteredPlace = 27;
constexpr int32_t kMsgEnteredAttached = 32;
constexpr int32_t kMsgLeftPlace = 28;
constexpr int32_t kMsgLeftAttached = 33;
constexpr int32_t kMsgCrewLeft = 29;

// Ties the pushed keyword list to a scope, so it is popped on a plain return as well as when an
// exception leaves the loading.
struct eKeywordScope
{
    eSDLReader& reader;
    eKeywordScope(eSDLReader& r, eSDLKeywordList list) : reader(r) { reader.PushKeywords(list); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

void SetBits(uint32_t& word, uint32_t bits, bool on)
{
    word = on ? (word | bits) : (word & ~bits);
}

void SetBits(uint8_t& word, uint8_t bits, bool on)
{
    word = uint8_t(on ? (word | bits) : (word & ~bits));
}

[[noreturn]] void Unexpected(eSDLReader& reader)
{
    reader.RaiseError("ePlacement", __LINE__, "unexpected token");
}

// The tests run in this order so that GetGeneric is asked only of an actor that has generic data.
bool IsHumanActor(const eGameEntity& entity)
{
    return (entity.GetKind() & eEntity::KindActor) && entity.HasGeneric() &&
           entity.GetGeneric().props.Contains(eTag("human"));
}

// Drawn again as a hidden entity is shown: the extenders that keep an entity
// undrawn (an enemy's mine, a speaker off its layer) hear event 15 and decide.
// An inactive one hears it when it becomes active.
void ShowDrawn(eGameEntity& entity)
{
    if (entity.IsActive())
        return;
    entity.SetDrawn(true);
    if (!entity.IsInactive())
        entity.NotifyExtenders(eGameEntity::EventActive);
}

} // namespace

// ---- services

ePlacerServices& PlacerServices()
{
    static ePlacerServices services;
    return services;
}

// Assigns over the one static record instead of replacing it, so references taken earlier from
// PlacerServices stay valid and see the hooks back at their defaults.
void ResetPlacerServices()
{
    PlacerServices() = ePlacerServices();
}

// ---- chains of carriers

eGameEntity* BoneOwner(eBone* bone)
{
    // Climbs to the root of the bone's tree and takes the owner of that skeleton. Null comes back
    // for a null bone, a tree whose root is no skeleton, a skeleton without an owner, or an owner
    // that is no game entity; the kind test is what allows the static cast.
    if (!bone)
        return nullptr;
    eSkeleton* skeleton = dynamic_cast<eSkeleton*>(bone->GetRoot());
    eEntity* owner = skeleton ? skeleton->GetOwner() : nullptr;
    return owner && (owner->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(owner) : nullptr;
}

// Walks from the carrier upwards, the carrier itself included, so linking an entity to itself
// counts as a loop too. With a gun on a truck and the truck on a ship, linking the ship to the gun
// visits gun, truck, ship and answers true. The walk ends because link requests refuse loops from
// the start.
bool WouldCloseLoop(const eGameEntity& entity, const eGameEntity& carrier)
{
    for (const eGameEntity* up = &carrier; up; up = up->GetCarrier())
        if (up == &entity)
            return true;
    return false;
}

// An entity that is linked to the carrier but sits in none of its places gets a negative index
// here and counts as not hidden.
bool IsHiddenByItsPlace(const eGameEntity& entity)
{
    const eGameEntity* carrier = entity.GetCarrier();
    if (!carrier || carrier->GetPlacer().IsShared())
        return false;
    const ePlacer& placer = carrier->GetPlacer();
    const int index = placer.FindPlaceOfOccupant(entity);
    return index >= 0 && (placer.GetPlaces()[size_t(index)].flags & ePlacer::StateHidden) != 0;
}

// Does nothing for an entity that is merely linked and in no place: that link stays for the caller
// to handle. It returns right after the release, whose messages may have changed the list of
// places being walked.
void LeavePlace(eGameEntity& entity, bool show)
{
    eGameEntity* carrier = entity.GetCarrier();
    if (!carrier || carrier->GetPlacer().IsShared())
        return;
    ePlacer& placer = carrier->GetPlacer();
    for (size_t i = 0; i < placer.GetPlaces().size(); ++i)
        if (placer.GetPlaces()[i].occupant.Get() == &entity) {
            placer.ReleaseAt(int(i), show);
            return;
        }
}

// ---- link request

bool eLinkRequest::Execute()
{
    // Moves the entity from its present carrier to the owner of the requested bone. True means
    // that it hangs on that carrier at the end; false may still leave it unlinked, because the old
    // link is cut before the new carrier is checked.
    if (!m_entity)
        return false;
    // The placer's own kinds leave the old place before they take the new one.
    if (m_kind != ePlaceLink::KindPlace && m_kind != ePlaceLink::KindHidden && m_kind != ePlaceLink::KindAttached)
        LeavePlace(*m_entity);
    // The entity needs a link record of its own before it is written to, as the carrier does
    // below, since the shared empty one serves many. With a null bone the request amounts to a
    // plain unlink.
    m_entity->CreatePlaceLink();
    ePlaceLink& link = m_entity->GetPlaceLink();
    link.Unlink();
    eGameEntity* carrier = BoneOwner(m_bone);
    if (!carrier)
        return false;
    if (WouldCloseLoop(*m_entity, *carrier)) {
        // Placements and hiding would chase each other round the loop for ever.
        Core::LogWarning("ePlacement", __LINE__,
                         Core::format("Link failed: %s to %s") % eEntity::GetDebugName(m_entity).c_str() %
                             eEntity::GetDebugName(carrier).c_str());
        return false;
    }
    carrier->CreatePlaceLink();
    link.m_ownBone = m_ownBone;
    link.m_ownBoneName = m_ownBone ? m_ownBone->GetNameTag() : eTag::Empty();
    link.m_carrier = carrier;
    link.m_bone = m_bone;
    link.m_boneName = m_bone->GetNameTag();
    // The Unlink above took the entity out of its former carrier's list, so linking it again to
    // the same carrier does not enter it twice.
    carrier->GetPlaceLink().m_linked.push_back(m_entity);
    link.m_kind = m_kind;
    // Hidden occupants are never aligned, whatever the request says. An unaligned link keeps its
    // carrier and bone, but bone movement does not move the entity.
    link.m_align = !(m_noAlign || m_kind == ePlaceLink::KindHidden);
    if (link.m_align)
        link.UpdateTransform();
    // Set again here because the Unlink above cleared it; ReleaseLinked passes over links that
    // hold a token.
    link.m_keepToken = m_keepToken;
    // Shown again by its carrier's fog state from now on, not its own. A
    // link a saved game makes as it loads leaves the mark the file gave: the
    // save writes it for linked entities too.
    if (!(Scene::GetLifeState() == Scene::Loading && Scene::IsSavedGameLoad()))
        m_entity->SetFogMark(false);
    // Unlink sends the same message with the former kind and carrier. A receiver can tell the two
    // apart by GetCarrier, which is set here and null there.
    m_entity->SendMessage(eGameEntity::MsgLinked, m_kind, reinterpret_cast<intptr_t>(carrier));
    // Carried entities follow their carrier's inactive state, so one linked to an inactive carrier
    // becomes inactive at once.
    if (carrier->IsInactive() && !m_entity->IsInactive())
        m_entity->SetInactive(true);
    // Compared again instead of returning true, because a handler of the messages above may
    // already have unlinked the entity or put it elsewhere.
    return m_entity->GetCarrier() == carrier;
}

// ---- place link

bool ePlaceLink::IsShared() const
{
    return this == &Shared();
}

ePlaceLink::~ePlaceLink()
{
    // Takes both directions of the link apart without sending messages: the owner leaves its
    // carrier's list, and the entities it carries forget it. A carrier whose record is the shared
    // one has no list of its own to clean.
    if (m_carrier && m_owner && !m_carrier->GetPlaceLink().IsShared()) {
        std::vector<eGameEntity*>& linked = m_carrier->GetPlaceLink().m_linked;
        linked.erase(std::remove(linked.begin(), linked.end(), m_owner), linked.end());
    }
    for (eGameEntity* entity : m_linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        // An entity that has since gone to another carrier keeps that link.
        if (link.m_carrier == m_owner) {
            link.m_carrier = nullptr;
            link.m_bone = nullptr;
            link.m_kind = KindNone;
        }
    }
}

// Created on the first call; IsShared recognises it by its address, which is how callers notice an
// entity without a record of its own.
ePlaceLink& ePlaceLink::Shared()
{
    static ePlaceLink empty;
    return empty;
}

// Cuts the link upwards and leaves the entities carried by the owner alone. On an owner without a
// carrier it drops the keep token and sends nothing, so repeated calls do no harm.
void ePlaceLink::Unlink()
{
    m_keepToken = nullptr;
    if (!m_carrier || !m_owner)
        return;
    // Carrier and kind are copied because the fields are cleared before the message that reports
    // them. A handler thus finds the owner free and may link it anew without the rest of this
    // method wiping that link.
    eGameEntity* carrier = m_carrier;
    const int kind = m_kind;
    m_owner->SetFogMark(carrier->GetFogMark());
    std::vector<eGameEntity*>& linked = carrier->GetPlaceLink().m_linked;
    linked.erase(std::remove(linked.begin(), linked.end(), m_owner), linked.end());
    m_carrier = nullptr;
    m_bone = nullptr;
    m_ownBone = nullptr;
    m_boneName = eTag::Empty();
    m_ownBoneName = eTag::Empty();
    m_kind = KindNone;
    m_owner->SendMessage(eGameEntity::MsgLinked, kind, reinterpret_cast<intptr_t>(carrier));
}

// Announces the leaving while carrier and bone can still be asked, then cuts the link. If a
// handler has already unlinked the owner, Unlink finds no carrier and does nothing more.
void ePlaceLink::Release()
{
    if (!m_owner)
        return;
    m_owner->SendMessage(eGameEntity::MsgLeavingPlace);
    Unlink();
}

// The owner test also covers a record without an owner. While the scene is being destroyed the
// link is cut without touching the owner's transform.
void ePlaceLink::UnlinkAndDrop()
{
    Unlink();
    if (m_owner && Scene::GetLifeState() != Scene::Destroying)
        m_owner->SetTransform(nullptr, nullptr);
}

void ePlaceLink::Detach()
{
    Unlink();
    ReleaseLinked();
}

void ePlaceLink::ReleaseLinked()
{
    // Walked as a copy, since each unlinking erases an entry from m_linked. The carrier is tested
    // per entry because a message of an earlier one may have unlinked it already, and links with a
    // keep token stay.
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        if (link.m_carrier && !link.m_keepToken)
            link.UnlinkAndDrop();
    }
}

void ePlaceLink::DestroyLinked()
{
    if (!m_owner)
        return;
    // A destroyed occupant leaves its place: nothing else frees it while
    // boarding, which would, is not there.
    eGameEntity* carrier = m_carrier;
    // The carrier was copied first because this call clears m_carrier. The place is a separate
    // record that the link knows nothing of, so the owner is then looked up among the carrier's
    // places and released there.
    Release();
    if (carrier && !carrier->GetPlacer().IsShared()) {
        ePlacer& placer = carrier->GetPlacer();
        for (size_t i = 0; i < placer.GetPlaces().size(); ++i)
            if (placer.GetPlaces()[i].occupant.Get() == m_owner)
                placer.ReleasePlace(int(i));
    }
    // In destroy mode everything carried goes too. Otherwise entities linked with KindBone
    // survive, while those seated, attached, hidden or towed are destroyed. Entries whose carrier
    // has changed meanwhile are passed over.
    const bool all = m_owner->HasFlag(eEntity::FlagDestroyMode);
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        if (entity->GetCarrier() != m_owner)
            continue;
        if (all || entity->GetPlaceLink().GetKind() != KindBone)
            entity->Destroy(1);
    }
}

// Bones are found again by their stored names, because the pointers belong to a skeleton that may
// have been replaced. An entity whose bone still exists changes only its pointer, with no message;
// one whose bone is gone is released and falls.
void ePlaceLink::RebindBones()
{
    if (!m_owner)
        return;
    eSkeleton* skeleton = m_owner->GetSkeleton();
    if (!m_ownBoneName.IsEmpty())
        m_ownBone = skeleton ? skeleton->FindBone(m_ownBoneName) : nullptr;
    // Releasing and falling send messages that may change the list.
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        if (link.m_carrier != m_owner)
            continue;
        // An empty stored name binds to the skeleton itself instead of counting as a lost bone;
        // without a skeleton every linked entity loses its hold.
        eBone* bone = skeleton ? (link.m_boneName.IsEmpty() ? skeleton : skeleton->FindBone(link.m_boneName))
                               : nullptr;
        if (!bone) {
            link.Release();
            Falldown(entity);
        } else if (bone != link.m_bone) {
            link.m_bone = bone;
        }
    }
}

void ePlaceLink::OnSimulationStart(bool started)
{
    // Each active entity carried gets the mapped event "linker_simulation" with the owner as
    // effector, and then the owner leaves its own carrier. The carrier is checked per entry, as an
    // earlier event may have unlinked a later one.
    if (!m_owner || !started)
        return;
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        if (entity->GetCarrier() != m_owner || entity->IsInactive())
            continue;
        Interaction::eInfo info(entity);
        info.SetEffector(m_owner);
        info.RaiseMappedEvent(eTag("linker_simulation"));
    }
    Release();
}

// Turns a mirrored bone matrix into one an entity can stand in. A bone with the axes (1,0,0),
// (0,-1,0), (0,0,1) has determinant -1; negating Y gives (0,1,0) and determinant +1. Bones that
// are not mirrored pass unchanged.
Matrix34 PlacementAtBone(const Matrix34& bone)
{
    Matrix34 placement = bone;
    if (bone.Determinant() < 0.0f)
        placement.Y = -placement.Y;
    return placement;
}

void ePlaceLink::UpdateTransform()
{
    if (!m_owner || !m_bone)
        return;
    const Matrix34& carrierBone = m_bone->GetWorldMatrix();
    Matrix34 placement;
    Matrix34 inverse;
    // The own bone lands on the carrier bone: R x inverse(B) x C, that is
    // inverse(the own bone in the owner's frame) x C. The bone's frame is
    // taken from the local matrices up to the root, not from the world ones,
    // so the rounding of where the owner stood before does not carry into
    // where it is put now: a loaded game, which has no earlier placement of
    // a carried item, places it to the bit as the running one.
    Matrix34 inRoot = Matrix34::Identity;
    // Multiplies the local matrices from the own bone upwards, leaving out the root. With
    // unrotated bones, one at 2 under a parent at 3 gives 5 in the root's frame; the inverse sets
    // the owner back by 5, so the bone itself meets the carrier bone. An own bone that is the root
    // leaves the identity.
    if (m_ownBone) {
        const eBone* root = m_ownBone->GetRoot();
        for (const eBone* bone = m_ownBone; bone && bone != root; bone = bone->GetParent()) {
            Matrix34 local, product;
            bone->GetJointLocalMatrix(local);
            Matrix34::Multiply(product, inRoot, local);
            inRoot = product;
        }
    }
    // Without an own bone, or when its matrix cannot be inverted, the owner's origin goes to the
    // carrier bone instead.
    if (m_ownBone && Matrix34::Invert(inverse, inRoot)) {
        Matrix34::Multiply(placement, inverse, carrierBone);
    } else {
        placement = PlacementAtBone(carrierBone);
    }
    // Remembers which state of the bone this placement belongs to; UpdateLinkedTransforms skips
    // the link until the counter differs again.
    m_boneStamp = m_bone->GetChangeCounter();
    m_owner->Placement() = placement;
    m_owner->UpdatePlacement(3, 0);
}

// Carries movement down the chain: each link whose bone changed since its stamp is placed anew,
// then its own linked entities are visited. A link with an unchanged bone ends that branch. The
// recursion is finite because link requests refuse loops.
void ePlaceLink::UpdateLinkedTransforms()
{
    // A handler may link or unlink while the list is walked.
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        if (link.m_carrier != m_owner || !link.m_bone || link.m_bone->GetChangeCounter() == link.m_boneStamp)
            continue;
        // An unaligned link takes the stamp without moving, otherwise it would count as changed on
        // every pass.
        if (link.m_align)
            link.UpdateTransform();
        else
            link.m_boneStamp = link.m_bone->GetChangeCounter();
        if (!link.IsShared())
            link.UpdateLinkedTransforms();
    }
}

bool ePlaceLink::IsBoneStale() const
{
    return m_bone && m_bone->GetChangeCounter() != m_boneStamp;
}

// Stale means a stamp one behind the counter. The cast keeps this true at the wrap: counter 0
// gives the stamp 65535, which still differs from 0.
void ePlaceLink::SetBoneStale(bool stale)
{
    if (m_bone)
        m_boneStamp = uint16_t(m_bone->GetChangeCounter() - (stale ? 1u : 0u));
}

// Occupants of KindHidden are left out because they are inactive by their place, not by the
// carrier's state; showing the carrier must not bring them out. Entities already in the wanted
// state are not switched again.
void ePlaceLink::SetLinkedHidden(bool hidden)
{
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked)
        if (entity->GetCarrier() == m_owner && entity->GetPlaceLink().GetKind() != KindHidden &&
            entity->IsInactive() != hidden)
            entity->SetInactive(hidden);
}

void ePlaceLink::SetLinkedVisible(bool shown)
{
    // Changes only whether the entities are drawn, where SetLinkedHidden changes whether they are
    // inactive.
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        if (entity->GetCarrier() != m_owner || entity->GetPlaceLink().GetKind() == KindHidden ||
            entity->IsActive() == shown)
            continue;
        // A crewman in a seat that hides him stays hidden as his vehicle
        // comes out of the ship that hid it.
        if (shown && IsHiddenByItsPlace(*entity))
            continue;
        if (shown)
            ShowDrawn(*entity);
        else
            entity->SetDrawn(false);
    }
}

// Gives the first towed link in list order, or null. The list is walked directly, as nothing here
// sends messages.
eGameEntity* ePlaceLink::FindLinkedByPlaceKind() const
{
    for (eGameEntity* entity : m_linked)
        if (entity->GetPlaceLink().GetKind() == KindTowed)
            return entity;
    return nullptr;
}

// Forgets all carried entities silently: unlike Detach it sends no message, moves nobody and
// ignores keep tokens. Those already on another carrier keep their link.
void ePlaceLink::LetGo()
{
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        if (link.m_carrier == m_owner) {
            link.m_carrier = nullptr;
            link.m_bone = nullptr;
            link.m_kind = KindNone;
        }
    }
    m_linked.clear();
}

// ---- towing

bool LinkByBones(eGameEntity& carrier, eGameEntity& towed, bool checkDistance, bool align)
{
    // The carrier must have a bone "link2" and the towed entity a bone "link1"; if either is
    // absent nothing is changed.
    eBone* hitch = carrier.GetSkeleton() ? carrier.GetSkeleton()->FindBone(eTag("link2")) : nullptr;
    eBone* eye = towed.GetSkeleton() ? towed.GetSkeleton()->FindBone(eTag("link1")) : nullptr;
    if (!hitch || !eye)
        return false;
    // The limit itself is too far: 239.9 still hooks up, 240 does not.
    if (checkDistance && Vector3::Distance(hitch->GetWorldPosition(), eye->GetWorldPosition()) >= 240.0f)
        return false;
    // The link is made unaligned so that later bone updates leave the towed entity where it is;
    // its own bone is stored all the same, for the single alignment below.
    if (!eLinkRequest(ePlaceLink::KindTowed, &towed, hitch).SetOwnBone(eye).SetNoAlign(true).Execute())
        return false;
    // Once, at the hook; from then on the towing moves it.
    if (align)
        towed.GetPlaceLink().UpdateTransform();
    ePlacerServices& services = PlacerServices();
    // A lock on the towed entity passes to the carrier if that is an actor, and otherwise just
    // ends.
    if ((towed.GetKind() & eEntity::KindActor) && services.manualControlLock && services.manualControlLock(towed)) {
        SetManualControlLock(towed, false);
        if (carrier.GetKind() & eEntity::KindActor)
            SetManualControlLock(carrier, true);
    }
    return true;
}

// Calls the hook only for a change. Without the asking hook an entity counts as unlocked, so a
// request to lock goes through and one to unlock does nothing.
void SetManualControlLock(eGameEntity& entity, bool locked)
{
    ePlacerServices& services = PlacerServices();
    if (!(entity.GetKind() & eEntity::KindActor) || !services.setManualControlLock)
        return;
    const bool current = services.manualControlLock && services.manualControlLock(entity);
    if (current != locked)
        services.setManualControlLock(entity, locked);
}

// ---- placer

bool ePlacer::IsShared() const
{
    return this == &Shared();
}

ePlacer& ePlacer::Shared()
{
    static ePlacer empty;
    return empty;
}

void ePlacer::Load(eSDLReader& reader)
{
    // Pushed for the whole call, including ReadPlace and ReadState, which rely on the same words.
    eKeywordScope scope(reader, g_keywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // A block that does not begin with a keyword becomes 0 and goes to the default case, which
        // skips it.
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case KW_Place: {
            const eTag name(reader.ReadString());
            // Something that neither opens nor closes a block after the name can only be the word
            // Remove, which erases the place; removing an unknown name is no error. Anything else
            // stops the loading.
            if (!reader.Peek(SDL::kBlockStart) && !reader.Peek(SDL::kBlockEnd)) {
                if (!reader.Peek(SDL::kKeyword) || reader.ReadKeyword() != KW_Remove)
                    Unexpected(reader);
                const int index = FindPlaceByName(name);
                if (index >= 0)
                    m_places.erase(m_places.begin() + index);
                break;
            }
            // A name met before is read into the existing place, so a later block changes just the
            // values it mentions and keeps the rest.
            ePlace* place = FindPlace(name);
            if (!place) {
                m_places.emplace_back();
                place = &m_places.back();
                place->name = name;
            }
            ReadPlace(reader, *place);
            break;
        }
        case KW_State: {
            const std::string name = reader.ReadString();
            ePlace* place = FindPlace(eTag(name));
            // A state needs its place declared beforehand. An unknown name only costs a warning
            // and its block, so the rest still loads.
            if (!place) {
                Core::LogWarning("ePlacement", __LINE__,
                                 Core::format("Undeclared place \"%s\"") % name.c_str());
                reader.SkipBlock(true);
                break;
            }
            ReadState(reader, *place);
            break;
        }
        case KW_Crew:
            m_crewManaged = reader.ReadOptionalBool();
            break;
        default:
            // Other words of the list stand for nothing at the top level.
            reader.SkipBlock(true);
            break;
        }
        reader.ReadBlockEnd();
    }
}

void ePlacer::ReadPlace(eSDLReader& reader, ePlace& place)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_LinkBone:
            place.linkBoneName = eTag(reader.ReadString());
            break;
        case KW_HandleBone:
            place.handleBoneName = eTag(reader.ReadString());
            break;
        case KW_Group:
            place.group = eTag(reader.ReadString());
            break;
        // The words name what is switched off, so a true value sets the bit: Visible with true
        // sets StateHidden.
        case KW_TurnOff:
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                uint32_t bit = 0;
                switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
                case KW_Sensor: bit = StateSensorOff; break;
                case KW_Shadow: bit = StateShadowOff; break;
                case KW_Visible: bit = StateHidden; break;
                case KW_Targetable: bit = StateUntargetable; break;
                default: Unexpected(reader);
                }
                SetBits(place.flags, bit, reader.ReadOptionalBool());
                reader.ReadBlockEnd();
            }
            break;
        // Naming an entity also makes the place one for attaching; an Attach block after this one
        // can still take that back, one before it cannot.
        case KW_Entity:
            place.entityName = reader.ReadString();
            SetBits(place.options, OptionAttach, true);
            break;
        case KW_Attach:
            SetBits(place.options, OptionAttach, reader.ReadOptionalBool());
            // The cover kind offered there; the cover module turns the name into its number.
            if (reader.Peek(SDL::kIdentifier)) {
                const std::string name = reader.ReadIdentifier();
                // 0 is the answer for an unknown name and also when the cover hook is not set, so
                // any cover name is then a loading error.
                const int type = PlacerServices().coverType ? PlacerServices().coverType(name) : 0;
                if (type == 0)
                    reader.RaiseError("ePlacement", __LINE__, "Invalid cover type");
                place.coverType = type;
            }
            break;
        case KW_Obstacle: {
            int mode = 0;
            switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
            case KW_Auto: mode = 0; break;
            case KW_Enable: mode = 2; break;
            case KW_Disable: mode = 1; break;
            case KW_External: mode = 3; break;
            default: Unexpected(reader);
            }
            // Replaces the mode inside the shared options and keeps the other bits there.
            // ApplyObstacleMode reads the same numbers back, so the two switches have to agree.
            place.options = uint8_t((place.options & ~OptionObstacleMask) | mode);
            break;
        }
        case KW_Visor:
            place.visor = eTag(reader.ReadString());
            break;
        case KW_UseVision:
            SetBits(place.options, OptionUseVision, reader.ReadOptionalBool());
            break;
        case KW_Flexible:
            SetBits(place.flags, StateFlexible, reader.ReadOptionalBool());
            // The optional string after the value names the bone on which ResolvePlaceBones hangs
            // the generated one; it overwrites a HandleBone read earlier.
            if (reader.Peek(SDL::kString))
                place.handleBoneName = eTag(reader.ReadString());
            break;
        case KW_NoCollectWhenSpawn:
            SetBits(place.options, OptionNoLinkSpawned, true);
            break;
        case KW_NoCollect:
            SetBits(place.options2, OptionNoCollect, reader.ReadOptionalBool());
            break;
        case KW_Stealth:
            SetBits(place.options2, OptionStealth, reader.ReadOptionalBool());
            break;
        case KW_Pose:
            place.pose = eTag(reader.ReadString());
            break;
        case KW_OpenForCrush:
            SetBits(place.options, OptionOpenForCrush, reader.ReadOptionalBool());
            break;
        // Unlike at the top level, an unknown word inside a place is an error.
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
}

// Reads back what Save writes for a declared place. The flags here are only set, never cleared, so
// the block adds to what the declaration gave.
void ePlacer::ReadState(eSDLReader& reader, ePlace& place)
{
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        switch (reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0) {
        case KW_Broken:
            SetBits(place.flags, StateBroken, true);
            break;
        case KW_Entity:
            place.entityName = reader.ReadString();
            break;
        case KW_Unlinked:
            SetBits(place.flags, StateUnlinked, true);
            break;
        case KW_Disable:
            SetBits(place.flags, StateDisabled, true);
            break;
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
}

bool ePlacer::ePlace::IsFree() const
{
    // A stored id counts as well: a place with occupantId 12 and no occupant yet is waiting for
    // that entity and is not free.
    return !(flags & (StateDisabled | StateBroken)) && !occupant && !reservation && occupantId == -1;
}

// The pointer holds only until m_places grows or shrinks; code that may cause this has to keep the
// index instead.
ePlacer::ePlace* ePlacer::FindPlace(const eTag& name)
{
    const int index = FindPlaceIndex(name);
    return index >= 0 ? &m_places[size_t(index)] : nullptr;
}

int ePlacer::FindPlaceIndex(const eTag& name) const
{
    for (size_t i = 0; i < m_places.size(); ++i)
        if (m_places[i].name == name)
            return int(i);
    return kInvalidPlace;
}

// Compares with the id of the entity actually seated, so a place that holds just a stored id is
// not found.
int ePlacer::FindPlaceByOccupantId(int16_t id) const
{
    for (size_t i = 0; i < m_places.size(); ++i)
        if (m_places[i].occupant && m_places[i].occupant->GetSlotId() == id)
            return int(i);
    return kInvalidPlace;
}

int ePlacer::FindPlaceOfOccupant(const eGameEntity& occupant) const
{
    for (size_t i = 0; i < m_places.size(); ++i)
        if (m_places[i].occupant.Get() == &occupant)
            return int(i);
    return kInvalidPlace;
}

// Returns the first match in the order of declaration. With onlyFree false, occupied, broken and
// disabled places qualify too.
int ePlacer::FindFreePlace(const eTag& name, bool onlyFree, bool prefix) const
{
    for (size_t i = 0; i < m_places.size(); ++i) {
        const ePlace& place = m_places[i];
        if (onlyFree && ((place.flags & (StateDisabled | StateBroken)) || place.occupant || place.reservation))
            continue;
        // An empty name asks only whether some place qualifies, and the answer is kAnyPlace, not
        // the index of the place that did.
        if (name.IsEmpty())
            return kAnyPlace;
        const std::string& own = place.name.Str();
        const std::string& wanted = name.Str();
        // As a prefix "seat" matches "seat1" and "seat_left", but not a shorter "sea"; otherwise
        // the whole name must be equal.
        if (prefix ? own.compare(0, wanted.size(), wanted) == 0 : place.name == name)
            return int(i);
    }
    return kInvalidPlace;
}

// Tells whether the place has a duty, through a crew request or a visor, and not whether someone
// sits in it. FindCrewDonor looks first at places without a duty, then at these.
bool ePlacer::IsPlaceTaken(int index) const
{
    if (index < 0 || size_t(index) >= m_places.size())
        return false;
    const ePlace& place = m_places[size_t(index)];
    return (place.options & OptionRequested) || !place.visor.IsEmpty();
}

void* ePlacer::FindPlaceVisor(const ePlace& place) const
{
    if (place.visor.IsEmpty() || !m_owner || !(m_owner->GetKind() & eEntity::KindActor) ||
        !PlacerServices().findVisor)
        return nullptr;
    return PlacerServices().findVisor(*m_owner, place.visor);
}

int ePlacer::AddPlace(const ePlace& record)
{
    // The record declares a place; who sits in it (or heads for it) stays
    // with the place itself, so one occupant is never named by two places.
    ePlace copy = record;
    const int index = FindPlaceIndex(record.name);
    ePlace* existing = index >= 0 ? &m_places[size_t(index)] : nullptr;
    copy.occupant = existing ? existing->occupant.Get() : nullptr;
    copy.occupantId = existing ? existing->occupantId : int16_t(-1);
    copy.reservation = existing ? existing->reservation : nullptr;
    // Overwriting keeps the index, which m_humanPlaces and callers may hold. A new place goes to
    // the end, so earlier indices stay right, though references into the vector may not.
    if (existing) {
        *existing = copy;
        return index;
    }
    m_places.push_back(copy);
    return int(m_places.size()) - 1;
}

namespace {

ePlacer::ePlace& PlaceAt(std::vector<ePlacer::ePlace>& places, int index)
{
    // Callers pass only numbers from the find operations.
    if (index < 0 || size_t(index) >= places.size())
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                    Core::format("place number %1% outside the %2% places") % index % places.size());
    return places[size_t(index)];
}

bool IsActor(const eGameEntity& entity)
{
    return (entity.GetKind() & eEntity::KindActor) != 0;
}

void ShowShadowViews(eGameEntity& entity, bool shown)
{
    ProcessView(&entity, shown ? ViewShow : ViewHide, eTag("shadow"), eTag::Empty());
}

} // namespace

// Seats the entity and applies everything the place does to an occupant; ClearPlace undoes it, so
// an effect added here needs its counterpart there. An occupied place is refused with a warning
// only, and callers who need the outcome compare the occupant afterwards.
void ePlacer::OccupyPlace(eGameEntity& entity, int index)
{
    ePlace& place = PlaceAt(m_places, index);
    if (place.occupant) {
        Core::LogWarning("ePlacement", __LINE__,
                         Core::format("Linking %1% failed: place \"%2%\" (%3%) already used by %4%") %
                             eEntity::GetDebugName(&entity) % place.name.Str() % eEntity::GetDebugName(m_owner) %
                             eEntity::GetDebugName(place.occupant));
        return;
    }
    // Has to come before the place is filled: if the entity sits elsewhere, on this carrier or on
    // another, it is taken out first, so that no two places name it.
    LeavePlace(entity);
    ePlacerServices& services = PlacerServices();
    // Only human actors are listed, as possible donors for FindCrewDonor; ClearPlace removes the
    // index again.
    if (IsHumanActor(entity))
        m_humanPlaces.push_back(uint16_t(index));
    // Recorded before the link request, so handlers of its messages already find the entity in its
    // place.
    place.occupant = &entity;
    place.occupantId = entity.GetSlotId();
    place.reservation = nullptr;
    if (IsActor(entity) && m_owner && IsActor(*m_owner))
        if (void* visor = FindPlaceVisor(place)) {
            if ((place.options & OptionUseVision) && services.setVisorVision)
                services.setVisorVision(visor, &entity);
            if (services.countVisor)
                services.countVisor(visor, 0, 1);
        }
    eBone* bone = place.linkBone;
    int kind = ePlaceLink::KindHidden;
    if (bone) {
        // Done before linking: someone who comes from a hidden place must show in a place with a
        // bone. If the carrier itself is inactive, the link request makes the entity inactive
        // again.
        if (entity.IsInactive())
            entity.SetInactive(false);
        if ((place.flags & StateFlexible) && bone->GetParent()) {
            // The generated bone moves to where the entity stands, so it stays there.
            Matrix34 world = entity.GetPlacement();
            world.Y = -world.Y;
            // Y is negated because PlacementAtBone turns it back for a mirrored matrix. An upright
            // entity with Y (0,1,0) gives the bone (0,-1,0) and determinant -1; aligning then
            // restores (0,1,0), and the entity has not moved.
            bone->SetWorldMatrix(world);
        }
        kind = (place.options & OptionAttach) ? ePlaceLink::KindAttached : ePlaceLink::KindPlace;
    } else {
        // Without a bone the occupant sits hidden inside.
        if (!entity.IsInactive())
            entity.SetInactive(true);
        // The skeleton itself serves as the bone, which lets BoneOwner still find the carrier.
        bone = m_owner ? m_owner->GetSkeleton() : nullptr;
    }
    eLinkRequest(kind, &entity, bone).Execute();
    if (place.options & OptionOpenForCrush)
        entity.SetOpenForCrush(true);
    if (place.flags & StateHidden)
        entity.SetDrawn(false);
    if (IsActor(entity)) {
        if ((place.flags & StateUntargetable) && services.setTargetable)
            services.setTargetable(entity, false);
        if ((place.flags & StateSensorOff) && services.switchSensor)
            services.switchSensor(entity, false);
    }
    if (place.flags & StateShadowOff)
        ShowShadowViews(entity, false);
    if (place.coverType && place.linkBone && IsActor(entity) && services.takeCoverPlace) {
        const Matrix34& world = place.linkBone->GetWorldMatrix();
        // The cover type goes into bits 3 to 6: type 3 becomes 24. The mask leaves room for types
        // up to 15.
        services.takeCoverPlace(entity, world.T, world.X, uint32_t(place.coverType * 8) & 0x78u);
    }
    if (!place.pose.IsEmpty() && services.startPose)
        services.startPose(entity, place.pose, Scene::GetLifeState() == Scene::Loaded ? 1u : 0x404u);
    // Sent last, so the handler meets an occupant that is fully linked and set up. Entities that
    // are no actors get no such message.
    if (IsActor(entity))
        entity.SendMessage((place.options & OptionAttach) ? kMsgEnteredAttached : kMsgEnteredPlace);
}

// Empties the place and undoes its effects, but does not cut the occupant's link: ReleaseAt does
// that, while SwapPlaces and the crew moves seat him again, which replaces the link. An empty
// place is accepted and loses its reservation and stored id.
void ePlacer::ClearPlace(int index)
{
    ePlace& place = PlaceAt(m_places, index);
    ePlacerServices& services = PlacerServices();
    m_humanPlaces.erase(std::remove(m_humanPlaces.begin(), m_humanPlaces.end(), uint16_t(index)), m_humanPlaces.end());
    // Held across the messages below, which may let go of it.
    eRefPtr<eGameEntity> occupant(place.occupant.Get());
    if (m_owner && IsActor(*m_owner))
        if (void* visor = FindPlaceVisor(place)) {
            // Only the actor occupant that entering counted is counted out: an
            // empty place would drive the count below zero.
            if (occupant && IsActor(*occupant) && services.countVisor)
                services.countVisor(visor, 0, -1);
            if ((place.options & OptionUseVision) && services.setVisorVision)
                services.setVisorVision(visor, nullptr);
        }
    // The place is empty before anyone hears of the leaving: a handler that
    // lets go of the occupant finds him in no place (nothing is cleared or
    // counted out twice), and one that seats another here keeps him.
    const uint32_t flags = place.flags;
    // After this block only the copies are read, so a handler may refill the place or resize the
    // vector without disturbing the rest of the method.
    const uint8_t options = place.options;
    const int coverType = place.coverType;
    place.occupant = nullptr;
    place.options2 &= uint8_t(~OptionVolumeTaken);
    place.occupantId = -1;
    place.reservation = nullptr;
    if (!occupant)
        return;
    occupant->SetOpenForCrush(false);
    if (occupant->IsInactive() && m_owner) {
        // The hidden occupant comes out where its carrier stands.
        occupant->Placement().T = m_owner->GetPosition();
        occupant->UpdatePlacement(1, 0);
    }
    if (flags & StateHidden)
        ShowDrawn(*occupant);
    if (flags & StateShadowOff)
        ShowShadowViews(*occupant, true);
    if (!IsActor(*occupant))
        return;
    if ((flags & StateUntargetable) && services.setTargetable)
        services.setTargetable(*occupant, true);
    if ((flags & StateSensorOff) && services.switchSensor)
        services.switchSensor(*occupant, true);
    if (coverType && services.releaseCover)
        services.releaseCover(*occupant);
    const uint32_t actorFlags = services.actorFlags ? services.actorFlags(*occupant) : 0u;
    // Held: a handler may let go of the carrier too.
    eRefPtr<eGameEntity> owner(m_owner);
    // The carrier hears of seated crew only, not of attached entities. Without the flags hook the
    // flags are 0, and the message is sent.
    if (!(options & OptionAttach) && !(actorFlags & 0x100u) && owner)
        owner->SendMessage(kMsgCrewLeft);
    occupant->SendMessage((options & OptionAttach) ? kMsgLeftAttached : kMsgLeftPlace);
}

bool ePlacer::LinkToPlace(eGameEntity* entity, int index)
{
    // Adds to OccupyPlace the refusals for a null entity, a place that collects nobody and a loop
    // of carriers, and tells the carrier to refresh afterwards.
    if (!entity)
        return false;
    ePlace& place = PlaceAt(m_places, index);
    if (place.options2 & OptionNoCollect) {
        // A refusal also ends the reservation, so the place does not stay kept for someone who
        // cannot enter.
        place.reservation = nullptr;
        return false;
    }
    // Never into itself or into an entity it carries.
    if (m_owner && WouldCloseLoop(*entity, *m_owner))
        return false;
    OccupyPlace(*entity, index);
    if (m_owner)
        m_owner->SendMessage(eGameEntity::MsgPlacesRefreshed);
    // A place taken by another stays so: that is no link.
    return place.occupant.Get() == entity;
}

eGameEntity* ePlacer::ReleasePlace(int index)
{
    return ReleaseAt(index, true);
}

eGameEntity* ePlacer::ReleaseAt(int index, bool show)
{
    if (index < 0 || size_t(index) >= m_places.size())
        return nullptr;
    eGameEntity* occupant = m_places[size_t(index)].occupant;
    if (!occupant)
        return nullptr;
    // Held across the messages below, which may let go of it.
    eRefPtr<eGameEntity> hold(occupant);
    // Comes before the occupant is made active, because it moves an inactive one to the carrier's
    // position: he appears there and not where he once got in. With show false he stays inactive.
    ClearPlace(index);
    if (show && occupant->IsInactive())
        occupant->SetInactive(false);
    occupant->GetPlaceLink().Unlink();
    if (m_owner)
        m_owner->SendMessage(eGameEntity::MsgPlacesRefreshed);
    return occupant;
}

void ePlacer::DestroyOccupant(int index)
{
    eGameEntity* occupant = PlaceAt(m_places, index).occupant;
    if (!occupant)
        return;
    eRefPtr<eGameEntity> hold(occupant);
    occupant->Destroy(1);
    // Accepts a place that the destruction has already emptied, so it does not matter which of the
    // two clears it.
    ClearPlace(index);
    if (m_owner)
        m_owner->SendMessage(eGameEntity::MsgPlacesRefreshed);
}

void ePlacer::SwapPlaces(int a, int b)
{
    eRefPtr<eGameEntity> first(PlaceAt(m_places, a).occupant.Get());
    eRefPtr<eGameEntity> second(PlaceAt(m_places, b).occupant.Get());
    // Both places are emptied before either is filled, since OccupyPlace refuses an occupied one.
    // The references above keep the two entities alive in between. If one place was empty, the
    // call simply moves the other occupant.
    ClearPlace(a);
    ClearPlace(b);
    if (first)
        OccupyPlace(*first, b);
    if (second)
        OccupyPlace(*second, a);
}

// Finalizes the occupants instead of letting them out, so nobody is unlinked through ReleaseAt and
// the carrier is not told to refresh.
void ePlacer::ClearAllPlaces()
{
    for (size_t i = 0; i < m_places.size(); ++i) {
        if (eGameEntity* occupant = m_places[i].occupant) {
            eRefPtr<eGameEntity> hold(occupant);
            // The visor is counted down here because the place is emptied next, and ClearPlace
            // counts out only an occupant it still finds.
            if (m_owner && IsActor(*m_owner) && IsActor(*occupant) && PlacerServices().countVisor)
                if (void* visor = FindPlaceVisor(m_places[i]))
                    PlacerServices().countVisor(visor, 0, -1);
            // Dropped first: its teardown finds it in no place to leave.
            m_places[i].occupant = nullptr;
            occupant->Finalize();
        }
        ClearPlace(int(i));
    }
    m_humanPlaces.clear();
}

void ePlacer::SpawnOccupants()
{
    // Must come first: a place whose bone is not yet resolved would take its occupant as hidden
    // inside.
    ResolvePlaceBones();
    for (size_t i = 0; i < m_places.size(); ++i)
        SpawnPlaceOccupant(int(i));
}

void ePlacer::SpawnPlaceOccupant(int index)
{
    ePlace& place = PlaceAt(m_places, index);
    // An id that no longer finds an entity counts like none. With id 40 stored and that entity
    // alive, it is linked; with it gone, a new one is spawned from entityName, if the place names
    // one.
    eEntity* stored = place.occupantId == -1 ? nullptr : Entity::FindEntityById(uint16_t(place.occupantId));
    if (!place.occupant && stored && (stored->GetKind() & eEntity::KindGameEntity)) {
        // An occupant stored by id (a scene file's link made before the
        // carrier was spawned) is linked now.
        if (!(place.options & OptionNoLinkSpawned))
            LinkToPlace(static_cast<eGameEntity*>(stored), index);
    } else if (!stored && !place.entityName.empty() && !(place.flags & StateUnlinked) && m_owner) {
        eEntitySpawn spawn(place.entityName);
        spawn.SetSource(m_owner, true).SetManager(uint8_t(m_owner->GetFlags() & eEntity::FlagManager));
        eEntity* made = spawn.SpawnGameEntity();
        if (!made) {
            // Named by the definition file that declares the place.
            const std::string* file = FindDefinitionPath(m_owner->GetDefinitionName());
            Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                        Core::format("%1%: place \"%2%\" entity \"%3%\": Cannot link not game_entity "
                                                     "object") %
                                            (file ? *file : m_owner->GetDefinitionName()) % place.name.Str() %
                                            place.entityName);
        }
        eGameEntity* occupant = static_cast<eGameEntity*>(made);
        // Kept when the place refuses it (no collect), so the next pass finds
        // it alive and spawns no second one.
        place.occupantId = occupant->GetSlotId();
        // With this option the entity is created, and its id remembered, but it is not put into
        // the place.
        if (!(place.options & OptionNoLinkSpawned))
            LinkToPlace(occupant, index);
    }
    // Looked up by index again, as the messages of linking may have moved the places in memory.
    if (void* visor = FindPlaceVisor(m_places[size_t(index)]))
        if (PlacerServices().countVisor)
            PlacerServices().countVisor(visor, 1, 1);
}

// Finds all bones anew from their names; pointers from an earlier skeleton are dropped first.
// Broken places get no bone by link name.
void ePlacer::ResolvePlaceBones()
{
    eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr;
    for (ePlace& place : m_places) {
        place.linkBone = nullptr;
        if (skeleton && !place.linkBoneName.IsEmpty() && !(place.flags & StateBroken))
            place.linkBone = skeleton->FindBone(place.linkBoneName);
        if (!skeleton || place.linkBone || !(place.flags & StateFlexible))
            continue;
        // Place "seat1" gets the bone "_placer_flexible_seat1". The fixed name lets a second call
        // find the bone made by the first instead of adding another.
        const eTag generated((Core::format("_placer_flexible_%1%") % place.name.Str()).str());
        place.linkBone = skeleton->FindBone(generated);
        if (place.linkBone)
            continue;
        eBone* parent = place.handleBoneName.IsEmpty() ? nullptr : skeleton->FindBone(place.handleBoneName);
        eBone* bone = new eBone();
        bone->SetNameTag(generated);
        // Without a handle bone, or when it is not found, the new bone hangs directly on the
        // skeleton.
        bone->SetParent(parent ? parent : skeleton);
        place.linkBone = bone;
    }
}

bool ePlacer::BreakUnboundPlaces()
{
    bool changed = false;
    for (size_t i = 0; i < m_places.size(); ++i) {
        ePlace& place = m_places[i];
        // Only a place that names a bone and got none breaks. One without a bone name is meant to
        // hide its occupant, and a flexible one has its generated bone by now.
        if (place.linkBoneName.IsEmpty() || (place.flags & StateBroken) || place.linkBone)
            continue;
        // Marked before the release, so handlers of the leaving already see the place as out of
        // use.
        place.flags |= StateBroken;
        place.reservation = nullptr;
        ReleasePlace(int(i));
        changed = true;
    }
    return changed;
}

void ePlacer::RefreshBones()
{
    // Resolving comes first, because breaking judges by the bones found here. The message
    // afterwards also covers broken places that were empty, for which no release sent one.
    ResolvePlaceBones();
    if (BreakUnboundPlaces() && m_owner)
        m_owner->SendMessage(eGameEntity::MsgPlacesRefreshed);
}

void ePlacer::ApplyObstacleModes()
{
    for (const ePlace& place : m_places)
        ApplyObstacleMode(place);
}

void ePlacer::ApplyObstacleModeFor(eGameEntity& occupant)
{
    for (const ePlace& place : m_places)
        if (place.occupant.Get() == &occupant) {
            ApplyObstacleMode(place);
            return;
        }
}

void ePlacer::ApplyObstacleMode(const ePlace& place)
{
    eGameEntity* occupant = place.occupant;
    if (!(place.options & OptionAttach) || !occupant)
        return;
    // 1 switches the occupant's obstacles off, 2 switches them on, 3 leaves them as they are, and
    // 0 lets its volumes decide. Seated occupants never get this far.
    switch (place.options & OptionObstacleMask) {
    case 1:
        occupant->SetObstaclesActive(false);
        break;
    case 2:
        occupant->SetObstaclesActive(true);
        break;
    case 3:
        break;
    default:
        occupant->SetObstaclesActive(occupant->IsObstacleByVolumes());
        break;
    }
}

void ePlacer::PlaceOccupants()
{
    for (size_t i = 0; i < m_places.size(); ++i)
        PlaceOccupant(int(i));
}

void ePlacer::PlaceOccupant(int index)
{
    if (index < 0 || size_t(index) >= m_places.size())
        return;
    if (eGameEntity* occupant = m_places[size_t(index)].occupant) {
        ePlaceLink& link = occupant->GetPlaceLink();
        // Only an aligned link of this carrier is set to its bone; hidden, towed or otherwise
        // unaligned occupants refresh the placement they have.
        if (link.GetCarrier() == m_owner && link.IsAligned())
            link.UpdateTransform();
        else
            occupant->UpdatePlacementAll();
    }
}

// Takes over the declarations only. Occupants and ids stay with the other placer, and bones belong
// to its skeleton, so ResolvePlaceBones has to run for the new owner before places are filled.
void ePlacer::CopyFrom(const ePlacer& other)
{
    m_places = other.m_places;
    m_crewManaged = other.m_crewManaged;
    for (ePlace& place : m_places) {
        place.occupant = nullptr;
        place.occupantId = -1;
        place.linkBone = nullptr;
        place.reservation = nullptr;
    }
}

// The caller gets a new object and has to take charge of it.
ePlacer* ePlacer::Clone(eGameEntity* owner) const
{
    ePlacer* copy = new ePlacer(owner);
    copy->CopyFrom(*this);
    return copy;
}

// ---- saving

namespace {

void WriteFlag(eSDLWriter& writer, int32_t keyword)
{
    writer.OpenBlock(keyword);
    writer.Apply(eSDLWriter::BlockEnd);
}

} // namespace

namespace {

// Null for a null definition as well as for an unknown name; Save treats both as a place added at
// run time.
const ePlacer::ePlace* Declared(const ePlacer* definition, const eTag& name)
{
    if (definition)
        for (const ePlacer::ePlace& candidate : definition->GetPlaces())
            if (candidate.name == name)
                return &candidate;
    return nullptr;
}

} // namespace

// A declared place counts even when unchanged, since Save writes a state block for each of them.
// False therefore means no places, or just empty ones added at run time.
bool ePlacer::DiffersFrom(const ePlacer* definition) const
{
    for (const ePlace& place : m_places)
        if (place.occupant || Declared(definition, place.name))
            return true;
    return false;
}

void ePlacer::Save(eSDLWriter& writer, const ePlacer* definition) const
{
    writer.PushKeywords(g_keywords);
    for (const ePlace& place : m_places) {
        // A declared place saves only its state, as the definition supplies the rest on loading.
        if (const ePlace* declared = Declared(definition, place.name)) {
            writer.OpenBlock(KW_State);
            writer.WriteString(place.name.Str());
            // Without this word a place that names an entity but stands empty would spawn a fresh
            // one on loading. A place declared with entity "gun" and now empty is saved as
            // Unlinked, and SpawnPlaceOccupant passes over it.
            if (!place.entityName.empty() && !place.occupant)
                WriteFlag(writer, KW_Unlinked);
            if (place.entityName != declared->entityName) {
                // Cannot repeat the word written above, which needs a name that is not empty. A
                // changed name is written only while its occupant is there.
                if (place.entityName.empty()) {
                    WriteFlag(writer, KW_Unlinked);
                } else if (place.occupant) {
                    writer.OpenBlock(KW_Entity);
                    writer.WriteString(place.entityName);
                    writer.Apply(eSDLWriter::BlockEnd);
                }
            }
            if (place.flags & StateDisabled)
                WriteFlag(writer, KW_Disable);
            if (place.flags & StateBroken)
                WriteFlag(writer, KW_Broken);
            writer.Apply(eSDLWriter::BlockEndLine);
            continue;
        }
        // A place added at run time is kept only while someone sits in it.
        if (!place.occupant)
            continue;
        writer.OpenBlock(KW_Place);
        writer.WriteString(place.name.Str());
        if (place.options & OptionAttach)
            WriteFlag(writer, KW_Attach);
        if (place.flags & StateFlexible)
            WriteFlag(writer, KW_Flexible);
        // A flexible place hangs its generated bone on the handle bone.
        if (!place.handleBoneName.IsEmpty()) {
            writer.OpenBlock(KW_HandleBone);
            writer.WriteString(place.handleBoneName.Str());
            writer.Apply(eSDLWriter::BlockEnd);
        }
        if (place.options & OptionNoLinkSpawned)
            WriteFlag(writer, KW_NoCollectWhenSpawn);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.PopKeywords();
}

const eSDLKeyword* PlacerKeywords()
{
    return g_keywords;
}

// Has to run before the first Load or Save. The nodes are static, so they live as long as the list
// that refers to them.
void RegisterPlacerKeywords()
{
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Place + i);
}

// Belongs after the last Load or Save, which both need the list.
void ReleasePlacerKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
