// The emit (dismount) order of a carrier: its seated crew (linked to a
// place bone, or hidden inside) walks out through the exit doors, and the
// placer's crew requests are suspended (every set and test of a request
// answers false) from the order's first step until it is released. Each
// step sends out whoever still sits and can leave (a busy door frees up
// once its walker is through); the order ends at the first step that sent
// nobody while nobody it sent is walking, so a seat without any usable
// exit keeps its occupant. It lets out the first count occupants of one
// kind (passengers, crew, all) or the listed units, each walking to the
// emit rule's point and sent on by it. Main thread, inside quants.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "entity/eEmitTo.h"
#include "units/eOrderSingle.h"

#include <cstdint>

#include <vector>

class eGameEntity;

namespace Order {

class eEmit : public eSingleOrder
{
public:
    enum eKind : int { KindPassengers = 1, KindCrew = 2, KindAll = 3 };

    // count -1: all of the kind. The rule (may be null) is held.
    static eEmit* Create(int count, int kind, eEmitTo* rule);
    // Only the units of these 16-bit actor ids (none when the list is empty).
    static eEmit* Create(const std::vector<uint16_t>& actorIds, eEmitTo* rule);

    const char* GetName() const override { return "emit"; }
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int count = -1;
    int kind = KindAll;
    std::vector<uint16_t> ids;
    // Made from a list: only its units leave, so an empty list lets out nobody.
    bool byList = false;
    eRefPtr<eEmitTo> rule;

private:
    SoftLink<eGameEntity> m_carrier;
    std::vector<SoftLink<eGameEntity>> m_leaving;
    // Sent out so far: the count holds over the whole order.
    int m_sent = 0;
};

// Which seated occupants an emit lets out: its kind (the crew sits in
// places a crew request or a duty holds), the listed actor ids when they
// are given (an empty list chooses nobody), at most limit of them (-1 no
// limit), each walking to the rule's point.
struct eEmitChoice
{
    int kind = eEmit::KindAll;
    const std::vector<uint16_t>* ids = nullptr;
    int limit = -1;
    eEmitTo* rule = nullptr;
};

// Every chosen seated occupant of the carrier's places walks out through
// an exit door (the boarder's default exit); attached occupants stay. The
// soldiers sent out are appended to leaving when it is given; the answer is
// how many were sent.
int EmitSeatedCrew(eGameEntity& carrier, std::vector<SoftLink<eGameEntity>>* leaving = nullptr,
                   const eEmitChoice& choice = eEmitChoice());

// "emit" into the order registry.
void RegisterEmitOrder();

} // namespace Order
