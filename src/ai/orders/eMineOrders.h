// The mine-sequence order: a unit lays mines over a shared plan of cells,
// one cell at a time. The plan (a laying field of the mission scripts) is
// reached through eMineCellPlan, which it implements; the order holds a
// reference on it, so the field lives while any unit still works on it.
// The order reserves the free cell nearest to its unit when it starts and
// gives the cell back (releases and rescans it) when it finishes or is
// stopped; walking to the cell and putting the mine down come with the
// laying steps of the mine orders. Never saved: a plan is not part of any
// file. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"

class eActor;

namespace Order {

class eMineCellPlan : public eReferenced
{
public:
    // The index of the free cell nearest to the point (x and y), or -1.
    virtual int FindNearestFree(const Vector3& point) = 0;
    virtual void ReserveCell(int index, eActor* unit) = 0;
    virtual void ReleaseCell(int index) = 0;
    virtual void RefreshCell(int index) = 0;
};

class eMineSequence : public eSingleOrder
{
public:
    // Takes a reference on the plan.
    static eMineSequence* Create(eMineCellPlan& plan);
    ~eMineSequence() noexcept(false) override;

    const char* GetName() const override { return "eMineSequence"; }
    int Process(int phase) override;
    void DescribeDetails(std::string& text) const override;

    eMineCellPlan* GetPlan() const { return m_plan; }
    int GetCell() const { return m_cell; }

private:
    explicit eMineSequence(eMineCellPlan& plan);
    void GiveBack();

    eMineCellPlan* m_plan;
    int m_cell = -1;
};

} // namespace Order
