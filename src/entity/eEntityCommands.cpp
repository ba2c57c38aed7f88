#include "entity/eEntityCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"

namespace Interaction {

namespace {
int g_reloads = 0;
bool g_loaded = false;
} // namespace

void LoadTables()
{
    g_loaded = true;
}

void ReleaseTables()
{
    g_loaded = false;
}

bool AreTablesLoaded()
{
    return g_loaded;
}

void ReloadTables()
{
    ++g_reloads;
}

int TableReloads()
{
    return g_reloads;
}

void ReloadInteractionsCommand(ActiveTemplate::eParser&)
{
    ReloadTables();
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
