// Log lines: built on a numbered channel, written when the object dies.
//
// Channels: 0 messages, 1 debug notes, 2 warnings (magenta tag, clock stamp,
// blank), 3 errors (red tag), 4 reports for the file only; other numbers act
// as 4. A finished line goes to "game.log" in the user folder's "log/" (when
// con_file is on; colour tags stripped, line feeds written as CR LF, flushed
// at once) and, for channels 0-3 whose switch is on, to the console sink with
// its tags. The file is opened by the first line written to it; the previous
// run's log is replaced. When it cannot be made, stderr says so once, with the
// path and the reason. Lines may be finished on any thread; writes are
// serialised.
#pragma once

#include "core/eConsoleVar.h"

#include <cstdint>
#include <string>

struct eRGBAColor;

namespace Core {

class eLogStream
{
public:
    explicit eLogStream(int channel);
    ~eLogStream();
    eLogStream(const eLogStream&) = delete;
    eLogStream& operator=(const eLogStream&) = delete;

    // Appends text; every '<' is doubled so it is never read as a tag.
    eLogStream& operator<<(const std::string& text);
    eLogStream& operator<<(const char* text);
    // Appends the tag "<c(name)>" for a colour's text form (a name or eight hex digits).
    eLogStream& AddColor(const char* colorText);
    // The same tag for a colour value, by its text form (main thread: the form's buffer is shared).
    eLogStream& AddColor(eRGBAColor color);
    eLogStream& AddClock();
    eLogStream& EndLine();

    int Channel() const { return m_channel; }
    const std::string& Text() const { return m_text; }

private:
    int m_channel;
    std::string m_text;
};

// The output switches: every line to the file, and channels 0 to 3 to the console.
extern eConsoleVarInt con_file;
extern eConsoleVarInt con_messages;
extern eConsoleVarInt con_debugs;
extern eConsoleVarInt con_warnings;
extern eConsoleVarInt con_errors;
// Links the five switches into the console list.
void RegisterLogVariables();

// "[hh:mm:ss]" of a process time in milliseconds.
std::string FormatClockStamp(int64_t milliseconds);
// Drops colour tags, undoes the doubled '<', writes line feeds as CR LF.
std::string StripColorTags(const std::string& line);

// Where console lines go (the in-game console's history); null drops them.
using ConsoleLineSink = void (*)(const std::string& lineWithTags);
void SetConsoleLineSink(ConsoleLineSink sink);

// Sees every finished line before it is written (tests capture warnings with it).
using LogLineObserver = void (*)(int channel, const std::string& lineWithTags, void* context);
void SetLogLineObserver(LogLineObserver observer, void* context);

// The disk path of the log file ("" until it was opened).
std::string LogFilePath();
// Closes the log file and restores the default switches, sink and observer
// (tests); the next line opens the file again.
void ResetLogStreams();

} // namespace Core
