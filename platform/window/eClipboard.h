// The system clipboard's text.
//
// On a display the clipboard is the window system's (SDL); without a video
// driver (headless, tests) it is a text kept in this process, so copy and
// paste still meet. An empty text copied is a text that is there, pasting
// as empty. Main thread.
#pragma once

#include <string>

namespace Platform {

// False when the system refused it (nothing is left on the clipboard then).
bool SetClipboardText(const std::string& text);
// False when the clipboard holds no text.
bool GetClipboardText(std::string& text);
// Tests: the process's clipboard empty again.
void ResetClipboard();

} // namespace Platform
