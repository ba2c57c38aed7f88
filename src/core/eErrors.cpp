/*
 * Builds reports on fatal errors, warnings, graphics errors and crashes from the calling thread's
 * debug stack, and logs all but the crash text. RaiseFatalError throws when a trap is active on
 * the thread; otherwise it logs, offers the report to the handler, shows a message box and ends
 * the process. LogWarning first asks the debug stack whether the text may still be said, and
 * SayCountedWarnings later sums up the rest. The crash path may not allocate, so it fills a given
 * buffer, using version lines that RefreshCrashVersionLines copied beforehand.
 */
#include "core/eErrors.h"

#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eVersionLines.h"
#include "platform/system/eCrashHandler.h"
#include "platform/system/eMessageBox.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Core {

namespace {
eConsoleVarInt dbg_exceptions("dbg_exceptions", 0, "kept for old configurations; nothing depends on it");

std::atomic<FatalErrorHandler> g_fatalHandler{nullptr};
std::atomic<bool> g_fatalInProgress{false};
std::atomic<bool> g_exceptionRaised{false};
ShutdownDevicesFunction g_shutdownDevices = nullptr;
DeviceResetRequester g_resetRequester = nullptr;
ApplicationActiveFunction g_setActive = nullptr;

// Per thread, so a trap catches just its own thread's errors; a count rather than a flag, so traps
// can nest.
thread_local int t_traps = 0;
thread_local bool t_filterInstalled = false;
thread_local Platform::CrashAppender t_previousFilter = nullptr;

const char* const kRule = "------------------------------------------------------------------";

// Copied whenever the version record changes: the handler may not allocate.
// Two copies, so a crash on another thread never reads one half-written.
char g_crashVersionLines[2][1024];
std::atomic<int> g_crashLinesCurrent{0};

// Returns the new length; each append starts where the last one ended. Before the first refresh
// the version copy is all zeros and reads as an empty text.
size_t AppendCrashReport(char* text, size_t length, size_t capacity)
{
    g_exceptionRaised = true;
    // A fault inside the allocator must not allocate again: a thread that has
    // no stack yet has nothing to dump.
    if (const eDebugStack* stack = eDebugStack::Find())
        length = stack->DumpInto(text, length, capacity);
    length = Platform::AppendText(text, length, capacity, "\n");
    return Platform::AppendText(text, length, capacity, g_crashVersionLines[g_crashLinesCurrent.load()]);
}
} // namespace

// The result points into the argument and lives no longer than it: "src/core/eErrors.cpp" gives
// "eErrors.cpp".
const char* CutSourceFile(const char* file)
{
    if (!file)
        return "";
    const char* slash = std::strrchr(file, '/');
    return slash ? slash + 1 : file;
}

// Returns the handler it replaces, so the caller can put that one back.
FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler)
{
    return g_fatalHandler.exchange(handler);
}

// The first line reads like "No data (eFile.cpp, 12)"; the rule, the stack dump and the version
// lines follow.
std::string BuildFatalReport(const char* sourceFile, int line, const char* message)
{
    std::string report = message ? message : "";
    report += " (";
    report += CutSourceFile(sourceFile);
    report += ", ";
    report += std::to_string(line);
    report += ")\n";
    report += kRule;
    report += '\n';
    report += eDebugStack::Get()->Dump();
    report += '\n';
    report += VersionLines();
    return report;
}

eFatalErrorTrap::eFatalErrorTrap()
{
    ++t_traps;
}

eFatalErrorTrap::~eFatalErrorTrap()
{
    --t_traps;
}

void RaiseFatalError(const char* sourceFile, int line, const char* message)
{
    // Thrown before the flag, the log and the handler are touched, so a trapped error leaves no
    // mark on them.
    if (t_traps > 0)
        throw eTrappedError(message ? message : "");
    g_fatalInProgress = true;
    const std::string report = BuildFatalReport(sourceFile, line, message);
    eLogStream(4) << "\n***************** Exception *****************\n";
    eLogStream(4) << report;
    if (FatalErrorHandler handler = g_fatalHandler.load()) {
        // The test handler throws; the flag must not outlive the error it marked.
        g_fatalInProgress = false;
        // A handler that returns does not stop the exit: the message box and _Exit still follow.
        handler(message ? message : "", report.c_str());
    }
    if (g_setActive)
        g_setActive(false);
    Platform::ShowMessageBox("Exception", report.c_str(), Platform::eMessageBoxIcon::None);
    if (g_setActive)
        g_setActive(true);
    // Ends the process without running static destructors or atexit functions. The code is 2 here
    // and 1 in EmergencyExit.
    std::_Exit(2);
}

void RaiseFatalErrorFormat(const char* sourceFile, int line, const format& message)
{
    RaiseFatalError(sourceFile, line, message.c_str());
}

void LogWarning(const char* sourceFile, int line, const char* message)
{
    std::string text = message ? message : "";
    // Counted by the bare text, before the place is added, so one message met on many lines of a
    // file shares one count.
    if (!eDebugStack::Get()->CountWarning(text))
        return;
    // A file being read is named with its own line; the source file and line stand in when there
    // is no such path.
    const std::string filePath = eDebugStack::Get()->GetFilePath();
    text += " (";
    if (!filePath.empty()) {
        text += filePath;
    } else {
        text += CutSourceFile(sourceFile);
        text += ", ";
        text += std::to_string(line);
    }
    text += ")\n";
    eLogStream(2) << text;
}

// A text counted 12 times and said 3 times gives "... and 9 more"; one said every time gives
// nothing. A nameless stream leaves out the bracketed file.
void SayCountedWarnings(const eWarningTally& tally)
{
    const std::string where = tally.file.empty() ? std::string() : " (" + tally.file + ")";
    for (const eWarningTally::eEntry& entry : tally.entries)
        if (entry.count > entry.said)
            eLogStream(2) << entry.text + " ... and " + std::to_string(entry.count - entry.said) + " more" + where + "\n";
    if (tally.unsaid > 0)
        eLogStream(2) << "... and " + std::to_string(tally.unsaid) + " more warnings" + where + "\n";
}

void LogWarningString(const char* sourceFile, int line, const std::string& message)
{
    LogWarning(sourceFile, line, message.c_str());
}

void LogWarning(const char* sourceFile, int line, const format& message)
{
    LogWarning(sourceFile, line, message.c_str());
}

void RequestDeviceReset()
{
    if (g_resetRequester)
        g_resetRequester();
}

void SetDeviceResetRequester(DeviceResetRequester requester)
{
    g_resetRequester = requester;
}

// Unlike a fatal error, this returns to the caller. The reset is requested last, when the whole
// report has been logged.
void ReportD3DError(const char* sourceFile, int line, const char* resultName, bool requestReset)
{
    std::string message = resultName ? resultName : "";
    message += " (";
    message += CutSourceFile(sourceFile);
    message += ", ";
    message += std::to_string(line);
    message += ")\n";
    eLogStream(4) << "\n***************** D3D Error *****************\n";
    eLogStream(4) << std::string(kRule) + "\n";
    eLogStream(4) << eDebugStack::Get()->Dump();
    eLogStream(4) << "\n" + std::string(kRule) + "\n";
    eLogStream(4) << message;
    eLogStream(3) << "***************** D3D Error *****************\n\n";
    eLogStream(3) << message;
    if (requestReset)
        RequestDeviceReset();
}

bool IsFatalErrorInProgress()
{
    return g_fatalInProgress;
}

bool IsExceptionRaised()
{
    return g_exceptionRaised;
}

void ClearErrorFlags()
{
    g_fatalInProgress = false;
    g_exceptionRaised = false;
}

// Fills the copy not in use, then switches the index from 0 to 1 or back, so the handler is
// pointed at a finished text. Has to be called again after the version record changes.
void RefreshCrashVersionLines()
{
    const std::string lines = VersionLines();
    const int next = 1 - g_crashLinesCurrent.load();
    Platform::AppendText(g_crashVersionLines[next], 0, sizeof g_crashVersionLines[next], lines.c_str());
    g_crashLinesCurrent.store(next);
}

void InstallExceptionFilter()
{
    // Comes before the handler is installed, so the first crash it handles already has version
    // lines.
    RefreshCrashVersionLines();
    t_previousFilter = Platform::InstallCrashHandler(&AppendCrashReport);
    t_filterInstalled = true;
}

void RestoreExceptionFilter()
{
    // The flag and the previous handler are per thread: on a thread that did not install the
    // filter, or on a second call, nothing happens.
    if (!t_filterInstalled)
        return;
    Platform::RestoreCrashHandler(t_previousFilter);
    t_previousFilter = nullptr;
    t_filterInstalled = false;
}

void SetShutdownDevicesFunction(ShutdownDevicesFunction function)
{
    g_shutdownDevices = function;
}

void SetApplicationActiveFunction(ApplicationActiveFunction function)
{
    g_setActive = function;
}

void RegisterErrorVariables()
{
    dbg_exceptions.Register();
}

void EmergencyExit()
{
    // Comes first, so on the thread that installed the filter a fault during device shutdown no
    // longer reaches AppendCrashReport.
    RestoreExceptionFilter();
    if (g_shutdownDevices)
        g_shutdownDevices();
    std::_Exit(1);
}

} // namespace Core
