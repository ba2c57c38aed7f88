// The system clipboard's text.
//
// The game hands over and gets back Windows-1252 bytes; the clipboard holds
// UTF-8, so other programs read the same characters and a pasted character
// the code page lacks becomes '?'. As with a C text, what follows a zero
// byte is not copied. On a display the clipboard is the window system's
// (SDL); without a video driver (headless, tests) it is a text kept in this
// process in the system's form, so copy and paste still meet. An empty text
// copied is a text that is there, pasting as empty. Main thread.
#pragma once

#include <string>

namespace Platform {

// False when the system refused it (nothing is left on the clipboard then).
bool SetClipboardText(const std::string& text);
// False when the clipboard holds no text.
bool GetClipboardText(std::string& text);
// Tests: the process's clipboard empty again, or holding a system (UTF-8) text.
void ResetClipboard();
void SetSystemClipboardText(const std::string& utf8);
// Tests: what the system holds.
std::string SystemClipboardText();

} // namespace Platform
