// Console commands of the entity modules, as the console reaches them.
//
// "g_link" and "g_linkToStructure" link the two selected entities; the
// interaction data reloads with "ed_reloadInteractions". Links come with
// their own module; until then nothing can be linked, and those commands
// only take their (empty) argument lists. Main thread.
#pragma once

namespace ActiveTemplate {
class eParser;
}

namespace Interaction {
// Load and release with the engine data (start-up, around a mod change).
void LoadTables();
void ReleaseTables();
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
