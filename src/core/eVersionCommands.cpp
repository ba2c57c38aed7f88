/*
 * Ties the console command "s_version" to the version log: once registered, the command accepts no
 * arguments and logs the version lines.
 */
#include "core/eVersion.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"

namespace Core {

namespace {

void VersionCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    if (!parser.ExpectEnd())
        return;
    LogVersion();
}

} // namespace

void RegisterVersionCommands()
{
    ActiveTemplate::RegisterCommand("s_version", &VersionCommand, "get version of product");
}

} // namespace Core
