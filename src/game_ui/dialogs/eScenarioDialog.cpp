/*
 * Shows one mission message at a time, with its text, an optional video and a continue button, and
 * passes on the player's answer. Begin takes the current scenario and opens it through
 * ShowScenario; a key, the button, the video's end or the timer then calls Answer, which only
 * writes a command. The answer event leads to AnswerArrived, which closes the message and runs its
 * event or trigger. m_answered allows one answer for each message, while m_holdsPause and
 * m_fogPushed record what the dialog must give back.
 */
#include "game_ui/dialogs/eScenarioDialog.h"

#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eText.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/dialogs/eShutter.h"
#include "game_ui/dialogs/eSinglePlayerPage.h"
#include "game_ui/frontend/eFPSChangerDialog.h"
#include "game_ui/frontend/eMenuDialogBox.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eFocus.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eStaticText.h"
#include "render/text/eTextWrap.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneValues.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperTrigger.h"

#include <algorithm>

namespace GameControl {

namespace {

constexpr uint32_t kDouble = 0x80000000u;
constexpr int32_t kKeyEscape = int32_t(kDouble | 0x01u);
constexpr int32_t kKeyC = 46;
constexpr int32_t kKeyPause = int32_t(kDouble | 197u);
constexpr int32_t kKeyEnter = int32_t(kDouble | 28u);
constexpr int32_t kKeySpace = int32_t(kDouble | 57u);
constexpr int kTextStyle = 2;
constexpr int kTextStyleSmall = 4;

eScenarioDialog* g_dialog = nullptr;

eDialog* MakeDialog() { return new eScenarioDialog(); }
GUI::eDialogRecord g_record{"scenario", &MakeDialog};

} // namespace

eScenarioDialog::eScenarioDialog()
{
    g_dialog = this;
}

eScenarioDialog::~eScenarioDialog()
{
    // Repeats what Detach does, for a dialog destroyed without it. A fog entry still pushed is
    // popped as well, or it would stay on the stack.
    eQuantControl::Instance().RemovePause(this);
    if (m_fogPushed)
        Scene::FogModeStack::Pop();
    // A newer dialog may already have taken the pointer in its constructor, and it must keep it.
    if (g_dialog == this)
        g_dialog = nullptr;
}

GUI::eStaticSkinner* eScenarioDialog::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eScenarioDialog::InitSkinKeys);
    return &skinner;
}

void eScenarioDialog::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(kTextStyle, "scenario/text_style");
    skinner.AddTextStyleKey(kTextStyleSmall, "scenario/text_style_small");
}

// The text child has this dialog as its skinner, so its lookups arrive here. The text style comes
// from this dialog, in the small variant when the shutter is small; other keys asked for a child
// come from that child's own static skin.
const GUI::eStyleValue& eScenarioDialog::GetValue(const eDialog* dialog, int key)
{
    if (key == kTextStyle && IsShutterSmall(Parent()))
        return GetStaticSkinValue(kTextStyleSmall);
    if (key == kTextStyle || !dialog || dialog == this)
        return GetStaticSkinValue(key);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eScenarioDialog::OnCreate()
{
    eDialog::OnCreate();
    // It takes the keyboard focus while a message shows, so its keys come
    // before the page's own Escape, Pause and single-step Enter.
    SetFocusable(true);
    // Lasts to the end of the function, so the children below are made while it is in force.
    GUI::eMenuSkinScope skin(true);
    if (eDialog* parent = Parent())
        SetSize(parent->Width(), parent->Height());
    m_shade = GUI::NewShadeBox(this, {0, 0}, {Width(), Height()});
    m_shade->SetColour(0xFF000000u);
    m_shade->Show(false);
    m_video = eVideoDialog::Make(this, {0, 0}, {0, 0});
    m_video->MapNotify(this, eVideoDialog::NotifyFinished, CommandVideoEnd);
    m_text = GUI::NewMenuText(this, "", GUI::Placement::At({0, 0}));
    m_text->SetSkinner(this);
    m_button = GUI::NewTextButton(this, Lang::GetText("button/continue"), {0, 0});
    m_button->SetName("continue");
    m_button->MapNotify(this, eButton::kNotifyClick, CommandNext);
    m_button->SetSkinner(&GUI::eMenuButtonSkinner::Light());
    // Hidden without touching the fog: nothing was pushed yet.
    SetVisible(false);
    SetEnabled(false);
    HideContents();
    BindKey(kKeyC, CommandCancel);
    BindKey(kKeyPause, CommandPause);
    BindKey(kKeyEnter, CommandNext);
    BindKey(kKeySpace, CommandNext);
    // The player's game-speed key works during a message too.
    if (const eGameControl* control = eGameControl::Instance(); control && control->GetSlowdownKey() != 0)
        BindKey(control->GetSlowdownKey(), CommandGameSpeed);
    for (int32_t id : {kEventNewScene, Scene::kEventScenarioStart, kEventAnswer, kEventSecondAnswer,
                       kEventDesktopResized})
        Subscribe(id);
    // The mission's first quant may have filled a step before the page made us.
    if (Scene::ScenarioPending())
        Begin();
}

// Calls PlaceContents and not LayoutContents, which would add the text to the message history a
// second time and open the video again.
void eScenarioDialog::FollowParent()
{
    eDialog* parent = Parent();
    if (!parent)
        return;
    if (Width() != parent->Width() || Height() != parent->Height())
        SetSize(parent->Width(), parent->Height());
    if (IsShown())
        PlaceContents();
    else
        m_shade->SetSize(Width(), Height());
}

void eScenarioDialog::Detach()
{
    eQuantControl::Instance().RemovePause(this);
    m_holdsPause = false;
    eDialog::Detach();
}

std::string eScenarioDialog::VideoPath(const std::string& video, const std::string& mapFolder)
{
    if (!video.empty() && video.front() == '/')
        return video;
    std::string path = "/video/mission/" + mapFolder;
    // With an empty map folder the path already ends in a slash, so none is doubled. The prefix
    // means that path is never empty when back() is called.
    if (path.back() != '/')
        path += '/';
    return path + video;
}

// Fits the frame into the box with its proportions kept: 1920 by 1080 in 1000 by 800 is bound by
// the width and gives 1000 by 562. Products are taken in 64 bits so that large sizes do not
// overflow, and a side never rounds down to 0. If any size is not positive, the box itself is
// returned with negative sides raised to 0.
Point2i eScenarioDialog::FitVideo(const Point2i& frame, const Point2i& box)
{
    if (frame.x <= 0 || frame.y <= 0 || box.x <= 0 || box.y <= 0)
        return {std::max(box.x, 0), std::max(box.y, 0)};
    // Bound by the width when the frame is wider than the box, else by the height.
    if (int64_t(box.x) * frame.y <= int64_t(box.y) * frame.x)
        return {box.x, std::max(1, int32_t(int64_t(box.x) * frame.y / frame.x))};
    return {std::max(1, int32_t(int64_t(box.y) * frame.x / frame.y)), box.y};
}

void eScenarioDialog::PlaceContents()
{
    const int32_t w = Width(), h = Height();
    const int32_t f = ShutterFrame(Parent());
    const std::string style = m_text->GetSkinText(kTextStyle);
    const std::string text = Lang::GetText(m_info.text.c_str());
    // Wraps to two thirds of the width first; text taller than the shutter frame is wrapped again
    // at nearly the full width to save lines. At a width of 1200 that is 800, then 1180.
    m_text->SetText(Text::WrapLines(text, style.c_str(), 2 * w / 3, 1, false));
    m_text->SetSize(-1, -1);
    if (m_text->Height() > f) {
        m_text->SetText(Text::WrapLines(text, style.c_str(), w - 20, 1, false));
        m_text->SetSize(-1, -1);
    }
    // Centres the text in the bottom strip: height 800, frame 100 and text 40 give y = 30 + 700 =
    // 730. Text that still fills or exceeds the frame is set against the bottom edge, so it can
    // only grow upward.
    if (m_text->Height() < f)
        m_text->SetPosition(kCentre, (f - m_text->Height()) / 2 + h - f);
    else
        m_text->SetPosition(kCentre, kFarEdge);
    m_button->SetPosition(w - m_button->Width() - 50, (f - m_button->Height()) / 2);
    if (m_video->IsOpen()) {
        const Point2i size = FitVideo(m_video->GetPictureSize(), {w, h - f});
        m_video->SetSize(size.x, size.y);
        m_video->SetPosition(kCentre, kCentre);
    }
    m_shade->SetSize(w, h);
}

// Meant to run once for each message, because it writes to the history and starts the video; a new
// size goes through PlaceContents alone.
void eScenarioDialog::LayoutContents()
{
    PlaceContents();
    m_button->Show(!m_info.disableCancel);
    if (!m_info.text.empty())
        Scene::MessageHistory().AddMessage(nullptr, Lang::GetText(m_info.text.c_str()));
    if (!m_info.video.empty()) {
        const Scene::eManager* manager = Scene::Manager();
        m_video->Open(VideoPath(m_info.video, manager ? manager->GetLocation().map : std::string()));
        // Second pass: PlaceContents sizes the video only once it is open, which was not yet so in
        // the first call.
        PlaceContents();
        Scene::HiddenSceneFlag() = true;
        m_shade->Show(true);
    }
}

void eScenarioDialog::HideContents()
{
    if (m_text)
        m_text->SetText("");
    if (m_button)
        m_button->Show(false);
    if (m_video)
        m_video->Stop();
    // Cleared at every close, whether or not this message had a video that set it.
    Scene::HiddenSceneFlag() = false;
    if (m_shade)
        m_shade->Show(false);
}

// Opens or closes everything that belongs to a message. The fog mode is pushed once at most and
// popped only if pushed; touchFog is false when a new scene has replaced the stack, so nothing is
// popped from the new one.
void eScenarioDialog::ShowScenario(bool show, bool touchFog)
{
    eEventMessage(eMenuDialogBox::kEventCloseMenuBoxes).Send();
    Show(show);
    GUI::SetKeyboardFocus(show ? this : nullptr);
    if (Scene::IsShutterOn() != show)
        Scene::SetShutter(show);
    if (show) {
        // A camera key held when the message began would scroll on for good:
        // its release goes to the dialog, not to the controller.
        if (eGameControl* control = eGameControl::Instance())
            control->SetCameraKeys(0);
        m_info.Start();
        LayoutContents();
        if (touchFog && !m_fogPushed) {
            Scene::FogModeStack::Push(false);
            m_fogPushed = true;
        }
        return;
    }
    if (touchFog && m_fogPushed) {
        Scene::FogModeStack::Pop();
        m_fogPushed = false;
    }
    HideContents();
    m_info.Finish();
}

void eScenarioDialog::BindEscape()
{
    // The last message may have bound Escape to the other command. With a video Escape cancels the
    // message, without one it opens the game menu.
    UnbindKey(kKeyEscape);
    BindKey(kKeyEscape, m_info.video.empty() ? CommandGameMenu : CommandCancel);
}

// A message with quantMode 0 holds the game from its start to its answer and ignores the pause
// key; with another mode only the key toggles the pause.
void eScenarioDialog::Pause(int reason)
{
    eQuantControl& quants = eQuantControl::Instance();
    bool toggle = false;
    switch (reason) {
    case PauseStart: toggle = m_info.quantMode == 0; break;
    case PauseKey: toggle = m_info.quantMode != 0; break;
    case PauseEnd: toggle = m_info.quantMode == 0; break;
    default: break;
    }
    if (!toggle)
        return;
    // The end only lets go: a message that did not hold the game at its
    // start (another holder had paused it) must not start holding it once
    // answered, or its answer's quant would never run.
    if (reason == PauseEnd) {
        quants.RemovePause(this);
        m_holdsPause = false;
        return;
    }
    // True for any holder's pause. If another holder stopped the game before the message began,
    // this branch adds nothing and m_holdsPause stays false.
    if (quants.IsPaused()) {
        quants.RemovePause(this);
        m_holdsPause = false;
    } else {
        quants.AddPause(this);
        m_holdsPause = true;
        eEventMessage(kEventCutScenePause).Send();
    }
}

void eScenarioDialog::Answer(bool cancel)
{
    if (m_answered)
        return;
    // Set before anything else, since the button, a key, the video's end and the timer can all ask
    // for an answer before the answer event comes back.
    m_answered = 1;
    // Comes before the command is written, so that a quantMode 0 message no longer holds the game
    // when its answer has to run.
    Pause(PauseEnd);
    Interface::eOperation command(cancel ? Interface::eOperation::ShowCutSceneControls
                                         : Interface::eOperation::HideCutSceneControls);
    Interface::WriteCommand(command);
}

void eScenarioDialog::AnswerArrived(bool next)
{
    // Copied before ShowScenario runs m_info.Finish(), so what follows does not depend on what
    // that leaves behind. The message is closed first, so the event and the trigger act with it
    // gone.
    const eTag event = next ? m_info.eventOnNext : m_info.eventOnCancel;
    const eTag trigger = next ? m_info.triggerOnNext : m_info.triggerOnCancel;
    const int quantMode = m_info.quantMode;
    ShowScenario(false, true);
    if (!event.IsEmpty())
        Helper::Events().Raise(Helper::eEventId(event), true, 0.0f);
    if (trigger.IsEmpty())
        return;
    // A trigger needs a message that lets quants run, so a quantMode of 0 is a fatal error in the
    // mission; an event is accepted in both modes.
    if (quantMode == 0) {
        const Scene::eManager* manager = Scene::Manager();
        Core::RaiseFatalErrorFormat(
            "ui_scenario", 347,
            Core::format("can't use trigger respond in non-quant scenario (mission \"%1%\")") %
                (manager ? manager->GetLocation().Text() : std::string()));
    }
    // A tag that matches no trigger is passed over silently.
    if (Helper::eTrigger* found = Helper::Triggers().Find(trigger))
        found->SetOn(true);
}

void eScenarioDialog::OnTimer(int id)
{
    if (id == kResizeTimer) {
        KillTimer(kResizeTimer);
        FollowParent();
        return;
    }
    if (id != kAutoTimer) {
        eDialog::OnTimer(id);
        return;
    }
    // Polls until the scenario's camera is done, then answers as "next". disableCancel is not
    // asked here, nor at the video's end, so a message the player cannot dismiss can still finish.
    if (m_info.IsCameraDone())
        Answer(false);
    else
        SetTimer(kAutoTimer, kAutoStepMs);
}

void eScenarioDialog::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case CommandNext:
        if (!m_info.disableCancel)
            Answer(false);
        break;
    case CommandCancel:
        if (!m_info.disableCancel)
            Answer(true);
        break;
    case CommandPause:
        // The dialog has the keys while a message shows; a pause it does not
        // hold is the page's single-step suspension (a message that began in
        // a step), and the key goes to the page: else nothing could end it
        // and the answer's quant would never run.
        if (!m_holdsPause && eQuantControl::Instance().IsPaused() && Parent())
            Parent()->SendCommand(ePageSingleplayer::CommandPause, Parent());
        else
            Pause(PauseKey);
        break;
    case CommandGameMenu:
        GUI::PushPageHistory("");
        GUI::ShowPage("game_menu", false);
        break;
    case CommandGameSpeed: GUI::CreateTopDialog("game_speed_dialog"); break;
    case CommandVideoEnd: Answer(false); break;
    default: break;
    }
    eDialog::OnCommand(event);
}

void eScenarioDialog::Begin()
{
    // Cleared first, so that a start already handled through the flag in OnCreate is not taken for
    // a pending one later.
    Scene::ScenarioPending() = false;
    // A message still on screen is closed as cancelled, with its cancel event or trigger, before
    // m_info is overwritten.
    if (IsShown())
        AnswerArrived(false);
    // Reopens the way for Answer. m_info must be set before the calls below, as the layout, Pause
    // and BindEscape all read it.
    m_answered = 0;
    m_info = Scene::CurrentScenario();
    ShowScenario(true, true);
    Pause(PauseStart);
    BindEscape();
    SetTimer(kAutoTimer, 0);
}

void eScenarioDialog::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case Scene::kEventScenarioStart: Begin(); return;
    case kEventAnswer:
    case kEventSecondAnswer:
        // An answer that finds no message showing (a second one) does nothing.
        if (IsShown())
            AnswerArrived(message.b != 0);
        return;
    case kEventDesktopResized:
        // Laid out at the next timer pass, once the page and the letterbox
        // took the new size.
        SetTimer(kResizeTimer, 0);
        eDialog::OnEvent(message);
        return;
    case kEventNewScene:
        // Drops the old message without AnswerArrived, so none of its events or triggers reach the
        // new scene.
        Scene::CurrentScenario().Reset();
        Scene::ScenarioPending() = false;
        m_info.Reset();
        // The new scene starts its own fog stack; a message's pause goes.
        m_fogPushed = false;
        eQuantControl::Instance().RemovePause(this);
        m_holdsPause = false;
        KillTimer(kAutoTimer);
        ShowScenario(false, false);
        return;
    default: eDialog::OnEvent(message); return;
    }
}

// Null before the first dialog is made and after the latest one is destroyed, so callers have to
// test it.
eScenarioDialog* ScenarioDialog()
{
    return g_dialog;
}

void RegisterScenarioDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseScenarioDialog()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
