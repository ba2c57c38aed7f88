/*
 * Turns keyboard records into key events and keeps the 256-key state from which the modifier bits
 * are computed. ProcessData refreshes state and modifiers first, then sends the events, which copy
 * the modifiers when constructed.
 */
#include "device/eDeviceInput.h"

#include "core/eErrors.h"
#include "device/eKeyNames.h"

#include <cstring>

namespace Device::Input {

void eKeyboard::Create()
{
    MakeDevice(Platform::Input::eDeviceKind::Keyboard, "eDeviceKeyboard", 29,
               "Could not create the keyboard input device!");
}

void eKeyboard::ProcessData(uint32_t count, const Platform::Input::eRecord* records)
{
    // Without a fresh state the records of this poll are dropped and the modifiers keep their
    // former value.
    if (Platform::Input::Failed(m_device->GetDeviceState(sizeof m_keyState, m_keyState))) {
        Core::LogWarning("eDeviceKeyboard", 44, "Could not get the keyboard device state");
        return;
    }
    // Before the records: a modifier key's own event already sees itself held.
    UpdateModifiers();
    for (uint32_t i = 0; i < count; ++i)
        SendButtonEvent(kKindKey, int32_t(records[i].offset), (records[i].data & 0x80) != 0, records[i].timeStamp);
}

void eKeyboard::UpdateModifiers()
{
    // Rebuilt from nothing each time; either key of a pair sets the bit, so releasing one while
    // the other is held keeps it.
    m_modifiers = 0;
    if (IsKeyDown(42) || IsKeyDown(54))
        m_modifiers |= ::Input::kShift;
    if (IsKeyDown(29) || IsKeyDown(157))
        m_modifiers |= ::Input::kCtrl;
    if (IsKeyDown(56) || IsKeyDown(184))
        m_modifiers |= ::Input::kAlt;
}

void eKeyboard::Reset()
{
    // These releases still carry the old modifiers, which are cleared only at the end.
    for (int code = 0; code < 256; ++code) {
        if (m_keyState[code] & 0x80)
            SendButtonEvent(kKindKey, code, false, 0);
    }
    if (m_device) {
        Poll(true);
        m_device->Unacquire();
        m_device->Acquire();
        m_device->GetDeviceState(sizeof m_keyState, m_keyState);
    }
    m_modifiers = 0;
}

void eKeyboard::Clear()
{
    std::memset(m_keyState, 0, sizeof m_keyState);
    m_modifiers = 0;
    m_lastPressedCode = 0;
    m_lastPressTime = 0;
}

} // namespace Device::Input
