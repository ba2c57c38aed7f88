/*
 * Builds a line in memory and hands it out from the destructor: first to the observer, then to the
 * file, last to the console sink. These steps run under one recursive lock over a shared state
 * object that holds the open file and the callbacks. The file gets its text through
 * StripColorTags, while the observer and the sink get the tags as well. Text added with << has its
 * '<' doubled, which the stripper undoes, whereas AddColor writes its tag unescaped.
 */
#include "core/eLogStream.h"

#include "core/eRGBAColor.h"
#include "platform/system/eClock.h"
#include "platform/system/eFileSystem.h"
#include "platform/system/eUserFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Core {

eConsoleVarInt con_file("con_file", 1, "every log line is appended to the log file");
eConsoleVarInt con_messages("con_messages", 1, "log channel 0 (messages) on the console");
eConsoleVarInt con_debugs("con_debugs", 0, "log channel 1 (debug notes) on the console");
eConsoleVarInt con_warnings("con_warnings", 0, "log channel 2 (warnings) on the console");
eConsoleVarInt con_errors("con_errors", 0, "log channel 3 (errors) on the console");

namespace {
struct eLogState
{
    // Recursive: the console sink may log or raise a fatal error while a line is written.
    std::recursive_mutex lock;
    std::FILE* file = nullptr;
    // Set at the first attempt, even a failed one, so a failure is reported once and not retried
    // until ResetLogStreams.
    bool opened = false;
    std::string path;
    ConsoleLineSink sink = nullptr;
    LogLineObserver observer = nullptr;
    void* observerContext = nullptr;
};

// The static is built at the first call, so a line written during static initialisation already
// finds its lock and state.
eLogState& State()
{
    // Never destroyed: lines may still be written by static destructors at exit.
    static eLogState* state = new eLogState;
    return *state;
}

// Without a log nothing else could tell the player, so this one goes to stderr.
void ReportNoLogFile(const std::string& what, const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "Velmorand: %s \"%s\": %s; the game goes on without a log file\n", what.c_str(),
                 path.c_str(), reason.c_str());
    std::fflush(stderr);
}

void AppendToFile(eLogState& state, const std::string& line)
{
    if (!state.opened) {
        state.opened = true;
        const std::string folder = Platform::GetUserFolderPath() + "log/";
        std::string reason;
        if (!Platform::CreateFolderPath(folder, &reason)) {
            ReportNoLogFile("cannot make the folder", folder, reason);
        } else {
            state.path = folder + "game.log";
            // Not through fopen: a pipe in its place would hold the game before its first line.
            state.file = Platform::CreateWriteStream(state.path, &reason);
            if (!state.file)
                ReportNoLogFile("cannot write the log file", state.path, reason);
        }
    }
    if (!state.file)
        return;
    const std::string text = StripColorTags(line);
    std::fwrite(text.data(), 1, text.size(), state.file);
    std::fflush(state.file);
}

bool ConsoleSwitch(int channel)
{
    switch (channel) {
    case 0: return con_messages.value != 0;
    case 1: return con_debugs.value != 0;
    case 2: return con_warnings.value != 0;
    case 3: return con_errors.value != 0;
    // Channel 4 has no switch and ends here, so its lines never reach the sink.
    default: return false;
    }
}
} // namespace

void RegisterLogVariables()
{
    con_file.Register();
    con_messages.Register();
    con_debugs.Register();
    con_warnings.Register();
    con_errors.Register();
}

// Hours do not wrap at 24. For 3725000 ms the hours are 1, the minutes 62 % 60 = 2 and the seconds
// 3725 - 62 * 60 = 5, giving "[01:02:05]".
std::string FormatClockStamp(int64_t t)
{
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d]", int(t / 3600000), int((t / 60000) % 60),
                  int(t / 1000 - (t / 60000) * 60));
    return stamp;
}

// One pass with two flags: inTag drops characters up to '>', and justOpened holds only for the
// character right after '<', where a second '<' means a literal one. "<c(red)>a<<b" plus a line
// feed becomes "a<b" plus CR LF. A tag that is not closed swallows the rest of the text.
std::string StripColorTags(const std::string& line)
{
    std::string out;
    out.reserve(line.size() + 8);
    bool inTag = false;
    bool justOpened = false;
    for (const char c : line) {
        if (inTag) {
            if (c == '<' && justOpened) {
                out += '<';
                inTag = false;
            } else if (c == '>') {
                inTag = false;
            }
            justOpened = false;
            continue;
        }
        if (c == '<') {
            inTag = true;
            justOpened = true;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

eLogStream::eLogStream(int channel)
    : m_channel(channel >= 0 && channel <= 4 ? channel : 4)
{
    if (m_channel == 2) {
        AddColor("magenta");
        AddClock();
        m_text += ' ';
    } else if (m_channel == 3) {
        AddColor("red");
    }
}

// The callbacks run with the lock held, so lines finished on other threads wait for them. A line
// logged from inside a callback goes through all its steps before the outer line continues.
eLogStream::~eLogStream()
{
    eLogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.observer)
        state.observer(m_channel, m_text, state.observerContext);
    if (con_file.value != 0)
        AppendToFile(state, m_text);
    if (state.sink && ConsoleSwitch(m_channel))
        state.sink(m_text);
}

eLogStream& eLogStream::operator<<(const std::string& text)
{
    for (const char c : text) {
        if (c == '<')
            m_text += '<';
        m_text += c;
    }
    return *this;
}

eLogStream& eLogStream::operator<<(const char* text)
{
    return *this << std::string(text ? text : "");
}

eLogStream& eLogStream::AddColor(const char* colorText)
{
    m_text += "<c(";
    m_text += colorText ? colorText : "";
    m_text += ")>";
    return *this;
}

eLogStream& eLogStream::AddColor(eRGBAColor color)
{
    return AddColor(ColorToText(color));
}

eLogStream& eLogStream::AddClock()
{
    m_text += FormatClockStamp(Platform::ProcessMilliseconds());
    return *this;
}

eLogStream& eLogStream::EndLine()
{
    m_text += '\n';
    return *this;
}

// Taking the lock means that no other thread is still inside the old sink when this returns.
void SetConsoleLineSink(ConsoleLineSink sink)
{
    eLogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.sink = sink;
}

// Both fields change under one lock, so an observer is never called with another observer's
// context.
void SetLogLineObserver(LogLineObserver observer, void* context)
{
    eLogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.observer = observer;
    state.observerContext = context;
}

std::string LogFilePath()
{
    eLogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // The file is tested, not the path, because the path stays set when opening the file failed.
    return state.file ? state.path : std::string();
}

void ResetLogStreams()
{
    eLogState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (state.file)
        std::fclose(state.file);
    state.file = nullptr;
    state.opened = false;
    state.path.clear();
    state.sink = nullptr;
    state.observer = nullptr;
    state.observerContext = nullptr;
    for (eConsoleVarInt* variable : {&con_file, &con_messages, &con_debugs, &con_warnings, &con_errors})
        variable->value = variable->Default();
}

} // namespace Core
