// The place machinery of game entities: the link record every game entity
// gets once it is linked or carries something (ePlaceLink), the named places
// an entity definition declares in its "Placer" block (ePlacer); walking
// into them is the boarder's (eBoarder.h).
//
// A link hangs an entity on a bone of its carrier: kind 1 items and generic
// links, 2 a place with a bone, 3 hidden inside a place without one, 4 a
// boarding walk, 5 an attached place, 6 towing (own bone "link1" on the
// carrier's "link2"). An aligned entity's placement follows the bone; the
// carrier's hidden and drawn flags pass to its linked entities (not kind 3).
// A link never closes a loop: an entity is never carried by itself, so the
// walks over carriers and linked entities end.
//
// A place has a name, bones, options, state flags, the definition of the
// entity spawned into it and the stored object id of its occupant (-1
// none), which a scene file may set before the occupant exists. A saved
// scene keeps the places as "State" blocks against the definition's.
//
// Every entity starts on one shared empty instance of each part, which has
// no carrier, no places and no linked entities and is never
// freed by an entity; an own instance is made when the entity needs one.
// Operations that notify entities walk copies of the lists, since handlers
// may link or unlink. Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eTags.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
struct Matrix34;
class eEntity;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
struct Vector3;

class eSDLKeyword;

namespace Entity {

// What the placer reaches of actors, their sensors, brains and covers, and
// of animation, which live in libraries above it. Each entry not installed
// gives the neutral answer beside it (tests install their own).
struct ePlacerServices
{
    // An actor's flag word (0x100: a leaving occupant does not tell its carrier). 0
    uint32_t (*actorFlags)(const eGameEntity& actor) = nullptr;
    // Switches an actor's sensor on or off (with the sensor's reaction). Nothing
    void (*switchSensor)(eGameEntity& actor, bool on) = nullptr;
    // Sets or clears the targetable switch of an actor's brain. Nothing
    void (*setTargetable)(eGameEntity& actor, bool on) = nullptr;
    // The actor sensor's visor of that name. None
    void* (*findVisor)(eGameEntity& actor, const eTag& name) = nullptr;
    // Counts occupants (which) 0 or places 1 of a visor up or down. Nothing
    void (*countVisor)(void* visor, int which, int delta) = nullptr;
    // The visor takes the occupant's first vision profile, or none for null. Nothing
    void (*setVisorVision)(void* visor, eGameEntity* occupant) = nullptr;
    // A cover type name's number; 0 for a name that is no cover type. 0
    int (*coverType)(const std::string& name) = nullptr;
    // Hands the actor a cover place at the point and direction with the flags. Nothing
    void (*takeCoverPlace)(eGameEntity& actor, const Vector3& position, const Vector3& direction,
                           uint32_t flags) = nullptr;
    // The actor leaves its cover place. Nothing
    void (*releaseCover)(eGameEntity& actor) = nullptr;
    // Starts a pose animation on the entity with the start flags. Nothing
    void (*startPose)(eGameEntity& entity, const eTag& pose, uint32_t flags) = nullptr;
    // An actor's manual-control lock, and setting it (the actor reacts). False, nothing
    bool (*manualControlLock)(const eGameEntity& actor) = nullptr;
    void (*setManualControlLock)(eGameEntity& actor, bool locked) = nullptr;
    // The scene's link operation: into the carrier's place (-1 the first
    // usable one), or its id stored there until the carrier spawns. None
    bool (*linkToPlace)(eGameEntity& entity, eGameEntity& carrier, int place) = nullptr;
};
ePlacerServices& PlacerServices();
void ResetPlacerServices();

class ePlaceLink
{
public:
    enum eKind : int {
        KindNone = 0,
        KindBone = 1,
        KindPlace = 2,
        KindHidden = 3,
        KindBoarding = 4,
        KindAttached = 5,
        KindTowed = 6,
    };

    ePlaceLink() = default;
    explicit ePlaceLink(eGameEntity* owner) : m_owner(owner) {}
    // Leaves the carrier's list and lets go of the linked entities quietly:
    // neither side keeps a pointer to an entity that is gone.
    ~ePlaceLink();
    ePlaceLink(const ePlaceLink&) = delete;
    ePlaceLink& operator=(const ePlaceLink&) = delete;

    eGameEntity* GetOwner() const { return m_owner; }
    eGameEntity* GetCarrier() const { return m_carrier; }
    // The kind of the link (0 when none).
    int GetKind() const { return m_kind; }
    eBone* GetBone() const { return m_bone; }
    const eTag& GetBoneName() const { return m_boneName; }
    eBone* GetOwnBone() const { return m_ownBone; }
    const eTag& GetOwnBoneName() const { return m_ownBoneName; }
    const void* GetKeepToken() const { return m_keepToken; }
    bool IsAligned() const { return m_align; }
    // Whether the owner's placement follows the carrier bone from now on
    // (a boarding walk moves the owner itself between bones).
    void SetAligned(bool on) { m_align = on; }
    // The entities whose carrier is the owner, in linking order.
    const std::vector<eGameEntity*>& GetLinked() const { return m_linked; }
    bool IsShared() const;

    // Takes the owner out of its carrier (message 13 with the old kind and
    // carrier); neither moves nor shows it. Nothing without a carrier.
    void Unlink();
    // Message 14 (about to be released) to the owner, then Unlink.
    void Release();
    // Unlink, then the owner re-places itself in the world (not while the
    // scene is being destroyed).
    void UnlinkAndDrop();
    // Unlink, then ReleaseLinked.
    void Detach();
    // UnlinkAndDrop of every linked entity that has no keep token.
    void ReleaseLinked();
    // Release of the owner, then the linked entities are destroyed (mode 1):
    // all of them when the owner is destroyed in mode 1, else all but those
    // of kind 1 (items and weapons survive their carrier).
    void DestroyLinked();
    // Finds the own bone and the linked entities' carrier bones again by
    // name after the owner's skeleton was rebuilt; a linked entity whose
    // bone is gone is released and falls down.
    void RebindBones();
    // When the owner starts simulating, its visible linked entities hear
    // "linker_simulation" and the owner leaves its carrier.
    void OnSimulationStart(bool started);
    // The owner's placement from its carrier bone (own bone on carrier bone,
    // or the bone's matrix with the second axis reversed).
    void UpdateTransform();
    // The linked entities whose carrier bone changed since they were placed
    // follow it, and theirs in turn.
    void UpdateLinkedTransforms();
    // Whether the carrier bone has moved since it last placed the owner:
    // its carrier's next quant then places it again. A save keeps it, as the
    // bones' change counters are not saved and a load moves them.
    bool IsBoneStale() const;
    void SetBoneStale(bool stale);
    // Linked entities other than kind 3 take the owner's hidden (0x40) or
    // drawn (0x20) flag and apply it.
    void SetLinkedHidden(bool hidden);
    void SetLinkedVisible(bool shown);
    // The first linked entity of kind 6 (the towed one), or null.
    eGameEntity* FindLinkedByPlaceKind() const;

    // Sits the owner in a place of that kind of the carrier without any
    // bookkeeping (the boarding code's and tests' view of a link).
    void Link(eGameEntity* carrier, int kind)
    {
        m_carrier = carrier;
        m_kind = carrier ? kind : 0;
    }
    // Lets go of the linked entities without messages (the owner is going).
    void LetGo();

    static ePlaceLink& Shared();

private:
    friend class eLinkRequest;
    void PlaceLinked(std::vector<eGameEntity*>& chain);

    eGameEntity* m_owner = nullptr;
    eGameEntity* m_carrier = nullptr;
    eBone* m_bone = nullptr;
    eTag m_boneName;
    uint16_t m_boneStamp = 0;
    int m_kind = 0;
    const void* m_keepToken = nullptr;
    bool m_align = true;
    eBone* m_ownBone = nullptr;
    eTag m_ownBoneName;
    std::vector<eGameEntity*> m_linked;
};

// A link of an entity to a bone of another: the carrier is the game entity
// that owns the bone's skeleton. A link that would make the entity carry
// itself (directly or through its linked entities) is refused with
// "Link failed: %s to %s".
class eLinkRequest
{
public:
    eLinkRequest(int kind, eGameEntity* entity, eBone* carrierBone)
        : m_kind(kind), m_entity(entity), m_bone(carrierBone) {}
    eLinkRequest& SetOwnBone(eBone* bone) { m_ownBone = bone; return *this; }
    eLinkRequest& SetNoAlign(bool on) { m_noAlign = on; return *this; }
    eLinkRequest& SetKeepToken(const void* token) { m_keepToken = token; return *this; }
    // True when the entity is linked afterwards.
    bool Execute();

private:
    int m_kind;
    eGameEntity* m_entity;
    eBone* m_bone;
    eBone* m_ownBone = nullptr;
    bool m_noAlign = false;
    const void* m_keepToken = nullptr;
};

// The game entity owning the root of the bone's skeleton, or null.
eGameEntity* BoneOwner(eBone* bone);

// The placement of an entity set at a bone without a bone of its own: the
// bone's frame, its second row negated only when the skeleton's maker left
// it mirrored, so the entity is never placed inside out.
Matrix34 PlacementAtBone(const Matrix34& bone);
// True when carrier is entity itself or is carried by it through the chain
// of carriers: linking entity into carrier would close a loop.
bool WouldCloseLoop(const eGameEntity& entity, const eGameEntity& carrier);
// An entity sitting in a place of its carrier leaves it (ReleasePlace; a
// hidden one stays hidden unless show): linked elsewhere or torn down, the
// place would go on naming it.
void LeavePlace(eGameEntity& entity, bool show = true);
// True while the entity sits in a place of its carrier that keeps its
// occupant undrawn: nothing that draws it again (its carrier shown, its own
// extenders' say) may draw it there.
bool IsHiddenByItsPlace(const eGameEntity& entity);
// Couples towed behind carrier: the towed entity's bone "link1" on the
// carrier's "link2" (with checkDistance, closer than 240). With align the
// towed entity is first placed so that "link1" lies on "link2" (the player's
// hook); without it stays where it stands (a scene file's pair, placed
// together). Either way the link does not carry it rigidly: it is towed.
// False when a bone is missing, the bones are too far apart or the link is
// refused.
bool LinkByBones(eGameEntity& carrier, eGameEntity& towed, bool checkDistance, bool align = false);
// Sets an actor's manual-control lock when it differs (the actor reacts).
void SetManualControlLock(eGameEntity& entity, bool locked);

class ePlacer : public eReferenced
{
public:
    // The state flags of a place: the four TurnOff switches, then the place's state.
    enum eStateFlag : uint32_t {
        StateSensorOff = 0x1,
        StateShadowOff = 0x2,
        StateHidden = 0x4,
        StateUntargetable = 0x8,
        StateDisabled = 0x10,
        StateBroken = 0x20,
        StateUnlinked = 0x40,
        StateFlexible = 0x80,
    };
    enum eOption : uint8_t {
        OptionObstacleMask = 0x3,
        OptionAttach = 0x4,
        OptionUseVision = 0x8,
        OptionOpenForCrush = 0x10,
        OptionRequested = 0x20,
        OptionMoving = 0x40,
        OptionNoLinkSpawned = 0x80,
    };
    enum eOption2 : uint8_t { OptionNoCollect = 0x1, OptionStealth = 0x2, OptionVolumeTaken = 0x4 };

    struct ePlace
    {
        eTag name;
        eTag group;
        eTag visor;
        eTag linkBoneName;
        eTag handleBoneName;
        eTag pose;
        eBone* linkBone = nullptr;
        uint32_t flags = 0;
        uint8_t options = 0;
        uint8_t options2 = 0;
        int coverType = 0;
        int16_t occupantId = -1;
        std::string entityName;
        SoftLink<eGameEntity> occupant;
        const void* reservation = nullptr;

        // Neither disabled nor broken, nobody in it or heading for it, no stored id.
        bool IsFree() const;
    };
    static constexpr int kInvalidPlace = -1;
    static constexpr int kAnyPlace = -2;

    // The places one function of the carrier needs manned (the chassis its
    // driver, a weapon place its gunner and loader), 1 the most important.
    // The requester owns it and gives its stored copy back (RemoveCrewRequest)
    // before it goes; the placer keeps copies only, found by id, so a copy
    // never points at its requester. Ids come from InitCrewRequest (-1 none).
    struct eCrewRequest
    {
        eTags places;
        int priority = 0;
        int id = -1;
        // Held and satisfied: its crew is not lent to any other request.
        bool hold = false;
        // The last application manned every place.
        bool satisfied = false;

        // The place names: a tag-set body (quoted names, "clear", "-name").
        void Read(eSDLReader& reader);
    };

    ePlacer() = default;
    explicit ePlacer(eGameEntity* owner) : m_owner(owner) {}

    eGameEntity* GetOwner() const { return m_owner; }
    const std::vector<ePlace>& GetPlaces() const { return m_places; }
    std::vector<ePlace>& Places() { return m_places; }
    bool IsShared() const;
    bool IsCrewManaged() const { return m_crewManaged; }
    bool IsEmitting() const { return m_emitting; }
    void SetEmitting(bool on) { m_emitting = on; }
    // The places a human actor occupies, in the order they entered.
    const std::vector<uint16_t>& GetHumanPlaces() const { return m_humanPlaces; }

    // The body of a "Placer" block: a definition's places ("Place") or the
    // saved state of its places ("State").
    void Load(eSDLReader& reader);
    // The places as they differ from the definition's placer (null: none).
    void Save(eSDLWriter& writer, const ePlacer* definition) const;
    // True when Save would write anything.
    bool DiffersFrom(const ePlacer* definition) const;

    ePlace* FindPlace(const eTag& name);
    int FindPlaceIndex(const eTag& name) const;
    int FindPlaceByName(const eTag& name) const { return FindPlaceIndex(name); }
    int FindPlaceByOccupantId(int16_t id) const;
    // The place the entity itself occupies, or kInvalidPlace. Entities that
    // were never given an id share one, so the id cannot tell them apart.
    int FindPlaceOfOccupant(const eGameEntity& occupant) const;
    // The first place in order that passes (onlyFree: neither disabled,
    // broken, occupied nor reserved) and is named so (prefix: begins so);
    // an empty name gives kAnyPlace for the first that passes.
    int FindFreePlace(const eTag& name, bool onlyFree, bool prefix) const;
    // Requested by a crew request, or a duty place (it names a visor).
    bool IsPlaceTaken(int index) const;
    // The owner actor's visor that the place names, or null.
    void* FindPlaceVisor(const ePlace& place) const;
    // Appends a copy of the record, or replaces the place of its name; its number.
    int AddPlace(const ePlace& record);

    // False for a null entity, a place with the no-collect option (its
    // reservation is cleared) and a link that would close a loop; else the
    // entity occupies the place and the owner hears message 23.
    bool LinkToPlace(eGameEntity* entity, int index);
    // The former occupant, shown again and unlinked (message 23), or null.
    eGameEntity* ReleasePlace(int index);
    // Destroys the occupant (mode 1) and clears the place (message 23).
    void DestroyOccupant(int index);
    // Exchanges the occupants of two places (no message).
    void SwapPlaces(int a, int b);
    // Tears every occupant down and clears every place.
    void ClearAllPlaces();
    // The occupant of the stored id linked, or one spawned from the
    // place's definition (not when the place is empty by choice).
    void FillPlace(int index) { SpawnPlaceOccupant(index); }
    // Resolves the bones, then spawns and links each place's occupant.
    void SpawnOccupants();
    // After the owner's skeleton was rebuilt: bones again, and places whose
    // bone is gone break (message 23 when any did).
    void RefreshBones();
    void ResolvePlaceBones();
    bool BreakUnboundPlaces();
    // Switches the areas of attached occupants by the places' obstacle modes.
    void ApplyObstacleModes();
    void ApplyObstacleModeFor(eGameEntity& occupant);
    // Re-places every occupant, or the one of a place.
    void PlaceOccupants();
    void PlaceOccupant(int index);
    // ---- crew requests (eCrewRequests.cpp)
    // Marks the request's places requested; the request takes the next id.
    void InitCrewRequest(eCrewRequest& request, int priority);
    // Stores a copy (or updates the hold of the one with its id) and
    // re-applies every request: whether the request is now manned. True
    // without crew management, false while the crew is emitted.
    bool SetCrewRequest(eCrewRequest& request, bool yielding);
    // Drops the stored copy of that id (if any) and re-applies the others.
    void RemoveCrewRequest(const eCrewRequest& request);
    // Every stored request in storage order: crew moves within groups so
    // that the more important ones are manned first. A call made while
    // occupants move (by a handler of their messages) runs once the moves
    // are done.
    void ApplyCrewRequests();
    bool IsCrewRequestManned(const eCrewRequest& request) const;
    // Already manned, or a plan would man every place (nobody moves).
    bool CanManCrewRequest(const eCrewRequest& request);
    // Someone sits inside (a place without bone) and no place of the
    // request that has a bone is manned.
    bool CanCrewFromInside(const eCrewRequest& request) const;
    // The first unclaimed occupant of a bone place of the request goes to a
    // free inside place of its group; false when nobody could.
    bool MoveCrewInside(const eCrewRequest& request);
    // A satisfied, held stored request names the place.
    bool IsPlaceClaimed(int index) const;
    const std::vector<eCrewRequest>& GetCrewRequests() const { return m_crewRequests; }
    // A placer replacing another gives no number the other gave.
    void NumberRequestsAfter(const ePlacer& old)
    {
        if (old.m_nextRequestId > m_nextRequestId)
            m_nextRequestId = old.m_nextRequestId;
    }

    // A copy owned by another entity: the places and the crew-managed value.
    ePlacer* Clone(eGameEntity* owner) const;
    void CopyFrom(const ePlacer& other);

    static ePlacer& Shared();

private:
    friend void LeavePlace(eGameEntity& entity, bool show);
    eGameEntity* ReleaseAt(int index, bool show);
    void OccupyPlace(eGameEntity& entity, int index);
    void ClearPlace(int index);
    void SpawnPlaceOccupant(int index);
    void ApplyObstacleMode(const ePlace& place);
    void ReadPlace(eSDLReader& reader, ePlace& place);
    void ReadState(eSDLReader& reader, ePlace& place);
    struct eCrewMove
    {
        int target;
        int source;
    };
    int FindCrewDonor(int target, int priority) const;
    bool PlanCrewRequest(const eCrewRequest& request, std::vector<eCrewMove>& plan);
    void ApplyCrewRequest(size_t stored);

    eGameEntity* m_owner = nullptr;
    std::vector<uint16_t> m_humanPlaces;
    std::vector<ePlace> m_places;
    bool m_emitting = false;
    bool m_crewManaged = false;
    int m_nextRequestId = 0;
    std::vector<eCrewRequest> m_crewRequests;
    // Set while stored requests are applied; a nested application waits.
    bool m_applyingCrew = false;
    bool m_crewReapply = false;
};

// The placer's keyword list (ids 109 to 138).
void RegisterPlacerKeywords();
const eSDLKeyword* PlacerKeywords();
void ReleasePlacerKeywords();

} // namespace Entity
