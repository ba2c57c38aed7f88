#include "core/eErrors.h"

#include "core/eFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Core {

namespace {
FatalErrorHandler g_fatalHandler = nullptr;

const char* CutSourceFile(const char* file)
{
    const char* slash = std::strrchr(file, '/');
    return slash ? slash + 1 : file;
}
} // namespace

FatalErrorHandler SetFatalErrorHandler(FatalErrorHandler handler)
{
    FatalErrorHandler previous = g_fatalHandler;
    g_fatalHandler = handler;
    return previous;
}

void RaiseFatalError(const char* sourceFile, int line, const char* message)
{
    std::string report = std::string(message) + " (" + CutSourceFile(sourceFile) + ", " +
                         std::to_string(line) + ")\n";
    if (g_fatalHandler)
        g_fatalHandler(message, report.c_str());
    std::fputs("\n***************** Exception *****************\n", stderr);
    std::fputs(report.c_str(), stderr);
    std::_Exit(2);
}

void RaiseFatalErrorFormat(const char* sourceFile, int line, const format& message)
{
    RaiseFatalError(sourceFile, line, message.c_str());
}

void LogWarning(const char* sourceFile, int line, const char* message)
{
    std::fprintf(stderr, "%s (%s, %d)\n", message, CutSourceFile(sourceFile), line);
}

void LogWarningString(const char* sourceFile, int line, const std::string& message)
{
    LogWarning(sourceFile, line, message.c_str());
}

void LogWarning(const char* sourceFile, int line, const format& message)
{
    LogWarning(sourceFile, line, message.c_str());
}

} // namespace Core
