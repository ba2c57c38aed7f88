// The local store client: user stats and achievements kept on this machine.
//
// Stands where the engine expects a store's client library: it starts, runs
// its pending callbacks once per main-loop pass and shuts down. Stats (int or
// float) and achievements live in "store/stats.txt" of the user folder, read
// at start and written back by StoreStats and at shutdown through a temporary
// file renamed over the old one, so a failed write never loses the last good
// file. The "stats received" callback is delivered by the first RunCallbacks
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

// Reads the stats file of the user folder; false when the client is already
// running. A missing file starts empty; a damaged line is skipped.
bool Init();
bool IsRunning();
void RunCallbacks();
// Writes the stats back and stops; pending callbacks are dropped. False when
// the write failed (the last good file stays).
bool Shutdown();
void SetCallbackHandler(CallbackHandler handler);

bool GetStat(const std::string& name, int& value);
bool GetStat(const std::string& name, float& value);
bool SetStat(const std::string& name, int value);
bool SetStat(const std::string& name, float value);
bool GetAchievement(const std::string& name, bool& achieved);
bool SetAchievement(const std::string& name);
bool ClearAchievement(const std::string& name);
// Writes the file now; false (and a "stats stored" callback with failure)
// when it cannot be written.
bool StoreStats();

// The file the stats are kept in.
std::string StatsFilePath();

} // namespace Store
} // namespace Platform
