/*
 * Routes text through replaceable function pointers, falling back to standard error while none is
 * set.
 */
#include "platform/system/eDebugOutput.h"

#include <cstdio>

namespace Platform {

namespace {
DebugOutputSink g_sink = nullptr;
void* g_context = nullptr;
MessageSink g_messageSink = nullptr;
} // namespace

void DebugOutput(const char* text)
{
    if (!text)
        return;
    if (g_sink) {
        g_sink(text, g_context);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void SetDebugOutputSink(DebugOutputSink sink, void* context)
{
    g_sink = sink;
    // Handed back unchanged with each text, so it must stay valid while the sink is installed.
    g_context = context;
}

void SetMessageSink(MessageSink sink)
{
    g_messageSink = sink;
}

// Only the fallback adds a newline; a sink receives the bare text.
void ReportMessage(const char* text)
{
    if (g_messageSink)
        g_messageSink(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

} // namespace Platform
