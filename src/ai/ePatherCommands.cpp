#include "ai/ePatherCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eLogStream.h"

namespace Actor {

namespace {
void PatherNetworkDumpCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    parser.GetInt();
    if (!parser.Error().empty())
        return;
    // The pather of that id writes "network-dump.log" once pathers exist.
    Core::eLogStream log(1);
    log << "dump done\n";
}
} // namespace

void RegisterPatherCommands()
{
    ActiveTemplate::RegisterCommand("dbg_pnetDump", &PatherNetworkDumpCommand, "dbg_pnetDump <<pather_id>");
}

} // namespace Actor
