// The game speed window ("game_speed_dialog"): five numbered step buttons
// under a slider, slow to fast, with OK and Cancel. The game stays paused
// while it is open and the pause goes with every close and with the window
// itself; OK asks the quant control for the slider's speed, eased over 20
// quants. A step's key (1 to 5) picks that step and closes with OK; with
// Ctrl held it only moves the selection. Main thread.
#pragma once

#include "gui/eDialogBox.h"

#include <cstdint>
#include <vector>

class eSlider;
class eTextbutton;

namespace GameControl {

class eGameSpeedDialog : public eDialogBox
{
public:
    enum eCommand : int32_t { CommandSlider = 9, CommandFirstStep = 10 };
    static constexpr int kUnitsPerStep = 20;
    static constexpr int kPixelsPerStep = 60;
    static constexpr int kFirstButtonX = 55;
    static constexpr int kSnapPixels = 10;
    static constexpr int kEaseQuants = 20;

    eGameSpeedDialog();
    ~eGameSpeedDialog() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Close(int32_t code) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    // Slider position and speed, inverses of each other; positions on a step
    // give its factor, speeds outside the table are clamped into it.
    static float SpeedAt(float position);
    static float PositionOf(float speed);

    void Select(float speed, bool moveSlider);
    eSlider* Slider() const { return m_slider; }
    const std::vector<eTextbutton*>& Buttons() const { return m_buttons; }
    int Marked() const { return m_marked; }

private:
    void ReleasePause();

    eDialog* m_client = nullptr;
    eSlider* m_slider = nullptr;
    int m_range = 0;
    float m_rowWidth = 0.0f;
    std::vector<eTextbutton*> m_buttons;
    int m_marked = -1;
    bool m_paused = false;
};

void RegisterGameSpeedDialog();
void ReleaseGameSpeedDialog();

} // namespace GameControl
