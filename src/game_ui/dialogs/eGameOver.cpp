/*
 * Stores and announces the outcome of a mission and builds the bar and the dialog that show it.
 * SetGameResult writes the result into the scene's progress, and the dialog's title is read from
 * there, so the result has to be set before ShowGameOverDialog. The outro and statistics come from
 * the mission's own record instead. Bar and dialog don't depend on each other.
 */
#include "game_ui/dialogs/eGameOver.h"

#include "core/eEventMessage.h"
#include "data/eText.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eDesktop.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eFocus.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "profile/eGameProgress.h"
#include "render/text/eTextWrap.h"
#include "scene/eSceneValues.h"

namespace GameControl {

namespace {

constexpr int32_t kCommandCompleted = 262;
constexpr int32_t kCommandFailed = 263;
constexpr int32_t kBoxCancel = 4;

// The bar's pictures, normalised once.
const std::string& Picture(int which)
{
    static const std::string folder = [] {
        std::string text = "/interface/scene/controlbar/";
        IO::NormalizePath(text);
        return text;
    }();
    static const std::string names[3] = {folder + "bkg_complete_left", folder + "bkg_complete_tile",
                                         folder + "bkg_complete_right"};
    return names[which];
}

} // namespace

// Construction leaves the result unused; the box has no content until Build gets the record.
eGameOverDlg::eGameOverDlg(const User::eMissionResult& result)
{
    (void)result;
}

void eGameOverDlg::Build(const User::eMissionResult& result)
{
    GUI::eMenuSkinScope skin(true);
    OnCreate();
    SetFadeShown(true);
    ShowFade();
    // A stored result other than 1 reads as failed, an unset one included.
    SetTitle(Lang::GetText(Scene::GameProgress().result == 1 ? "gameover/mission_completed"
                                                             : "gameover/mission_failed"));
    eDialog* button = AddButton(Lang::GetText("button/continue"), kBoxCancel);
    const std::string style = GetSkinText(2);
    // Only the outro is wrapped here; the statistics keep their own line breaks.
    std::string text = Text::WrapLines(result.outro, style.c_str(), kOutroWidth, 1, false);
    if (!result.stat.empty())
        text += "\n\n" + result.stat;
    SetText(text);
    if (button)
        GUI::SetKeyboardFocus(button);
    if (eDialog* parent = Parent()) {
        parent->RemoveChild(this);
        parent->AddChild(this);
    }
}

bool SetGameResult(bool won, const std::string& text)
{
    const int32_t result = won ? 1 : 2;
    if (Scene::GameProgress().result == result)
        return false;
    // Stored before it is sent, so that a receiver reading the progress already finds the new
    // result.
    Scene::GameProgress().result = result;
    eEventMessage(kEventGameResult, 0, won ? 1 : 0, eEventMessage::FromPointer(text.c_str())).Send();
    return true;
}

std::string GameResultText(const eEventMessage& message)
{
    const char* text = eEventMessage::ToPointer<const char>(message.c);
    return text ? std::string(text) : std::string();
}

// On a page 600 high, a right-edge dialog ending at 100 gives 105, and one ending at 300 no longer
// counts. The bar itself is skipped by name, or one still in place would push its successor down.
int32_t GameOverBarTop(const eDialog* page)
{
    int32_t top = 0;
    const int32_t half = page->Height() / 2;
    for (const eDialog* child : page->Children()) {
        if (child->Name() == "map" || child->Name() == kGameOverBarName)
            continue;
        const int32_t bottom = child->Y() + child->Height();
        if (child->X() + child->Width() >= page->Width() && bottom < half)
            top = std::max(top, bottom + 5);
    }
    return top;
}

void BuildGameOverBar(eDialog* page, bool won)
{
    if (eDialog* old = page->FindDialog(kGameOverBarName))
        old->Destroy();
    const int32_t top = GameOverBarTop(page);
    eDialog* bar = GUI::NewDialog(page, {0, 0}, {0, 0});
    bar->SetName(kGameOverBarName);
    eTextbutton* button = nullptr;
    {
        GUI::eMenuSkinScope skin(true);
        button = GUI::NewTextButton(bar, Lang::GetText(won ? "button/completed" : "button/failed"), {0, 0});
    }
    button->SetName(won ? "completed" : "failed");
    // The click goes to the page, not to the bar, so the page has to handle both commands.
    button->MapNotify(page, eButton::kNotifyClick, won ? kCommandCompleted : kCommandFailed);
    button->SetSkinner(&GUI::eMenuButtonSkinner::Light());
    ePictureDialog* left = GUI::NewPictureDialog(bar, Picture(0), {0, 0});
    ePictureDialog* tile = GUI::NewPictureDialog(bar, Picture(1), {left->X() + left->Width(), 0});
    // The right picture starts where the tile ends, so the tile needs its final width before that
    // one is placed.
    tile->SetSize(button->Width(), tile->GetNaturalSize().y);
    tile->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    // Moved from the bar into the tile, which makes its position relative to the tile: a button 30
    // high in a tile 40 high sits at 5.
    bar->RemoveChild(button);
    tile->AddChild(button);
    button->SetPosition(0, (tile->Height() - button->Height()) / 2);
    GUI::NewPictureDialog(bar, Picture(2), {tile->X() + tile->Width(), 0});
    bar->SetSize(-1, -1);
    bar->SetPosition(eDialog::kFarEdge, top);
}

eGameOverDlg* ShowGameOverDialog(const std::string& mission)
{
    GUI::eMenuSkinScope skin(true);
    GUI::eDesktop* desktop = GUI::GetDesktop();
    // The old dialog goes even when the mission has no outro and nothing replaces it.
    if (desktop)
        if (eDialog* old = desktop->FindDialog(kGameOverDialogName))
            old->Destroy();
    const User::eMissionResult& record = User::GetMissionResult(mission);
    if (record.outro.empty())
        return nullptr;
    // Sent before the new box exists, since that is a menu box too and could be closed by the same
    // event.
    eEventMessage(eMenuDialogBox::kEventCloseMenuBoxes).Send();
    auto* dialog = new eGameOverDlg(record);
    dialog->Build(record);
    dialog->SetButtonBarX(eDialog::kCentre);
    dialog->SetName(kGameOverDialogName);
    dialog->SetSize(-1, -1);
    dialog->SetPosition(eDialog::kCentre, eDialog::kCentre);
    return dialog;
}

} // namespace GameControl
