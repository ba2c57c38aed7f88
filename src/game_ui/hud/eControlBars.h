// The HUD along the bottom of the screen: the main bar "gc_main_bar" and
// the bars it holds ("gc_unit_bar", "gc_group_bar", "gc_ammo_bar",
// "gc_control1" with the front bar, "gc_control2" with the main grid), the
// hint view and the two toggles of the squads panel and the reinforcement
// bar (their states are the profile's "bar/squads" and "bar/reinf", saved at
// every click). Children of later parts of the HUD are made by name and
// appear once registered; the layout places those that exist. The bars
// take the mouse only on their pictures' opaque pixels. The main bar makes
// "game_manager" the current scene control when it becomes visible on
// screen. Main thread.
#pragma once

#include "gui/eButton.h"
#include "gui/eFXDialog.h"

namespace GameControl {

class eGameControl;

constexpr const char* kControlBarFolder = "/interface/scene/controlbar/";

template <class C> class eSceneControlBar : public eDialog
{
public:
    eSceneControlBar();
    void OnVisibleChanged() override;
    void OnCreate() override;
    C* Control() const { return m_control; }

protected:
    C* m_control = nullptr;
};

class eGameControlBar : public eSceneControlBar<eGameControl>
{
public:
    static constexpr int kToggleTimer = 1;
    static constexpr int kToggleMs = 500;
    static constexpr int kCommandSquads = 3;
    static constexpr int kCommandReinforcements = 4;

    const char* GetClassName() const override { return "GameControl::eGameControlBar"; }
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    void Layout();

private:
    ePictureStatebutton* m_squadsToggle = nullptr;
    ePictureStatebutton* m_reinforcementsToggle = nullptr;
    eDialog* m_squads = nullptr;
    eDialog* m_reinforcements = nullptr;
};

class eUnitBar : public ePictureDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eUnitBar"; }
    void OnEvent(eEventMessage&) override {}
    void OnCreate() override;
};

class eGroupBar : public ePictureDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eGroupBar"; }
    void OnCreate() override;
};

class eAmmoBar : public ePictureDialog
{
public:
    static constexpr int kRefreshTimer = 1;
    static constexpr int kRefreshMs = 200;
    const char* GetClassName() const override { return "GameControl::eAmmoBar"; }
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCreate() override;
    void Refresh();

private:
    eDialog* m_sets[3] = {nullptr, nullptr, nullptr};
};

class eControlBar1 : public eDialog
{
public:
    static constexpr int kCell = 39;
    const char* GetClassName() const override { return "GameControl::eControlBar1"; }
    void OnSizeChanged() override;
    void OnCreate() override;
};

class eControlBar2 : public ePictureDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eControlBar2"; }
    void OnCreate() override;
};

// The bars' dialog names, the hints and the command panels.
void RegisterHud();
void ReleaseHud();

} // namespace GameControl
