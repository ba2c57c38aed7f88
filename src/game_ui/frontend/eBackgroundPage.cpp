/*
 * Shows the current location's background behind the menu and remembers, as text, what it applied.
 * OnCreate makes the video and picture once, while CreateDialogs rebuilds the logo and text lines
 * around them and can run again after a resize. Update compares the location with the remembered
 * strings to decide what to replace. m_hasPrevious tells whether those strings count; when it is
 * false they are treated as empty.
 */
#include "game_ui/frontend/eBackgroundPage.h"

#include "core/eFormat.h"
#include "core/eVersion.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/frontend/eGUIMedia.h"
#include "game_ui/frontend/eMenuPage.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eNavigation.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"

namespace FrontEnd {

namespace {
constexpr int32_t kEventExit = 4;
constexpr int32_t kEventDesktopResized = 136;
constexpr int kFitCover = 2;
constexpr uint32_t kMouseTarget = 0x4;

eDialog* MakeBackground() { return new eBackgroundPage(); }
GUI::eDialogRecord g_backgroundRecord{"dp_background", &MakeBackground};

// Takes the dialog out of hit testing, so the background does not catch the mouse in place of the
// page above it.
void Unhittable(eDialog* dialog)
{
    dialog->SetInputFlag(eDialog::InputHitTest, false);
}
} // namespace

eBackgroundPage::~eBackgroundPage() = default;

void eBackgroundPage::OnCreate()
{
    GUI::eMenuSkinScope skin(true);
    eDialog::OnCreate();
    (void)kMouseTarget;
    Unhittable(this);
    m_video = eVideoDialog::Make(this, {0, 0}, {0, 0});
    m_video->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    m_video->SetLoop(true);
    Unhittable(m_video);
    m_picture = GUI::NewPictureDialog(this, "", {0, 0});
    m_picture->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    Subscribe(kEventExit);
    Subscribe(kEventForgetLocation);
    Subscribe(kEventDesktopResized);
    CreateDialogs();
}

void eBackgroundPage::Fit(eDialog* dialog)
{
    // A closed video is shrunk to nothing. Update reads the size 0 by 0 as a sign that no video is
    // on show.
    if (dialog == m_video && !m_video->IsOpen()) {
        m_video->SetSize(0, 0);
        return;
    }
    if (auto* picture = dynamic_cast<ePictureDialog*>(dialog))
        picture->FitToParent(kFitCover, {0, 0});
}

void eBackgroundPage::CreateDialogs()
{
    GUI::eMenuSkinScope skin(true);
    if (const GUI::eDesktop* desktop = GUI::GetDesktop(); desktop && Size() != desktop->Size())
        SetSize(desktop->Width(), desktop->Height());
    // The video and picture are detached first, since DestroyChildren would otherwise take them
    // along and leave m_video and m_picture dangling. The logo, notice and version are made anew
    // below.
    m_video->SetParent(nullptr);
    m_picture->SetParent(nullptr);
    DestroyChildren();
    m_video->SetParent(this);
    Fit(m_video);
    m_picture->SetParent(this);
    Fit(m_picture);

    std::string logo = kLogo;
    IO::NormalizePath(logo);
    m_logo = GUI::NewPictureDialog(this, logo, {0, 0});
    m_logo->SetName("logo");
    m_logo->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    m_logo->SetSize(-1, -1);
    Locate(m_logo, 30, 30);
    // Hidden until Update has read from the location whether it should show.
    m_logo->Show(false);

    m_notice = GUI::NewMenuText(this, MenuText("copyright_string"), GUI::Placement::At({0, 0}));
    m_notice->SetName("notice");
    // The version line starts where the notice ends. On a page 768 high with a notice 30 high, the
    // notice is at 768 - 30 - 20 = 718 and the version at 748.
    m_notice->SetPosition(0, Height() - m_notice->Height() - 20);
    const std::string version =
        Core::format("<s(8)c(120 120 120)f(arial_hq)>%1% (%2%)") % MenuText("product_name") % Core::GetVersionText();
    m_version = GUI::NewMenuText(this, version, GUI::Placement::At({0, m_notice->Y() + m_notice->Height()}));
    m_version->SetName("version");
    m_notice->Show(false);
    m_version->Show(false);
}

void eBackgroundPage::Update()
{
    const GUI::Navigation::eDP_Location* location = GUI::Navigation::Current();
    if (!location)
        return;
    m_logo->Show(location->enableLogo);
    m_notice->Show(location->enableCopyright);
    m_version->Show(location->enableCopyright);
    // During a game only the visibility of the logo and lines follows the location; the scene,
    // pictures and media are left alone.
    if (GameControl::IsGameRunning())
        return;
    const GUI::Navigation::eLocationSection& now = location->background;
    // The old values are copied before the members are overwritten, because the comparisons below
    // need both.
    const std::string before = m_hasPrevious ? m_appliedScene : std::string();
    const std::string picturesBefore = m_hasPrevious ? m_appliedPicture : std::string();
    const std::string videoBefore = m_hasPrevious ? m_appliedVideo : std::string();
    m_hasPrevious = true;
    m_appliedScene = now.scene;
    m_appliedPicture = now.picture;
    m_appliedVideo = now.video;

    if (now.scene != before || Scene::GetScene())
        if (Scene::eManager* manager = Scene::Manager())
            manager->Unload();
    // A scene that is still there after the step above takes the place of picture and video.
    if (Scene::GetScene()) {
        m_picture->RemoveAnimation(0);
        m_video->Stop();
    } else {
        // The picture is set when its name changed or slot 0 holds nothing. An empty name leaves
        // the present picture standing.
        if ((now.picture != picturesBefore || !m_picture->FindAnimation(0)) && !now.picture.empty()) {
            m_picture->SetPicture(0, now.picture, 0);
            m_picture->SetSize(-1, -1);
            Fit(m_picture);
        }
        if (now.video != videoBefore || m_video->Size() == Point2i{0, 0}) {
            m_video->Stop();
            if (!now.video.empty()) {
                // With a video, slot 0 gets kVideoPicture instead of the location's own picture,
                // while m_appliedPicture keeps the location's name. A later Update with the same
                // names therefore leaves both running.
                m_picture->SetPicture(0, kVideoPicture, 0);
                m_video->Open(now.video);
                m_video->SetSize(-1, -1);
                Fit(m_video);
                m_picture->SetSize(-1, -1);
                Fit(m_picture);
            }
        }
    }
    if (GUI::eMedia* media = GUI::eMedia::Instance()) {
        if (now.media)
            media->SetCurrent(now.media.get());
        else
            media->StopCurrent(false);
    }
}

void eBackgroundPage::CloseScene()
{
    // A second call finds nothing applied and only stops the media clip.
    if (m_hasPrevious) {
        m_hasPrevious = false;
        m_appliedPicture.clear();
        m_appliedVideo.clear();
        m_appliedScene.clear();
        m_picture->RemoveAnimation(0);
        m_video->Stop();
        // While a game runs the loaded scene is the game's own and must not be unloaded from here.
        if (!GameControl::IsGameRunning())
            if (Scene::eManager* manager = Scene::Manager())
                manager->Unload();
    }
    if (GUI::eMedia* media = GUI::eMedia::Instance())
        media->StopCurrent(false);
}

void eBackgroundPage::OnEvent(eEventMessage& message)
{
    switch (message.id) {
    case kEventExit:
        CloseScene();
        Destroy();
        return;
    case kEventDesktopResized:
        // CreateDialogs leaves the new logo and text lines hidden, so Update has to follow it.
        CreateDialogs();
        // The same video starts again in its new size.
        Update();
        return;
    // Nothing on screen changes yet; the next Update compares against empty strings.
    case kEventForgetLocation: m_hasPrevious = false; return;
    default: return;
    }
}

void RegisterMenuPages()
{
    GUI::RegisterDialog(g_backgroundRecord);
}

void ReleaseMenuPages()
{
    // The page goes before the record that describes its class.
    ReleaseBackgroundPage();
    GUI::UnregisterDialog(g_backgroundRecord);
}

} // namespace FrontEnd
