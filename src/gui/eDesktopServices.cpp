#include "gui/eDesktopServices.h"

#include "gui/eDesktop.h"

namespace GUI {

void CreateDesktop()
{
    if (!GetDesktop())
        new eDesktop();
}

void ReleaseDesktop()
{
    delete GetDesktop();
}

bool HasDesktop()
{
    return GetDesktop() != nullptr;
}

void DispatchGuiInput()
{
}

void RenderFrame(Render::ePipeline&)
{
}

bool SaveScreenshot(const std::string&)
{
    return false;
}

} // namespace GUI
