// The tabs of the options window that show one option section each as
// property-editor rows: video, audio, game, key bindings, and the
// multiplayer page (registered, not a tab).
//
// Each page edits its section of the live options (or the live key
// bindings) in place and, when applied after a change, makes the running
// program follow: the video page the renderer settings, the display mode,
// filtering and texture detail (the scene's bitmaps reloaded only on a real
// apply after a detail change) and the shadow mode; the audio page restarts
// the sound device only on a real apply after a device change and reads the
// volumes again; the game page reads the controller's settings and sends
// event 134; the key page sends event 133. Each class keeps one view state
// for the process, so a tab reopens where it was left. Main thread.
#pragma once

#include "game_ui/frontend/eOptionsPage.h"

#include <string>

namespace GUI::Page::Options {

class eOptionsVideo : public eSubPageDDA
{
public:
    eDDAEditorSettings& SetupPresentation(eDDAEditorSettings& settings) override;
    DDA::eServer* GetServer() override;
    eDDAEditorState* GetViewState() override;
    void Apply(bool cancelling) override;
};

class eOptionsAudio : public eSubPageDDA
{
public:
    eDDAEditorSettings& SetupPresentation(eDDAEditorSettings& settings) override;
    DDA::eServer* GetServer() override;
    eDDAEditorState* GetViewState() override;
    void Apply(bool cancelling) override;
};

class eOptionsGame : public eSubPageDDA
{
public:
    eDDAEditorSettings& SetupPresentation(eDDAEditorSettings& settings) override;
    DDA::eServer* GetServer() override;
    eDDAEditorState* GetViewState() override;
    void Apply(bool cancelling) override;
};

class eOptionsKeys : public eSubPageDDA
{
public:
    eDDAEditorSettings& SetupPresentation(eDDAEditorSettings& settings) override;
    DDA::eServer* GetServer() override;
    eDDAEditorState* GetViewState() override;
    void Apply(bool cancelling) override;
    // The selected row's binding becomes the one the key browser edits.
    void OnCommand(const eCommandEvent& event) override;
};

class eOptionsMP : public eSubPageDDA
{
public:
    eDDAEditorSettings& SetupPresentation(eDDAEditorSettings& settings) override;
    DDA::eServer* GetServer() override;
    eDDAEditorState* GetViewState() override;
};

// How often the audio page restarted the sound device (tests).
int SoundRestarts();
// How often the video page reloaded the scene's bitmaps (tests).
int SceneReloads();

void RegisterSectionPages();
void ReleaseSectionPages();

} // namespace GUI::Page::Options
