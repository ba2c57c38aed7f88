/*
 * Shows a message or a Yes/No question in an SDL box, or prints it to stderr when headless.
 * Headless answers come from one process-wide atomic, so a value set on one thread holds for boxes
 * asked for on another. A message box that was shown answers Ok however it is closed; a question
 * that was shown is decided by the button pressed.
 */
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

Uint32 IconFlags(eMessageBoxIcon icon)
{
    switch (icon) {
    case eMessageBoxIcon::Error: return SDL_MESSAGEBOX_ERROR;
    case eMessageBoxIcon::Warning: return SDL_MESSAGEBOX_WARNING;
    case eMessageBoxIcon::Information: return SDL_MESSAGEBOX_INFORMATION;
    case eMessageBoxIcon::None: break;
    }
    return 0;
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
    // Nonzero means SDL could not show the box: the text is printed instead and the caller gets
    // the configured headless answer, which may not be Ok.
    if (SDL_ShowSimpleMessageBox(IconFlags(icon), caption ? caption : "", text ? text : "", nullptr) != 0)
        return WriteToStderr(caption, text);
    return eMessageBoxAnswer::Ok;
}

eMessageBoxAnswer AskYesNo(const char* caption, const char* text, eMessageBoxIcon icon)
{
    if (IsHeadless()) {
        // OK is the unattended default: the box's default button.
        const eMessageBoxAnswer answer = WriteToStderr(caption, text);
        // A configured Cancel or No comes out as No.
        return answer == eMessageBoxAnswer::Yes || answer == eMessageBoxAnswer::Ok ? eMessageBoxAnswer::Yes
                                                                                  : eMessageBoxAnswer::No;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxData box{};
    box.flags = IconFlags(icon);
    box.title = caption ? caption : "";
    box.message = text ? text : "";
    box.numbuttons = 2;
    box.buttons = buttons;
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0)
        return eMessageBoxAnswer::No;
    // Closing the box without a button gives an id of -1, which counts as No.
    return pressed == 1 ? eMessageBoxAnswer::Yes : eMessageBoxAnswer::No;
}

} // namespace Platform
