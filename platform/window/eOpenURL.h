// Opening a web address in the system's web browser.
//
// Only "http://" and "https://" addresses (the scheme in any case) without
// blanks or control characters are opened, through SDL's own call, never
// through a shell. Headless there is no browser: the address is only
// answered as such, for the caller's log. Main thread.
#pragma once

#include <string>

namespace Platform {

enum class eOpenURLResult { Opened, Headless, Refused, Failed };

bool IsWebAddress(const std::string& url);
eOpenURLResult OpenURL(const std::string& url);

} // namespace Platform
