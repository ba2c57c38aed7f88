// "dbg_pnetDump <pather id>": writes "cost-map.tga" and "network-dump.log"
// for the network of that pather type and logs "dump done\n" on channel 1.
// An id with no network dumps nothing and still logs it; a dump whose file
// cannot be written warns naming the file instead. Main thread.
#pragma once

namespace Actor {

void RegisterPatherCommands();

} // namespace Actor
