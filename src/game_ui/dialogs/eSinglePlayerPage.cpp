#include "game_ui/dialogs/eSinglePlayerPage.h"

#include "core/eEventMessage.h"
#include "game_ui/control/eSceneControl.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/frontend/eMainMenus.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/ePages.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneClippers.h"

namespace FrontEnd {

namespace {
constexpr int32_t kKeyEscape = int32_t(0x80000000u | 0x01u);

eSinglePlayerPage*& Live()
{
    static eSinglePlayerPage* page = nullptr;
    return page;
}

void LookAt(const Vector3& point)
{
    if (Live() && Live()->View())
        Live()->View()->LookAt(point);
}

eDialog* MakePage() { return new eSinglePlayerPage(); }
GUI::eDialogRecord g_record{"singleplayer", &MakePage};
} // namespace

eSinglePlayerPage::eSinglePlayerPage() = default;
eSinglePlayerPage::~eSinglePlayerPage()
{
    if (Live() == this)
        Live() = nullptr;
}

void eSinglePlayerPage::OnCreate()
{
    eDialogPage::OnCreate();
    m_view = std::make_unique<eSceneView>();
    if (GUI::eDesktop* desktop = GUI::GetDesktop())
        m_view->SetRect(0, 0, desktop->Width(), desktop->Height());
    Live() = this;
    eSceneControl::SetCaptureDialog(this);
    Scene::ClipperServices().lookAt = &LookAt;
    BindKey(kKeyEscape, kCommandMenu);
    Subscribe(kEventLeaveMission);
    Subscribe(kEventRestartMission);
}

void eSinglePlayerPage::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandMenu) {
        GameMenuMode() = 0;
        GUI::PushPageHistory("");
        GUI::ShowPage("game_menu", false);
        return;
    }
    eDialogPage::OnCommand(event);
}

void eSinglePlayerPage::OnEvent(eEventMessage& message)
{
    if (message.id == kEventLeaveMission) {
        if (Scene::eManager* manager = Scene::Manager())
            manager->Unload();
        while (GUI::PageHistorySize() > 0)
            GUI::PopPageHistory();
        GUI::ShowPage("main", true);
        return;
    }
    if (message.id == kEventRestartMission) {
        if (Scene::eManager* manager = Scene::Manager()) {
            const Scene::eLocation location = manager->GetLocation();
            manager->Start(location.map, location.mission, location.folder, true);
        }
        return;
    }
    eDialogPage::OnEvent(message);
}

void eSinglePlayerPage::Detach()
{
    if (Scene::ClipperServices().lookAt == &LookAt)
        Scene::ClipperServices().lookAt = nullptr;
    m_view.reset();
    if (Live() == this) {
        Live() = nullptr;
        eSceneControl::SetCaptureDialog(nullptr);
    }
    eDialogPage::Detach();
}

eSceneView* BattleSceneView()
{
    return Live() ? Live()->View() : nullptr;
}

void CloseBattlePage()
{
    if (eSinglePlayerPage* page = Live())
        page->Destroy();
}

void RegisterSinglePlayerPage()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseSinglePlayerPage()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace FrontEnd
