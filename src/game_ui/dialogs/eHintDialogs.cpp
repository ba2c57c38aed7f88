/*
 * Shows and hides one-line hint texts in answer to engine events. Each class's CreateHint
 * subscribes to its events, and OnEvent then turns a message's parameters into Show calls. Two
 * bases add time: one flips a lit flag by timer while the hint is enabled, the other polls game
 * time until a deadline and then hides the hint. The waiting hint instead keeps a map of open
 * reasons and stays up until that map is empty.
 */
#include "game_ui/dialogs/eHintDialogs.h"

#include "core/eEngineThreads.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eText.h"
#include "gui/eDialogFactory.h"

namespace GameControl {

namespace {

constexpr int32_t kEventSlow = 1025;
constexpr int32_t kEventSceneGone = 1010;
constexpr int32_t kEventPause = 1047;
constexpr int32_t kEventCutScenePause = 1048;
constexpr int32_t kEventNotification = 1073;
constexpr int32_t kEventSpeed = 1074;
constexpr int32_t kEventOutOfSync = 1128;
constexpr int32_t kEventWaitingFirst = 1129;
constexpr int32_t kEventWaitingLast = 1131;
// Both timers may use id 1 because the blinking and the timed hints are separate branches of
// eHintText; a class joining the two would need distinct ids.
constexpr int kBlinkTimer = 1;
constexpr int kHideTimer = 1;

const char* EventText(const eEventMessage& message)
{
    return eEventMessage::ToPointer<const char>(message.c);
}

void NaturalSize(eDialog* dialog)
{
    dialog->SetSize(-1, -1);
}

template <class T>
eDialog* Make()
{
    return new T();
}
GUI::eDialogRecord g_records[] = {{"pause_hint", &Make<ePauseDialog>},
                                  {"outofsync_hint", &Make<eOutOfSyncDialog>},
                                  {"waiting_hint", &Make<eWaitingDialog>},
                                  {"slowdown_hint", &Make<eSlowDownDialog>},
                                  {"slow_hint", &Make<eSlowDialog>},
                                  {"notification_hint", &Make<eNotificationDialog>}};

} // namespace

// CreateHint runs last, on a text already created and hidden, so the common steps cannot undo what
// a subclass sets there.
void eHintText::OnCreate()
{
    SetBufferAlpha(true);
    ReleaseBuffer();
    eStaticText::OnCreate();
    // Clicks go through to the battlefield.
    SetInputFlag(InputHitTest, false);
    Show(false);
    CreateHint();
}

void eBlinkText::OnEnabledChanged()
{
    eHintText::OnEnabledChanged();
    if (IsEnabled()) {
        // Starting lit makes the text appear at once instead of after the first 300 ms.
        m_lit = 1;
        SetTimer(kBlinkTimer, kBlinkMs);
    } else {
        m_lit = 0;
        KillTimer(kBlinkTimer);
    }
    MarkDirty();
}

void eBlinkText::OnTimer(int id)
{
    if (id != kBlinkTimer) {
        eHintText::OnTimer(id);
        return;
    }
    // OnBlink runs before the flip and in both phases, so the speed hint rereads its factor every
    // 300 ms, also while its text is not drawn.
    OnBlink();
    m_lit = m_lit ? 0 : 1;
    MarkDirty();
    SetTimer(kBlinkTimer, kBlinkMs);
}

void eBlinkText::OnPaint(GUI::ePaintContext& context)
{
    if (m_lit)
        eHintText::OnPaint(context);
}

void ePauseDialog::CreateHint()
{
    SetText(Lang::GetText("hints/pause"));
    NaturalSize(this);
    Subscribe(kEventPause);
    Subscribe(kEventCutScenePause);
}

void ePauseDialog::OnEvent(eEventMessage& message)
{
    if (message.id == kEventPause)
        Show(message.b != 0);
    else if (message.id == kEventCutScenePause)
        Show(false);
    eBlinkText::OnEvent(message);
}

void eSlowDownDialog::CreateHint()
{
    NaturalSize(this);
    Subscribe(kEventSpeed);
    Subscribe(kEventPause);
}

void eSlowDownDialog::UpdateText()
{
    const float factor = eQuantControl::Instance().GetTargetSpeed();
    // At normal speed the old text stays; OnEvent hides the hint in that case.
    if (factor == 1.0f)
        return;
    const std::string key = std::string("hints/slowdown/") + (factor > 1.0f ? "slow" : "fast");
    if (Text() != Lang::GetText(key.c_str()))
        SetText(Lang::GetText(key.c_str()));
    NaturalSize(this);
    SetPosition(kCentre, 0);
}

// Speed and pause both decide visibility. A speed change made during a pause only updates the
// text; the pause event with b == 0 then shows it. At a factor of exactly 1 a pause event changes
// nothing.
void eSlowDownDialog::OnEvent(eEventMessage& message)
{
    const bool changed = eQuantControl::Instance().GetTargetSpeed() != 1.0f;
    if (message.id == kEventPause) {
        if (changed)
            Show(message.b == 0);
    } else if (message.id == kEventSpeed) {
        UpdateText();
        Show(changed && !eQuantControl::Instance().IsPaused());
    }
    eBlinkText::OnEvent(message);
}

void eSlowDialog::CreateHint()
{
    SetText(Lang::GetText("hints/slow"));
    NaturalSize(this);
    Subscribe(kEventSlow);
}

void eSlowDialog::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSlow)
        Show(message.b != 0);
    eBlinkText::OnEvent(message);
}

void eTimedHint::Arm(float seconds, int recheckMs)
{
    m_deadline = GameTimeAfter(seconds);
    m_recheckMs = recheckMs;
    // The first check comes almost at once; later ones follow at recheckMs, so the hint can
    // outlast its deadline by about one interval.
    SetTimer(kHideTimer, 1);
}

void eTimedHint::OnTimer(int id)
{
    if (id != kHideTimer) {
        eHintText::OnTimer(id);
        return;
    }
    if (GetGameTime() < m_deadline)
        SetTimer(kHideTimer, m_recheckMs);
    else
        Show(false);
}

void eOutOfSyncDialog::CreateHint()
{
    SetText(Lang::GetText("hints/outofsync"));
    NaturalSize(this);
    SetPosition(kCentre, 100);
    Subscribe(kEventOutOfSync);
}

void eOutOfSyncDialog::OnEvent(eEventMessage& message)
{
    if (message.id == kEventOutOfSync) {
        Show(message.b != 0);
        if (IsShown())
            Arm(15.0f, 100);
    }
    eTimedHint::OnEvent(message);
}

void eNotificationDialog::CreateHint()
{
    SetText(" ");
    NaturalSize(this);
    SetPosition(kCentre, 150);
    Subscribe(kEventNotification);
    Subscribe(kEventSceneGone);
}

void eNotificationDialog::OnEvent(eEventMessage& message)
{
    if (message.id == kEventNotification) {
        const char* text = EventText(message);
        Show(text != nullptr);
        if (IsShown()) {
            SetText(text);
            NaturalSize(this);
            // The new text has another width, so the hint is centred again; Y() keeps its height
            // on the screen.
            SetPosition(kCentre, Y());
            Arm(kShowSeconds, 130);
        }
    } else if (message.id == kEventSceneGone) {
        KillTimer(kHideTimer);
        Show(false);
    }
    eTimedHint::OnEvent(message);
}

void eWaitingDialog::CreateHint()
{
    for (int32_t id = kEventWaitingFirst; id <= kEventWaitingLast; ++id)
        Subscribe(id);
}

void eWaitingDialog::OnEvent(eEventMessage& message)
{
    if (message.id < kEventWaitingFirst || message.id > kEventWaitingLast) {
        eHintText::OnEvent(message);
        return;
    }
    // Maps the ids to reasons 1 to 3: 1129 - 1128 = 1, 1131 - 1128 = 3.
    const int reason = message.id - (kEventWaitingFirst - 1);
    if (message.id == kEventWaitingLast)
        Core::SetRequestedRenderDivisor(message.b != 0 ? kWaitingDivisor : 1);
    const char* text = EventText(message);
    // A reason keeps the text it first came with until an event without text removes it. For
    // reason 3 the event's own text only marks it as waiting. With 1 and 3 open, the text of 1
    // shows; once 1 is erased, that of 3 takes over.
    if (!text)
        m_reasons.erase(reason);
    else if (m_reasons.find(reason) == m_reasons.end())
        m_reasons[reason] = reason == 3 ? Lang::GetText("mp/scene/txt_comingup") : text;
    if (m_reasons.empty()) {
        Show(false);
        return;
    }
    SetText(m_reasons.begin()->second);
    Show(true);
    NaturalSize(this);
    SetPosition(kCentre, 150);
}

void RegisterHintDialogs()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::RegisterDialog(record);
}

void ReleaseHintDialogs()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::UnregisterDialog(record);
}

} // namespace GameControl
