// The place machinery of game entities as far as it exists before linking
// and boarding come: the place an entity occupies in a carrier (its place
// link), the named places of an entity (its placer) and boarding into it
// (its boarder).
//
// Every entity starts on one shared empty instance of each, which has no
// carrier, no places, no linked entities and no walkers and is never freed
// by an entity; an own instance is made when the entity needs one. Nothing
// links an entity into a place yet, so an own link holds no carrier either.
// Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"

#include <cstdint>
#include <vector>

class eBone;
class eGameEntity;

namespace Entity {

class ePlaceLink
{
public:
    ePlaceLink() = default;
    explicit ePlaceLink(eGameEntity* owner) : m_owner(owner) {}
    ePlaceLink(const ePlaceLink&) = delete;
    ePlaceLink& operator=(const ePlaceLink&) = delete;

    eGameEntity* GetOwner() const { return m_owner; }
    eGameEntity* GetCarrier() const { return m_carrier; }
    // The kind of the occupied place (0 when none).
    int GetKind() const { return m_kind; }
    eBone* GetBone() const { return m_bone; }
    // The entities linked into the owner's places, with their links.
    const std::vector<eGameEntity*>& GetLinked() const { return m_linked; }
    bool IsShared() const;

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
    void LetGo() { m_linked.clear(); }
    void OnSimulation(bool started);

    static ePlaceLink& Shared();

private:
    eGameEntity* m_owner = nullptr;
    eGameEntity* m_carrier = nullptr;
    int m_kind = 0;
    eBone* m_bone = nullptr;
    std::vector<eGameEntity*> m_linked;
};

class ePlacer : public eReferenced
{
public:
    struct ePlace
    {
        eTag name;
        uint32_t flags = 0;
        int kind = 0;
        eGameEntity* occupant = nullptr;
        int16_t occupantId = -1;
    };
    static constexpr int kInvalidPlace = -1;

    ePlacer() = default;
    explicit ePlacer(eGameEntity* owner) : m_owner(owner) {}

    eGameEntity* GetOwner() const { return m_owner; }
    const std::vector<ePlace>& GetPlaces() const { return m_places; }
    bool IsShared() const;
    int FindPlaceByOccupantId(int16_t id) const;
    // The place of exactly that name, free or not; kInvalidPlace when none.
    int FindPlaceByName(const eTag& name) const;
    void ReleasePlace(int index);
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
    eGameEntity* m_owner = nullptr;
    std::vector<ePlace> m_places;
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
    eBoarder* Clone(eGameEntity* owner) const;

    static eBoarder& Shared();

private:
    eGameEntity* m_owner = nullptr;
    int m_walkers = 0;
};

} // namespace Entity
