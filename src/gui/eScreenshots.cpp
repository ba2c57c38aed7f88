/*
 * Builds screenshot paths, saves the screen to them and picks free timestamped names.
 * TakeScreenshot only chooses the name; SaveScreenshot resolves it to a path through the same
 * GetScreenshotPath that the free-name test used, so both look at the same file.
 */
#include "gui/eScreenshots.h"

#include "core/eFormat.h"
#include "device/eDeviceScreen.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"

#include <algorithm>
#include <ctime>

namespace GUI {

Core::eConsoleVarInt s_shotType("s_shotType", 3, "screenshot format: 0 bmp, 1 tga, 2 png, 3 jpg");

namespace {
// Names tried in one minute.
constexpr int kShotsPerMinute = 100;

bool HasExtension(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot counts only after the last slash: "a.b/shot" has no extension, "a/shot.png" has one.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}
} // namespace

std::string GetScreenshotPath(const std::string& name)
{
    static const char* const kExtensions[] = {"bmp", "tga", "png", "jpg"};
    std::string path = IO::GetUserFolder() + "screenshots/" + name;
    if (!HasExtension(name))
        path += std::string(".") + kExtensions[std::clamp(s_shotType.value, 0, 3)];
    return path;
}

bool SaveScreenshot(const std::string& name)
{
    const std::string path = GetScreenshotPath(name);
    // The name may contain folders, so everything up to the last slash is created before writing.
    IO::System::CreatePath(path.substr(0, path.find_last_of('/') + 1));
    // Writes replace a file only once they succeeded: a failure leaves what
    // was there, and only a file this save began goes.
    const bool existed = IO::System::IsAccessible(path, 0);
    if (Device::Screen::Instance().SaveScreenshotGDI(path))
        return true;
    if (!existed)
        IO::System::DeleteFile(path);
    return false;
}

void TakeScreenshot()
{
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (!local)
        return;
    for (int counter = 0; counter < kShotsPerMinute; ++counter) {
        // tm_year counts from 1900, so 124 gives 24. The minute is part of the name, which
        // restarts the counter's usefulness every minute.
        const std::string name = Core::format("%02d%02d%02d-%02d%02d-%02d") % (local->tm_year + 1900 - 2000) %
                                 (local->tm_mon + 1) % local->tm_mday % local->tm_hour % local->tm_min % counter;
        if (!IO::System::IsAccessible(GetScreenshotPath(name), 0)) {
            SaveScreenshot(name);
            // Stops after one attempt: a failed save is not retried under the next counter.
            return;
        }
    }
}

} // namespace GUI
