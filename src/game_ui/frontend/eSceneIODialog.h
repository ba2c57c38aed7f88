// The screens that keep a scene load or save drawn and responsive.
//
// The load and the save run synchronously on the main thread, so the main
// loop stops for their length. The detector opens a screen on the first
// begin of the loading progress (event 1044): the full-screen loading
// screen "scene_load_game" while loading, the small box
// "scene_editor_io_progress_box" while saving. On every step (1043) a
// screen redraws the desktop at most once per redraw interval and always
// takes one window message, so input and the window system are served; on
// the end (1045) it destroys itself. The interval stays at 0.06 s while
// loading; while saving it doubles while less than half a percentage
// point passes between redraws and halves, not below 0.06 s, while more
// than five pass. The loading screen is modal, so input during a load
// reaches only it. It starts "/music/loading_theme" with the first step
// and fades it out over 2 s when it goes. Main thread.
#pragma once

#include "core/eEventable.h"
#include "gui/eDialog.h"

#include <cstdint>
#include <memory>
#include <string>

class eMenuDialogBox;
class eProgressBar;
class eStaticText;

namespace FrontEnd {

// What a screen calls to draw and to take a message; the GUI's frame at
// once and the main window's pump by default, counters in tests.
struct eSceneIOServices
{
    void (*redraw)() = nullptr;
    void (*pump)() = nullptr;
};
eSceneIOServices& SceneIOServices();

template <class T>
class eSceneIODialog : public T
{
public:
    static constexpr float kMinInterval = 0.06f;

    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void Detach() override;

    eProgressBar* Bar() const { return m_bar; }
    eStaticText* Label() const { return m_label; }
    float Interval() const { return m_interval; }
    float Shown() const { return m_shown; }

protected:
    // The bar of these screens: the parent's width, 32 pixels at its bottom, white.
    static eProgressBar* MakeBar(eDialog* parent);

    eProgressBar* m_bar = nullptr;
    eStaticText* m_label = nullptr;
    int64_t m_lastRedraw = 0;
    float m_interval = kMinInterval;
    float m_shown = -1.0f;
};

class eSceneLoadGame : public eSceneIODialog<eDialog>
{
public:
    static constexpr const char* kTheme = "/music/loading_theme";
    static constexpr const char* kSplash = "/interface/splash";
    static constexpr float kThemeFade = 2.0f;
    static constexpr int kMusicChannel = 2;
    static constexpr int kTipBottom = 82;

    const char* GetClassName() const override { return "eSceneLoadGame"; }
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void Detach() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    // The picture shown, empty in the bar-only form.
    const std::string& PicturePath() const { return m_picture; }
    bool IsMusicPending() const { return m_music; }

private:
    bool m_music = true;
    std::string m_picture;
    std::string m_lastText;
};

// Opens the screens; one lives for the whole run.
class eSceneIODetector : public eEventable
{
public:
    eSceneIODetector();
    void OnEvent(eEventMessage& message) override;
};

void RegisterSceneIODialogs();
void ReleaseSceneIODialogs();

} // namespace FrontEnd
