// The page behind every menu page ("dp_background"): the current page
// location's picture or looping video fitted to cover the page, the small
// logo, the notice and version lines, and the location's media clip.
//
// Made once by the first menu page and handed from page to page; Update
// applies the current location, changing only what differs from the
// location applied before (a picture or video already shown keeps running),
// and does nothing more while a game is in progress. CloseScene forgets the
// location applied, removes picture and video, unloads a scene loaded
// behind the menu and stops the media clip with its fade. Engine event 4
// (exit) closes and destroys it; 136 (new desktop size) lays it out again;
// 999 makes the next Update apply everything. Main thread.
#pragma once

#include "game_ui/frontend/eMenuPage.h"
#include "gui/eDialog.h"

class ePictureDialog;
class eStaticText;
class eVideoDialog;

namespace FrontEnd {

class eBackgroundPage : public eLocator<eDialog>
{
public:
    static constexpr const char* kVideoPicture = "/interface/pages/main/video_bkg";
    static constexpr const char* kLogo = "/interface/logo_small";
    static constexpr int32_t kEventForgetLocation = 999;

    ~eBackgroundPage() override;
    const char* GetClassName() const override { return "eDP_Background"; }
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;

    void CreateDialogs();
    void Update();
    void CloseScene();

    ePictureDialog* Picture() const { return m_picture; }
    eVideoDialog* Video() const { return m_video; }
    ePictureDialog* Logo() const { return m_logo; }
    eStaticText* Notice() const { return m_notice; }
    eStaticText* Version() const { return m_version; }
    bool HasPrevious() const { return m_hasPrevious; }

private:
    void Fit(eDialog* dialog);

    bool m_hasPrevious = false;
    ePictureDialog* m_picture = nullptr;
    eVideoDialog* m_video = nullptr;
    ePictureDialog* m_logo = nullptr;
    eStaticText* m_notice = nullptr;
    eStaticText* m_version = nullptr;
    // What was applied, kept as text: a data reload rebuilds the locations.
    std::string m_appliedPicture;
    std::string m_appliedVideo;
    std::string m_appliedScene;
};

} // namespace FrontEnd
