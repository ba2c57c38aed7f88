/*
 * Keeps the one installed device and a frame flag for the whole program. GetReady turns a pending
 * request or a lost device into one reset, bracketed by the two events; SetDevice only stores the
 * pointer and never deletes the device.
 */
#include "device/eScreen.h"

#include "core/eDebugStack.h"
#include "core/eEventMessage.h"
#include "render/eRenderCommands.h"

namespace Device {

namespace {
eScreenDevice* g_device = nullptr;
bool g_frameBegun = false;

void ResetDevice(const char* frameText)
{
    Core::eDebugFrame frame(frameText);
    eEventMessage(eScreen::kEventBeforeReset).Send();
    g_device->Reset();
    eEventMessage(eScreen::kEventAfterReset).Send();
}
} // namespace

void eScreen::SetDevice(eScreenDevice* device)
{
    g_device = device;
    g_frameBegun = false;
}

eScreenDevice* eScreen::GetDevice()
{
    return g_device;
}

void eScreen::GetReady()
{
    // The request is taken even without a device, so it does not linger.
    const bool requested = Render::TakeResetRequest();
    if (!g_device)
        return;
    // The request is tested first, so a call resets at most once even when the device is lost too.
    if (requested)
        ResetDevice("screen:getReady.reset");
    else if (g_device->IsLost())
        ResetDevice("screen:getReady.deviceLost");
}

void eScreen::Present()
{
    if (g_device)
        g_device->Present();
    g_frameBegun = false;
}

void eScreen::BeginFrame()
{
    g_frameBegun = true;
}

bool eScreen::IsFrameBegun()
{
    return g_frameBegun;
}

} // namespace Device
