// Makers of the built-in kinds whose behaviour lives beside the framework:
// each answers a new kind for the names it knows, else null.
#pragma once

#include <cstdint>

namespace Interface::Action {

class eGeneric;

eGeneric* CreateFightAction(const char* name);
eGeneric* CreateCoverAction(const char* name);
eGeneric* CreateVehicleAction(const char* name);
eGeneric* CreateItemAction(const char* name);
eGeneric* CreateMineAction(const char* name);

// The reinforcement the bar chose for "reinforce" (-1 none); the action
// clears it once carried out.
void ChooseReinforcement(int32_t index);
int32_t ChosenReinforcement();
// "g_maxRecruitCount" and "v_showControlledUnits".
void RegisterVehicleActionSwitches();

} // namespace Interface::Action
