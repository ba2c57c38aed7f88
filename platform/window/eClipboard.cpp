/*
 * Converts text between the game's code page and UTF-8 on its way to and from SDL or, headless, a
 * store in this process where g_hasText tells a copied empty text from none.
 */
#include "platform/window/eClipboard.h"

#include "platform/system/eCodePage.h"
#include "platform/window/eWindow.h"

#include <SDL.h>

#include <cstring>

namespace Platform {

namespace {
bool g_hasText = false;
std::string g_text; // UTF-8, as the system keeps it
} // namespace

bool SetClipboardText(const std::string& text)
{
    // Measured as a C string, so the text ends at its first zero byte: "ab", zero, "cd" copies as
    // "ab".
    const std::string utf8 = Cp1252ToUtf8(std::string_view(text.c_str(), std::strlen(text.c_str())));
    if (IsWindowSystemHeadless()) {
        g_text = utf8;
        g_hasText = true;
        return true;
    }
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

bool GetClipboardText(std::string& text)
{
    text.clear();
    if (IsWindowSystemHeadless()) {
        if (!g_hasText)
            return false;
        text = Utf8ToCp1252(g_text);
        return true;
    }
    if (!SDL_HasClipboardText())
        return false;
    // SDL allocates this copy, so it goes back through SDL_free.
    char* copied = SDL_GetClipboardText();
    if (!copied)
        return false;
    text = Utf8ToCp1252(copied);
    SDL_free(copied);
    return true;
}

void ResetClipboard()
{
    g_hasText = false;
    g_text.clear();
}

void SetSystemClipboardText(const std::string& utf8)
{
    g_text = utf8;
    g_hasText = true;
}

std::string SystemClipboardText()
{
    return g_text;
}

} // namespace Platform
