// Screenshots: the screen's picture in the user folder's "screenshots/".
//
// A name without an extension gets the one chosen by s_shotType (0 "bmp",
// 1 "tga", 2 "png", 3 "jpg"; below 0 counts as 0, above 3 as 3). Print
// Screen (TakeScreenshot) names the picture after the local time and a
// counter, "yymmdd-hhmm-nn", taking the first of the minute's 100 names
// that is free; when all are taken nothing is saved. A picture that cannot
// be written leaves no file behind. Main thread.
#pragma once

#include "core/eConsoleVar.h"

#include <string>

namespace GUI {

extern Core::eConsoleVarInt s_shotType;

std::string GetScreenshotPath(const std::string& name);
// False when nothing was written.
bool SaveScreenshot(const std::string& name);
void TakeScreenshot();

} // namespace GUI
