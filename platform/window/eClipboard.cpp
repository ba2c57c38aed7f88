#include "platform/window/eClipboard.h"

#include "platform/window/eWindow.h"

#include <SDL.h>

namespace Platform {

namespace {
bool g_hasText = false;
std::string g_text;
} // namespace

bool SetClipboardText(const std::string& text)
{
    if (IsWindowSystemHeadless()) {
        g_text = text;
        g_hasText = true;
        return true;
    }
    return SDL_SetClipboardText(text.c_str()) == 0;
}

bool GetClipboardText(std::string& text)
{
    text.clear();
    if (IsWindowSystemHeadless()) {
        if (!g_hasText)
            return false;
        text = g_text;
        return true;
    }
    if (!SDL_HasClipboardText())
        return false;
    char* copied = SDL_GetClipboardText();
    if (!copied)
        return false;
    text = copied;
    SDL_free(copied);
    return true;
}

void ResetClipboard()
{
    g_hasText = false;
    g_text.clear();
}

} // namespace Platform
