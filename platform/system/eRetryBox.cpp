#include "platform/system/eRetryBox.h"

#include "platform/system/eDesktop.h"
#include "platform/system/eMessageBox.h"

#include <SDL.h>

#include <cstdio>

namespace Platform {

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
    return GetHeadlessAnswer() == eMessageBoxAnswer::Yes;
}

} // namespace Platform
