/*
 * Copies the armed flag and clears it before either key is compared, so an unrelated press between
 * the two cancels the sequence.
 */
#include "gui/eVersionLogKeys.h"

#include "io/eVersionLog.h"

namespace GUI {

bool eVersionLogKeys::OnKeyPress(int scanCode, int modifiers)
{
    const bool wasArmed = m_armed;
    m_armed = false;
    const int held = modifiers & kAllModifiers;
    if (scanCode == kArmKey && held == kAllModifiers) {
        m_armed = true;
        return false;
    }
    if (wasArmed && scanCode == kWriteKey && held == 0)
        return Core::WriteVersionLog();
    return false;
}

} // namespace GUI
