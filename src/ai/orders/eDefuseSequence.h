// The defuse-sequence order: a unit clears mines from a shared list of laid
// mines, one mine at a time. The list (a scavenging field of the mission
// scripts) is reached through eDefusePlan, which it implements; the order
// holds a reference on it, so the list lives while any unit still works on
// it. The order reserves the free mine nearest to its unit when it starts
// and gives it back (releases it, then lets the list drop it once it is no
// longer laid) when it finishes or is stopped; walking to the mine and the
// defusing itself come with the clearing steps of the mine orders. Never
// saved: a plan is not part of any file. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"

class eActor;
class eGameEntity;

namespace Order {

class eDefusePlan : public eReferenced
{
public:
    // The index of the free mine nearest to the point (x, y and z), or -1.
    virtual int FindNearestFree(const Vector3& point) = 0;
    virtual eGameEntity* MineAt(int index) const = 0;
    virtual void ReserveMine(int index, eActor* unit) = 0;
    virtual void ReleaseMine(int index) = 0;
    virtual void RefreshMine(int index) = 0;
};

class eDefuseSequence : public eSingleOrder
{
public:
    // Takes a reference on the plan.
    static eDefuseSequence* Create(eDefusePlan& plan);
    ~eDefuseSequence() noexcept(false) override;

    const char* GetName() const override { return "eDefuseSequence"; }
    int Process(int phase) override;
    void DescribeDetails(std::string& text) const override;

    eDefusePlan* GetPlan() const { return m_plan; }
    int GetMine() const { return m_mine; }

private:
    explicit eDefuseSequence(eDefusePlan& plan);
    void GiveBack();

    eDefusePlan* m_plan;
    int m_mine = -1;
};

} // namespace Order
