// A brain order for the order benchmarks: it runs for ever, counting its
// quants, so that a stack or a brain keeps executing the same order.
#pragma once

#include "units/eOrderSingle.h"

#include <cstdint>

namespace Bench {

class eBenchOrder : public eSingleOrder
{
public:
    const char* GetName() const override { return "eBenchOrder"; }
    int Process(int phase) override
    {
        (void)phase;
        ++quants;
        return Running;
    }
    int32_t quants = 0;
};

} // namespace Bench
