/*
 * Offers the speed modes by name for editing, and turns the chosen one into a request to the quant
 * control.
 */
#include "script/commands/eCmdGameSpeed.h"

#include "core/eQuantControl.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "script/commands/eEditorText.h"

namespace Helper {

namespace {
const DDA::eEnumName kModes[] = {{"-", eCmd_game_speed::Unset}, {"very_slow", 0}, {"slow", 1}, {"normal", 2},
                                 {"fast", 3}, {"very_fast", 4}, {nullptr, 0}};
} // namespace

void eCmd_game_speed::Describe()
{
    // An unset mode is not marked Saved.
    const DDA::eAttributes saved(DDA::eAttributes::Saved, mode != Unset);
    DDA::PropertyEnumTable("mode", mode, kModes, &saved);
}

void eCmd_game_speed::AppendSummary(EditorText& text) const
{
    // Starts past the "-" entry, so an unset mode adds nothing to the summary.
    for (const DDA::eEnumName* entry = kModes + 1; entry->name; ++entry)
        if (entry->value == mode)
            text.Append(entry->name).EndWord();
}

void eCmd_game_speed::Run() const
{
    eQuantControl& control = eQuantControl::Instance();
    if (mode == Unset) {
        control.RemoveSpeed(&control);
        control.ResetSpeed();
        return;
    }
    // A mode without a preset asks for nothing and leaves the earlier request standing.
    if (const eSpeedPreset* preset = FindSpeedPreset(mode))
        control.SetSpeed(&control, preset->scale, 20);
}

} // namespace Helper
