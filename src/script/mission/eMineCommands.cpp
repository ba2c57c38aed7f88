#include "script/mission/eMineCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"

namespace Helper {

namespace {
void DefuseCommand(ActiveTemplate::eParser&) { OrderSelectedUnits(eMineOrder::Defuse); }
void MineAntiPersonnelCommand(ActiveTemplate::eParser&) { OrderSelectedUnits(eMineOrder::LayAntiPersonnel); }
void MineAntiTankCommand(ActiveTemplate::eParser&) { OrderSelectedUnits(eMineOrder::LayAntiTank); }
} // namespace

int OrderSelectedUnits(eMineOrder)
{
    // No unit can be selected before the player's controller exists.
    return 0;
}

void RegisterMineCommands()
{
    ActiveTemplate::RegisterCommand("g_defuse", &DefuseCommand, "");
    ActiveTemplate::RegisterCommand("g_mineP", &MineAntiPersonnelCommand, "");
    ActiveTemplate::RegisterCommand("g_mineT", &MineAntiTankCommand, "");
}

} // namespace Helper
