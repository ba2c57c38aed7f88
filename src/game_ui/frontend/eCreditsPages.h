// The credits page "credits" and the intro-video page "intro_video".
//
// The credits page is laid out by its page script ("credits"): the script
// makes the text child ("text", or the scrolling text "text_scroller") and
// the picture "logo", writes the page's "macro" (a character followed by
// its replacement, as often as wanted) and then "locate_text" (the text
// key), which fills the text with its macros applied and places text and
// logo between the menu header and the bottom picture.
// The intro page plays every ".avi" under "/video/intro/" in the
// repository's order; Escape, a click or a video's end goes on to the next,
// and after the last the page goes back. Main thread.
#pragma once

#include "game_ui/frontend/eMenuPage.h"

#include <string>
#include <vector>

class eVideoDialog;
class ePictureDialog;

namespace FrontEnd {

class eDP_Credits : public eMainMenuPage
{
public:
    const char* GetClassName() const override { return "eDP_Credits"; }
    void CreateDialogs() override;
    void Describe() override;

    void LocateText(const std::string& key);
    // Every character that begins a macro replaced by the rest of the first such macro.
    static std::string ApplyMacros(const std::string& text, const std::vector<std::string>& macros);
    const std::vector<std::string>& Macros() const { return m_macros; }

private:
    eDialog* m_logo = nullptr;
    eDialog* m_bottom = nullptr;
    std::vector<std::string> m_macros;
    std::string m_pendingKey;
};

class eDP_IntroVideo : public eDialogPage
{
public:
    static constexpr int32_t kCommandNext = 262;
    static constexpr int32_t kCommandDone = 4;
    static constexpr const char* kFolder = "/video/intro/";

    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnTimer(int id) override;
    void ShowScript() override;
    void OnLeftClick() override;
    void OnRightClick() override;
    bool ApplyCursor() override;

    const std::vector<std::string>& Videos() const { return m_videos; }
    size_t NextIndex() const { return m_next; }
    eVideoDialog* Video() const { return m_video; }

private:
    eVideoDialog* m_video = nullptr;
    size_t m_next = 0;
    std::vector<std::string> m_videos;
};

void RegisterCreditsPages();
void ReleaseCreditsPages();

} // namespace FrontEnd
