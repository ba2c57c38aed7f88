#include "device/eMessagePump.h"

#include "core/eErrors.h"
#include "core/eMainLoop.h"
#include "device/eDeviceInput.h"
#include "device/eWindowMain.h"
#include "platform/window/eWindow.h"
#include "scene/eSceneState.h"

namespace Device {

namespace {
// Keys held across an activation change would never see their release.
void ReleaseHeldInput()
{
    Input::Keyboard().Reset();
    ::Input::FlushDevices();
}
} // namespace

int PumpMessage(int64_t maxWaitNanoseconds)
{
    Platform::eWindowEvent event;
    bool taken = false;
    if (eWindowMain::IsActive() || Scene::GetLifeState() == Scene::Loading) {
        taken = maxWaitNanoseconds > 0 ? Platform::WaitWindowEvent(event, maxWaitNanoseconds)
                                       : Platform::PollWindowEvent(event);
    } else {
        taken = Platform::WaitWindowEvent(event, -1);
    }
    if (!taken)
        return 0;
    ::Input::PollDevices();
    switch (event.kind) {
    case Platform::eWindowEvent::Activated:
        // A fatal error's box may hand the activation back: the game must not resume under it.
        if (!Core::IsFatalErrorInProgress())
            eWindowMain::SetActive(true);
        ReleaseHeldInput();
        break;
    case Platform::eWindowEvent::Deactivated:
        eWindowMain::SetActive(false);
        ReleaseHeldInput();
        break;
    case Platform::eWindowEvent::Quit: Core::RequestQuit(); break;
    default: break;
    }
    return 1;
}

} // namespace Device
