/*
 * Seats game entities in the named places of a carrier and keeps both sides of that link in step.
 * One occupancy is recorded twice: the carrier's place holds the occupant, and the occupant's own
 * link holds carrier, bone and kind, mirrored in the carrier's linked list. Load fills the places
 * from definition text and needs the registered keyword list. SpawnOccupants then resolves the
 * bones and passes stored ids to LinkToPlace, which goes through OccupyPlace to Link. ReleasePlace
 * undoes the place first and the link last.
 */
#include "entity/ePlacement.h"

#include "entity/eEntityFunctions.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"

#include <algorithm>

namespace Entity {

namespace {

// The ids run without a gap in the order of kKeywordNames, because registration gives name i the
// id KW_Place + i: "State" is entry 1 and gets 110. A word added to only one of the two lists
// shifts the meaning of those after it.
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
// 138 - 109 + 1 = 30, so the last enumerator must stay last for the tables to cover the whole
// range.
constexpr int kKeywordCount = KW_OpenForCrush - KW_Place + 1;
const char* const kKeywordNames[kKeywordCount] = {
    "Place",    "State",     "LinkBone",           "HandleBone", "Group",   "Broken",  "TurnOff", "Sensor",
    "Shadow",   "Visible",   "Targetable",         "Entity",     "Unlinked", "Attach",  "Obstacle", "Auto",
    "Enable",   "Disable",   "External",           "Visor",      "UseVision", "Worker", "Flexible", "Crew",
    "NoCollectWhenSpawn", "NoCollect", "Stealth", "Remove", "Pose", "OpenForCrush"};

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kKeywordCount];

// Actors get 27 and 28 for an ordinary place, 32 and 33 for one with the attach option. The option
// is read again on leaving, so changing it while the place is occupied would break the pairing.
constexpr int32_t kMsgEnteredPlace = 27;
constexpr int32_t kMsgEnteredAttached = 32;
constexpr int32_t kMsgLeftPlace = 28;
constexpr int32_t kMsgLeftAttached = 33;

// Ties the pushed keyword list to a block, so it is popped however Load is left, an exception
// included.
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

// The operands widen to int, so the result is cast back to a byte: clearing 0x04 in 0x0C gives
// 0x08.
void SetBits(uint8_t& word, uint8_t bits, bool on)
{
    word = uint8_t(on ? (word | bits) : (word & ~bits));
}

// Being noreturn, it lets the parsing switches end in a default that sets no value: nothing after
// them runs with an unread word.
[[noreturn]] void Unexpected(eSDLReader& reader)
{
    reader.RaiseError("ePlacement", __LINE__, "unexpected token");
}

bool IsHumanActor(const eGameEntity& entity)
{
    // HasGeneric is tested before GetGeneric is called, so the order of the conditions matters.
    return (entity.GetKind() & eEntity::KindActor) && entity.HasGeneric() &&
           entity.GetGeneric().props.Contains(eTag("human"));
}

} // namespace

// ---- place link

bool ePlaceLink::IsShared() const
{
    return this == &Shared();
}

ePlaceLink::~ePlaceLink()
{
    // A carrier on the shared instance has no list of its own to leave.
    if (m_carrier && m_owner && !m_carrier->GetPlaceLink().IsShared()) {
        std::vector<eGameEntity*>& linked = m_carrier->GetPlaceLink().m_linked;
        linked.erase(std::remove(linked.begin(), linked.end(), m_owner), linked.end());
    }
    for (eGameEntity* entity : m_linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        // The fields are cleared directly because Unlink would send messages and erase from the
        // carrier's list during this walk. Only links that still name this owner are touched.
        if (link.m_carrier == m_owner) {
            link.m_carrier = nullptr;
            link.m_bone = nullptr;
            link.m_kind = KindNone;
        }
    }
}

ePlaceLink& ePlaceLink::Shared()
{
    // Its owner stays null, which makes Link, Unlink and UpdateTransform return at once when
    // called on it.
    static ePlaceLink empty;
    return empty;
}

void ePlaceLink::Link(eGameEntity& carrier, eBone* bone, int kind, bool noAlign)
{
    // The owner must already have its own link record, which OccupyPlace ensures with
    // CreatePlaceLink; on the shared one the call does nothing.
    if (!m_owner || IsShared())
        return;
    Unlink();
    // Must come before the list is touched, or the owner would be added to the shared instance's
    // list.
    carrier.CreatePlaceLink();
    ePlaceLink& carried = carrier.GetPlaceLink();
    m_carrier = &carrier;
    m_bone = bone;
    // The name outlives the bone pointer: ReResolveBones uses it to find the bone again in a
    // rebuilt skeleton.
    m_boneName = bone ? bone->GetNameTag() : eTag::Empty();
    carried.m_linked.push_back(m_owner);
    m_kind = kind;
    // A hidden occupant is not aligned even when noAlign is false. An aligned one is moved to the
    // bone before the message goes out, so its handler sees the new placement.
    m_align = !(noAlign || kind == KindHidden);
    if (m_align)
        UpdateTransform();
    // A linked entity is shown again by its carrier's fog state, not its own.
    m_owner->SetFogMark(false);
    m_owner->SendMessage(eGameEntity::MsgLinked, kind, reinterpret_cast<intptr_t>(&carrier));
    // Only inactivity is passed on here; an active carrier does not wake an inactive owner.
    if (carrier.IsInactive() && !m_owner->IsInactive())
        m_owner->SetInactive(true);
}

void ePlaceLink::Unlink()
{
    if (!m_carrier || !m_owner)
        return;
    // Carrier and kind are saved because the message is sent after the fields are cleared: its
    // handler learns the old values from the arguments, while the link itself already shows no
    // carrier.
    eGameEntity* carrier = m_carrier;
    const int kind = m_kind;
    m_owner->SetFogMark(carrier->GetFogMark());
    std::vector<eGameEntity*>& linked = carrier->GetPlaceLink().m_linked;
    linked.erase(std::remove(linked.begin(), linked.end(), m_owner), linked.end());
    m_carrier = nullptr;
    m_bone = nullptr;
    m_boneName = eTag::Empty();
    m_kind = KindNone;
    m_owner->SendMessage(eGameEntity::MsgLinked, kind, reinterpret_cast<intptr_t>(carrier));
}

void ePlaceLink::UpdateTransform()
{
    if (!m_owner || !m_bone)
        return;
    // A copy is changed, so the bone's own matrix keeps its second axis.
    Matrix34 placement = m_bone->GetWorldMatrix();
    placement.Y = -placement.Y;
    m_owner->Placement() = placement;
    m_owner->UpdatePlacement(3, 0);
}

void ePlaceLink::UpdateLinked()
{
    // A handler may link or unlink while the list is walked.
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        // The carrier is checked again because an entity in the copied list may have been unlinked
        // by an earlier step of the walk.
        if (link.GetCarrier() == m_owner && link.IsAligned())
            link.UpdateTransform();
    }
}

void ePlaceLink::PassActive()
{
    if (!m_owner)
        return;
    // Hidden occupants are left out, so they stay inactive inside a carrier that becomes active.
    for (eGameEntity* linked : m_linked)
        if (linked->GetPlaceLink().GetKind() != KindHidden)
            linked->SetInactive(m_owner->IsInactive());
}

void ePlaceLink::ReResolveBones()
{
    if (!m_owner)
        return;
    eSkeleton* skeleton = m_owner->GetSkeleton();
    // Unlinking and falling send messages that may change the list.
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        // Links made without a bone have no name to look up and stay as they are.
        if (link.m_carrier != m_owner || link.m_boneName.IsEmpty())
            continue;
        // Without a skeleton no bone can be found, so the entities linked by bone name all drop
        // off.
        eBone* bone = skeleton ? skeleton->FindBone(link.m_boneName) : nullptr;
        if (bone) {
            link.m_bone = bone;
            continue;
        }
        // Unlinking comes first, so the entity no longer has a carrier when it falls.
        link.Unlink();
        Falldown(entity);
    }
}

void ePlaceLink::LeaveCarrier()
{
    if (!m_carrier || !m_owner)
        return;
    // Sent while the link is still whole, so a handler can still ask for the carrier and kind.
    m_owner->SendMessage(eGameEntity::MsgLeavingPlace);
    Unlink();
}

void ePlaceLink::DestroyLinked(bool ownerDestroyMode)
{
    // A copy is walked because destroying an entity can remove it from m_linked.
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked)
        if (ownerDestroyMode || entity->GetPlaceLink().GetKind() != KindBone)
            entity->Destroy(1);
}

void ePlaceLink::LetGo()
{
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked) {
        ePlaceLink& link = entity->GetPlaceLink();
        // Unlike Unlink, this sends no message and leaves the fog mark alone.
        if (link.m_carrier == m_owner) {
            link.m_carrier = nullptr;
            link.m_bone = nullptr;
            link.m_kind = KindNone;
        }
    }
    m_linked.clear();
}

void ePlaceLink::OnSimulation(bool)
{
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
    eKeywordScope scope(reader, g_keywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // A block that does not begin with a keyword gets id 0, which no case uses, so it is
        // skipped by the default branch.
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        switch (id) {
        case KW_Place: {
            const eTag name(reader.ReadString());
            if (reader.Peek(SDL::kKeyword)) {
                if (reader.ReadKeyword() != KW_Remove)
                    Unexpected(reader);
                // Erasing moves the later places down by one, so place numbers and pointers taken
                // before it no longer hold. The break leaves only the switch, and the block end is
                // still read.
                const int index = FindPlaceByName(name);
                if (index >= 0)
                    m_places.erase(m_places.begin() + index);
                break;
            }
            // A repeated name continues the existing place: items in the new block overwrite
            // theirs and the others keep their values.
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
            // A State block must follow the Place block that declares its name; otherwise it is
            // logged and skipped, and loading goes on.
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

// Stricter than the top level: an unknown or missing keyword raises an error instead of being
// skipped.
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
                // True sets the bit and so turns the feature off; false clears it again.
                SetBits(place.flags, bit, reader.ReadOptionalBool());
                reader.ReadBlockEnd();
            }
            break;
        case KW_Entity:
            place.entityName = reader.ReadString();
            // Naming an entity also turns on the attach option. Items apply in order, so a later
            // Attach item with false clears it, while an earlier one is overridden.
            SetBits(place.options, OptionAttach, true);
            break;
        case KW_Attach:
            SetBits(place.options, OptionAttach, reader.ReadOptionalBool());
            // The cover kind offered there; the cover module turns the name into its number.
            if (reader.Peek(SDL::kIdentifier))
                reader.ReadIdentifier();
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
            // The mode replaces the two low bits and keeps the others: options 0x86 with External
            // gives 0x84 | 3 = 0x87.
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
            // The optional string goes into the same field as HandleBone, so whichever comes later
            // wins.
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
        default:
            Unexpected(reader);
        }
        reader.ReadBlockEnd();
    }
}

// Words here can only set flags, not clear them. Unlike in ReadPlace, Entity leaves the attach
// option untouched.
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

ePlacer::ePlace* ePlacer::FindPlace(const eTag& name)
{
    const int index = FindPlaceByName(name);
    // Points into the vector, so it holds only until places are added or removed.
    return index >= 0 ? &m_places[size_t(index)] : nullptr;
}

int ePlacer::FindPlaceByName(const eTag& name) const
{
    for (size_t i = 0; i < m_places.size(); ++i)
        if (m_places[i].name == name)
            return int(i);
    return kInvalidPlace;
}

int ePlacer::FindPlaceByOccupantId(int16_t id) const
{
    // Compares the slot id of the live occupant; an id that is stored but not yet linked is not
    // found.
    for (size_t i = 0; i < m_places.size(); ++i)
        if (m_places[i].occupant && m_places[i].occupant->GetSlotId() == id)
            return int(i);
    return kInvalidPlace;
}

int ePlacer::FindFreePlace(const eTag& name, bool onlyFree, bool prefix) const
{
    for (size_t i = 0; i < m_places.size(); ++i) {
        const ePlace& place = m_places[i];
        // A stored occupant id does not count here, so a place can pass this test although its
        // IsFree is false.
        if (onlyFree && ((place.flags & (StateDisabled | StateBroken)) || place.occupant || place.reservation))
            continue;
        // This is -2 and not a place number, so a caller must handle it before indexing.
        if (name.IsEmpty())
            return kAnyPlace;
        const std::string& own = place.name.Str();
        const std::string& wanted = name.Str();
        // With prefix, "seat" matches "seat2" because the first four characters agree, but "sea"
        // does not match "seat".
        if (prefix ? own.compare(0, wanted.size(), wanted) == 0 : place.name == name)
            return int(i);
    }
    return kInvalidPlace;
}

int ePlacer::AddPlace(const ePlace& record)
{
    const int index = FindPlaceByName(record.name);
    if (index >= 0) {
        // The whole record is replaced, its occupant, stored id and reservation included.
        m_places[size_t(index)] = record;
        return index;
    }
    m_places.push_back(record);
    return int(m_places.size()) - 1;
}

void ePlacer::OccupyPlace(eGameEntity& entity, int index)
{
    // The index is not checked here; LinkToPlace has already done so.
    ePlace& place = m_places[size_t(index)];
    if (place.occupant) {
        Core::LogWarning("ePlacement", __LINE__,
                         Core::format("Linking %1% failed: place \"%2%\" (%3%) already used by %4%") %
                             eEntity::GetDebugName(&entity) % place.name.Str() % eEntity::GetDebugName(m_owner) %
                             eEntity::GetDebugName(place.occupant));
        return;
    }
    if (IsHumanActor(entity))
        m_humanPlaces.push_back(uint16_t(index));
    // The place is filled in before Link sends its message, so a handler that looks at it finds
    // the new occupant.
    place.occupant = &entity;
    place.occupantId = entity.GetSlotId();
    place.reservation = nullptr;
    eBone* bone = place.linkBone;
    int kind = ePlaceLink::KindHidden;
    if (bone) {
        if (entity.IsInactive())
            entity.SetInactive(false);
        // The attach option picks kind 5 over kind 2 and, below, the matching message to an actor.
        kind = (place.options & OptionAttach) ? ePlaceLink::KindAttached : ePlaceLink::KindPlace;
    } else {
        // Without a bone the occupant sits hidden inside.
        if (!entity.IsInactive())
            entity.SetInactive(true);
        // The skeleton itself serves as the bone here; since kind 3 is not aligned, the occupant
        // does not follow it.
        bone = m_owner ? m_owner->GetSkeleton() : nullptr;
    }
    place.kind = kind;
    entity.CreatePlaceLink();
    if (m_owner)
        entity.GetPlaceLink().Link(*m_owner, bone, kind, false);
    if (entity.GetKind() & eEntity::KindActor)
        entity.SendMessage((place.options & OptionAttach) ? kMsgEnteredAttached : kMsgEnteredPlace);
}

void ePlacer::ClearPlace(int index)
{
    ePlace& place = m_places[size_t(index)];
    // Human places are kept by number, so the number must go when the place empties.
    m_humanPlaces.erase(std::remove(m_humanPlaces.begin(), m_humanPlaces.end(), uint16_t(index)), m_humanPlaces.end());
    if (eGameEntity* occupant = place.occupant) {
        // Relies on the occupant still being inactive, so a caller must not show it before this
        // runs.
        if (occupant->IsInactive() && m_owner) {
            // The hidden occupant comes out where its carrier stands.
            occupant->Placement().T = m_owner->GetPosition();
            occupant->UpdatePlacement(1, 0);
        }
        // Sent while the place still holds the occupant.
        if (occupant->GetKind() & eEntity::KindActor)
            occupant->SendMessage((place.options & OptionAttach) ? kMsgLeftAttached : kMsgLeftPlace);
        place.occupant = nullptr;
    }
    // With -1 the next SpawnOccupants does not link the former occupant again.
    place.occupantId = -1;
    place.reservation = nullptr;
}

bool ePlacer::LinkToPlace(eGameEntity* entity, int index)
{
    if (!entity || index < 0 || size_t(index) >= m_places.size())
        return false;
    ePlace& place = m_places[size_t(index)];
    // A refusal also drops the reservation, so the place does not stay held for an entity that
    // cannot enter.
    if (place.options2 & OptionNoCollect) {
        place.reservation = nullptr;
        return false;
    }
    // Never into itself or into an entity it carries: the placement updates
    // of the loop would chase each other for ever.
    for (const eGameEntity* up = m_owner; up; up = up->GetCarrier()) {
        // The walk starts at the owner itself. If ship S carries truck T, linking S into T checks
        // T, then S, and is refused.
        if (up == entity) {
            Core::LogWarning("ePlacement", __LINE__,
                             Core::format("Linking %1% failed: it carries %2%") % eEntity::GetDebugName(entity) %
                                 eEntity::GetDebugName(m_owner));
            return false;
        }
    }
    OccupyPlace(*entity, index);
    if (m_owner)
        m_owner->SendMessage(eGameEntity::MsgPlacesRefreshed);
    // OccupyPlace reports nothing, so the result is read from the place: false when someone else
    // holds it, true when this entity already sat there.
    return place.occupant.Get() == entity;
}

eGameEntity* ePlacer::ReleasePlace(int index)
{
    if (index < 0 || size_t(index) >= m_places.size())
        return nullptr;
    eGameEntity* occupant = m_places[size_t(index)].occupant;
    if (!occupant)
        return nullptr;
    // The order matters: ClearPlace moves an inactive occupant to the carrier's position, only
    // then is it shown, and the link goes last so that the leaving message still finds a carrier.
    ClearPlace(index);
    if (occupant->IsInactive())
        occupant->SetInactive(false);
    occupant->GetPlaceLink().Unlink();
    if (m_owner)
        m_owner->SendMessage(eGameEntity::MsgPlacesRefreshed);
    return occupant;
}

void ePlacer::ResolvePlaceBones()
{
    eSkeleton* skeleton = m_owner ? m_owner->GetSkeleton() : nullptr;
    for (ePlace& place : m_places) {
        // Reset first, so a broken place or a missing skeleton leaves no pointer to an old bone;
        // such a place then takes its occupant hidden.
        place.linkBone = nullptr;
        if (skeleton && !place.linkBoneName.IsEmpty() && !(place.flags & StateBroken))
            place.linkBone = skeleton->FindBone(place.linkBoneName);
    }
}

void ePlacer::SpawnOccupants()
{
    // Must run first, because OccupyPlace chooses between a visible and a hidden link by whether
    // the bone is set.
    ResolvePlaceBones();
    for (size_t i = 0; i < m_places.size(); ++i) {
        ePlace& place = m_places[i];
        if (place.occupant || place.occupantId == -1)
            continue;
        // An occupant stored by id (a scene file's link before the carrier
        // was spawned) is linked now; a place's own entity waits for spawning.
        eEntity* stored = Entity::FindEntityById(uint16_t(place.occupantId));
        // The id stays stored when its entity does not exist yet, so a later refresh tries again.
        // The cast restores large ids: 40000 is held as -25536 and becomes 40000 again.
        if (!stored || !(stored->GetKind() & eEntity::KindGameEntity))
            continue;
        if (place.options & OptionNoLinkSpawned)
            continue;
        // Occupying sets the id again from the entity itself.
        place.occupantId = -1;
        // If the link is refused, the stored id remains -1 and is not tried again.
        LinkToPlace(static_cast<eGameEntity*>(stored), int(i));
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
        // An aligned occupant takes its placement from the bone; a hidden one, or one whose
        // carrier has changed, updates from its own placement.
        if (link.GetCarrier() == m_owner && link.IsAligned())
            link.UpdateTransform();
        else
            occupant->UpdatePlacementAll();
    }
}

void ePlacer::FinalizeOccupants()
{
    // The places themselves stay, with names, bones and options, and can be occupied again.
    for (ePlace& place : m_places) {
        if (eGameEntity* occupant = place.occupant)
            occupant->Finalize();
        place.occupant = nullptr;
        place.occupantId = -1;
    }
    m_humanPlaces.clear();
}

void ePlacer::Refresh()
{
    ResolvePlaceBones();
}

ePlacer* ePlacer::Clone(eGameEntity* owner) const
{
    ePlacer* copy = new ePlacer(owner);
    copy->m_places = m_places;
    copy->m_crewManaged = m_crewManaged;
    // The occupants remain with the original, and the bones belong to its skeleton, so the copy
    // needs ResolvePlaceBones before its places have bones. The list of human places starts empty
    // for the same reason.
    for (ePlace& place : copy->m_places) {
        place.occupant = nullptr;
        place.occupantId = -1;
        place.linkBone = nullptr;
        place.reservation = nullptr;
    }
    return copy;
}

// ---- boarder

bool eBoarder::IsShared() const
{
    return this == &Shared();
}

eBoarder& eBoarder::Shared()
{
    static eBoarder empty;
    return empty;
}

eBoarder* eBoarder::Clone(eGameEntity* owner) const
{
    // Only the new owner is set; the walker count starts at 0 and is not copied.
    return new eBoarder(owner);
}

void RegisterPlacerKeywords()
{
    // Passes a static node for each word together with the list head that Load later pushes.
    for (int i = 0; i < kKeywordCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Place + i);
}

void ReleasePlacerKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Entity
