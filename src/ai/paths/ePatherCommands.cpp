#include "ai/paths/ePatherCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eLogStream.h"

namespace Actor {

namespace {
// The pather with that id dumps its network; none exist before path planning.
bool DumpPatherNetwork(int)
{
    return false;
}

void PatherNetworkDumpCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    const int id = parser.GetInt();
    if (!parser.Error().empty() || !DumpPatherNetwork(id))
        return;
    Core::eLogStream log(1);
    log << "dump done\n";
}
} // namespace

void RegisterPatherCommands()
{
    ActiveTemplate::RegisterCommand("dbg_pnetDump", &PatherNetworkDumpCommand, "dbg_pnetDump <<pather_id>");
}

} // namespace Actor
