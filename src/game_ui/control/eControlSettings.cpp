/*
 * Copies the player's control options from the live options into one process-wide struct, and
 * copies them again whenever the game options event arrives. The listener lives from
 * InstallControlSettings to RemoveControlSettings and counts both events; a key binding change
 * moves its counter and touches no setting. ReadControlSettings does not need the listener, so it
 * can also be called directly.
 */
#include "game_ui/control/eControlSettings.h"

#include "core/eEventMessage.h"
#include "core/eEventable.h"
#include "profile/eOptions.h"

#include <memory>

namespace GameControl {

namespace {

eControlSettings g_settings;

struct eListener : eEventable
{
    eListener()
    {
        Subscribe(kEventGameOptionsChanged);
        Subscribe(kEventKeyBindingsChanged);
    }
    void OnEvent(eEventMessage& message) override
    {
        if (message.id == kEventGameOptionsChanged) {
            ++gameChanges;
            ReadControlSettings();
        } else if (message.id == kEventKeyBindingsChanged) {
            // The hot keys ask the live bindings at each press; nothing is cached to rebuild.
            ++keyChanges;
        }
    }
    int gameChanges = 0;
    int keyChanges = 0;
};

std::unique_ptr<eListener> g_listener;

} // namespace

eControlSettings& ControlSettings()
{
    return g_settings;
}

void ReadControlSettings()
{
    const User::eGame& game = User::LiveOptions().game;
    g_settings.cameraScrollSpeed = game.cameraScrollSpeed;
    g_settings.invertMouseWheel = game.invertMouseWheel;
    g_settings.autoAiming = game.autoAiming;
    // The vehicle setting means nothing without auto aiming, whatever is stored.
    g_settings.autoAimVehicle = game.autoAiming && game.autoAimVehicle;
    g_settings.threatMarkers = game.threatMarkers;
    g_settings.subtitles = game.subtitles;
    g_settings.rtsStyleSelection = game.rtsStyleSelection;
    g_settings.actionByLeftClick = game.actionByLeftClick;
    g_settings.hints = game.hints;
}

int KeyBindingChanges()
{
    // Without a listener the count reads as zero, and a new installation starts it over.
    return g_listener ? g_listener->keyChanges : 0;
}

int GameOptionChanges()
{
    return g_listener ? g_listener->gameChanges : 0;
}

void InstallControlSettings()
{
    g_listener = std::make_unique<eListener>();
}

void RemoveControlSettings()
{
    g_listener.reset();
    // Defaults are assigned in place, so references handed out by ControlSettings stay valid.
    g_settings = eControlSettings();
}

} // namespace GameControl
