// The store client and its achievements.
//
// Init runs first at engine start: when the store starts, one achievements
// client is made, which asks for the user's stats and keeps the table of the
// game's 68 achievements; Shutdown at engine end stops the store (its stats
// are written) and deletes the client. RunCallbacks, once per main-loop
// pass, delivers the store's answers. An achievement is unlocked by its API
// name, and only after the stats arrived; without a started store every call
// does nothing and the game runs normally. The client's results go to the
// debugger output, not to the game's log. Main thread.
#pragma once

#include "platform/store/eLocalStore.h"

#include <cstdint>

namespace Steam {

struct eAchievement
{
    int32_t id;
    const char* apiName;
    char displayName[128];
    char description[256];
    bool achieved;
};

constexpr int kAchievementCount = 68;
// The records the client reads back: the first 64 of the table.
constexpr int kClientAchievementCount = 64;
// The process-wide table, ids 0 to 67.
eAchievement* GetAchievementTable();

class CSteamAchievements
{
public:
    // Registers the three callbacks and asks for the stats.
    CSteamAchievements(eAchievement* table, int32_t count);
    ~CSteamAchievements();
    CSteamAchievements(const CSteamAchievements&) = delete;
    CSteamAchievements& operator=(const CSteamAchievements&) = delete;

    bool RequestStats();
    // Nothing until the stats arrived; then the achievement is set and the
    // stats stored. Goes by name: not limited by the table.
    bool SetAchievement(const char* apiName);

    void OnUserStatsReceived(const Platform::Store::eCallbackData& data);
    void OnUserStatsStored(const Platform::Store::eCallbackData& data);
    void OnAchievementStored(const Platform::Store::eCallbackData& data);

    uint64_t GetGameID() const { return m_gameId; }
    bool HasStats() const { return m_statsReceived; }

private:
    uint64_t m_gameId = 0;
    eAchievement* m_table;
    int32_t m_count;
    bool m_statsReceived = false;
    int m_callbacks[3] = {0, 0, 0};
};

// Engine start and end; Init answers whether the store started.
bool Init();
void Shutdown();
void RunCallbacks();
bool IsInitialised();
// Null without a started store.
CSteamAchievements* GetAchievements();
// The mission command's action: nothing without a client.
void UnlockAchievement(const char* apiName);

} // namespace Steam
