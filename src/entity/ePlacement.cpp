#include "entity/ePlacement.h"

#include "entity/eGameEntity.h"

namespace Entity {

// ---- place link

bool ePlaceLink::IsShared() const
{
    return this == &Shared();
}

ePlaceLink& ePlaceLink::Shared()
{
    static ePlaceLink empty;
    return empty;
}

void ePlaceLink::UpdateLinked()
{
    for (eGameEntity* linked : m_linked)
        linked->UpdatePlacementAll();
}

void ePlaceLink::PassActive()
{
    if (!m_owner)
        return;
    for (eGameEntity* linked : m_linked)
        if (linked->GetPlaceLink().GetKind() != 3)
            linked->SetInactive(m_owner->IsInactive());
}

void ePlaceLink::ReResolveBones()
{
}

void ePlaceLink::LeaveCarrier()
{
    if (!m_carrier || !m_owner)
        return;
    m_owner->SendMessage(eGameEntity::MsgLeavingPlace);
    m_carrier = nullptr;
    m_kind = 0;
    m_bone = nullptr;
}

void ePlaceLink::DestroyLinked(bool ownerDestroyMode)
{
    const std::vector<eGameEntity*> linked = m_linked;
    for (eGameEntity* entity : linked)
        if (ownerDestroyMode || entity->GetPlaceLink().GetKind() != 1)
            entity->Destroy(1);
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

int ePlacer::FindPlaceByName(const eTag& name) const
{
    for (size_t i = 0; i < m_places.size(); ++i)
        if (m_places[i].name == name)
            return int(i);
    return kInvalidPlace;
}

int ePlacer::FindPlaceByOccupantId(int16_t id) const
{
    for (size_t i = 0; i < m_places.size(); ++i)
        if (m_places[i].occupantId == id)
            return int(i);
    return kInvalidPlace;
}

void ePlacer::ReleasePlace(int index)
{
    if (index < 0 || size_t(index) >= m_places.size())
        return;
    m_places[size_t(index)].occupant = nullptr;
    m_places[size_t(index)].occupantId = -1;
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
    if (eGameEntity* occupant = m_places[size_t(index)].occupant)
        occupant->UpdatePlacementAll();
}

void ePlacer::FinalizeOccupants()
{
    for (ePlace& place : m_places) {
        if (place.occupant)
            place.occupant->Finalize();
        place.occupant = nullptr;
        place.occupantId = -1;
    }
}

void ePlacer::Refresh()
{
}

ePlacer* ePlacer::Clone(eGameEntity* owner) const
{
    ePlacer* copy = new ePlacer(owner);
    copy->m_places = m_places;
    for (ePlace& place : copy->m_places) {
        place.occupant = nullptr;
        place.occupantId = -1;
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
    return new eBoarder(owner);
}

} // namespace Entity
