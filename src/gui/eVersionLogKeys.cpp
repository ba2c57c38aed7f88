#include "gui/eVersionLogKeys.h"

#include "core/eVersion.h"

namespace GUI {

bool eVersionLogKeys::OnKeyPress(int scanCode, int modifiers)
{
    if (m_armed) {
        m_armed = false;
        if (scanCode == kWriteKey && (modifiers & kAllModifiers) == 0)
            return Core::WriteVersionLog();
        return false;
    }
    if (scanCode == kArmKey && (modifiers & kAllModifiers) == kAllModifiers)
        m_armed = true;
    return false;
}

} // namespace GUI
