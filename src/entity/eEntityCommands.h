// Console commands of the entity modules, as the console reaches them.
//
// "g_link" links the first of the two selected game entities into the
// first usable place of the second through the scene's link operation;
// "g_linkToStructure" links it into the second's structure. Any other
// selection says "Selection must include 2 entities" on log channel 3. The
// interaction data reloads with "ed_reloadInteractions". Main thread.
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

class eGameEntity;

namespace Entity {
// The scene's link operation (place -1: the first usable place); without a
// scene it fails with "Link failed: %s to %s".
bool LinkToCarrier(eGameEntity& entity, eGameEntity& carrier, int place);
// Into the owner's structure as a flexible part; "Link to structure failed:
// %s to %s" when it is none, and in play the 101st flexible part is refused
// with a warning.
bool LinkToStructure(eGameEntity& entity, eGameEntity& owner);
// "ed_reloadInteractions".
void RegisterInteractionCommands();
// "g_link" and "g_linkToStructure".
void RegisterPlacementCommands();
} // namespace Entity
