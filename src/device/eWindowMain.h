// The game's main window.
//
// One process-wide window (MainWindow()): created by engine start-up with the
// product name as title, borderless over the whole desktop, shown when the
// splash closes, destroyed by message 1044 at the end of shutdown. Its
// active flag follows the application's activation: while it is clear,
// quants and frames stop and the pump sleeps until the next message (every
// 20 ms with s_workInBackground set, to keep the game turning in the
// background); losing the activation minimises the window and releases held
// keys. A keyboard layout change plays the sound the configuration key
// "languageswitcher/<layout>" names. The system's close request is refused.
// The accessibility shortcuts of the original platform have no Linux
// counterpart: nothing system-wide is touched. Main thread.
#pragma once

#include "device/eDeviceWindow.h"

#include <cstdint>
#include <string>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Device {

class eWindowMain : public eWindow
{
public:
    // Fatal "Cannot register window class" or "Cannot create window".
    void Create() override;
    // Nothing: the window goes with message 1044.
    void Destroy() override {}
    int PumpMessage() override { return PumpMessage(0); }
    // One message at most; while peeking (active window, a scene loading)
    // the wait lasts at most maxWait ns for the next due task.
    int PumpMessage(int64_t maxWaitNanoseconds);
    bool OnMessage(const eMessage& message) override;

    // Timer 1 wakes the loop every 20 ms while the game runs in the background.
    bool IsBackgroundTimerSet() const { return m_backgroundTimer; }

    // Plays the layout-change sound (a two-dimensional sound by default; null restores that).
    using SoundPlayer = void (*)(const std::string& path);
    static void SetLanguageSwitchSound(SoundPlayer player);

protected:
    uint32_t PlatformCreate() override;
    void PlatformShow() override;
    void PlatformRaise() override;
    void PlatformDestroy() override;
    void PlatformClientSize(int& width, int& height) override;
    void PlatformPlace(int width, int height) override;

private:
    void Dispatch(const eMessage& message);
    bool m_backgroundTimer = false;
};

eWindowMain& MainWindow();
// The main window's handle (set on kCreate, cleared on kNonClientDestroy), 0 when none.
uint32_t GetMainWindow();
// Used by the fatal error path: the game must not run on under the error box.
void SetMainWindowActive(bool active);
bool IsMainWindowActive();
// Asks the game to end in order (engine event 1, which the front end's
// shutdown manager takes): the window's close, SIGINT and SIGTERM, as the
// console's "q".
void SendQuitRequest();

extern Core::eConsoleVarOf<int> s_workInBackground;
// Links the window's console variables into the console list.
void RegisterWindowVariables();

} // namespace Device
