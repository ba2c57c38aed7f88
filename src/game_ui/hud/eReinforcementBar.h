// The HUD column near the right edge that offers the mission's
// reinforcements ("reinforcement_bar"): a head line with the player's
// points and one picture button per reinforcement with its caption, cost
// and remaining delay; a click calls it, or, when it lands at a waypoint,
// arms the "reinforce" action so the player picks the place. The bar only
// reads the mission's records; it rebuilds its buttons when a scene starts
// and drops them when it ends, and refreshes every half second. Hidden
// records keep their (hidden) buttons and take no room. Main thread.
#pragma once

#include "gui/eDialog.h"

#include <cstdint>
#include <string>

class eStaticText;
class ePictureStatebutton;

namespace Helper {
class eReinforcement;
}

namespace GameControl {

class eReinforcementBar : public eDialog
{
public:
    enum eCommand : int32_t { CommandClick = 3, CommandReposition = 4 };
    static constexpr int kTimer = 1;
    static constexpr int kPeriodMs = 500;
    static constexpr const char* kIconFolder = "/interface/scene/unit_icon/";

    const char* GetClassName() const override { return "GameControl::eReinforcementBar"; }
    void Describe() override;
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    void Update();
    bool IsEmpty() const { return m_empty; }
    bool IsStarted() const { return m_started; }
    eStaticText* Head() const { return m_head; }
    // The button of the reinforcement, or null.
    ePictureStatebutton* Button(const std::string& name);

    // "%d:%02d" of the whole seconds left.
    static std::string TimeText(float remaining);

private:
    void DestroyButtons();
    void BuildButton(const Helper::eReinforcement& record);
    void UpdateButton(ePictureStatebutton& button, Point2i& place);
    void Reposition();
    void Click(const std::string& name);

    eStaticText* m_head = nullptr;
    bool m_started = false;
    bool m_empty = true;
};

void RegisterReinforcementBar();
void ReleaseReinforcementBar();

} // namespace GameControl
