/*
 * Checks an address by its scheme and its bytes, and passes on to SDL only one that meets both
 * tests.
 */
#include "platform/window/eOpenURL.h"

#include "platform/window/eWindow.h"

#include <SDL.h>

#include <cctype>

namespace Platform {

namespace {
// The prefix must be lower case, as only the text is lowered.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}
} // namespace

bool IsWebAddress(const std::string& url)
{
    size_t rest = 0;
    if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    if (url.size() == rest)
        return false;
    // Unsigned, so bytes from 0x80 up are not taken for negative control values.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

eOpenURLResult OpenURL(const std::string& url)
{
    if (!IsWebAddress(url))
        return eOpenURLResult::Refused;
    if (IsWindowSystemHeadless())
        return eOpenURLResult::Headless;
    return SDL_OpenURL(url.c_str()) == 0 ? eOpenURLResult::Opened : eOpenURLResult::Failed;
}

} // namespace Platform
