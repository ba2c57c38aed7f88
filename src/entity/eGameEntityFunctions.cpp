#include "entity/eGameEntityFunctions.h"

#include "data/eDDABinders.h"

namespace Entity {

namespace {
DDA::eFunctionEntry g_aniPlay{"AniPlay", [] { return DDA::CreateFunctionObject<eFunctionAniPlay>(g_aniPlay); },
                              [](DDA::eFunction&) {}};
DDA::eFunctionEntry g_aniStop{"AniStop", [] { return DDA::CreateFunctionObject<eFunctionAniStop>(g_aniStop); },
                              [](DDA::eFunction& f) { DDA::PropertyString("name", static_cast<eFunctionAniStop&>(f).name); }};
DDA::eFunctionEntry g_clone{"Clone", [] { return DDA::CreateFunctionObject<eFunctionClone>(g_clone); },
                            [](DDA::eFunction&) {}};
} // namespace

void RegisterGameEntityFunctions()
{
    DDA::RegisterFunction(g_aniPlay);
    DDA::RegisterFunction(g_aniStop);
    DDA::RegisterFunction(g_clone);
}

} // namespace Entity
