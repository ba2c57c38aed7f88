#include "gui/eSkinner.h"

namespace GUI {

namespace {
int g_currentSkin = 0;
} // namespace

int GetCurrentSkin()
{
    return g_currentSkin;
}

eSkinner::eSkinner()
    : m_skin(g_currentSkin)
{
}

const eStyleValue& eSkinner::Neutral()
{
    static const eStyleValue neutral;
    return neutral;
}

const eStyleValue& eSkinner::GetValue(const eDialog*, int) const
{
    return Neutral();
}

const eStyleValue& eStaticSkinner::GetValue(const eDialog*, int) const
{
    Keys();
    return Neutral();
}

const std::vector<eStaticSkinner::eKey>& eStaticSkinner::Keys() const
{
    if (!m_loaded) {
        m_loaded = true;
        if (m_initializer)
            m_initializer(const_cast<eStaticSkinner&>(*this));
    }
    return m_keys;
}

} // namespace GUI
