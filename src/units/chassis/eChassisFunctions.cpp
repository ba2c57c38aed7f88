#include "units/chassis/eChassisFunctions.h"

namespace Actor {

namespace {
DDA::eFunctionEntry g_gear{"chassis/Gear", [] { return DDA::CreateFunctionObject<eFunctionGear>(g_gear); },
                           [](DDA::eFunction&) {}};
DDA::eFunctionEntry g_linkState{"chassis/LinkState",
                                [] { return DDA::CreateFunctionObject<eFunctionLinkState>(g_linkState); },
                                [](DDA::eFunction&) {}};
} // namespace

void RegisterChassisFunctions()
{
    DDA::RegisterFunction(g_gear);
    DDA::RegisterFunction(g_linkState);
}

} // namespace Actor
