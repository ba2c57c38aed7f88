// Modal message boxes: an SDL box on a display, stderr when headless.
//
// Headless, the caption and text go to stderr and the box answers with the
// configured answer (OK unless a test or a setting chose another), so nothing
// waits for a user who is not there; a Yes/No question takes OK as its
// default button, Yes. Any thread may call.
#pragma once

namespace Platform {

enum class eMessageBoxIcon { None, Error, Warning, Information };
enum class eMessageBoxAnswer { Ok, Cancel, Yes, No };

eMessageBoxAnswer ShowMessageBox(const char* caption, const char* text, eMessageBoxIcon icon);
// Yes or No (No also when the box cannot be shown on a display).
eMessageBoxAnswer AskYesNo(const char* caption, const char* text, eMessageBoxIcon icon);

// The answer of every headless box.
void SetHeadlessAnswer(eMessageBoxAnswer answer);
eMessageBoxAnswer GetHeadlessAnswer();

} // namespace Platform
