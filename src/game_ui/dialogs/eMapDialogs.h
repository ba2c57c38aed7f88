// The big tactical map's two windows: "map" holds the HUD's large map widget
// ("largemap", made by name; nothing until the HUD registers it) and keeps
// in the player's settings whether it is open (event 121 toggles it);
// "map_control" edits the big map's size, opacity and clickability in a
// property editor, each change sent to the map at once (events 125 to 127).
// Opening the control window opens the map too. Main thread.
#pragma once

#include "data/eDDAServer.h"
#include "gui/eDialog.h"

#include <cstdint>

namespace GUI {
class eDDAEditor;
}

namespace GameControl {

class eMapDialog : public eDialog
{
public:
    static constexpr int32_t kEventToggle = 121;

    void OnEvent(eEventMessage& message) override;
    void OnVisibleChanged() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Detach() override;

    void Recentre();
    eDialog* LargeMap() const { return m_map; }

private:
    eDialog* m_map = nullptr;
};

class eMapControlServer : public DDA::eServer
{
public:
    static constexpr int32_t kEventScale = 125, kEventOpacity = 126, kEventClickable = 127;

    eMapControlServer() { Reload(); }
    const char* GetClassName() const override { return "GameControl::eMapControlServer"; }
    void Describe() override;
    // From the player's settings.
    void Reload();

    float scale = 0.6f;
    float opacity = 1.0f;
    bool clickable = false;
};

class eMapControlDialog : public eDialog
{
public:
    static constexpr int32_t kEventToggle = 122;
    static constexpr int32_t kEventShown = 128;
    static constexpr int32_t kEventSettings = 129;
    enum eCommand : int32_t { CommandApply = 3, CommandClose = 4 };

    ~eMapControlDialog() override;
    void OnEvent(eEventMessage& message) override;
    void OnVisibleChanged() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    eMapControlServer& Server() { return m_server; }
    GUI::eDDAEditor* Editor() const { return m_editor; }

private:
    GUI::eDDAEditor* m_editor = nullptr;
    eMapControlServer m_server;
};

void RegisterMapDialogs();
void ReleaseMapDialogs();

} // namespace GameControl
