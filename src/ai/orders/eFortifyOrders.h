// Building a row of one kind of obstacle (barricades, barbed wire,
// hedgehogs) along a line drawn on the ground. The line is cut into cells
// one obstacle long; eEntityLineDistributor holds the row, which cells are
// taken and whether a cell is free on the ground, and is shared by every
// builder of the squad. Each builder runs an eFortifySequence: while he
// carries building material he takes the free cell nearest to him and
// builds there with the player action's own order, retrying a failed
// build after a pause, ten failures at most. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eTags.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"

#include <string>
#include <vector>

class eActor;
class eGameEntity;

namespace Order {

class eEntityLineDistributor : public eReferenced
{
public:
    // Fatal "Invalid entity ..." for a name that is no game entity's definition.
    eEntityLineDistributor(const Vector2& start, const Vector2& end, const std::string& definition, float spacing);
    ~eEntityLineDistributor() override;

    Vector3 GetCellCenter(int index) const;
    void TakeCell(int index);
    void ReleaseCell(int index);
    bool IsTaken(int index) const;
    // Something other than soldiers stands on the cell.
    bool IsCellBlocked(int index) const;
    // The free cell nearest to the point (2-D), or -1.
    int FindFreeCell(const Vector3& point) const;
    // Every cell not blocked, taken or not: its centre on the terrain.
    void CollectFreeCells(std::vector<Vector3>& list) const;

    int GetCellCount() const { return m_cellCount; }
    float GetCellLength() const { return m_cellLength; }
    float GetLength() const { return m_length; }
    const Vector2& GetDirection() const { return m_direction; }

private:
    void CheckIndex(int index, int line) const;

    eGameEntity* m_prototype = nullptr;
    std::vector<bool> m_taken;
    int m_cellCount = 0;
    Vector2 m_start{0.0f, 0.0f};
    Vector2 m_direction{1.0f, 0.0f};
    float m_cellLength = 1.0f;
    float m_length = 0.0f;
    // The prototype's box, local to it.
    Vector3 m_boxMin{0.0f, 0.0f, 0.0f};
    Vector3 m_boxMax{0.0f, 0.0f, 0.0f};
};

// What the sequence needs of the player's actions; installed by them.
struct eFortifyServices
{
    // The order that builds with the action at the site, the second point
    // giving the direction. Null: none (the build fails).
    eOrder* (*buildOrder)(void* action, const Vector3& site, const Vector3& toward) = nullptr;
    // Removes the owner's planned marks within the radius of the point.
    void (*removeMarks)(const void* owner, const Vector3& centre, float radius) = nullptr;
    // The owner's preview and marks go with it.
    void (*forget)(const void* owner) = nullptr;
};
eFortifyServices& FortifyServices();

class eFortifySequence : public eSingleOrder
{
public:
    static constexpr int kMostFailures = 9;

    eFortifySequence() = default;
    ~eFortifySequence() noexcept(false) override;
    // Takes a reference on the distributor.
    static eFortifySequence* Create(const eTags& material, eEntityLineDistributor* distributor, void* action);
    const char* GetName() const override { return "eFortifySequence"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;

    eEntityLineDistributor* GetDistributor() const { return m_distributor; }

    int cell = -1;
    int building = 0;
    Vector3 site{0.0f, 0.0f, 0.0f};
    eTags material;
    void* action = nullptr;
    int failures = 0;
    // Game time of the next step, while armed.
    int32_t resume = 0;
    bool resumeArmed = false;

private:
    void Release();
    eActor* m_actor = nullptr;
    eEntityLineDistributor* m_distributor = nullptr;
};

void RegisterFortifyOrders();

} // namespace Order
