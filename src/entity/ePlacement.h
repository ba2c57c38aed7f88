// The place machinery of game entities as far as linking needs it: the
// place an entity occupies in a carrier (its place link), the named places
// of an entity (its placer) and boarding into it (its boarder).
//
// A definition's "Placer" block declares the places: each has a name, its
// bones, options and state flags, the entity that occupies it and the
// stored object id of its occupant (-1 none), which a scene file may set
// before the occupant exists; the carrier's refresh links the live entity
// of a stored id into its place. Linking puts the occupant's link record
// on the carrier (kind 2 on the place's bone, 5 on it with the attach
// option, 3 hidden inside without a bone) and tells it with message 13; an
// aligned occupant follows its carrier bone. Spawning a place's own entity
// from its definition name, visors, covers, poses, crew requests and the
// place's save belong to modules not built yet: such data is read and kept.
//
// Every entity starts on one shared empty instance of each part, which has
// no carrier, no places, no linked entities and no walkers and is never
// freed by an entity; an own instance is made when the entity needs one.
// Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
class eEntity;
class eGameEntity;
class eSDLReader;

namespace Entity {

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
    // The kind of the occupied place (0 when none).
    int GetKind() const { return m_kind; }
    eBone* GetBone() const { return m_bone; }
    bool IsAligned() const { return m_align; }
    // The entities linked into the owner's places, with their links.
    const std::vector<eGameEntity*>& GetLinked() const { return m_linked; }
    bool IsShared() const;

    // Links the owner to the carrier's bone with the kind (unlinking it from
    // a present carrier first); the owner follows the bone unless noAlign
    // or kind 3. The owner hears of it with message 13 (kind, carrier).
    void Link(eGameEntity& carrier, eBone* bone, int kind, bool noAlign);
    // Takes the owner out of its carrier (message 13 with the old kind and
    // carrier); neither moves nor shows it.
    void Unlink();
    // The owner's placement on its carrier bone (the bone's matrix with the
    // second axis reversed).
    void UpdateTransform();

    // The linked entities follow the owner's bones.
    void UpdateLinked();
    // Linked entities whose place kind is not 3 take the owner's inactive
    // and active bits.
    void PassActive();
    // Drops the linked entities whose bone is gone from the owner's skeleton.
    void ReResolveBones();
    // Sits the owner in a place of that kind of the carrier (the boarding
    // code's side of linking).
    void Link(eGameEntity* carrier, int kind)
    {
        m_carrier = carrier;
        m_kind = carrier ? kind : 0;
    }
    // Leaves the carrier (the entity is told with message 14 first).
    void LeaveCarrier();
    // Destroys the linked entities with mode 1 when the owner is in destroy
    // mode or their place kind is not 1.
    void DestroyLinked(bool ownerDestroyMode);
    // Lets go of the linked entities (the owner is going).
    void LetGo();
    void OnSimulation(bool started);

    static ePlaceLink& Shared();

private:
    eGameEntity* m_owner = nullptr;
    eGameEntity* m_carrier = nullptr;
    int m_kind = 0;
    eBone* m_bone = nullptr;
    eTag m_boneName;
    bool m_align = true;
    std::vector<eGameEntity*> m_linked;
};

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
        // The kind of link an occupant takes there (set when it is linked).
        int kind = 0;
        int16_t occupantId = -1;
        std::string entityName;
        SoftLink<eGameEntity> occupant;
        const void* reservation = nullptr;

        // Neither disabled nor broken, nobody in it or heading for it, no stored id.
        bool IsFree() const
        {
            return !(flags & (StateDisabled | StateBroken)) && !occupant && !reservation && occupantId == -1;
        }
    };
    static constexpr int kInvalidPlace = -1;
    static constexpr int kAnyPlace = -2;

    ePlacer() = default;
    explicit ePlacer(eGameEntity* owner) : m_owner(owner) {}

    eGameEntity* GetOwner() const { return m_owner; }
    const std::vector<ePlace>& GetPlaces() const { return m_places; }
    std::vector<ePlace>& Places() { return m_places; }
    bool IsShared() const;
    bool IsCrewManaged() const { return m_crewManaged; }
    // The places a human actor occupies, in the order they entered.
    const std::vector<uint16_t>& GetHumanPlaces() const { return m_humanPlaces; }

    // The body of a definition's "Placer" block.
    void Load(eSDLReader& reader);

    ePlace* FindPlace(const eTag& name);
    int FindPlaceByOccupantId(int16_t id) const;
    // The place of exactly that name, free or not; kInvalidPlace when none.
    int FindPlaceByName(const eTag& name) const;
    // The first place in order that passes (onlyFree: neither disabled,
    // broken, occupied nor reserved) and is named so (prefix: begins so);
    // an empty name gives kAnyPlace for the first that passes.
    int FindFreePlace(const eTag& name, bool onlyFree, bool prefix) const;
    // Appends a copy of the record, or replaces the place of its name; its number.
    int AddPlace(const ePlace& record);

    // False for a null entity and a place with the no-collect option;
    // else the entity occupies the place and the owner hears message 23.
    bool LinkToPlace(eGameEntity* entity, int index);
    // The former occupant, shown again and unlinked (message 23), or null.
    eGameEntity* ReleasePlace(int index);
    // Links each place's live entity of its stored id (the owner's refresh).
    void SpawnOccupants();
    // The places' link bones from the owner's skeleton.
    void ResolvePlaceBones();
    // Re-places every occupant, or the one of a place.
    void PlaceOccupants();
    void PlaceOccupant(int index);
    // Finalizes every occupant and frees the places.
    void FinalizeOccupants();
    // After the owner's visual state was rebuilt.
    void Refresh();
    // A copy owned by another entity.
    ePlacer* Clone(eGameEntity* owner) const;

    static ePlacer& Shared();

private:
    void OccupyPlace(eGameEntity& entity, int index);
    void ClearPlace(int index);
    void ReadPlace(eSDLReader& reader, ePlace& place);
    void ReadState(eSDLReader& reader, ePlace& place);

    eGameEntity* m_owner = nullptr;
    std::vector<ePlace> m_places;
    std::vector<uint16_t> m_humanPlaces;
    bool m_crewManaged = false;
};

class eBoarder : public eReferenced
{
public:
    eBoarder() = default;
    explicit eBoarder(eGameEntity* owner) : m_owner(owner) {}

    bool IsShared() const;
    bool HasWalkers() const { return m_walkers > 0; }
    void RunWalkers() {}
    void UpdateWalkers() {}
    void Refresh(intptr_t) {}
    void StartRefresh() {}
    void FinishRefresh() {}
    // A unit entering a place of kind 2, leaving one of kind 2 or 3 (with a
    // code), or let go from a boarding walk (kind 4); without the boarding
    // graph there is nothing to register.
    void OnEntered(eGameEntity& entity) { (void)entity; }
    void OnLeaving(eGameEntity& entity, int code) { (void)entity, (void)code; }
    void OnReleased(eGameEntity& entity) { (void)entity; }
    eBoarder* Clone(eGameEntity* owner) const;

    static eBoarder& Shared();

private:
    eGameEntity* m_owner = nullptr;
    int m_walkers = 0;
};

// The placer's keyword list (ids 109 to 138).
void RegisterPlacerKeywords();
void ReleasePlacerKeywords();

} // namespace Entity
