/*
 * Defines two integer console variables, both 0 by default, and registers them in one loop over
 * their common base class when RegisterSceneSwitches is called.
 */
#include "scene/eSceneSwitches.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Scene {

namespace {
Core::eConsoleVarInt v_axisWorld("v_axisWorld", 0);
Core::eConsoleVarInt ed_alwaysEnableLandEditor("ed_alwaysEnableLandEditor", 0);
} // namespace

void RegisterSceneSwitches()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &v_axisWorld, &ed_alwaysEnableLandEditor})
        variable->Register();
}

} // namespace Scene
