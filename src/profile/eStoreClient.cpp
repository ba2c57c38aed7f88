/*
 * Runs the achievements client on top of the local store. Init starts the store and creates the
 * client, which registers its callbacks and requests the stats; RunCallbacks later delivers the
 * answer, and from then on SetAchievement passes unlocks on. The achievement table is built once
 * on first use and shared, with the client filling in texts and states when the stats arrive.
 * Shutdown undoes Init and clears both globals, so Init can run again.
 */
#include "profile/eStoreClient.h"

#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "platform/system/eDebugOutput.h"

#include <cstdio>
#include <new>
#include <string>

namespace Steam {

namespace Store = Platform::Store;

namespace {

bool g_initialised = false;
CSteamAchievements* g_client = nullptr;

std::string ApiName(int id)
{
    // "1_0" to "1_31" without "1_4", "2_0" to "2_31", "3_0" to "3_4".
    int group = 1;
    // Number 4 is skipped in the first group, so ids from 4 on move up by one: id 3 gives "1_3",
    // id 4 gives "1_5" and id 30 gives "1_31". Id 31 starts the second group at "2_0", and id 63
    // the third at "3_0".
    int number = id < 4 ? id : id + 1;
    if (id >= 63) {
        group = 3;
        number = id - 63;
    } else if (id >= 31) {
        group = 2;
        number = id - 31;
    }
    return "NEW_ACHIEVEMENT_" + std::to_string(group) + "_" + std::to_string(number);
}

// Holds the name strings beside the records because each record's apiName points into them;
// copying or moving the table would leave those pointers aimed at the old strings.
struct eTable
{
    std::string names[kAchievementCount];
    eAchievement records[kAchievementCount];

    eTable()
    {
        for (int i = 0; i < kAchievementCount; ++i) {
            names[i] = ApiName(i);
            records[i] = eAchievement{i, names[i].c_str(), {}, {}, false};
        }
    }
};

// Each text is formatted into a buffer of 128 characters, as the store's
// examples do.
template <class... Args> void Debug(const char* format, Args... args)
{
    // snprintf cuts longer text to 127 characters and a terminating zero.
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    Platform::DebugOutput(text);
}

} // namespace

eAchievement* GetAchievementTable()
{
    // Static, so the records and the names they point to stay in place until the program ends.
    static eTable table;
    return table.records;
}

CSteamAchievements::CSteamAchievements(eAchievement* table, int32_t count) : m_table(table), m_count(count)
{
    // The callbacks are registered before the stats are requested, so the answer finds a receiver.
    // Each one captures this, which is why the destructor must unregister them.
    m_callbacks[0] = Store::RegisterCallback(Store::eCallback::StatsReceived,
                                             [this](const Store::eCallbackData& d) { OnUserStatsReceived(d); });
    m_callbacks[1] = Store::RegisterCallback(Store::eCallback::StatsStored,
                                             [this](const Store::eCallbackData& d) { OnUserStatsStored(d); });
    m_callbacks[2] = Store::RegisterCallback(Store::eCallback::AchievementStored,
                                             [this](const Store::eCallbackData& d) { OnAchievementStored(d); });
    m_gameId = uint64_t(Store::GetAppID());
    m_statsReceived = false;
    RequestStats();
}

CSteamAchievements::~CSteamAchievements()
{
    for (int handle : m_callbacks)
        Store::UnregisterCallback(handle);
}

bool CSteamAchievements::RequestStats()
{
    if (!Store::IsRunning() || !Store::IsLoggedOn())
        return false;
    return Store::RequestCurrentStats();
}

bool CSteamAchievements::SetAchievement(const char* apiName)
{
    if (!m_statsReceived || !apiName)
        return false;
    // The answer is that of StoreStats alone; the result of setting the achievement is not looked
    // at.
    Store::SetAchievement(apiName);
    return Store::StoreStats();
}

void CSteamAchievements::OnUserStatsReceived(const Store::eCallbackData& data)
{
    if (data.gameId != m_gameId)
        return;
    // After a failure m_statsReceived keeps its value, so if no earlier answer succeeded,
    // SetAchievement goes on refusing.
    if (data.result != Store::ResultOK) {
        Debug("RequestStats - failed, %d\n", data.result);
        return;
    }
    Debug("Received stats and achievements from Steam\n");
    m_statsReceived = true;
    // Covers m_count records, which is 64 as Init makes the client; ids 64 to 67 keep their empty
    // texts and a false achieved flag.
    for (int32_t i = 0; i < m_count; ++i) {
        eAchievement& record = m_table[i];
        Store::GetAchievement(record.apiName, record.achieved);
        std::snprintf(record.displayName, sizeof record.displayName, "%s",
                      Store::GetAchievementDisplayAttribute(record.apiName, "name").c_str());
        std::snprintf(record.description, sizeof record.description, "%s",
                      Store::GetAchievementDisplayAttribute(record.apiName, "desc").c_str());
    }
}

void CSteamAchievements::OnUserStatsStored(const Store::eCallbackData& data)
{
    if (data.gameId != m_gameId)
        return;
    if (data.result == Store::ResultOK)
        Debug("Stored stats for Steam\n");
    else
        Debug("StatsStored - failed, %d\n", data.result);
}

void CSteamAchievements::OnAchievementStored(const Store::eCallbackData& data)
{
    if (data.gameId == m_gameId)
        Debug("Stored Achievement for Steam\n");
}

bool Init()
{
    if (g_initialised)
        return true;
    // Installed before the store starts, so that warnings given during the start reach the log
    // too.
    Store::SetWarningHandler(
        [](const std::string& text) { Core::LogWarningString(__FILE__, __LINE__, "Store client: " + text); });
    g_initialised = Store::Init();
    if (!g_initialised) {
        Core::eLogStream log(3);
        log << "Store client failed to start";
        log.EndLine();
        return false;
    }
    // If the allocation fails the store still counts as started and Init answers true; g_client is
    // then null, which UnlockAchievement tests for.
    g_client = new (std::nothrow) CSteamAchievements(GetAchievementTable(), kClientAchievementCount);
    return true;
}

void Shutdown()
{
    if (!g_initialised)
        return;
    // A failure to save is only logged; the client is deleted and the state cleared either way.
    if (!Store::Shutdown()) {
        Core::eLogStream log(3);
        log << "Store client could not save the stats: " << Store::StatsFilePath() << ": " << Store::LastWriteError();
        log.EndLine();
    }
    delete g_client;
    g_client = nullptr;
    g_initialised = false;
}

void RunCallbacks()
{
    Store::RunCallbacks();
}

bool IsInitialised()
{
    return g_initialised;
}

CSteamAchievements* GetAchievements()
{
    return g_client;
}

void UnlockAchievement(const char* apiName)
{
    if (g_client)
        g_client->SetAchievement(apiName);
}

} // namespace Steam
