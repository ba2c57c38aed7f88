/*
 * Defines console variables that are private to this file and links them into the console list
 * when RegisterNetworkVariables is called. No other file can name the objects, so they are reached
 * through that list.
 */
#include "core/eNetworkVariables.h"

#include "core/eConsoleVar.h"

#include <initializer_list>

namespace Core {

namespace {
Core::eConsoleVarBool mp_allowDesync("mp_allowDesync", false);
Core::eConsoleVarBool mp_dbgQuantFrames("mp_dbgQuantFrames", false);
Core::eConsoleVarBool mp_deviceReplay("mp_deviceReplay", false);
Core::eConsoleVarBool mp_dumping("mp_dumping", false);
Core::eConsoleVarBool mp_fogReplay("mp_fogReplay", true);
Core::eConsoleVarInt mp_lagToWait("mp_lagToWait", 3000);
Core::eConsoleVarInt mp_maxClientlag("mp_maxClientlag", 750);
Core::eConsoleVarBool mp_PausedOutOfSync("mp_PausedOutOfSync", false);
Core::eConsoleVarFloat mp_slowdown("mp_slowdown", 2.0f);
Core::eConsoleVarInt mp_syncPeriod("mp_syncPeriod", 5000);
Core::eConsoleVarInt mp_testing("mp_testing", 0);
Core::eConsoleVarInt mp_waitsThreshold("mp_waitsThreshold", 0);
Core::eConsoleVarInt mp_waitTime("mp_waitTime", 60);
Core::eConsoleVarInt dbg_stats("dbg_stats", 0);
} // namespace

void RegisterNetworkVariables()
{
    // The variables differ in type, so the list names the base pointer type explicitly; a bare
    // braced list of mixed pointers would not compile here. A variable added above needs an entry
    // here too.
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &mp_allowDesync, &mp_dbgQuantFrames, &mp_deviceReplay, &mp_dumping, &mp_fogReplay, &mp_lagToWait,
             &mp_maxClientlag, &mp_PausedOutOfSync, &mp_slowdown, &mp_syncPeriod, &mp_testing, &mp_waitsThreshold,
             &mp_waitTime, &dbg_stats})
        variable->Register();
}

} // namespace Core
