// "dbg_pnetDump": dumps the path network of a pather by its id.
//
// Reads the pather's id, dumps its network and logs "dump done\n" on channel
// 1. The pathers come with path planning; until then no id names one and
// nothing is dumped or logged. Main thread.
#pragma once

namespace Actor {

void RegisterPatherCommands();

} // namespace Actor
