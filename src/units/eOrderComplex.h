// The layered order stack: a unit's orders in sequence, the front one
// running, the back one in layer 0. A push names a layer counted from the
// back: 0 queues behind everything, the current count goes in front of
// everything and interrupts the running order, which is stopped at the
// start of the next Execute and starts over when its turn comes again.
// Stop and Truncate that arrive while the stack executes (from inside one
// of its orders) wait until that Execute ends, so no running order is
// deleted under itself. An order whose call frees the stack (its unit or
// brain gone) ends the stack's call without touching freed memory: the
// order is given no owner, stopped and deleted when its call returns; a
// stack nested in it starts nothing more meanwhile.
// The stack owns its orders; it is an order itself ("eComplexOrder") and
// can run inside another stack. Main thread, inside quants.
#pragma once

#include "units/eOrder.h"

#include <deque>

class eComplexOrder : public eOrder
{
public:
    eComplexOrder() = default;
    // Stops and deletes every order.
    ~eComplexOrder() override;

    // 1 once the queue is empty, 0 while an order still runs.
    int Execute() override;
    void Stop() override;
    const char* GetName() const override { return "eComplexOrder"; }
    // The count, then the front order's state.
    void WriteSyncState(eSyncer& syncer) const override;
    // Order blocks: "{name fields}" each, front first; unregistered orders
    // are left out.
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    bool Query(eOrderQuery& query) const override;
    void OnOwnerSet() override;
    void Describe(std::string& text, int indent) const override;

    // Takes the order. Layer 0 puts it at the back, the count at the front.
    eComplexOrder& Push(eOrder* order, unsigned layer = 0);
    // Only the bottom layers stay.
    void Truncate(unsigned keep);
    // Stops and deletes the front order.
    void PopFront();
    static eOrder* Create() { return new eComplexOrder(); }
    // "eComplexOrder" into the order registry.
    static void RegisterClass();

    size_t Count() const { return m_orders.size(); }
    eOrder* Front() const { return m_orders.empty() ? nullptr : m_orders.front(); }
    eOrder* At(size_t fromFront) const { return m_orders[fromFront]; }
    eOrder* GetPendingStop() const { return m_pendingStop; }
    bool IsExecuting() const { return (m_state & StateExecuting) != 0; }

    struct eFrame;

private:
    enum : uint32_t {
        StateExecuting = 0x1,
        StateTruncate = 0x2,
        StateStop = 0x4,
        KeepShift = 3,
        KeepMask = 0xFFFFu << KeepShift,
    };
    unsigned KeepField() const { return (m_state & KeepMask) >> KeepShift; }
    void SetKeepField(size_t keep);
    void StopNow(eFrame& frame);
    void TruncateNow(unsigned keep, eFrame& frame);
    // Pops and deletes the front order; false when the stack went meanwhile.
    bool PopFront(eFrame& frame);

    uint32_t m_state = 0;
    std::deque<eOrder*> m_orders;
    eOrder* m_pendingStop = nullptr;
};
