/*
 * Runs two scripted pages. The credits page gathers macros and a text key from its script, and
 * LocateText then fills and places the text once the header and bottom picture exist; a key that
 * arrives earlier waits in m_pendingKey. The intro page is driven by kCommandNext: the timer, a
 * video's end and Escape all lead to it, and it opens the next video or, after the last, sends
 * kCommandDone.
 */
#include "game_ui/frontend/eCreditsPages.h"

#include "data/eDDABinders.h"
#include "game_ui/frontend/eVideoDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eGUICursor.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "io/eRepository.h"

namespace FrontEnd {

namespace {
eDialog* MakeCredits() { return new eDP_Credits(); }
eDialog* MakeIntro() { return new eDP_IntroVideo(); }
GUI::eDialogRecord g_records[] = {{"credits", &MakeCredits}, {"intro_video", &MakeIntro}};

constexpr int kTextWidth = 395;

// Adding a child again to its own parent moves it in front of its siblings. Null and parentless
// dialogs are passed over.
void ToFront(eDialog* dialog)
{
    if (eDialog* parent = dialog ? dialog->Parent() : nullptr)
        parent->AddChild(dialog);
}
} // namespace

// --- Credits.

void eDP_Credits::CreateDialogs()
{
    GUI::eMenuSkinScope skin(true);
    eMainMenuPage::CreateDialogs();
    m_logo = MakeMenuHeader(this);
    ePictureDialog* bottom = GUI::NewPictureDialog(this, "/interface/pages/main/bottom", {0, 0});
    bottom->SetName("bottom");
    bottom->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    bottom->SetSize(-1, -1);
    // The natural size is taken first so that only the width is stretched and the height stays the
    // picture's own.
    bottom->SetSize(Width(), bottom->Height());
    bottom->SetPosition(0, kFarEdge);
    m_bottom = bottom;
    // The script's create handler ran before the page was built.
    if (!m_pendingKey.empty()) {
        // LocateText takes a reference, so passing m_pendingKey itself after clearing it would
        // hand over an empty key.
        const std::string key = m_pendingKey;
        m_pendingKey.clear();
        LocateText(key);
    }
}

// Macros have to be written before "locate_text", because LocateText uses up the list and empties
// it.
void eDP_Credits::Describe()
{
    std::string value;
    if (DDA::PropertyString("macro", value) && !value.empty())
        m_macros.push_back(value);
    std::string key;
    if (DDA::PropertyString("locate_text", key))
        LocateText(key);
}

// With the macro "#Ann", "Hi #!" becomes "Hi Ann!". A macro of one character deletes that
// character, and inserted text is not searched for further macros.
std::string eDP_Credits::ApplyMacros(const std::string& text, const std::vector<std::string>& macros)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const std::string* found = nullptr;
        for (const std::string& macro : macros)
            if (!macro.empty() && macro.front() == c) {
                found = &macro;
                break;
            }
        if (found)
            out.append(*found, 1, std::string::npos);
        else
            out.push_back(c);
    }
    return out;
}

void eDP_Credits::LocateText(const std::string& key)
{
    if (!m_logo || !m_bottom) {
        // Only the latest key is kept. The macros gathered so far stay too, as they are cleared
        // only after a real placing.
        m_pendingKey = key;
        return;
    }
    // Drawn over whatever the script made.
    ToFront(m_logo);
    ToFront(m_bottom);
    eDialog* text = FindDialog("text");
    if (!text)
        text = FindDialog("text_scroller");
    if (text) {
        // The text runs 15 + 8 = 23 pixels under the bottom picture, which was brought to the
        // front. With the header at 0 and 100 high and the bottom at 700, the text is 608 high and
        // goes from 115 to 723.
        text->SetSize(kTextWidth, m_bottom->Y() - m_logo->Height() - m_logo->Y() + 8);
        text->SetPosition(kCentre, m_logo->Y() + m_logo->Height() + 15);
        text->SetText(ApplyMacros(MenuText(key), m_macros));
    }
    m_macros.clear();
    if (eDialog* logo = FindDialog("logo")) {
        // Centres the logo in the bottom picture below its upper 43 pixels: heights of 243 and 100
        // leave (243 - 100 - 43) / 2 = 50 above and below.
        logo->SetPosition(kCentre,
                          (m_bottom->Height() - logo->Height() - 43) / 2 + m_bottom->Y() + 43);
        ToFront(logo);
    }
}

// --- Intro videos.

void eDP_IntroVideo::OnCreate()
{
    eDialogPage::OnCreate();
    BindKey(kKeyEscapeBinding, kCommandNext);
    m_video = eVideoDialog::Make(this, {0, 0}, {0, 0});
    m_video->SetName("video");
    m_video->MapNotify(this, eVideoDialog::NotifyFinished, kCommandNext);
    for (IO::eFileFinder finder(kFolder, ".avi"); finder.IsFound(); finder.Next()) {
        std::string name = finder.GetName();
        // Drops the four characters of ".avi"; the list holds bare names.
        name.erase(name.size() - 4);
        m_videos.push_back(name);
    }
}

void eDP_IntroVideo::ShowScript()
{
    eDialogPage::ShowScript();
    SetTimer(1, 0);
}

void eDP_IntroVideo::OnTimer(int id)
{
    if (id == 1) {
        // Killing the timer here makes it fire once for each request.
        KillTimer(1);
        SendCommand(kCommandNext, this);
        return;
    }
    eDialogPage::OnTimer(id);
}

void eDP_IntroVideo::OnLeftClick()
{
    SetTimer(1, 0);
}

void eDP_IntroVideo::OnRightClick()
{
    SetTimer(1, 0);
}

bool eDP_IntroVideo::ApplyCursor()
{
    GUI::SetCursor(nullptr);
    return true;
}

void eDP_IntroVideo::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandNext) {
        // A click's timer may still be pending when a video ends or Escape is pressed; left alive,
        // it would skip the video opened below.
        KillTimer(1);
        // With no videos found, the first command already ends the page.
        if (m_next >= m_videos.size()) {
            SendCommand(kCommandDone, this);
            return;
        }
        m_video->Stop();
        m_video->Open(m_videos[m_next++]);
        const Point2i size = m_video->GetPictureSize();
        // Fits the width and keeps the proportions: 640 by 480 on a page 1024 wide gives 480 *
        // 1024 / 640 = 768. An unknown width would divide by zero, so the page size is used
        // instead.
        if (size.x > 0)
            m_video->SetSize(Width(), size.y * Width() / size.x);
        else
            m_video->SetSize(Width(), Height());
        m_video->SetPosition(kCentre, kCentre);
        return;
    }
    if (event.command == kCommandDone) {
        m_video->Stop();
        GUI::PageBack(true);
        return;
    }
    eDialogPage::OnCommand(event);
}

void RegisterCreditsPages()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::RegisterDialog(record);
}

void ReleaseCreditsPages()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::UnregisterDialog(record);
}

} // namespace FrontEnd
