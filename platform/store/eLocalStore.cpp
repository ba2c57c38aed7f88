#include "platform/store/eLocalStore.h"

#include "platform/system/eFileSystem.h"
#include "platform/system/eUserFolder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {
namespace Store {

namespace {
// A stats file is a few kilobytes; anything this large is not one.
constexpr size_t kMaxFileBytes = size_t(4) << 20;

struct eStat
{
    bool isFloat = false;
    int intValue = 0;
    float floatValue = 0.0f;
    bool changed = false;
};

struct eAchievement
{
    bool achieved = false;
    bool changed = false;
};

// One line of the file as read. A record line names the value it holds; the
// last line of a name is the one a changed value is written into, every
// other line is written back as it was read.
struct eLine
{
    std::string raw;
    bool record = false;
    bool achievement = false;
    std::string name;
};

// What tells one version of the file from the next without reading it.
struct eFileMark
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const eFileMark& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

eFileMark MarkOf(const struct stat& info)
{
    return eFileMark{true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

eFileMark MarkOf(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? MarkOf(info) : eFileMark{};
}

struct eRegistration
{
    int handle;
    eCallback kind;
    CallbackHandler handler;
};

struct eState
{
    bool running = false;
    std::map<std::string, eStat> stats;
    std::map<std::string, eAchievement> achievements;
    std::vector<eLine> lines;
    // False until a file was read or written: the first run makes one.
    bool fileExists = false;
    // The file as last read or written, to see another program change it.
    eFileMark mark;
    // Empty while the file may be written; else why it is kept as it is.
    std::string keptBecause;
    std::string lastWriteError;
    uint32_t appId = 1;
    // Unlocked since the last store: each gets its "achievement stored".
    std::vector<std::string> unlocked;
    std::vector<eCallbackData> pending;
    std::vector<eRegistration> handlers;
    int nextHandle = 1;
    WarningHandler warn;
};

eState& State()
{
    static eState state;
    return state;
}

void Queue(eCallback kind, int result, const std::string& achievement = std::string())
{
    eCallbackData data;
    data.kind = kind;
    data.gameId = State().appId;
    data.result = result;
    data.achievement = achievement;
    State().pending.push_back(data);
}

void Warn(const std::string& text)
{
    if (State().warn)
        State().warn(text);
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

// The blank-separated words of a line; false when it holds a byte no text has.
bool SplitWords(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    std::string word;
    for (const char c : line) {
        const unsigned char b = (unsigned char)c;
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else if (b < 0x20 || b == 127) {
            return false;
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return true;
}

bool ParseInt(const std::string& text, int& value)
{
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < std::numeric_limits<int>::min() ||
        parsed > std::numeric_limits<int>::max())
        return false;
    value = int(parsed);
    return true;
}

bool ParseFloat(const std::string& text, float& value)
{
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    // ERANGE is an overflow, an underflow to zero, or a subnormal result; only
    // the last is a float as written ("%.9g" of one reads back). "inf" and
    // "nan" parse but are no stat.
    const bool outOfRange = errno == ERANGE && (parsed == 0.0f || !std::isfinite(parsed));
    if ((errno != 0 && errno != ERANGE) || outOfRange || end == text.c_str() || *end != '\0' ||
        !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::string Where(size_t lineNumber)
{
    return StatsFilePath() + ", line " + std::to_string(lineNumber);
}

void KeepFile(const std::string& why)
{
    eState& state = State();
    if (state.keptBecause.empty())
        state.keptBecause = why;
}

// Reads one line into the state; records refused or not understood stay as lines.
void ReadLine(const std::string& text, size_t number)
{
    eState& state = State();
    eLine line;
    line.raw = text;
    std::string content = text;
    if (!content.empty() && content.back() == '\r')
        content.pop_back();
    std::vector<std::string> words;
    const bool isText = SplitWords(content, words);
    if (isText && words.empty()) {
        state.lines.push_back(std::move(line));
        return;
    }
    if (!isText || words.size() != 3 || !IsValidName(words[1])) {
        if (state.keptBecause.empty())
            Warn(Where(number) + ": not a \"kind name value\" record; the stats file is kept as it is and not "
                                 "written by this run");
        KeepFile("line " + std::to_string(number) + " is not a stats record");
        state.lines.push_back(std::move(line));
        return;
    }
    const std::string& kind = words[0];
    const std::string& name = words[1];
    const std::string& value = words[2];
    const auto refuse = [&](const char* what) {
        Warn(Where(number) + ": \"" + value + "\" " + what + "; the line is kept as it is");
    };
    if (kind == "int" || kind == "float") {
        line.record = true;
        line.name = name;
        eStat stat;
        stat.isFloat = kind == "float";
        if (stat.isFloat ? ParseFloat(value, stat.floatValue) : ParseInt(value, stat.intValue))
            state.stats[name] = stat;
        else
            refuse(stat.isFloat ? "is no number in the float range" : "is no whole number in the 32-bit range");
    } else if (kind == "achievement") {
        line.record = true;
        line.achievement = true;
        line.name = name;
        if (value == "0" || value == "1")
            state.achievements[name] = eAchievement{value == "1", false};
        else
            refuse("is neither 0 nor 1");
    }
    // A kind this build does not know is another build's record: kept as read.
    state.lines.push_back(std::move(line));
}

void ReadFile()
{
    const std::string path = StatsFilePath();
    // Non-blocking, so a pipe or device in its place cannot hold start-up.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int openError = errno;
    State().fileExists = file >= 0 || openError != ENOENT;
    State().mark = MarkOf(path);
    if (file < 0) {
        if (openError == ENOENT)
            return;
        const std::string reason = std::strerror(openError);
        Warn(path + ": cannot be read (" + reason + "); it is kept as it is and not written by this run");
        KeepFile("it could not be read (" + reason + ")");
        return;
    }
    struct stat info{};
    std::string text;
    std::string problem;
    if (::fstat(file, &info) != 0) {
        problem = std::strerror(errno);
    } else if (State().mark = MarkOf(info); !S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (size_t(info.st_size) > kMaxFileBytes) {
        problem = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
    } else {
        text.resize(size_t(info.st_size));
        const int64_t got = Platform::ReadFile(file, text.data(), text.size());
        if (got < 0)
            problem = LastErrorText();
        else
            text.resize(size_t(got));
    }
    ::close(file);
    if (!problem.empty()) {
        Warn(path + ": cannot be read (" + problem + "); it is kept as it is and not written by this run");
        KeepFile("it could not be read (" + problem + ")");
        return;
    }
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ReadLine(text.substr(start, end - start), ++number);
        start = end + 1;
    }
}

std::string RecordText(const std::string& name, const eStat& stat)
{
    char value[64];
    if (stat.isFloat)
        std::snprintf(value, sizeof value, "%.9g", double(stat.floatValue));
    else
        std::snprintf(value, sizeof value, "%d", stat.intValue);
    return std::string(stat.isFloat ? "float " : "int ") + name + " " + value;
}

std::string RecordText(const std::string& name, const eAchievement& achievement)
{
    return "achievement " + name + (achievement.achieved ? " 1" : " 0");
}

bool HasChanges()
{
    for (const auto& [name, stat] : State().stats)
        if (stat.changed)
            return true;
    for (const auto& [name, achievement] : State().achievements)
        if (achievement.changed)
            return true;
    return false;
}

// The file as it is to be written: the lines read, with changed values in
// the last line of their name, and new values after them.
std::vector<eLine> ComposeLines()
{
    const eState& state = State();
    std::map<std::pair<bool, std::string>, size_t> last;
    for (size_t i = 0; i < state.lines.size(); ++i)
        if (state.lines[i].record)
            last[{state.lines[i].achievement, state.lines[i].name}] = i;
    std::vector<eLine> lines = state.lines;
    for (const auto& [name, stat] : state.stats) {
        if (!stat.changed)
            continue;
        const auto found = last.find({false, name});
        if (found != last.end()) {
            lines[found->second].raw = RecordText(name, stat);
        } else {
            lines.push_back(eLine{RecordText(name, stat), true, false, name});
        }
    }
    for (const auto& [name, achievement] : state.achievements) {
        if (!achievement.changed)
            continue;
        const auto found = last.find({true, name});
        if (found != last.end())
            lines[found->second].raw = RecordText(name, achievement);
        else
            lines.push_back(eLine{RecordText(name, achievement), true, true, name});
    }
    return lines;
}

bool WriteFailed(const std::string& what, const std::string& temporary, FileHandle file)
{
    State().lastWriteError = what + ": " + LastErrorText();
    if (file != INVALID_FILE)
        CloseFile(file);
    if (!temporary.empty())
        RemoveFile(temporary);
    return false;
}

// Another program wrote the file while the game ran (a backup put back, an
// editor): what it wrote is read again, so it is not lost, and the values
// this run changed go on top of it.
void ReadAgainIfChanged()
{
    eState& state = State();
    if (MarkOf(StatsFilePath()) == state.mark)
        return;
    std::map<std::string, eStat> stats;
    for (const auto& [name, stat] : state.stats)
        if (stat.changed)
            stats[name] = stat;
    std::map<std::string, eAchievement> achievements;
    for (const auto& [name, achievement] : state.achievements)
        if (achievement.changed)
            achievements[name] = achievement;
    state.stats.clear();
    state.achievements.clear();
    state.lines.clear();
    state.keptBecause.clear();
    ReadFile();
    for (const auto& [name, stat] : stats)
        state.stats[name] = stat;
    for (const auto& [name, achievement] : achievements)
        state.achievements[name] = achievement;
}

bool WriteFile()
{
    eState& state = State();
    state.lastWriteError.clear();
    ReadAgainIfChanged();
    if (!HasChanges() && state.fileExists)
        return true;
    if (!state.keptBecause.empty()) {
        state.lastWriteError = "the file on disk is kept as it is: " + state.keptBecause;
        return false;
    }
    const std::string folder = GetUserFolderPath() + "store/";
    std::string reason;
    if (!CreateFolderPath(folder, &reason)) {
        state.lastWriteError = "cannot make " + folder + ": " + reason;
        return false;
    }
    const std::vector<eLine> lines = ComposeLines();
    std::string text;
    for (const eLine& line : lines)
        text += line.raw + "\n";
    // A linked stats file stays linked: the file it names is the one replaced.
    // The temporary is made fresh under a name of its own, so nothing that
    // already stands beside the file (a link) is written through.
    const std::string target = ResolveLinks(StatsFilePath());
    std::string temporary;
    const FileHandle file = CreateTemporaryBeside(target, temporary);
    if (file == INVALID_FILE)
        return WriteFailed("cannot make a temporary file beside " + target, std::string(), INVALID_FILE);
    if (!Platform::WriteFile(file, text.data(), text.size()))
        return WriteFailed("cannot write " + temporary, temporary, file);
    if (!SyncFile(file))
        return WriteFailed("cannot write " + temporary, temporary, file);
    if (!CloseFile(file))
        return WriteFailed("cannot write " + temporary, temporary, INVALID_FILE);
    if (!RenameFile(temporary, target))
        return WriteFailed("cannot replace " + target, temporary, INVALID_FILE);
    state.lines = lines;
    state.fileExists = true;
    state.mark = MarkOf(StatsFilePath());
    for (auto& [name, stat] : state.stats)
        stat.changed = false;
    for (auto& [name, achievement] : state.achievements)
        achievement.changed = false;
    return true;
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
    const bool fresh = it == state.stats.end();
    stat.isFloat = isFloat;
    if (isFloat) {
        stat.changed = stat.changed || fresh || stat.floatValue != float(value);
        stat.floatValue = float(value);
    } else {
        stat.changed = stat.changed || fresh || stat.intValue != int(value);
        stat.intValue = int(value);
    }
    return true;
}

bool SetAchievementValue(const std::string& name, bool achieved)
{
    eState& state = State();
    if (!state.running || !IsValidName(name))
        return false;
    auto it = state.achievements.find(name);
    const bool current = it != state.achievements.end() && it->second.achieved;
    if (current != achieved) {
        state.achievements[name] = eAchievement{achieved, true};
        if (achieved)
            state.unlocked.push_back(name);
    }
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
    state.lines.clear();
    state.keptBecause.clear();
    state.lastWriteError.clear();
    state.pending.clear();
    state.unlocked.clear();
    state.fileExists = false;
    ReadFile();
    state.running = true;
    return true;
}

bool IsRunning()
{
    return State().running;
}

bool IsLoggedOn()
{
    return State().running;
}

uint32_t GetAppID()
{
    return State().appId;
}

void SetAppID(uint32_t id)
{
    State().appId = id;
}

void RunCallbacks()
{
    eState& state = State();
    if (!state.running)
        return;
    std::vector<eCallbackData> due;
    due.swap(state.pending);
    for (const eCallbackData& data : due) {
        // A handler may unregister itself or another: walk a copy.
        const std::vector<eRegistration> handlers = state.handlers;
        for (const eRegistration& registration : handlers)
            if (registration.kind == data.kind && registration.handler)
                registration.handler(data);
    }
}

int RegisterCallback(eCallback kind, CallbackHandler handler)
{
    eState& state = State();
    const int handle = state.nextHandle++;
    state.handlers.push_back({handle, kind, std::move(handler)});
    return handle;
}

void UnregisterCallback(int handle)
{
    std::vector<eRegistration>& handlers = State().handlers;
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
        if (it->handle == handle) {
            handlers.erase(it);
            return;
        }
}

bool RequestCurrentStats()
{
    if (!State().running)
        return false;
    Queue(eCallback::StatsReceived, ResultOK);
    return true;
}

std::string GetAchievementDisplayAttribute(const std::string& name, const std::string& key)
{
    return key == "name" ? name : std::string();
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
    state.lines.clear();
    state.unlocked.clear();
    return written;
}

void SetWarningHandler(WarningHandler handler)
{
    State().warn = std::move(handler);
}

std::string LastWriteError()
{
    return State().lastWriteError;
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
    achieved = it != State().achievements.end() && it->second.achieved;
    return true;
}

bool SetAchievement(const std::string& name)
{
    return SetAchievementValue(name, true);
}

bool ClearAchievement(const std::string& name)
{
    return SetAchievementValue(name, false);
}

bool StoreStats()
{
    eState& state = State();
    if (!state.running)
        return false;
    const bool ok = WriteFile();
    Queue(eCallback::StatsStored, ok ? ResultOK : ResultFail);
    if (ok) {
        for (const std::string& name : state.unlocked) {
            auto it = state.achievements.find(name);
            if (it != state.achievements.end() && it->second.achieved)
                Queue(eCallback::AchievementStored, ResultOK, name);
        }
        state.unlocked.clear();
    }
    return ok;
}

} // namespace Store
} // namespace Platform
