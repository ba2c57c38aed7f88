// The local store client: user stats and achievements kept on this machine.
//
// Stands where the engine expects a store's client library: it starts, runs
// its pending callbacks once per main-loop pass and shuts down. Stats (int or
// float) and achievements live in "store/stats.txt" of the user folder, one
// "kind name value" record a line, read at start and written back by
// StoreStats and at shutdown, only when a value changed (or to make the file
// on the first run), through a temporary file renamed over the old one, so a
// failed write never loses the last good file; a linked file stays linked
// (the file it names is replaced). A file another program changed while the
// game ran is read again before a write, and this run's changes go on top of
// what it holds. A write keeps every line it
// does not own as it was: records of kinds this build does not know, values
// refused on read (an int beyond 32 bits, a float beyond the float range, an
// achievement neither 0 nor 1), blank lines.
// A file that cannot be read, or holds a line that is no record at all, is
// never written over. What the reading found goes to the warning handler.
// Callbacks are queued and delivered by the next RunCallbacks to every
// handler registered for their kind: "stats received" after
// RequestCurrentStats, "stats stored" and one "achievement stored" per
// achievement unlocked since the last store after each StoreStats. Every
// callback carries the game id (the app id in its low word) and a result, 1
// for success. The local user is logged on while the client runs. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {
namespace Store {

// The callback ids of the store's user-stats interface.
enum class eCallback
{
    StatsReceived = 1101,
    StatsStored = 1102,
    AchievementStored = 1103,
};

constexpr int ResultOK = 1;
constexpr int ResultFail = 2;

struct eCallbackData
{
    eCallback kind = eCallback::StatsReceived;
    uint64_t gameId = 0;
    int result = ResultOK;
    std::string achievement; // the achievement stored
};
using CallbackHandler = std::function<void(const eCallbackData& data)>;
// One text per problem: the file's path, the line when there is one, and why.
using WarningHandler = std::function<void(const std::string& text)>;

// Reads the stats file of the user folder; false when the client is already
// running. A missing file starts empty.
bool Init();
bool IsRunning();
bool IsLoggedOn();
void RunCallbacks();
// Writes the changed stats back and stops; pending callbacks are dropped.
// False when they could not be written (the file on disk stays as it was).
bool Shutdown();
// Handlers stay registered across Init and Shutdown; the handle unregisters.
int RegisterCallback(eCallback kind, CallbackHandler handler);
void UnregisterCallback(int handle);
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

// The id of the game in the store; a setting of the client, 1 by default.
uint32_t GetAppID();
void SetAppID(uint32_t id);
// Queues "stats received"; false when the client is not running.
bool RequestCurrentStats();
// "name" is the API name itself, "desc" empty: the local store keeps no texts.
std::string GetAchievementDisplayAttribute(const std::string& name, const std::string& key);

// The file the stats are kept in.
std::string StatsFilePath();

} // namespace Store
} // namespace Platform
