// Console commands that give the selected units mine orders.
//
// "g_defuse" orders a search for mines and their defusing; "g_mineP" and
// "g_mineT" order laying anti-personnel (kind 1) or anti-tank (kind 2)
// mines. They read no arguments. Orders and the selection come with their
// own modules; until then no unit can be selected and nothing is ordered.
// Main thread.
#pragma once

namespace Helper {

enum class eMineOrder { Defuse, LayAntiPersonnel = 1, LayAntiTank = 2 };

// Gives the order to every selected unit; returns how many took it.
int OrderSelectedUnits(eMineOrder order);
void RegisterMineCommands();

} // namespace Helper
