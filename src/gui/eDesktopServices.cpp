/*
 * Builds and tears down the desktop for the main loop, and has the posted GUI events processed
 * when asked.
 */
#include "gui/eDesktopServices.h"

#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eDragNDrop.h"
#include "gui/eFocus.h"
#include "gui/eModalDialogs.h"
#include "gui/ePostedEvents.h"
#include "gui/eScreenshots.h"

namespace GUI {

void CreateDesktop()
{
    if (GetDesktop())
        return;
    eModalDialogs::Instance().Start();
    CreateDialog("desktop");
}

void ReleaseDesktop()
{
    DestroyPendingDialogs();
    if (eDesktop* desktop = GetDesktop())
        desktop->Destroy();
    // The resets come last because destroying the desktop can itself end a drag and post events,
    // which would otherwise outlive it.
    DragNDrop::ResetDragNDrop();
    ResetPostedEvents();
    ClearDispatchStack();
}

bool HasDesktop()
{
    return GetDesktop() != nullptr;
}

void DispatchGuiInput()
{
    ProcessPostedEvents();
}

void RenderFrame(Render::ePipeline&)
{
}

void RegisterGuiVariables()
{
    dbg_keyboardFocus.Register();
    s_shotType.Register();
}

} // namespace GUI
