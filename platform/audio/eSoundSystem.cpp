#include "platform/audio/eSoundSystem.h"

#include <cstdio>

namespace Platform::Audio {

namespace {
eSoundSystem* g_installed = nullptr;
MessageSink g_sink = nullptr;
} // namespace

eSoundSystem& GetSoundSystem()
{
    return g_installed ? *g_installed : OpenALSoundSystem();
}

void SetSoundSystem(eSoundSystem* system)
{
    g_installed = system;
}

} // namespace Platform::Audio

namespace Platform::Audio {

void SetMessageSink(MessageSink sink)
{
    g_sink = sink;
}

void ReportMessage(const char* text)
{
    if (g_sink)
        g_sink(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

} // namespace Platform::Audio
