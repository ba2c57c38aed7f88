// Boarding a vehicle or building on foot.
// - "eBoard" reserves a free place of the wanted kind, walks to a free entry
//   of the carrier (an "eBindForBoard" child, five retries), reserves that
//   entry again for itself and hands the soldier to the carrier's boarder,
//   whose walker takes him from the entry into his place. A soldier already
//   inside swaps places at once.
// - "eMoveToPlace" is the short form for places reached on foot: it walks
//   to the place's bone and links the soldier into the place there.
// Both refuse when the carrier does not accept the soldier as crew or a
// hostile soldier sits inside a building: the reservations are given back
// and the order fails (2), so a supervisor sees the boarding did not happen.
// A saved one keeps its target and, under way, its step, entry, carrier and
// child, so a loaded game goes on as the unsaved one; the place kind is not
// kept, a loaded order boards any place. Main thread, inside quants.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "entity/eAnchor.h"
#include "units/eOrderSingle.h"

#include <cstdint>

class eActor;
class eEntity;
class eGameEntity;

namespace Order {

class eBoard : public eSingleOrder
{
public:
    enum eState : int32_t { StateToEntry = 0, StateAtEntry = 1, StateWalking = 2 };

    eBoard() = default;
    ~eBoard() noexcept(false) override;
    static eBoard* Create(eEntity* entity, const eTag& placeKind);

    const char* GetName() const override { return "eBoard"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void DescribeDetails(std::string& text) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    // A hostile soldier sits in one of the target's places (never for a
    // vehicle); the unit says so (talk event 17).
    bool IsEnemyInside() const;
    eGameEntity* TargetEntity() const;

    eAnchor target;
    SoftLink<eGameEntity> carrier;
    eTag entry;
    int32_t state = StateToEntry;
    eTag placeKind;

protected:
    eActor* Unit() const { return m_actor; }
    // Not accepted as crew, or a hostile occupant: the boarding is refused.
    bool IsRefused() const;
    // Runs the entry bind in state 0; Running, Failed, or Done once the
    // unit stands at an entry (its name and carrier taken).
    int ApproachEntry();

    eActor* m_actor = nullptr;
    bool m_resume = false;
};

class eMoveToPlace : public eBoard
{
public:
    eMoveToPlace() = default;
    static eMoveToPlace* Create(eEntity* entity, const eTag& placeKind);

    const char* GetName() const override { return "eMoveToPlace"; }
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    int16_t placeIndex = -1;

private:
    // The world position of the reserved place's bone; false without one.
    bool PlaceBonePosition(Vector3& at) const;
};

// Whether the target's boarder would give the unit the place (its own
// answer for the index: any usable place for the any-place index).
bool CanTake(eGameEntity& target, const eGameEntity& unit, int place);

// "eBoard" and "eMoveToPlace" into the order registry.
void RegisterBoardOrders();

} // namespace Order
