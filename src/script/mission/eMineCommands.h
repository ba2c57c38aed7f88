// Console commands that give the selected units mine orders.
//
// "g_mineP" and "g_mineT" build one laying field over the mission's zone
// "mine" (side 1; anti-personnel or anti-tank) and give every selected
// actor (or, with nothing selected, the unit under control) a mine-sequence
// order on that one field; without the zone they do nothing. "g_defuse"
// collects side 1's laid mines in that zone into one scavenging field and
// gives the same units defuse-sequence orders on it. They read no
// arguments. Main thread.
#pragma once

#include "core/eReferenced.h"

#include <vector>

class eActor;
namespace Order {
class eMineClearingPlan;
class eMineCellPlan;
}

namespace Helper {

enum class eMineOrder { Defuse, LayAntiPersonnel = 1, LayAntiTank = 2 };

// Gives the order to every selected unit; returns how many took it. The
// field they share is handed to the caller when asked.
int OrderSelectedUnits(eMineOrder order, eRefPtr<Order::eMineCellPlan>* field = nullptr);
// The defusing counterpart; the shared field is handed out the same way.
int OrderSelectedUnitsToDefuse(eRefPtr<Order::eMineClearingPlan>* field = nullptr);
// The actors the commands act on: the selection's, else the controlled unit.
std::vector<eActor*> CommandedActors();
void RegisterMineCommands();

} // namespace Helper
