#include "gui/eDesktopServices.h"

namespace GUI {

namespace {
bool g_desktop = false;
} // namespace

void CreateDesktop()
{
    g_desktop = false;
}

void ReleaseDesktop()
{
    g_desktop = false;
}

bool HasDesktop()
{
    return g_desktop;
}

void DispatchGuiInput()
{
}

void DrawDesktop()
{
}

bool SaveScreenshot(const std::string&)
{
    return false;
}

} // namespace GUI
