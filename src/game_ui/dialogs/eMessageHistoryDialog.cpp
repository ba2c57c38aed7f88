/*
 * Builds and drives the window that lists recent messages, created by name through the record
 * handed to the GUI's dialog factory. OnCreate lays out the frame and keeps its client area, which
 * Rebuild empties and refills from the scene's history. A change of the history rebuilds the lines
 * only while the window is visible, and becoming visible rebuilds them too, so a hidden window
 * does no layout work and still opens up to date.
 */
#include "game_ui/dialogs/eMessageHistoryDialog.h"

#include "core/eEventMessage.h"
#include "data/eText.h"
#include "game_ui/dialogs/eTalkDialogs.h"
#include "game_ui/frontend/eFrameView.h"
#include "gui/eButton.h"
#include "gui/eDialogEvents.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eSkinner.h"
#include "scene/battle/eMessageHistory.h"

#include <vector>

namespace GameControl {

namespace {

constexpr int kHistoryStyle = 2;

eDialog* MakeHistory()
{
    auto* dialog = new eMessageHistoryDialog();
    dialog->SetName("message_history");
    return dialog;
}
GUI::eDialogRecord g_record{"message_history", &MakeHistory};

} // namespace

GUI::eStaticSkinner* eMessageHistoryDialog::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eMessageHistoryDialog::InitSkinKeys);
    return &skinner;
}

void eMessageHistoryDialog::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    skinner.AddTextStyleKey(kHistoryStyle, "message_history/text_style");
}

// The history text style comes from this window whichever dialog asks. For other keys a different
// dialog is answered from its own skin, and null or this window from the window's.
const GUI::eStyleValue& eMessageHistoryDialog::GetValue(const eDialog* dialog, int key)
{
    if (key == kHistoryStyle || !dialog || dialog == this)
        return GetStaticSkinValue(key);
    return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
}

void eMessageHistoryDialog::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputHitTest, false);
    eFrameView* frame =
        eFrameView::NewWindow(this, {kClientWidth, kClientHeight}, Lang::GetText("message_history/title"));
    frame->AttachDragBar();
    if (ePicturebutton* close = frame->CloseButton()) {
        close->Show(true);
        close->MapNotify(this, 3, kCommandClose);
    }
    const Point2i border = frame->BorderSize();
    frame->SetBorderSize({border.x + 10, border.y + 10});
    frame->SetInputFlag(InputHitTest, false);
    m_client = frame->ClientDialog();
    m_client->SetInputFlag(InputHitTest, false);
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    Show(false);
    Subscribe(kEventSceneLoaded);
    Subscribe(kEventToggle);
    Subscribe(kEventShutter);
    Subscribe(Scene::kEventMessageHistoryChanged);
}

void eMessageHistoryDialog::Rebuild()
{
    if (!m_client)
        return;
    m_client->DestroyChildren();
    const std::vector<Scene::eMessageInfo>& messages = Scene::MessageHistory().Messages();
    std::vector<ePictureDialog*> lines;
    int offset = 0;
    int total = 0;
    bool early = false;
    // The walk runs from newest to oldest, so a cut drops the oldest. Three lines of 150 give
    // totals of 150, 305 and 460: the third passes 400 and ends the loop, but it is already in the
    // list and stays.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        ePictureDialog* line = GUI::NewPictureDialog(m_client, "", {0, 0});
        line->SetSize(m_client->Width(), m_client->Height());
        LayoutTalkLine(*line, *this, it->text, it->author, it->portrait);
        lines.push_back(line);
        total = offset + line->Height();
        if (total > kClientHeight) {
            early = true;
            break;
        }
        offset = total + 5;
    }
    // A cut list takes its exact height, 460 in that case. A complete one gets 400, or 5 more than
    // its own height once that reaches 395, so 398 gives 403.
    const int height = early ? total : (total >= kClientHeight - 5 ? total + 5 : kClientHeight);
    m_client->SetSize(m_client->Width(), height);
    const Point2i natural = GetNaturalSize();
    SetSize(natural.x, natural.y);
    // The oldest shown at the top, the newest at the bottom.
    int y = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        (*it)->SetPosition(0, y);
        y += (*it)->Height() + 5;
    }
}

void eMessageHistoryDialog::OnEvent(eEventMessage& message)
{
    eDialog::OnEvent(message);
    switch (message.id) {
    case kEventShutter:
        if (IsEnabled())
            SetVisible(message.a == 0);
        break;
    case kEventToggle: Show(!IsShown()); break;
    // The lines show the previous scene's messages, so they go as well as the window.
    case kEventSceneLoaded:
        Show(false);
        if (m_client)
            m_client->DestroyChildren();
        break;
    case Scene::kEventMessageHistoryChanged:
        if (IsVisible())
            Rebuild();
        break;
    default: break;
    }
}

void eMessageHistoryDialog::OnVisibleChanged()
{
    eDialog::OnVisibleChanged();
    if (IsVisible())
        Rebuild();
    // Sent on hiding as well as on showing.
    eEventMessage(kEventWindowShown).Send();
}

void eMessageHistoryDialog::OnCommand(const GUI::eCommandEvent& event)
{
    eDialog::OnCommand(event);
    if (event.command == kCommandClose)
        Show(false);
}

void RegisterMessageHistoryDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseMessageHistoryDialog()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
