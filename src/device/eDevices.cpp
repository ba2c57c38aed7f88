/*
 * Fixes the order in which window, screen, sound and input are created and released, for normal
 * shutdown and for the emergency path.
 */
#include "device/eDevices.h"

#include "device/eDeviceInput.h"
#include "device/eDeviceMedia.h"
#include "device/eDeviceScreen.h"
#include "device/eDeviceSoundManager.h"
#include "device/eWindowMain.h"
#include "platform/window/eWindow.h"

namespace Device {

void CreateMainWindow()
{
    MainWindow().Create();
}

void CreateDevices()
{
    CreateDirectInput();
    Screen::Instance().Create();
    Input::InitDevices();
}

void ReleaseScreenAndInput()
{
    Screen::Instance().Release();
    Input::ReleaseDevices();
    ReleaseDirectInput();
}

void CloseMainWindow()
{
    // Sent, not posted, so the request is dispatched before the window system shuts down. A zero
    // handle means there is no window to destroy.
    if (MainWindow().Handle() != 0)
        MainWindow().SendMessage({kDestroySelf, 0, 0});
    Platform::ShutdownWindowSystem();
}

void ReleaseAll()
{
    Screen::Instance().Release();
    // The music streams go before the sound device that plays them.
    Media::GetManager().Shutdown();
    Sound::ReleaseSoundDevice();
    Input::Keyboard().Release();
    Input::Mouse().Release();
    ReleaseDirectInput();
    MainWindow().Destroy();
}

} // namespace Device
