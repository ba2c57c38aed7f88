/*
 * Shows progress while a scene is loaded or saved, driven by events sent during that work. The
 * detector hears the begin event and, by the current mode, creates the full-screen loading screen
 * or the saving box. From then on the shared template base handles the events: a step may update
 * and redraw the bar, and the end event destroys the dialog. Share and mode come from
 * Scene::LoadingProgress(), the step text from the message itself. Drawing and message pumping go
 * through two replaceable hooks.
 */
#include "game_ui/frontend/eSceneIODialog.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "core/eMainLoop.h"
#include "core/eTags.h"
#include "data/eText.h"
#include "device/eDeviceMedia.h"
#include "device/eWindowMain.h"
#include "game_ui/frontend/eMenuDialogBox.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eGUI.h"
#include "gui/eGUICursor.h"
#include "gui/eGroup.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"
#include "io/eRepository.h"
#include "render/eRenderDevice.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eLoadingProgress.h"
#include "scene/eSceneTips.h"

#include <algorithm>
#include <cmath>

namespace FrontEnd {

namespace {

constexpr int kBarHeight = 32;
// Opaque white: the bar's picture is drawn tinted with it.
constexpr uint32_t kBarColour = 0xFFFFFFFFu;
constexpr const char* kBarPicture = "/interface/pages/common/progress_bar";
constexpr int kCursorBusy = 1;
constexpr int kLogChannel = 1;

void RedrawDesktop()
{
    // The scene is half built while this draws: only the screens over it show.
    bool& hidden = Scene::HiddenSceneFlag();
    // The old value is put back instead of false, so a scene that was already hidden stays hidden
    // after the redraw.
    const bool was = hidden;
    hidden = true;
    GUI::RenderNow();
    hidden = was;
}

void PumpMainWindow()
{
    // No window (a test, a tool): nothing to take.
    if (Device::GetMainWindow() != 0)
        Device::MainWindow().PumpMessage();
}

bool StartedFromBriefing()
{
    // Without a manager the answer is false, which gives the full screen with picture and tip.
    const Scene::eManager* manager = Scene::Manager();
    return manager && manager->frontEndMark;
}

} // namespace

eSceneIOServices& SceneIOServices()
{
    // One set of hooks for the process, returned by reference so that a caller can replace them.
    // Either may be null; the places that use them test first.
    static eSceneIOServices services{&RedrawDesktop, &PumpMainWindow};
    return services;
}

// ---- the template

template <class T>
eProgressBar* eSceneIODialog<T>::MakeBar(eDialog* parent)
{
    // Made with new and not through the dialog factory, so OnCreate is called by hand. The bar
    // spans the parent's width at its lower edge: in a parent 768 high it starts at 736.
    auto* bar = new eProgressBar();
    bar->OnCreate();
    bar->SetParent(parent);
    bar->SetSize(parent->Width(), kBarHeight);
    bar->SetPosition(0, parent->Height() - kBarHeight);
    bar->SetColor(kBarColour);
    bar->SetFlagBits(eDialog::FlagFrame, false);
    bar->SetSkinner(parent);
    bar->SetMaximum(1.0f);
    bar->SetValue(0.0f);
    // The check needs the file extension, while SetPicture takes the path without it. If the file
    // is missing, the bar simply gets no picture.
    if (IO::Repository::Exists(std::string(kBarPicture) + ".tga"))
        bar->SetPicture(0, kBarPicture, 0);
    return bar;
}

template <class T>
void eSceneIODialog<T>::OnCreate()
{
    GUI::SetCursorId(kCursorBusy);
    T::OnCreate();
    this->Subscribe(Scene::kEventProgressStep);
    this->Subscribe(Scene::kEventProgressEnd);
    // Below any real share, so the first step counts as a large jump: even a share of 0 gives (0 +
    // 1) * 100 = 100 points.
    m_shown = -1.0f;
}

template <class T>
void eSceneIODialog<T>::OnEvent(eEventMessage& message)
{
    if (message.id == Scene::kEventProgressEnd) {
        this->Destroy();
        return;
    }
    if (message.id != Scene::kEventProgressStep) {
        T::OnEvent(message);
        return;
    }
    // Before the first redraw there is no time to measure: the counter's own
    // value times 1000 would overflow on a machine up for months.
    bool due = m_lastRedraw == 0;
    if (!due) {
        // The ticks become microseconds and then seconds, the unit of m_interval. At 10000 ticks
        // per ms, 2500000 ticks give 250000 and so 0.25 s. The lower bound of 1 prevents a
        // division by zero.
        const int64_t elapsed = ClockNow() - m_lastRedraw;
        due = double(elapsed * 1000 / std::max<int64_t>(1, TicksPerMs())) * 0.000001 >= double(m_interval);
    }
    if (due) {
        const Scene::eLoadingProgress& progress = Scene::LoadingProgress();
        const float fraction = std::min(1.0f, progress.fraction);
        // While saving, the redraw interval follows the pace. From an interval of 0.2 s, a move
        // from 0.400 to 0.403 is 0.3 points and doubles it to 0.4; a move from 0.40 to 0.48 is 8
        // points and halves it, though never below kMinInterval. Other modes stay at kMinInterval.
        const float points = (fraction - m_shown) * 100.0f;
        float candidate = m_interval;
        if (points < 0.5f)
            candidate = m_interval * 2.0f;
        else if (points > 5.0f)
            candidate = std::max(m_interval * 0.5f, kMinInterval);
        m_shown = fraction;
        m_interval = progress.mode == Scene::eLoadingProgress::Saving ? candidate : kMinInterval;
        if (m_bar)
            m_bar->SetValue(fraction);
        // The message carries a pointer to a text key, which is looked up before display. A null
        // pointer keeps the old label, and so does a step that comes before a redraw is due.
        if (m_label)
            if (const char* text = eEventMessage::ToPointer<const char>(message.a))
                m_label->SetText(Lang::GetText(text));
        if (SceneIOServices().redraw)
            SceneIOServices().redraw();
        // Taken after drawing, so the time the redraw itself needs does not count towards the next
        // interval.
        m_lastRedraw = ClockNow();
    }
    // Runs on each step, also when no redraw was due, so window messages are still taken between
    // redraws.
    if (SceneIOServices().pump)
        SceneIOServices().pump();
}

template <class T>
void eSceneIODialog<T>::Detach()
{
    // Undoes the busy cursor set in OnCreate, however the dialog comes to be closed.
    GUI::ResetCursorId();
    T::Detach();
}

// The template's bodies live in this source file, so each base it is used with needs an
// instantiation here; a further one would fail to link without its own line.
template class eSceneIODialog<eDialog>;
template class eSceneIODialog<eMenuDialogBox>;

// ---- the loading screen

void eSceneLoadGame::OnCreate()
{
    SetFlagBits(FlagOwnSkinner, true);
    GUI::eDesktop* desktop = GUI::GetDesktop();
    // The size must be settled first, since the picture, bar, label and tip are all placed from
    // it.
    if (desktop)
        SetSize(desktop->Width(), desktop->Height());
    // A bare screen has only the bar and the step text: no background fill, picture or tip.
    const bool bare = StartedFromBriefing();
    if (!bare)
        SetFillBackground(true);
    eSceneIODialog<eDialog>::OnCreate();
    SetModal(true);

    const Scene::eManager* manager = Scene::Manager();
    std::string path = manager ? manager->GetMapPath() : std::string();
    bool own = true;
    // An empty or missing map picture is replaced by the splash, and the cleared flag selects the
    // other way of sizing below.
    if (path.empty() || !IO::Repository::Exists(path)) {
        path = kSplash;
        own = false;
    }
    if (!bare) {
        m_picture = path;
        ePictureDialog* picture = GUI::NewPictureDialog(this, path, {0, 0});
        const Point2i size = picture->GetPictureSize();
        // The larger of the two ratios is used, so no edge stays uncovered. A 1024 x 1024 picture
        // on a 1600 x 900 screen has ratios 1.56 and 0.88; it becomes 1600 x 1600, and centring
        // cuts 350 off both top and bottom. The size test also keeps zero out of the divisions.
        if (own && size.x > 0 && size.y > 0) {
            // Covers the screen, keeping its aspect.
            const float scale = std::max(float(Width()) / float(size.x), float(Height()) / float(size.y));
            picture->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
            picture->SetSize(int(float(size.x) * scale), int(float(size.y) * scale));
            picture->SetPosition(kCentre, kCentre);
            GUI::CreateDialog("shutter_dialog", picture);
        } else if (Width() < size.x || Height() < size.y) {
            // A picture larger than the screen in either direction is fitted to it exactly,
            // without keeping its aspect; a smaller one is centred at its own size.
            picture->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
            picture->SetSize(Width(), Height());
        } else {
            picture->SetSize(size.x, size.y);
            picture->SetPosition(kCentre, kCentre);
        }
    }
    m_bar = MakeBar(this);
    m_label = GUI::NewStaticText(this, std::string(), {10, 0});
    m_label->SetSkinner(this);
    m_label->SetSize(m_bar->Width(), -1);
    // Centres the text on the bar: with the bar at 736 and 32 high, a label 12 high goes to 746.
    m_label->SetPosition(10, m_bar->Y() + (m_bar->Height() - m_label->Height()) / 2);

    // Leaves before the skin is switched, so SelectSkin and RestoreSkin below stay paired.
    if (bare)
        return;
    int previous = -1;
    GUI::SelectSkin(previous, "main_menu_skin");
    eTags tags;
    // The tip is picked by these tags: the kind of game and, if the location names one, the
    // mission.
    tags.Insert(eTag(Core::IsNetworkGame() ? "multi" : "single"));
    if (manager && !manager->GetLocation().mission.empty())
        tags.Insert(eTag(manager->GetLocation().mission));
    if (eDialog* tip = GUI::CreateDialog("tip_dialog", this)) {
        const std::string text = Scene::PickTip(tags);
        tip->SetText(text);
        tip->SetPosition(kCentre, Height() - tip->Height() - kTipBottom);
        Core::eLogStream line(kLogChannel);
        line << "Tip: " << text;
        line.EndLine();
    }
    GUI::RestoreSkin(previous);
}

void eSceneLoadGame::OnEvent(eEventMessage& message)
{
    // Logged before the base call, because that call destroys the dialog on this event. Afterwards
    // only the message is looked at before returning.
    if (message.id == Scene::kEventProgressEnd) {
        Core::eLogStream line(kLogChannel);
        line << "Loading done";
        line.EndLine();
    }
    eSceneIODialog<eDialog>::OnEvent(message);
    if (message.id != Scene::kEventProgressStep)
        return;
    // The log follows each new step text, with the share done.
    if (const char* text = eEventMessage::ToPointer<const char>(message.a); text && m_lastText != text) {
        m_lastText = text;
        // Rounded to the nearest whole number, so a share of 0.456 is logged as 46%. Logging does
        // not wait for a redraw to be due.
        const int percent = int(std::lround(std::min(1.0f, Scene::LoadingProgress().fraction) * 100.0f));
        Core::eLogStream line(kLogChannel);
        line << "Loading " << std::to_string(percent) << "%: " << m_lastText;
        line.EndLine();
    }
    if (!m_music)
        return;
    // Cleared at the first step event, so the theme is started once and not again with each step.
    m_music = false;
    Device::Media::Stop(std::string(), 0.0f);
    Device::Media::Play(kTheme, kMusicChannel, 0.0f, true);
}

void eSceneLoadGame::Detach()
{
    Device::Media::Stop(kTheme, kThemeFade);
    // Looked up by name because it may not exist: a bare screen has none, and its creation can
    // fail.
    if (eDialog* tip = FindDialog("tip_dialog"))
        tip->Destroy();
    eSceneIODialog<eDialog>::Detach();
}

const GUI::eStyleValue& eSceneLoadGame::GetValue(const eDialog* dialog, int key)
{
    (void)dialog;
    // The background is opaque black: a fill blends, so a colour of 0
    // would leave the previous frame showing around the picture.
    static const GUI::eStyleValue background{int32_t(0xFF000000u), std::string()};
    // The values are static because the function returns a reference, which has to stay valid
    // after the call. Keys other than 0, 1 and 2 get the empty value.
    static const GUI::eStyleValue face{int32_t(0xFF505050u), std::string()};
    static const GUI::eStyleValue text{0, "f(arial_hq)s(8)c(200 200 200)"};
    static const GUI::eStyleValue none{};
    return key == 0 ? background : key == 1 ? face : key == 2 ? text : none;
}

// ---- the saving box

class eSceneEditorIODialog : public eSceneIODialog<eMenuDialogBox>
{
public:
    static constexpr int kWidth = 600, kHeight = 120, kMargin = 20;

    const char* GetClassName() const override { return "eSceneEditorIODialog"; }
    void OnCreate() override
    {
        eSceneIODialog<eMenuDialogBox>::OnCreate();
        // Falls back on the box itself, so the label and bar have a parent even without a client
        // dialog.
        eDialog* client = Client() ? Client() : this;
        int previous = -1;
        GUI::SelectSkin(previous, "main_menu_skin");
        m_label = GUI::NewStaticText(client, std::string(), {kMargin, 25});
        m_label->SetSkinner(this);
        m_label->SetSize(kWidth - 2 * kMargin, -1);
        // Built by hand, since MakeBar would give a bar of full width at the parent's lower edge.
        // This one goes under the label, 600 - 2 * 20 = 560 wide; with a label 14 high it sits at
        // 25 + 14 + 10 = 49.
        m_bar = new eProgressBar();
        m_bar->OnCreate();
        m_bar->SetParent(client);
        m_bar->SetSize(kWidth - 2 * kMargin, 10);
        m_bar->SetPosition(kMargin, m_label->Y() + m_label->Height() + 10);
        m_bar->SetColor(0xFF7F0000u);
        m_bar->SetFlagBits(FlagFrame, true);
        m_bar->SetMaximum(1.0f);
        GUI::RestoreSkin(previous);
        LayoutBox();
    }
    // Added after the box's own operations.
    virtual void LayoutBox()
    {
        // The client gets its size first, so that Layout works with the final measures.
        if (Client())
            Client()->SetSize(kWidth, kHeight);
        Layout();
    }
};

namespace {

eDialog* MakeLoadGame() { return new eSceneLoadGame(); }
eDialog* MakeSaveBox() { return new eSceneEditorIODialog(); }
GUI::eDialogRecord g_loadRecord{"scene_load_game", &MakeLoadGame};
GUI::eDialogRecord g_saveRecord{"scene_editor_io_progress_box", &MakeSaveBox};
std::unique_ptr<eSceneIODetector> g_detector;

} // namespace

// ---- the detector

eSceneIODetector::eSceneIODetector()
{
    Subscribe(Scene::kEventProgressBegin);
}

void eSceneIODetector::OnEvent(eEventMessage& message)
{
    // Without a render device (a load in a tool, or one made device-less)
    // nothing could show a screen, and its pictures cannot be made.
    if (message.id != Scene::kEventProgressBegin || !GUI::GetDesktop() || !RenderDevice())
        return;
    // The mode at the begin event decides the dialog; any other mode creates nothing and skips the
    // redraw.
    const int mode = Scene::LoadingProgress().mode;
    if (mode == Scene::eLoadingProgress::Loading) {
        GUI::CreateTopDialog("scene_load_game");
    } else if (mode == Scene::eLoadingProgress::Saving) {
        int previous = -1;
        GUI::SelectSkin(previous, "main_menu_skin");
        eDialog* dialog = GUI::CreateTopDialog("scene_editor_io_progress_box");
        GUI::RestoreSkin(previous);
        // The cast also covers a failed creation: a null dialog gives a null box, and no title is
        // set.
        if (auto* box = dynamic_cast<eMenuDialogBox*>(dialog))
            box->SetTitle(Lang::GetText("save_load_game/save_progress"));
    } else {
        return;
    }
    // Draws at once, so the new dialog is visible before the first step event arrives.
    if (SceneIOServices().redraw)
        SceneIOServices().redraw();
}

void RegisterSceneIODialogs()
{
    GUI::RegisterDialog(g_loadRecord);
    GUI::RegisterDialog(g_saveRecord);
    // Created after the records, which it needs by name, and only once, so a repeated call does
    // not add a second listener.
    if (!g_detector)
        g_detector = std::make_unique<eSceneIODetector>();
}

void ReleaseSceneIODialogs()
{
    // Goes first, so that no begin event can ask for a dialog whose record has already been
    // removed.
    g_detector.reset();
    GUI::UnregisterDialog(g_saveRecord);
    GUI::UnregisterDialog(g_loadRecord);
}

} // namespace FrontEnd
