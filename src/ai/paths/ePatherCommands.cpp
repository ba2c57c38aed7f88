/*
 * Adds the console command that dumps one pather type's network, passing its integer argument to
 * DumpNetwork.
 */
#include "ai/paths/ePatherCommands.h"

#include "ai/paths/ePP_Network.h"
#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eLogStream.h"

namespace Actor {

namespace {

void PatherNetworkDumpCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    const int id = parser.GetInt();
    // Checked before the dump, so an id from a failed parse does not reach DumpNetwork.
    if (!parser.Error().empty())
        return;
    bool dumped = false;
    if (!Pather::DumpNetwork(id, dumped))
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
