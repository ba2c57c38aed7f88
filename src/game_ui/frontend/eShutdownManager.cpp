/*
 * Turns a quit request into an ordered exit. OnEvent is the way in: a quit request opens the wait
 * box, announces the exit to the listeners and leaves at once if the busy count is 0; otherwise
 * two timers take over. ExitNow is the common end, reached from the idle check, from a count
 * returning to 0 and from the emergency timer. m_exiting marks that an exit was accepted, m_exited
 * that the final event went out.
 */
#include "game_ui/frontend/eShutdownManager.h"

#include "core/eErrors.h"
#include "core/eLogStream.h"
#include "core/eMainLoop.h"
#include "data/eText.h"
#include "gui/eDesktop.h"
#include "gui/eGUI.h"
#include "gui/eGroup.h"
#include "gui/eStaticText.h"
#include "scene/eSceneState.h"

eShutdownDialog::~eShutdownDialog() = default;

void eShutdownDialog::Step(int maximum)
{
    if (!m_bar && m_client) {
        m_bar = new eProgressBar();
        m_bar->OnCreate();
        m_bar->SetParent(m_client);
        m_bar->SetSize(m_client->Width() - 20, kBarHeight);
        // The bar goes 10 pixels under the text: a text at y 12 that is 20 high puts it at 42.
        const int y = m_text ? m_text->Y() + m_text->Height() + 10 : 10;
        m_bar->SetPosition(kCentre, y);
        m_bar->SetColor(kBarColour);
        m_bar->SetFlagBits(FlagFrame, true);
        m_bar->SetMaximum(float(maximum));
        m_bar->SetValue(0.0f);
    }
    // The call that makes the bar also advances it, so it first shows 1. With steps at 2, 3 and so
    // on up to 11 seconds, the tenth fills it just before the emergency timer fires at 11.05.
    if (m_bar)
        m_bar->SetValue(m_bar->Value() + 1.0f);
}

namespace GUI {

eShutdownManager::eShutdownManager()
{
    Subscribe(kEventQuitRequest);
    Subscribe(kEventBusy);
}

eShutdownManager::~eShutdownManager() = default;

bool eShutdownManager::CanExit()
{
    if (Scene::GetLifeState() == Scene::Loading) {
        Core::eLogStream(3) << "Exit failed: can't exit during the scene loading";
        return false;
    }
    return true;
}

bool eShutdownManager::ExitIfIdle()
{
    if (m_busy != 0)
        return false;
    ExitNow();
    return true;
}

void eShutdownManager::ExitNow()
{
    KillTimer(kProgressTimer);
    KillTimer(kEmergencyTimer);
    // Once, whoever gets here first (a count back to 0 inside event 3, the idle check, the emergency).
    if (m_exited)
        return;
    // Set before the event goes out, so a listener that answers by bringing the busy count to 0
    // cannot cause a second one.
    m_exited = true;
    eEventMessage(kEventExitNow).Send();
    Core::RequestQuit();
}

void eShutdownManager::OnQuitRequest()
{
    // A second request while the exit runs (busy or not) starts nothing.
    if (m_busy != 0 || m_exiting) {
        Core::eLogStream(3) << "Exit failed: application already exiting";
        return;
    }
    if (!CanExit())
        return;
    // Set before event 3, because OnEvent exits on a count of 0 only once this is true. If the
    // count rises and falls back to 0 inside event 3, the run ends there; ExitIfIdle below then
    // returns true and no timers start.
    m_exiting = true;
    // Before the desktop exists (a quit from the start-up scripts) there is no box to show.
    int previous = -1;
    if (GetDesktop()) {
        SelectSkin(previous, "main_menu_skin");
        auto* dialog = new eShutdownDialog();
        dialog->OnCreate();
        dialog->SetTitle(Lang::GetText("dialog_box/title_wait"));
        dialog->SetText(Lang::GetText("shutdown"));
        dialog->SetFadeShown(true);
        dialog->ShowFade();
        m_dialog = dialog;
        // On screen before anything stops.
        RenderNow();
    }
    eEventMessage(kEventExitBegins).Send();
    if (!ExitIfIdle()) {
        SetTimer(kProgressTimer, kFirstStepMs);
        SetTimer(kEmergencyTimer, kEmergencyMs);
    }
    if (previous >= 0)
        RestoreSkin(previous);
}

void eShutdownManager::OnEvent(eEventMessage& message)
{
    if (message.id == kEventQuitRequest) {
        OnQuitRequest();
    } else if (message.id == kEventBusy) {
        // Added with its sign, so a +2 needs a -2, or two of -1, to get back to 0. Before a quit
        // request the count is only kept.
        m_busy += int(message.a);
        if (m_busy == 0 && m_exiting)
            ExitNow();
    }
}

void eShutdownManager::OnTimer(int id)
{
    if (id == kProgressTimer) {
        if (eShutdownDialog* dialog = m_dialog.Get())
            dialog->Step(kSteps);
        SetTimer(kProgressTimer, kStepMs);
    } else if (id == kEmergencyTimer) {
        Core::LogWarning("eDP_Shutdown", 111, "Emergency shutdown");
        m_busy = 0;
        ExitNow();
    }
}

} // namespace GUI
