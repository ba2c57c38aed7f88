#include "platform/system/eMessageBox.h"

#include "platform/system/eDesktop.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

namespace Platform {

namespace {
std::atomic<eMessageBoxAnswer> g_headlessAnswer{eMessageBoxAnswer::Ok};

eMessageBoxAnswer WriteToStderr(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return g_headlessAnswer.load();
}
} // namespace

void SetHeadlessAnswer(eMessageBoxAnswer answer)
{
    g_headlessAnswer = answer;
}

eMessageBoxAnswer GetHeadlessAnswer()
{
    return g_headlessAnswer.load();
}

eMessageBoxAnswer ShowMessageBox(const char* caption, const char* text, eMessageBoxIcon icon)
{
    if (IsHeadless())
        return WriteToStderr(caption, text);
    Uint32 flags = 0;
    switch (icon) {
    case eMessageBoxIcon::Error: flags = SDL_MESSAGEBOX_ERROR; break;
    case eMessageBoxIcon::Warning: flags = SDL_MESSAGEBOX_WARNING; break;
    case eMessageBoxIcon::Information: flags = SDL_MESSAGEBOX_INFORMATION; break;
    case eMessageBoxIcon::None: break;
    }
    if (SDL_ShowSimpleMessageBox(flags, caption ? caption : "", text ? text : "", nullptr) != 0)
        return WriteToStderr(caption, text);
    return eMessageBoxAnswer::Ok;
}

} // namespace Platform
