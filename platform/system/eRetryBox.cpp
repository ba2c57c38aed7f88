#include "platform/system/eRetryBox.h"

#include "platform/system/eDesktop.h"
#include "platform/system/eMessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <string>

namespace Platform {

namespace {
// Nobody is there to fix the cause: a headless Retry is answered a few
// times for one text, then Cancel, so an unattended run cannot hang.
constexpr int HEADLESS_RETRIES = 3;
thread_local std::string t_lastText;
thread_local int t_retries = 0;
} // namespace

bool AskRetryCancel(const char* caption, const char* text)
{
    if (!IsHeadless()) {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Cancel"},
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Retry"},
        };
        SDL_MessageBoxData box{};
        box.flags = SDL_MESSAGEBOX_WARNING;
        box.title = caption ? caption : "";
        box.message = text ? text : "";
        box.numbuttons = 2;
        box.buttons = buttons;
        int pressed = 0;
        if (SDL_ShowMessageBox(&box, &pressed) == 0)
            return pressed == 1;
    }
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    if (GetHeadlessAnswer() != eMessageBoxAnswer::Yes)
        return false;
    const std::string asked = text ? text : "";
    if (asked != t_lastText) {
        t_lastText = asked;
        t_retries = 0;
    }
    if (t_retries >= HEADLESS_RETRIES) {
        t_lastText.clear();
        t_retries = 0;
        return false;
    }
    ++t_retries;
    return true;
}

} // namespace Platform
