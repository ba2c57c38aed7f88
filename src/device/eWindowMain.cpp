#include "device/eWindowMain.h"

#include "core/eErrors.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceSoundManager.h"
#include "platform/window/eWindow.h"

namespace Device {

namespace {
bool g_active = false;
} // namespace

void eWindowMain::Create(const char* title)
{
    Platform::InitWindowSystem();
    if (Platform::CreateMainWindow(title) == 0)
        Core::RaiseFatalError("eWindowMain", 0, "Cannot create window");
}

void eWindowMain::Activate()
{
    Platform::ActivateMainWindow();
}

void eWindowMain::Destroy()
{
    Platform::DestroyMainWindow();
    g_active = false;
}

bool eWindowMain::IsActive()
{
    return g_active;
}

void eWindowMain::SetActive(bool active)
{
    g_active = active;
}

uint32_t eWindowMain::Handle()
{
    return Platform::MainWindowId();
}

void ShutdownDevices()
{
    Input::Keyboard().Release();
    Input::Mouse().Release();
    ReleaseDirectInput();
    Sound::ReleaseSoundDevice();
    eWindowMain::Destroy();
    Platform::ShutdownWindowSystem();
}

} // namespace Device
