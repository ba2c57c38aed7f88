// The local store client: user stats and achievements kept on this machine.
//
// Stands where the engine expects a store's client library: it starts, runs
// its pending callbacks once per main-loop pass and shuts down. Stats (int or
// float) and achievements live in "store/stats.txt" of the user folder, one
// "kind name value" record a line, read at start and written back by
// StoreStats and at shutdown, only when a value changed (or to make the file
// on the first run), through a temporary file renamed over the old one, so a
// failed write never loses the last good file. A write keeps every line it
// does not own as it was: records of kinds this build does not know, values
// refused on read (an int beyond 32 bits, a float beyond the float range, an
// achievement neither 0 nor 1), blank lines.
// A file that cannot be read, or holds a line that is no record at all, is
// never written over. What the reading found goes to the warning handler.
// The "stats received" callback is delivered by the first RunCallbacks
// after Init, "stats stored" by the pass after each StoreStats. Main thread.
#pragma once

#include <functional>
#include <string>

namespace Platform {
namespace Store {

enum class eCallback
{
    StatsReceived,
    StatsStored,
};
using CallbackHandler = std::function<void(eCallback kind, bool success)>;
// One text per problem: the file's path, the line when there is one, and why.
using WarningHandler = std::function<void(const std::string& text)>;

// Reads the stats file of the user folder; false when the client is already
// running. A missing file starts empty.
bool Init();
bool IsRunning();
void RunCallbacks();
// Writes the changed stats back and stops; pending callbacks are dropped.
// False when they could not be written (the file on disk stays as it was).
bool Shutdown();
void SetCallbackHandler(CallbackHandler handler);
void SetWarningHandler(WarningHandler handler);
// Why the last write failed, for the caller's message.
std::string LastWriteError();

bool GetStat(const std::string& name, int& value);
bool GetStat(const std::string& name, float& value);
bool SetStat(const std::string& name, int value);
bool SetStat(const std::string& name, float value);
bool GetAchievement(const std::string& name, bool& achieved);
bool SetAchievement(const std::string& name);
bool ClearAchievement(const std::string& name);
// Writes the file now when a value changed; false (and a "stats stored"
// callback with failure) when it cannot be written.
bool StoreStats();

// The file the stats are kept in.
std::string StatsFilePath();

} // namespace Store
} // namespace Platform
