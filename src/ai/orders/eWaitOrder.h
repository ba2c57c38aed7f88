// "eWait": the unit does nothing for a time, then the order is done. Each
// step takes one quant period off the time left: a wait of 1000 ms in
// 20-ms quanta is done at its 50th step, a wait of 0 at once. A brain's
// route waits with it between attempts to reach a waypoint. Its text form
// is the time still to wait (the whole time before it started), which a
// loaded wait takes as its whole time: the loaded game's wait ends in the
// quant the unsaved game's does. Main thread.
#pragma once

#include "units/eOrderSingle.h"

#include <cstdint>

namespace Order {

class eWait : public eSingleOrder
{
public:
    eWait() = default;
    explicit eWait(int32_t ms) : total(ms) {}
    // Whole milliseconds, the fraction cut off.
    static eWait* Create(float seconds) { return new eWait(int32_t(seconds * 1000.0f)); }

    const char* GetName() const override { return "eWait"; }
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    // "remaining [total]".
    void DescribeDetails(std::string& text) const override;

    int32_t total = 0;
    int32_t remaining = 0;

private:
    // Read from an older save's "time deadline" form while it ran: the game
    // time it ends at, until its next start.
    int32_t m_deadline = 0;
};

void RegisterWaitOrder();

} // namespace Order
