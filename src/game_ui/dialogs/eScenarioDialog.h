// The cut-scene message dialog ("scenario"): the mission's "scenario" step
// shown over the battlefield inside the letterbox, its text in the bottom
// bar and the continue button in the top one, an optional video over the
// scene, and the player's answer (next or cancel) sent back to the mission
// through the interface command stream, so it runs in the next quant like
// every other input.
//
// Enter, Space and the button answer next, C cancel (none of them with
// "disable_cancel": then the message ends by its camera flight, its video
// or the next message). A step with "quant_mode" 0 holds the game paused
// while it shows; the Pause key toggles the pause only for a step that
// keeps the game running, and hands the page's single-step suspension back
// to the page (the dialog has the keys while it shows). Only the first
// answer of a message writes a command. The answer raises the step's mission event or switches on its
// trigger (an unknown trigger is ignored; a trigger answer of a step with
// "quant_mode" 0 is a fatal error naming the mission). While a message
// shows the fog of war is off. The dialog's pause goes with it: on a new
// scene and when it is detached or destroyed. Main thread.
#pragma once

#include "gui/eDialog.h"
#include "scene/battle/eScenarioMessage.h"

#include <cstdint>
#include <string>

class eStaticText;
class eVideoDialog;
class ePictureDialog;

namespace GameControl {

class eScenarioDialog : public eDialog
{
public:
    enum eCommandId : int32_t {
        CommandNext = 3,
        CommandCancel = 4,
        CommandPause = 5,
        CommandGameMenu = 6,
        CommandGameSpeed = 7,
        CommandVideoEnd = 8,
    };
    enum ePauseReason : int { PauseStart, PauseKey, PauseEnd };
    static constexpr int32_t kEventAnswer = 117;
    static constexpr int32_t kEventSecondAnswer = 1063;
    static constexpr int32_t kEventNewScene = 1008;
    static constexpr int32_t kEventCutScenePause = 1048;
    static constexpr int32_t kEventDesktopResized = 136;
    static constexpr int kAutoTimer = 1;
    static constexpr int kResizeTimer = 2;
    static constexpr int kAutoStepMs = 100;

    eScenarioDialog();
    ~eScenarioDialog() override;

    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnTimer(int id) override;
    void Detach() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    void ShowScenario(bool show, bool touchFog);
    void Answer(bool cancel);
    void AnswerArrived(bool next);
    void Pause(int reason);

    // The video's file: a name not starting with "/" lies in the mission's
    // folder under "/video/mission/", named after the map the mission
    // belongs to (the "map:mission" text is no folder name).
    static std::string VideoPath(const std::string& video, const std::string& mapFolder);
    // The largest size of the frame's aspect that fits the box (the box
    // itself for a frame of no size: a video that did not open).
    static Point2i FitVideo(const Point2i& frame, const Point2i& box);

    const Scene::eScenarioMessage& Info() const { return m_info; }
    bool IsAnswered() const { return m_answered != 0; }
    eStaticText* TextLine() const { return m_text; }
    eDialog* Button() const { return m_button; }
    eVideoDialog* Video() const { return m_video; }

private:
    // Shows the step the mission filled last.
    void Begin();
    void LayoutContents();
    // Wraps and places the text, the button and an open video in the bars.
    void PlaceContents();
    // Takes the parent's size (it follows the screen) and places again.
    void FollowParent();
    void HideContents();
    void BindEscape();

    uint8_t m_answered = 0;
    eStaticText* m_text = nullptr;
    eDialog* m_button = nullptr;
    eVideoDialog* m_video = nullptr;
    ePictureDialog* m_shade = nullptr;
    Scene::eScenarioMessage m_info;
    bool m_fogPushed = false;
    bool m_holdsPause = false;
};

// The one scenario dialog, null when none.
eScenarioDialog* ScenarioDialog();

void RegisterScenarioDialog();
void ReleaseScenarioDialog();

} // namespace GameControl
