/*
 * Registers the console command that logs the mod status, and runs it only when the parser finds
 * nothing after it.
 */
#include "io/resource/eMod.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"

namespace Mod {

namespace {

void ModsCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    if (!parser.ExpectEnd())
        return;
    LogModsStatus();
}

} // namespace

void RegisterModCommands()
{
    ActiveTemplate::RegisterCommand("s_mods", &ModsCommand, "s_mods - display MODs status");
}

} // namespace Mod
