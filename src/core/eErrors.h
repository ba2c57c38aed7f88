// Fatal errors and warnings: the one error policy of the engine.
//
// A fatal error writes its report (message, source file and line, a rule, the
// debug stack, the version lines) to log channel 4, shows a message box
// (stderr when headless) and ends the process with exit code 2, running no
// destructors. A warning goes to log channel 2, naming the file being read
// when there is one, and the caller carries on with a neutral result. Tests
// install a handler that throws instead of exiting, so an error text can be
// asserted without death tests. Callable from any thread.
#pragma once

#include <stdexcept>
#include <string>

namespace Core {

class format;

[[noreturn]] void RaiseFatalError(const char* sourceFile, int line, const char* message);
[[noreturn]] void RaiseFatalErrorFormat(const char* sourceFile, int line, const format& message);
void LogWarning(const char* sourceFile, int line, const char* message);
void LogWarningString(const char* sourceFile, int line, const std::string& message);
void LogWarning(const char* sourceFile, int line, const format& message);
// While a file is read, one warning text is said at most this many times and
// the file at most this many warning lines; the rest is counted and said in
// one line each when the file's frame goes ("... and N more").
constexpr int kRepeatedWarningLimit = 10;
constexpr int kFileWarningLimit = 200;
struct eWarningTally;
void SayCountedWarnings(const eWarningTally& tally);

// Logs a failed graphics call by its result's symbolic name; with requestReset
// it also asks the screen for a device reset. The caller decides what follows.
void ReportD3DError(const char* sourceFile, int line, const char* resultName, bool requestReset = false);
// Asks the screen to reset its device before the next frame (the device layer installs the request).
void RequestDeviceReset();
using DeviceResetRequester = void (*)();
void SetDeviceResetRequester(DeviceResetRequester requester);

// While a trap lives on a thread, a fatal error raised on that thread is
// thrown as an eTrappedError carrying the message, and nothing is reported:
// the code that set the trap refuses what it was reading (a damaged player
// file) and carries on. Traps nest; the code under one must be safe to unwind.
struct eTrappedError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
class eFatalErrorTrap
{
public:
    eFatalErrorTrap();
    ~eFatalErrorTrap();
    eFatalErrorTrap(const eFatalErrorTrap&) = delete;
    eFatalErrorTrap& operator=(const eFatalErrorTrap&) = delete;
};

// Called with the message and the full report instead of the box and the exit.
// A handler that returns still ends the process with exit code 2.
using FatalErrorHandler = void (*)(const char* message, const char* report);
FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler);

// The report text of a fatal error, as logged and shown.
std::string BuildFatalReport(const char* sourceFile, int line, const char* message);
// The part of a file name after its last '/'.
const char* CutSourceFile(const char* sourceFile);

// Set while a fatal error is being reported.
bool IsFatalErrorInProgress();
// Set by the crash handler; the structured text reader skips its end check while set.
bool IsExceptionRaised();
// The loaders clear both after each file.
void ClearErrorFlags();

// The crash handler (exit code 1); Install remembers the previous one on the
// calling thread, Restore puts it back there.
void InstallExceptionFilter();
void RestoreExceptionFilter();
// Copies the version lines for the crash report, whose handler may not build
// them; the version record and the language texts call it on every change.
void RefreshCrashVersionLines();
// Restores the filter, releases the devices, ends with exit code 1.
[[noreturn]] void EmergencyExit();
// Set by the device layer: releases screen, input and sound.
using ShutdownDevicesFunction = void (*)();
void SetShutdownDevicesFunction(ShutdownDevicesFunction function);

// Set by the device layer: the fatal error clears the application's active
// flag while its box is up and sets it again afterwards.
using ApplicationActiveFunction = void (*)(bool active);
void SetApplicationActiveFunction(ApplicationActiveFunction function);

// Links dbg_exceptions (int, 0; nothing depends on it) into the console list.
void RegisterErrorVariables();

} // namespace Core

// The only macros of the error policy: they add the source location.
#define RAISE_FATAL(message) ::Core::RaiseFatalErrorFormat(__FILE__, __LINE__, ::Core::format(message))
#define LOG_WARNING(message) ::Core::LogWarning(__FILE__, __LINE__, ::Core::format(message))
