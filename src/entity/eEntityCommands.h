// Console commands of the entity modules, as the console reaches them.
//
// "g_link" and "g_linkToStructure" link the two selected entities; the
// interaction tables reload with "ed_reloadInteractions". Entities, their
// links and the interaction tables come with their own modules; until then
// nothing can be selected or reloaded, and the commands only take their
// (empty) argument lists. Main thread.
#pragma once

namespace ActiveTemplate {
class eParser;
}

namespace Interaction {
// Reloads the interaction tables; counts the reloads until the tables exist.
void ReloadTables();
int TableReloads();
// Load and release with the engine data (around a mod change); until the
// tables exist only the loaded state is kept.
void LoadTables();
void ReleaseTables();
bool AreTablesLoaded();
void ReloadInteractionsCommand(ActiveTemplate::eParser& parser);
} // namespace Interaction

namespace Placement {
void LinkCommand(ActiveTemplate::eParser& parser);
void LinkToStructureCommand(ActiveTemplate::eParser& parser);
} // namespace Placement

namespace Entity {
// "ed_reloadInteractions".
void RegisterInteractionCommands();
// "g_link" and "g_linkToStructure".
void RegisterPlacementCommands();
} // namespace Entity
