// The desktop's key sequence that writes the build-identification log.
//
// A key press of scan code 23 with all three modifiers held arms a one-shot
// flag; the next key press decides: scan code 17 with no modifier held writes
// the version log, any other press only disarms. Key codes are the keyboard
// scan codes the input layer hands to the GUI. Main thread.
#pragma once

namespace GUI {

enum eKeyModifier { kModShift = 1, kModControl = 2, kModAlt = 4 };

class eVersionLogKeys
{
public:
    static constexpr int kArmKey = 23;
    static constexpr int kWriteKey = 17;
    static constexpr int kAllModifiers = kModShift | kModControl | kModAlt;

    // One key press with its modifier flags; true when the log was written.
    bool OnKeyPress(int scanCode, int modifiers);
    bool IsArmed() const { return m_armed; }

private:
    bool m_armed = false;
};

} // namespace GUI
