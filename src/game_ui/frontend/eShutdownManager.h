// The orderly end of a run: every quit request passes through one object.
//
// Engine event 1 (the console's "q", the window's close, a page's Quit)
// starts the exit unless a scene is loading ("Exit failed: can't exit
// during the scene loading" on log channel 3) or an exit has already begun
// ("Exit failed: application already exiting"): the wait box
// "dialog_box/title_wait" / "shutdown" is drawn once, event 3 goes to
// everyone, and when no module raised the busy count (event 5 adds its
// value) event 4 follows at once and the main loop's quit flag is set. A
// module that asked for time sees the box's progress bar step 2 s after the
// request and then every second; when its count returns to 0 the exit
// follows; one that never lowers it is overridden 11.05 s after the request
// with the warning "Emergency shutdown". Event 4 is sent once. One instance,
// made by the start-up table. Main thread.
#pragma once

#include "core/eEventable.h"
#include "core/eSoftLink.h"
#include "game_ui/frontend/eMenuDialogBox.h"

class eProgressBar;

class eShutdownDialog : public eMenuDialogBox
{
public:
    static constexpr uint32_t kBarColour = 0xff7f0000u;
    static constexpr int kBarHeight = 15;

    ~eShutdownDialog() override;
    // One step of the progress bar, made on the first call.
    void Step(int maximum);
    eProgressBar* ProgressBar() const { return m_bar; }

private:
    eProgressBar* m_bar = nullptr;
};

namespace GUI {

class eShutdownManager : public eEventable
{
public:
    static constexpr int32_t kEventQuitRequest = 1;
    static constexpr int32_t kEventExitBegins = 3;
    static constexpr int32_t kEventExitNow = 4;
    static constexpr int32_t kEventBusy = 5;
    static constexpr int kProgressTimer = 1, kEmergencyTimer = 2;
    static constexpr int kFirstStepMs = 2000, kStepMs = 1000, kEmergencyMs = 11050;
    static constexpr int kSteps = 10;

    eShutdownManager();
    ~eShutdownManager() override;

    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;

    bool CanExit();
    bool ExitIfIdle();

    int BusyCount() const { return m_busy; }
    eShutdownDialog* Dialog() const { return m_dialog.Get(); }
    bool IsExiting() const { return m_exiting; }

private:
    void OnQuitRequest();
    void ExitNow();

    int m_busy = 0;
    SoftLink<eShutdownDialog> m_dialog;
    bool m_exiting = false;
    bool m_exited = false;
};

} // namespace GUI
