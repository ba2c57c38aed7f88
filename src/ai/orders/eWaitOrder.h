// "eWait": the unit does nothing for a time, then the order is done. A
// brain's route waits with it between attempts to reach a waypoint. Its
// text form is the time in ms, then the deadline once it started (0 before).
// Main thread.
#pragma once

#include "units/eOrderSingle.h"

#include <cstdint>

namespace Order {

class eWait : public eSingleOrder
{
public:
    eWait() = default;
    explicit eWait(int32_t ms) : duration(ms) {}
    static eWait* Create(float seconds) { return new eWait(int32_t(seconds * 1000.0f)); }

    const char* GetName() const override { return "eWait"; }
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    int32_t duration = 0;
    int32_t deadline = 0;

private:
    bool m_resume = false;
};

void RegisterWaitOrder();

} // namespace Order
