// "mp_unit_info": the window that describes a unit type. Event 1118 with a
// definition name (parameter A, a text) shows it for that name, or hides it
// when it already shows that name or the name is null; event 1013 (the
// scene going) hides and empties it. A unit gets its "info" preview (the
// preview extender, with its fallback) drawn into the shared 640 x 384
// target and halved into a 320 x 192 picture, its title, speed and crew,
// and an information page or a technical sheet (armour, angles, main gun,
// machine guns), the two switched by buttons; which page was shown last is
// kept for the whole run. A name that is no actor is a squad: its title and
// text. Main thread.
#pragma once

#include "core/eReferenced.h"
#include "gui/eDialog.h"

#include <string>

class eActor;
class eFrameView;
class eSprite;
class eStaticText;
class eTextbutton;

namespace GameControl {
class VehicleDescription;
}

namespace MultiplayerGUI {

class eUnitInfoDialog : public eDialog
{
public:
    static constexpr int kEventShow = 1118;
    static constexpr int kEventSceneGone = 1013;
    enum eCommand : int32_t { CommandClose = 3, CommandInfo = 4, CommandTech = 5 };
    static constexpr int kWidth = 380;
    static constexpr int kUnitHeight = 560;
    static constexpr int kSquadHeight = 240;

    eUnitInfoDialog();
    ~eUnitInfoDialog() override;
    const char* GetClassName() const override { return "MultiplayerGUI::eUnitInfoDialog"; }
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    void Fill(const char* name);
    // The unit sheet of a description made elsewhere (its picture as it is).
    void ShowSheet(const std::string& name, const GameControl::VehicleDescription& description);
    void ShowPage(bool information);

    const std::string& ShownName() const { return m_shown; }
    eFrameView* Window() const { return m_window; }
    eDialog* Panel() const { return m_panel; }
    eDialog* InfoPage() const { return m_infoPage; }
    eDialog* TechPage() const { return m_techPage; }
    eTextbutton* InfoButton() const { return m_infoButton; }
    eTextbutton* TechButton() const { return m_techButton; }
    eStaticText* ClassLabel() const { return m_classLabel; }
    eSprite* Picture() const { return m_picture.Get(); }
    // Which page opens next (true: information).
    static bool InformationPageRemembered();
    static void ResetRememberedPage();
    // A piercing value as an integer, "-" for one that truncates to 0.
    static std::string PiercingText(float value);

private:
    void BuildUnit(eActor& unit, const std::string& name);
    void BuildSheet(const std::string& name, const GameControl::VehicleDescription& description);
    void BuildSquad(const std::string& name);
    void Clear();
    void BuildTechnical(const struct eTechRows& rows);

    eFrameView* m_window = nullptr;
    eDialog* m_panel = nullptr;
    eDialog* m_infoPage = nullptr;
    eDialog* m_techPage = nullptr;
    eTextbutton* m_infoButton = nullptr;
    eTextbutton* m_techButton = nullptr;
    eStaticText* m_classLabel = nullptr;
    std::string m_shown;
    eRefPtr<eSprite> m_picture;
};

void RegisterUnitInfoDialog();
void ReleaseUnitInfoDialog();

} // namespace MultiplayerGUI
