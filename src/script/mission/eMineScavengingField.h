// The mine scavenging field: a transient list of the laid mines of one side
// lying in an area, shared by the units that clear them. Each unit asks for
// the nearest mine nobody works on, reserves it and, once it is defused,
// has the field drop it. The list is made once by Build and never shrinks;
// its cells only lose their mines (defused, or the entity gone) and change
// their defusers. Nothing of it is saved; it lives while someone holds a
// reference. Main thread only.
#pragma once

#include "ai/orders/eMineOrders.h"
#include "core/eSoftLink.h"

#include <cstdint>
#include <vector>

class eActor;
class eBoundingArea;
class eGameEntity;

namespace Helper::Defusing {

struct eMineCell
{
    SoftLink<eGameEntity> mine;
    SoftLink<eActor> defuser;
};

class eScavengingField;

// An order's handle on one mine; empty when its index is negative.
struct eMineRef
{
    eScavengingField* field = nullptr;
    int index = -1;

    bool IsEmpty() const { return field == nullptr || index < 0; }
    eGameEntity* GetMine() const;
    void Reserve(eActor* actor) const;
    void Release() const;
    void Refresh() const;
};

class eScavengingField : public Order::eMineClearingPlan
{
public:
    explicit eScavengingField(uint8_t side) : m_side(side) {}
    ~eScavengingField() override;
    eScavengingField(const eScavengingField&) = delete;
    eScavengingField& operator=(const eScavengingField&) = delete;

    // Appends a cell for every laid mine of the side whose circle (its size
    // as radius) meets the area, in the scene's entity order.
    void Build(const eBoundingArea& area);
    // The nearest cell (x, y and z) with a mine and no defuser; at one
    // distance the earlier cell.
    eMineRef NearestFree(const Vector3& point);

    uint8_t GetSide() const { return m_side; }
    const std::vector<eMineCell>& GetMines() const { return m_mines; }

    // The plan the defuse order clears.
    int FindNearestMine(const Vector3& point) override { return NearestFree(point).index; }
    eGameEntity* GetMine(int index) override;
    void TakeEntry(int index, eActor* unit) override;
    void ReleaseEntry(int index) override;
    void RefreshEntry(int index) override;

private:
    bool Qualifies(eGameEntity& entity, const eBoundingArea& area) const;

    uint8_t m_side;
    std::vector<eMineCell> m_mines;
};

} // namespace Helper::Defusing
