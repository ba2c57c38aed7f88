// A modal Retry/Cancel box (an SDL box on a display, stderr when headless).
//
// Headless, the text goes to stderr and the answer is Retry only when the
// configured headless answer is Yes, and then only three times in a row for
// one text before Cancel, so an unattended run never loops.
// Any thread may call.
#pragma once

namespace Platform {

// True for Retry, false for Cancel (or when the box cannot be shown).
bool AskRetryCancel(const char* caption, const char* text);

} // namespace Platform
