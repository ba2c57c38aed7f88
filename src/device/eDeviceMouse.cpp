/*
 * Turns the mouse's buffered records into motion, wheel and button events. For a batch,
 * ProcessData sums the movement into at most one motion and one wheel event, then sends one event
 * per button record, so movement arrives ahead of the clicks of the same batch. The cursor
 * position of the last press is kept between batches for the double-click test. Reset ends the
 * held buttons and reacquires the device, while Clear puts the tracked fields back to zero.
 */
#include "device/eDeviceInput.h"

#include "core/eErrors.h"
#include "device/eKeyNames.h"

#include <cstdlib>

namespace Device::Input {

namespace Offset = Platform::Input::MouseOffset;

void eMouse::Create()
{
    MakeDevice(Platform::Input::eDeviceKind::Mouse, "eDeviceMouse", 28, "Could not create the mouse input device!");
}

void eMouse::ProcessData(uint32_t count, const Platform::Input::eRecord* records)
{
    if (Platform::Input::Failed(m_device->GetDeviceState(sizeof m_state, &m_state))) {
        Core::LogWarning("eDeviceMouse", 44, "Could not get the mouse device state");
        return;
    }
    int x = 0, y = 0;
    Platform::Input::GetCursorPos(x, y);
    const int cursorDx = x - m_cursorX;
    const int cursorDy = y - m_cursorY;
    m_cursorX = x;
    m_cursorY = y;

    int32_t dx = 0, dy = 0, dz = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t delta = int32_t(records[i].data);
        switch (records[i].offset) {
        case Offset::X: dx += delta; break;
        case Offset::Y: dy += delta; break;
        case Offset::Wheel: dz += delta; break;
        default: break;
        }
    }
    // Cursor movement stands in when the records hold no net movement; the two are not added, or
    // one movement would count twice.
    if (dx != 0 || dy != 0)
        SendMotionEvent(false, dx, dy);
    else if (cursorDx != 0 || cursorDy != 0)
        SendMotionEvent(false, cursorDx, cursorDy);
    if (dz != 0)
        SendMotionEvent(true, dz, 0);

    // A click far from the previous one starts a new double click.
    if (std::abs(m_pressX - m_cursorX) > kDoubleClickDistance || std::abs(m_pressY - m_cursorY) > kDoubleClickDistance) {
        m_pressX = m_cursorX;
        m_pressY = m_cursorY;
        ForgetDoublePress();
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = records[i].offset;
        if (offset < Offset::Button0 || offset >= Offset::Button0 + Offset::kButtons)
            continue;
        // Button n becomes a single bit: offset Button0 + 2 gives kFirstMouseCode << 2, so several
        // held buttons fit in one mask.
        const int32_t bit = ::Input::kFirstMouseCode << (offset - Offset::Button0);
        const bool pressed = (records[i].data & 0x80) != 0;
        if (pressed) {
            m_heldButtons |= bit;
            m_pressX = m_cursorX;
            m_pressY = m_cursorY;
        } else {
            m_heldButtons &= ~bit;
        }
        SendButtonEvent(kKindMouse, bit, pressed, records[i].timeStamp);
    }
}

void eMouse::SendMotionEvent(bool wheel, int32_t a, int32_t b)
{
    if (wheel) {
        eEvent event(kKindWheel);
        // A notch away from the user (+120) is -1.
        event.x = a / -Platform::Input::kWheelStep;
        event.Deliver();
        return;
    }
    eEvent event(kKindMouse);
    event.flags = kMotion;
    event.x = a;
    event.y = b;
    event.Deliver();
}

void eMouse::Reset()
{
    // m_state still holds the last state read, so buttons down at that time get a release event
    // before the device is reacquired and the state is read afresh.
    for (int n = 0; n < 4; ++n) {
        if (m_state.buttons[n] != 0)
            SendButtonEvent(kKindMouse, ::Input::kFirstMouseCode << n, false, 0);
    }
    if (m_device) {
        Poll(true);
        m_device->Unacquire();
        m_device->Acquire();
        m_device->GetDeviceState(sizeof m_state, &m_state);
    }
}

void eMouse::Clear()
{
    m_cursorX = m_cursorY = 0;
    m_heldButtons = 0;
    m_pressX = m_pressY = 0;
    m_state = Platform::Input::eMouseState();
    m_lastPressedCode = 0;
    m_lastPressTime = 0;
}

} // namespace Device::Input
