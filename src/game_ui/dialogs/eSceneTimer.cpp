/*
 * Draws a countdown by polling the scene's timer end. Step does the showing and refreshing: with
 * an end of 0 it hides the dialog and stops ticking, otherwise it rewrites the line, fits the
 * plate around it and arms the next tick. The timer-set event, a play event with nonzero b and the
 * dialog's own timer lead to Step, while a game result hides the dialog and stops the ticks.
 */
#include "game_ui/dialogs/eSceneTimer.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eText.h"
#include "gui/eDialogFactory.h"
#include "gui/eStaticText.h"
#include "scene/eSceneValues.h"

#include <cmath>

namespace GameControl {

namespace {

constexpr int32_t kEventGameResult = 1018;
constexpr int32_t kEventPlayBegins = 1056;
constexpr int kStepTimer = 1;

eDialog* MakeTimer() { return new eSceneTimer(); }
GUI::eDialogRecord g_record{"scene_timer", &MakeTimer};

} // namespace

void eSceneTimer::OnCreate()
{
    eDialog::OnCreate();
    SetFlagBits(FlagFrame, true);
    SetInputFlag(InputHitTest, false);
    LayPlate();
    m_line = GUI::NewStaticText(this, "", {0, 0});
    m_line->SetBufferAlpha(true);
    m_line->ReleaseBuffer();
    m_line->SetSkinner(this);
    m_line->SetPosition(kMargin, kMargin);
    Show(false);
    Subscribe(Scene::kEventTimerSet);
    Subscribe(kEventGameResult);
    Subscribe(kEventPlayBegins);
    // Catches a mission timer that was armed before this dialog existed and whose set event was
    // therefore missed.
    Step();
}

std::string eSceneTimer::FormatText(const std::string& caption, int32_t now, int32_t end)
{
    // Fractions of a second are cut and the sign is dropped: now 10000 and end 75500 give 65.5, so
    // 65 and "01:05". Minutes do not roll into hours.
    const int s = int(std::fabs(float(now - end) / 1000.0f));
    return Core::format("%s %02d:%02d ") % Lang::GetText(caption.c_str()) % (s / 60) % (s % 60);
}

void eSceneTimer::Step()
{
    const int32_t end = Scene::GetTimerEnd();
    if (end == 0) {
        KillTimer(kStepTimer);
        Show(false);
        return;
    }
    Show(true);
    m_line->SetText(FormatText(Scene::GetTimerCaption(), GetGameTime(), end));
    m_line->SetSize(-1, -1);
    // The plate is derived from the line's size, so the line must have its new text and size
    // first.
    SetSize(m_line->Width() + 2 * kMargin, m_line->Height() + 2 * kMargin);
    SetPosition(kCentre, Y());
    SetTimer(kStepTimer, kStepMs);
}

void eSceneTimer::OnTimer(int id)
{
    if (id == kStepTimer) {
        Step();
        return;
    }
    ePictureDialog::OnTimer(id);
}

void eSceneTimer::OnEvent(eEventMessage& message)
{
    if (message.id == Scene::kEventTimerSet || (message.id == kEventPlayBegins && message.b != 0)) {
        Step();
    } else if (message.id == kEventGameResult) {
        KillTimer(kStepTimer);
        Show(false);
    }
    ePictureDialog::OnEvent(message);
}

void RegisterSceneTimer()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseSceneTimer()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
