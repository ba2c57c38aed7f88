#include "script/commands/eCmdGameSpeed.h"

#include "core/eQuantControl.h"

namespace Helper {

void eCmd_game_speed::Run() const
{
    eQuantControl& control = eQuantControl::Instance();
    if (mode == Unset) {
        control.RemoveSpeed(&control);
        control.ResetSpeed();
        return;
    }
    if (const eSpeedPreset* preset = FindSpeedPreset(mode))
        control.SetSpeed(&control, preset->scale, 20);
}

} // namespace Helper
