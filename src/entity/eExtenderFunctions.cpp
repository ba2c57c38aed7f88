#include "entity/eExtenderFunctions.h"

#include "data/eDDABinders.h"

namespace Entity {

namespace {
DDA::eFunctionEntry g_watch{"bone_rotator/Watch", [] { return DDA::CreateFunctionObject<eFunctionWatch>(g_watch); },
                            [](DDA::eFunction&) {}};
DDA::eFunctionEntry g_switch{"speaker/Switch", [] { return DDA::CreateFunctionObject<eFunctionSwitch>(g_switch); },
                             [](DDA::eFunction& f) { DDA::PropertyInt("mode", static_cast<eFunctionSwitch&>(f).mode); }};
} // namespace

void RegisterExtenderFunctions()
{
    DDA::RegisterFunction(g_watch);
    DDA::RegisterFunction(g_switch);
}

} // namespace Entity
