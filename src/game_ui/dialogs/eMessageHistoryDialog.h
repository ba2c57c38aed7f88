// The message history window ("message_history"): the mission's last
// messages, newest at the bottom, each laid out as a talk line with its
// author and portrait. The history is the scene's (saved with the game);
// every showing rebuilds the lines from it, the newest that fit in about
// 400 pixels. Toggled by engine event 120, hidden under the shutter, closed
// by its close button. Main thread.
#pragma once

#include "gui/eDialog.h"

#include <cstdint>

class eFrameView;

namespace GameControl {

class eMessageHistoryDialog : public eDialog
{
public:
    static constexpr int32_t kEventToggle = 120;
    static constexpr int32_t kEventShutter = 116;
    static constexpr int32_t kEventSceneLoaded = 1011;
    static constexpr int32_t kEventWindowShown = 1080;
    static constexpr int kClientWidth = 710;
    static constexpr int kClientHeight = 400;
    static constexpr int kCommandClose = 3;

    void OnEvent(eEventMessage& message) override;
    void OnVisibleChanged() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    void Rebuild();
    eDialog* Client() const { return m_client; }

private:
    eDialog* m_client = nullptr;
};

void RegisterMessageHistoryDialog();
void ReleaseMessageHistoryDialog();

} // namespace GameControl
