// The emit (dismount) order of a carrier: its seated crew (linked to a
// place bone, or hidden inside) walks out through the exit doors, and the
// placer's crew requests are suspended (every set and test of a request
// answers false) from the order's first step until it is released. Each
// step sends out whoever still sits and can leave (a busy door frees up
// once its walker is through); the order ends at the first step that sent
// nobody while nobody it sent is walking, so a seat without any usable
// exit keeps its occupant. Main thread, inside quants.
#pragma once

#include "core/eSoftLink.h"
#include "units/eOrderSingle.h"

#include <vector>

class eGameEntity;

namespace Order {

class eEmit : public eSingleOrder
{
public:
    const char* GetName() const override { return "emit"; }
    int Process(int phase) override;

private:
    SoftLink<eGameEntity> m_carrier;
    std::vector<SoftLink<eGameEntity>> m_leaving;
};

// Every seated occupant of the carrier's places walks out through an exit
// door (the boarder's default exit); attached occupants stay. The soldiers
// sent out are appended to leaving when it is given.
void EmitSeatedCrew(eGameEntity& carrier, std::vector<SoftLink<eGameEntity>>* leaving = nullptr);

// "emit" into the order registry.
void RegisterEmitOrder();

} // namespace Order
