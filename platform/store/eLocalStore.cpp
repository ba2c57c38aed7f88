#include "platform/store/eLocalStore.h"

#include "platform/system/eUserFolder.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace Platform {
namespace Store {

namespace {
struct eStat
{
    bool isFloat = false;
    int intValue = 0;
    float floatValue = 0.0f;
};

struct eState
{
    bool running = false;
    std::map<std::string, eStat> stats;
    std::map<std::string, bool> achievements;
    std::vector<std::pair<eCallback, bool>> pending;
    CallbackHandler handler;
};

eState& State()
{
    static eState state;
    return state;
}

// Names are single words: the file is one "kind name value" record per line.
bool IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > 128)
        return false;
    for (const char c : name)
        if (c <= ' ' || c == 127)
            return false;
    return true;
}

void ReadFile()
{
    eState& state = State();
    std::FILE* file = std::fopen(StatsFilePath().c_str(), "rb");
    if (!file)
        return;
    char kind[16], name[160], value[64];
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "%15s %159s %63s", kind, name, value) != 3 || !IsValidName(name))
            continue;
        const std::string k = kind;
        if (k == "int") {
            eStat s;
            s.intValue = int(std::strtol(value, nullptr, 10));
            state.stats[name] = s;
        } else if (k == "float") {
            eStat s;
            s.isFloat = true;
            s.floatValue = std::strtof(value, nullptr);
            state.stats[name] = s;
        } else if (k == "achievement") {
            state.achievements[name] = value[0] == '1';
        }
    }
    std::fclose(file);
}

bool WriteFile()
{
    const std::string folder = GetUserFolderPath() + "store/";
    if (!CreateFolderPath(folder))
        return false;
    const std::string target = StatsFilePath();
    const std::string temporary = target + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = true;
    for (const auto& [name, stat] : State().stats) {
        if (stat.isFloat)
            ok = ok && std::fprintf(file, "float %s %.9g\n", name.c_str(), double(stat.floatValue)) > 0;
        else
            ok = ok && std::fprintf(file, "int %s %d\n", name.c_str(), stat.intValue) > 0;
    }
    for (const auto& [name, achieved] : State().achievements)
        ok = ok && std::fprintf(file, "achievement %s %d\n", name.c_str(), achieved ? 1 : 0) > 0;
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

template <class T> bool SetStatValue(const std::string& name, T value, bool isFloat)
{
    eState& state = State();
    if (!state.running || !IsValidName(name))
        return false;
    auto it = state.stats.find(name);
    if (it != state.stats.end() && it->second.isFloat != isFloat)
        return false; // a stat keeps its type
    eStat& stat = state.stats[name];
    stat.isFloat = isFloat;
    if (isFloat)
        stat.floatValue = float(value);
    else
        stat.intValue = int(value);
    return true;
}
} // namespace

std::string StatsFilePath()
{
    return GetUserFolderPath() + "store/stats.txt";
}

bool Init()
{
    eState& state = State();
    if (state.running)
        return false;
    state.stats.clear();
    state.achievements.clear();
    state.pending.clear();
    ReadFile();
    state.running = true;
    state.pending.emplace_back(eCallback::StatsReceived, true);
    return true;
}

bool IsRunning()
{
    return State().running;
}

void RunCallbacks()
{
    eState& state = State();
    if (!state.running)
        return;
    std::vector<std::pair<eCallback, bool>> due;
    due.swap(state.pending);
    for (const auto& [kind, success] : due)
        if (state.handler)
            state.handler(kind, success);
}

bool Shutdown()
{
    eState& state = State();
    if (!state.running)
        return true;
    const bool written = WriteFile();
    state.running = false;
    state.pending.clear();
    state.stats.clear();
    state.achievements.clear();
    return written;
}

void SetCallbackHandler(CallbackHandler handler)
{
    State().handler = std::move(handler);
}

bool GetStat(const std::string& name, int& value)
{
    auto it = State().stats.find(name);
    if (!State().running || it == State().stats.end() || it->second.isFloat)
        return false;
    value = it->second.intValue;
    return true;
}

bool GetStat(const std::string& name, float& value)
{
    auto it = State().stats.find(name);
    if (!State().running || it == State().stats.end() || !it->second.isFloat)
        return false;
    value = it->second.floatValue;
    return true;
}

bool SetStat(const std::string& name, int value)
{
    return SetStatValue(name, value, false);
}

bool SetStat(const std::string& name, float value)
{
    return SetStatValue(name, value, true);
}

bool GetAchievement(const std::string& name, bool& achieved)
{
    if (!State().running)
        return false;
    auto it = State().achievements.find(name);
    achieved = it != State().achievements.end() && it->second;
    return true;
}

bool SetAchievement(const std::string& name)
{
    if (!State().running || !IsValidName(name))
        return false;
    State().achievements[name] = true;
    return true;
}

bool ClearAchievement(const std::string& name)
{
    if (!State().running || !IsValidName(name))
        return false;
    State().achievements[name] = false;
    return true;
}

bool StoreStats()
{
    eState& state = State();
    if (!state.running)
        return false;
    const bool ok = WriteFile();
    state.pending.emplace_back(eCallback::StatsStored, ok);
    return ok;
}

} // namespace Store
} // namespace Platform
