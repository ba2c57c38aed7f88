#include "entity/eEntityCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eErrors.h"
#include "entity/eInteractionEntityInfo.h"
#include "entity/eInteractionTerrain.h"
#include "entity/eTerritoryTypes.h"
#include "io/eRepository.h"

namespace Interaction {

void LoadTables()
{
    if (IO::Repository::Exists(kEntityFile) && IO::Repository::Exists(kEffectsFile)) {
        LoadInteractions();
        return;
    }
    // A game tree without interaction data: entities react to nothing.
    ClearInteractions();
    Core::LogWarningString(__FILE__, __LINE__,
                           std::string(kEntityFile) + " or " + kEffectsFile + " is missing: entities have no reactions");
    if (IO::Repository::Exists(Scene::kTerrainsFile))
        Scene::LoadTerrainTypes();
}

void ReleaseTables()
{
    ClearInteractions();
}

void ReloadInteractionsCommand(ActiveTemplate::eParser&)
{
    ReloadInteractions();
}

} // namespace Interaction

namespace Placement {

namespace {
// The entities the player has selected; no entity can be selected yet.
int SelectedEntityCount()
{
    return 0;
}
} // namespace

void LinkCommand(ActiveTemplate::eParser&)
{
    if (SelectedEntityCount() < 2)
        return;
}

void LinkToStructureCommand(ActiveTemplate::eParser&)
{
    if (SelectedEntityCount() < 2)
        return;
}

} // namespace Placement

namespace Entity {

void RegisterInteractionCommands()
{
    ActiveTemplate::RegisterCommand("ed_reloadInteractions", &Interaction::ReloadInteractionsCommand,
                                    "reload interactions");
}

void RegisterPlacementCommands()
{
    ActiveTemplate::RegisterCommand("g_link", &Placement::LinkCommand, "link - link two selected entities");
    ActiveTemplate::RegisterCommand("g_linkToStructure", &Placement::LinkToStructureCommand,
                                    "link first entity in selection to structure (second entity)");
}

} // namespace Entity
