// The desktop's hidden key sequence that writes the build-identification log.
//
// Every key press handed to it first disarms the sequence, remembering
// whether it was armed. A press of I (scan code 23) with Ctrl, Alt and Shift
// held arms it; a press of W (17) with none of them held, right after the
// arming press, writes the version log. Modifier bits are the input events'
// (SHIFT, CTRL, ALT of the key codes). Main thread.
#pragma once

#include "device/eKeyNames.h"

namespace GUI {

class eVersionLogKeys
{
public:
    static constexpr int kArmKey = 23;
    static constexpr int kWriteKey = 17;
    static constexpr int kAllModifiers = Input::kModifierBits;

    // One key press with its modifier bits; true when the log was written.
    bool OnKeyPress(int scanCode, int modifiers);
    bool IsArmed() const { return m_armed; }

private:
    bool m_armed = false;
};

} // namespace GUI
