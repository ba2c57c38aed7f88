// A dialog's notifications kept off for a scope (its dialog flag 0x10), and
// the flag as it was put back when the scope ends, however it ends.
#pragma once

#include "gui/eDialog.h"

namespace GUI {

class eQuietScope
{
public:
    explicit eQuietScope(eDialog& dialog) : m_dialog(dialog), m_was(dialog.HasFlag(eDialog::FlagNoNotify))
    {
        dialog.SetFlagBits(eDialog::FlagNoNotify, true);
    }
    ~eQuietScope() { m_dialog.SetFlagBits(eDialog::FlagNoNotify, m_was); }
    eQuietScope(const eQuietScope&) = delete;
    eQuietScope& operator=(const eQuietScope&) = delete;

private:
    eDialog& m_dialog;
    bool m_was;
};

} // namespace GUI
