// The mine orders. eMine lays one mine from the soldier's box where he
// stands or at a point: he frees his hands, squats for the mine's laying
// time ("mine/time" of its entity definition, 0.1 s without) and leaves
// the mine armed and marked with his player. eMineSingle walks him to a
// point first. eMineSequence lays mines over a shared plan of cells (a
// laying field of the mission scripts, reached through eMineCellPlan),
// always at the nearest free cell, until none is left; it reserves the
// cell while it works on it and gives it back however it ends.
// eChargeMiner walks a miner to a carrier and moves mines from the
// carrier's box into his. eMineZone, given to a carrier, mines a mission
// zone with the soldiers riding in it: unloads them, charges each and sets
// him to a sequence, recharges those done, and boards them again once the
// field is complete; its event flag is raised when it ends.
// eDefuseSequence clears the mines of a clearing plan, nearest first.
//
// The sequence and the zone hold a reference on their plan, so the field
// lives while any unit still works on it; a miner's record detaches from
// the order it follows when the zone goes, so a miner's order never
// writes into a freed record. Main thread.
#pragma once

#include "ai/orders/eAnimationOrders.h"
#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eVector.h"
#include "units/eOrder.h"
#include "units/eOrderSingle.h"

#include <cstdint>
#include <memory>
#include <vector>

class eActor;
class eGameEntity;

namespace Inventory {
class eItem;
}

namespace Order {

class eMineCellPlan : public eReferenced
{
public:
    // The index of the free cell nearest to the point (x and y), or -1.
    virtual int FindNearestFree(const Vector3& point) = 0;
    virtual void ReserveCell(int index, eActor* unit) = 0;
    virtual void ReleaseCell(int index) = 0;
    virtual void RefreshCell(int index) = 0;
    // Where the cell's mine goes (a random offset from its centre; z 0).
    virtual Vector3 LayingPoint(int index) = 0;
    // The tags a mine item of the plan carries.
    virtual const eTags& GetMineTags() const = 0;
    virtual bool IsComplete() const = 0;
    // The cell's square on the ground (centre, half side); false for none.
    virtual bool GetCellSquare(int index, Vector2& centre, float& half) const = 0;
};

// The mines a soldier is to clear (a scavenging field of the mission
// scripts): each entry one mine, taken by one soldier at a time.
class eMineClearingPlan : public eReferenced
{
public:
    // The entry nearest to the point (3-D) whose mine still exists and no
    // soldier has taken, or -1.
    virtual int FindNearestMine(const Vector3& point) = 0;
    virtual eGameEntity* GetMine(int index) = 0;
    virtual void TakeEntry(int index, eActor* unit) = 0;
    virtual void ReleaseEntry(int index) = 0;
    // Forgets the entry's mine once it is no longer armed.
    virtual void RefreshEntry(int index) = 0;
};

// What the mine orders need of the mission layer; installed by it.
struct eMiningServices
{
    // A new plan (one reference, the caller's) over the mission zone of
    // that name for the player; null for no such zone.
    eMineCellPlan* (*zoneField)(uint8_t player, const eTag& zone) = nullptr;
    // Sets the mission flag of that name to 1 at once.
    void (*raiseFlag)(const eTag& name) = nullptr;
    // Removes the planned marks the interface shows for the plan inside
    // the square; installed by the player's actions.
    void (*removePlannedMarks)(const eMineCellPlan& plan, const Vector2& centre, float half) = nullptr;
};
eMiningServices& MiningServices();

class eMine : public eSingleOrder
{
public:
    enum eState : int32_t { StateFreeHands = 0, StateHandsFree = 1, StateSquat = 2 };
    // Without a laying time in the mine's definition.
    static constexpr float kDefaultTime = 0.1f;

    eMine();
    ~eMine() noexcept(false) override;
    // A null plan or a cell below 0: no cell.
    static eMine* Create(const Vector3& point, eMineCellPlan* plan, int cell, const eTags& tags);
    const char* GetName() const override { return "eMine"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    // The first item of the soldier's box whose kind carries the tags and "mine".
    static Inventory::eItem* FindMineItem(const eGameEntity* soldier, const eTags& tags);

    Vector3 point{0.0f, 0.0f, 0.0f};
    eTags tags;
    ePlayAnimations::eDescriptor animation;
    int32_t state = StateHandsFree;
    int32_t reserved = 0;
    int operationId = -1;

private:
    void StartSquat();
    int Lay();
    void ReleaseCell();
    eActor* m_actor = nullptr;
    // Not counted: the sequence that made this order holds the plan.
    eMineCellPlan* m_plan = nullptr;
    int m_cell = -1;
};

class eMineSingle : public eSingleOrder
{
public:
    static eMineSingle* Create(const Vector3& point, const eTags& tags);
    const char* GetName() const override { return "eMineSingle"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

    int32_t state = 0;
    Vector3 point{0.0f, 0.0f, 0.0f};
    eTags tags;

private:
    eActor* m_actor = nullptr;
};

class eMineSequence : public eSingleOrder
{
public:
    enum eStep : int32_t { StepChoose = 0, StepWalk = 1, StepLay = 2 };

    // Takes a reference on the plan.
    static eMineSequence* Create(eMineCellPlan& plan);
    ~eMineSequence() noexcept(false) override;

    const char* GetName() const override { return "eMineSequence"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void DescribeDetails(std::string& text) const override;

    eMineCellPlan* GetPlan() const { return m_plan; }
    int GetCell() const { return m_cell; }
    int32_t step = StepChoose;
    Vector3 cellPoint{0.0f, 0.0f, 0.0f};

    // No plan (made by name): fails at its start.
    eMineSequence() = default;

private:
    void GiveBack(bool refresh);

    eActor* m_actor = nullptr;
    eMineCellPlan* m_plan = nullptr;
    int m_cell = -1;
};

// Clears the plan's mines nearest first: walks to the mine, disarms it,
// picks it up and puts it into his box; ends once none is left for him or
// his box has no room for the next.
class eDefuseSequence : public eSingleOrder
{
public:
    enum eStep : int32_t { StepChoose = 0, StepWalk = 1, StepCollect = 2, StepStore = 3 };

    // Takes a reference on the plan.
    static eDefuseSequence* Create(eMineClearingPlan& plan);
    // No plan (made by name): fails at its start.
    eDefuseSequence() = default;
    ~eDefuseSequence() noexcept(false) override;

    const char* GetName() const override { return "eDefuseSequence"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;

    eMineClearingPlan* GetPlan() const { return m_plan; }
    int GetEntry() const { return m_entry; }
    int32_t step = StepChoose;
    int operationId = -1;

private:
    void GiveBack();

    eActor* m_actor = nullptr;
    eMineClearingPlan* m_plan = nullptr;
    int m_entry = -1;
};

class eChargeMiner : public eSingleOrder
{
public:
    // The plan is not counted: its zone order holds it.
    static eChargeMiner* Create(eActor* miner, eMineCellPlan* plan);
    const char* GetName() const override { return "eChargeMiner"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

    SoftLink<eActor> miner;
    eMineCellPlan* plan = nullptr;
    // Follows the walk given to the miner.
    eOrderReport minerReport;

private:
    eActor* m_actor = nullptr;
};

// A miner and the order given to him.
struct eMinerRecord
{
    SoftLink<eActor> miner;
    eOrderReport report;
    // Queues the order on the miner (options {1, 0}) and follows it; without
    // a miner the order is dropped and the record is idle.
    void GiveOrder(eOrder* order);
    bool IsBusy() const { return report.order && report.report == eOrder::Running; }
};

class eMineZone : public eSingleOrder
{
public:
    enum eState : int32_t {
        StateGather = 0,
        StateUnload = 1,
        StateCharge = 3,
        StateCharging = 4,
        StateRecharge = 5,
        StateRecharging = 6,
        StateBoard = 7,
        StateBoarding = 8
    };
    static constexpr uint8_t kNoPlayer = 255;

    eMineZone() = default;
    ~eMineZone() noexcept(false) override;
    static eMineZone* Create(uint8_t player, const eTag& zone, const eTag& event);
    const char* GetName() const override { return "eMineZone"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eMineCellPlan* GetPlan() const { return m_plan; }
    const std::vector<std::unique_ptr<eMinerRecord>>& Miners() const { return m_miners; }

    int32_t state = StateGather;
    size_t current = 0;
    eTag event;
    uint8_t player = kNoPlayer;
    eTag zone;
    std::vector<uint16_t> minerIds;

private:
    void SetPlan(eMineCellPlan* plan);
    void GatherMiners();
    void RaiseEvent();
    eActor* m_actor = nullptr;
    eMineCellPlan* m_plan = nullptr;
    std::vector<std::unique_ptr<eMinerRecord>> m_miners;
};

// "eMine", "eMineSingle", "eMineSequence", "eChargeMiner" and "eMineZone"
// into the order registry (the last two made by name have no plan and fail).
void RegisterMineOrders();

} // namespace Order
