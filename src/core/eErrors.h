// Fatal errors and warnings: the one error policy of the engine.
//
// A fatal error writes its report (message, source file and line, debug stack,
// version lines) to the log, shows a message box and ends the process with exit
// code 2. A warning goes to log channel 2 and the caller carries on with a
// neutral result. Tests install a handler that throws instead of exiting, so an
// error text can be asserted without death tests. Callable from any thread.
#pragma once

#include <string>

namespace Core {

class format;

[[noreturn]] void RaiseFatalError(const char* sourceFile, int line, const char* message);
[[noreturn]] void RaiseFatalErrorFormat(const char* sourceFile, int line, const format& message);
void LogWarning(const char* sourceFile, int line, const char* message);
void LogWarningString(const char* sourceFile, int line, const std::string& message);
void LogWarning(const char* sourceFile, int line, const format& message);

// Called with the message and the full report instead of the box and the exit.
// A handler that returns still ends the process with exit code 2.
using FatalErrorHandler = void (*)(const char* message, const char* report);
FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler);

} // namespace Core

// The only macros of the error policy: they add the source location.
#define RAISE_FATAL(message) ::Core::RaiseFatalErrorFormat(__FILE__, __LINE__, ::Core::format(message))
#define LOG_WARNING(message) ::Core::LogWarning(__FILE__, __LINE__, ::Core::format(message))
