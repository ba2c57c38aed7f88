#include "units/eUnitCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eErrors.h"
#include "core/eFormat.h"

#include <cstring>

namespace Stuff {

void ClearViewCacheCommand(ActiveTemplate::eParser&)
{
    // No item sprites are cached until the item views exist.
}

} // namespace Stuff

namespace Actor {

namespace {
// The actors the player has selected; no actor can be selected yet.
int SelectedActorCount()
{
    return 0;
}
} // namespace

eComponentOperation ParseComponentOperation(const char* word)
{
    if (std::strcmp(word, "break") == 0)
        return eComponentOperation::Break;
    if (std::strcmp(word, "destroy") == 0)
        return eComponentOperation::Destroy;
    if (std::strcmp(word, "restore") == 0)
        return eComponentOperation::Restore;
    return eComponentOperation::None;
}

void ComponentCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    const std::string word = parser.GetIdent();
    parser.NextToken();
    const std::string component = parser.GetString();
    if (!parser.Error().empty())
        return;
    const eComponentOperation operation = ParseComponentOperation(word.c_str());
    if (operation == eComponentOperation::None) {
        LOG_WARNING("Unknown operation for component");
        return;
    }
    // Each selected actor's component of that name takes the operation.
    if (SelectedActorCount() == 0)
        return;
}

void RegisterUnitCommands()
{
    ActiveTemplate::RegisterCommand("ui_clearStuffViewManager", &Stuff::ClearViewCacheCommand,
                                    "clears stuff sprites cache");
    ActiveTemplate::RegisterCommand("g_component", &ComponentCommand,
                                    "component [break, destroy, restore] \"<<component_name>\"");
}

} // namespace Actor
