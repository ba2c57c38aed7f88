/*
 * Owns the input system and carries the polling and press rules that keyboard and mouse share. A
 * poll acquires the device, fetches its buffered records and passes them to the device's
 * ProcessData, which can use SendButtonEvent; events reach the GUI through one installed delivery
 * function. The input system has to exist before InitDevices, since each device is made from it.
 */
#include "device/eDeviceInput.h"

#include "core/eErrors.h"
#include "device/eKeyNames.h"
#include "device/eWindowMain.h"

namespace Device {

namespace {
Platform::Input::eSystem* g_directInput = nullptr;
Input::DeliveryFunction g_delivery = nullptr;
} // namespace

void CreateDirectInput()
{
    if (g_directInput)
        return;
    g_directInput = Platform::Input::CreateSystem();
    if (!g_directInput)
        Core::RaiseFatalError("eDevices", 0, "Could not initialize Direct Input");
}

void ReleaseDirectInput()
{
    if (g_directInput)
        g_directInput->Release();
    g_directInput = nullptr;
}

Platform::Input::eSystem* GetDirectInput()
{
    return g_directInput;
}

namespace Input {

eEvent::eEvent(int32_t kind)
    : modifiers(Keyboard().GetModifiers()), kind(kind)
{
}

int32_t eEvent::KeyCode() const
{
    return ::Input::EventKeyCode(code, modifiers, (flags & kDoublePressed) != 0);
}

bool eEvent::Deliver()
{
    return g_delivery ? g_delivery(*this) : false;
}

void SetDelivery(DeliveryFunction function)
{
    g_delivery = function;
}

void eGeneric::MakeDevice(Platform::Input::eDeviceKind kind, const char* source, int line, const char* message)
{
    Platform::Input::eSystem* system = GetDirectInput();
    m_device = system ? system->CreateDevice(kind) : nullptr;
    if (!m_device)
        Core::RaiseFatalError(source, line, message);
}

void eGeneric::Init()
{
    Create();
    // A Create that comes back without a device leaves nothing to configure.
    if (!m_device)
        return;
    m_device->SetCooperativeLevel(GetMainWindow(), CooperativeFlags());
    m_device->SetBufferSize(kBufferRecords);
    m_device->Acquire();
}

bool eGeneric::Poll(bool discard)
{
    if (!m_device)
        return false;
    int32_t result = m_device->Acquire();
    // The platform hardly ever answers so; a device that keeps answering it
    // gives this poll up rather than hold the main thread.
    for (int tries = 1; result == Platform::Input::kInputLost && tries < kAcquireTries; ++tries)
        result = m_device->Acquire();
    if (Platform::Input::Failed(result))
        return false;
    Platform::Input::eRecord records[kBufferRecords];
    uint32_t count = kBufferRecords;
    result = m_device->GetDeviceData(sizeof(Platform::Input::eRecord), records, count, 0);
    // Discarding skips ProcessData altogether, so the immediate state and the modifiers are not
    // refreshed either.
    if (!discard && !Platform::Input::Failed(result))
        ProcessData(count, records);
    return count != 0;
}

void eGeneric::Release()
{
    if (m_device) {
        m_device->Unacquire();
        m_device->Release();
    }
    m_device = nullptr;
}

void eGeneric::SendButtonEvent(int32_t kind, int32_t code, bool pressed, uint32_t time)
{
    eEvent event(kind);
    event.code = code;
    if (!pressed) {
        // The unsigned difference stays right when the clock wraps. Presses of one code at 1000
        // and 1200 ms are 200 ms apart, under 330, so the second is a double press; one at 1300
        // then finds the code forgotten and is ordinary. A press with time 0 is not taken as a
        // double.
        event.flags = kReleased;
    } else if (code == m_lastPressedCode && time != 0 && time - m_lastPressTime < kDoublePressMs) {
        event.flags = kDoublePressed;
        // A third quick press is an ordinary one again.
        m_lastPressedCode = 0;
    } else {
        event.flags = kPressed;
        m_lastPressedCode = code;
        m_lastPressTime = time;
    }
    event.Deliver();
}

void eGeneric::ForgetDoublePress()
{
    if (m_lastPressedCode >= ::Input::kFirstMouseCode)
        m_lastPressedCode = 0;
}

eKeyboard& Keyboard()
{
    static eKeyboard keyboard;
    return keyboard;
}

eMouse& Mouse()
{
    static eMouse mouse;
    return mouse;
}

void InitDevices()
{
    Mouse().Init();
    Keyboard().Init();
}

void ReleaseDevices()
{
    Mouse().Release();
    Keyboard().Release();
}

void ResetDevices()
{
    ReleaseDevices();
    Mouse().Clear();
    Keyboard().Clear();
    g_delivery = nullptr;
}

} // namespace Input
} // namespace Device

namespace Input {

// An event built during the mouse poll carries the modifiers of the previous keyboard poll,
// because the keyboard is read second.
void PollDevices()
{
    Device::Input::Mouse().Poll(false);
    Device::Input::Keyboard().Poll(false);
}

void FlushDevices()
{
    Device::Input::Mouse().Poll(true);
    Device::Input::Keyboard().Poll(true);
}

} // namespace Input
