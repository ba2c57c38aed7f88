// Getting soldiers out of vehicles and buildings.
// - "eEmit" is given to the carrier: it unloads its human occupants one by
//   one through its boarder, with short random pauses between them: all of
//   them, a number of them, only those of crew or passenger places, or the
//   units of an id list (taken from its back). Mode 3 also resets the
//   carrier's weapon places and locks its placer against new assignments
//   until the order goes. Each soldier's exit point and first order outside
//   come from the order's emit-to rule; without one he takes the nearest
//   door. Once nobody more is chosen it waits for the walks to end.
// - "eLeave" is given to the soldier inside: the carrier's boarder walks
//   him out of his place (or the place lets him go when it refuses).
// - "eEmitToPoint" sends a soldier out toward a point and on to it.
// Saved with the game: a loaded emit goes on where it was. Main thread,
// inside quants.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "entity/eEmitTo.h"
#include "units/eOrderSingle.h"

#include <cstdint>

#include <string>
#include <vector>

class eActor;
class eGameEntity;

namespace Order {

class eEmitToPoint : public eEmitTo
{
public:
    eEmitToPoint() = default;
    explicit eEmitToPoint(const Vector3& at) { point = at; }

    const char* GetClassName() const override { return "eEmitToPoint"; }
    // Queued on the soldier: a move toward the point.
    void SendOn(eGameEntity& human) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
};

class eEmit : public eSingleOrder
{
public:
    // The modes by kind of place: passengers (no crew request holds the
    // place), crew, or everyone with the placer locked.
    enum eKind : int { KindPassengers = 1, KindCrew = 2, KindAll = 3 };

    eEmit() = default;
    ~eEmit() noexcept(false) override;

    // count 0 or below: no limit. The order holds a reference of its own to
    // the rule (may be null); the caller keeps its own.
    static eEmit* Create(int count, int mode, eEmitTo* rule);
    // Only the units of these 16-bit actor ids, from the back of the list;
    // an empty list lets out nobody.
    static eEmit* CreateForUnits(const std::vector<uint16_t>& actorIds, eEmitTo* rule);
    static eEmit* CreateForUnit(uint16_t actorId, eEmitTo* rule);

    const char* GetName() const override { return "eEmit"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void DescribeDetails(std::string& text) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eRefPtr<eEmitTo> rule;
    std::vector<uint16_t> unitIds;
    int16_t current = -1;
    int mode = KindAll;
    int count = -1;
    bool waiting = false;

private:
    // The next place to unload into current (-1 none).
    void ChoosePlace(eActor& carrier);
    void Unlock();

    eActor* m_actor = nullptr;
    // The carrier whose placer this order locked (mode 3).
    SoftLink<eGameEntity> m_locked;
    std::vector<uint16_t> m_scratch;
    bool m_resume = false;
};

class eLeave : public eSingleOrder
{
public:
    static eLeave* Create() { return new eLeave(); }
    const char* GetName() const override { return "eLeave"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

private:
    eActor* m_actor = nullptr;
};

// The human places of the carrier: query 1 some place no crew request
// holds, 2 some place one holds, 3 any; other queries false.
bool HasHumanPlaces(const eGameEntity& carrier, int query);

// Ids as text: decimal, one blank between. Read back, a piece that is no
// number (decimal, or hexadecimal after "0x") or lies past 16 bits is
// skipped with a warning naming the source.
std::string IdListToText(const std::vector<uint16_t>& ids);
void IdListFromText(std::vector<uint16_t>& ids, const std::string& text, const std::string& source);

// Which seated occupants the crew's own emit action lets out: its kind, the
// listed actor ids when given (an empty list chooses nobody), at most limit
// of them (-1 no limit), each walking to the rule's point.
struct eEmitChoice
{
    int kind = eEmit::KindAll;
    const std::vector<uint16_t>* ids = nullptr;
    int limit = -1;
    eEmitTo* rule = nullptr;
};

// Every chosen seated occupant of the carrier's places walks out at once
// through an exit door (the boarder's default exit); attached occupants
// stay. The soldiers sent out are appended to leaving when it is given; the
// answer is how many were sent.
int EmitSeatedCrew(eGameEntity& carrier, std::vector<SoftLink<eGameEntity>>* leaving = nullptr,
                   const eEmitChoice& choice = eEmitChoice());

// "eEmit", "eLeave" and the "eEmitToPoint" rule into their registries.
void RegisterEmitOrder();

} // namespace Order
