#include "game_ui/hud/eInterfaceSettings.h"

#include "game_ui/control/ePlayerActions.h"

namespace GameControl {

eSettings& eSettings::Instance()
{
    static eSettings settings;
    return settings;
}

void eSettings::Reset()
{
    const bool loaded = m_loaded;
    *this = eSettings();
    m_loaded = loaded;
}

Point2i InventoryCellSize()
{
    return eSettings::Instance().inventoryCellSize;
}

void LoadInterfaceSettings()
{
    eSettings& settings = eSettings::Instance();
    settings.Reset();
    settings.m_loaded = true;
    Interface::Action::LoadActions();
}

void ReleaseInterfaceSettings()
{
    eSettings& settings = eSettings::Instance();
    Interface::Action::ReleaseActions();
    settings.Reset();
    settings.m_loaded = false;
}

} // namespace GameControl
