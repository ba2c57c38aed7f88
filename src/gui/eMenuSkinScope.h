// The skin the menu pages' widgets are made in ("main_menu_skin"), selected
// for a scope when asked and the previous one restored when it ends.
#pragma once

#include "gui/eGUI.h"

namespace GUI {

class eMenuSkinScope
{
public:
    explicit eMenuSkinScope(bool on) : m_on(on)
    {
        if (on)
            SelectSkin(m_was, "main_menu_skin");
    }
    ~eMenuSkinScope()
    {
        if (m_on)
            RestoreSkin(m_was);
    }
    eMenuSkinScope(const eMenuSkinScope&) = delete;
    eMenuSkinScope& operator=(const eMenuSkinScope&) = delete;

private:
    bool m_on;
    int m_was = 0;
};

} // namespace GUI
