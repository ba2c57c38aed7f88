// The two panels that show one unit, each in the three size modes of the
// unit panel base: "panel_human" (portrait, name, description, health and
// energy bars; the icon button; the class icon with a vertical health bar)
// and "panel_vehicle" (damage scheme, class and type texts, five
// description rows and the fuel bar; the icon button; the class icon with
// the fuel bar). eStructureView draws the unit's damage scheme with its
// broken and repaired components; eFuelView the fuel bar and text.
// Every value is read from the unit when the panel refreshes. Main thread.
#pragma once

#include "game_ui/hud/panels/ePanelActor.h"
#include "gui/eGroup.h"

#include <map>

class eStaticText;

namespace GameControl {

// The caption becomes the format applied to the text shortened to the
// width; a shortened text is also the whole hint.
void SetFittedText(eDialog& widget, int width, const std::string& text, const std::string& format);
// Sets a bar's value only when it changed.
void SetBarValue(eProgressBar* bar, float value);
// The picture's colour is doubled as it is drawn, so a grey tint of 128
// leaves it as it is.
void SetModulateTwice(GUI::eFXViewer& viewer, int id);

class eFuelView : public eDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eFuelView"; }
    static eFuelView* Create(eDialog* parent, int sizeMode);
    // Shown and filled when the unit has a fuel reserve, else hidden.
    void ShowFor(eActor* unit);
    void SetFuel(float current, float maximum);
    eProgressBar* Bar() const { return m_bar; }
    eStaticText* Text() const { return m_text; }

private:
    eProgressBar* m_bar = nullptr;
    eStaticText* m_text = nullptr;
};

// A unit's fuel reserve (current, maximum); false without a vehicle chassis
// or reserve.
bool GetFuelReserve(eActor* unit, float& current, float& maximum);

class eStructureView : public ePictureDialog
{
public:
    static constexpr double kBlinkSeconds = 0.1;
    const char* GetClassName() const override { return "GameControl::eStructureView"; }
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void SetUnit(eActor* unit);
    const std::string& Folder() const { return m_folder; }
    // The colour a component is drawn in, 0 when it is not drawn; steps the blink.
    uint32_t ComponentColour(int state, bool repairing, bool repairable);
    bool BlinkOn() const { return m_blink; }

private:
    bool m_blink = false;
    int64_t m_blinkTime = 0;
    std::string m_folder;
    SoftLink<eActor> m_unit;
};

class ePanelHuman : public ePanelActor
{
public:
    static constexpr int32_t kEventHealthChanged = 1005;
    static constexpr uint32_t kTint = 0xFF808080u;
    static constexpr uint32_t kHoverTint = 0xFF989898u;
    const char* GetClassName() const override { return "GameControl::ePanelHuman"; }
    void OnEvent(eEventMessage& message) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void GetHintText(std::string& text) override;
    void OnActorChanged(bool changed) override;
    void BuildChildren() override;
    void Refresh() override;

    struct eHumanInfo
    {
        bool dead = true;
        std::string name;
        std::string description;
        float health = 0.0f;
        std::string healthHint;
        float energy = 0.0f;
        std::string energyHint;
    };
    static eHumanInfo GetHumanInfo(eActor* unit);
    void Update(bool full);

    eStaticText* description = nullptr;
    eStaticText* firstName = nullptr;
    eStaticText* restOfName = nullptr;
    ePictureDialog* picture = nullptr;
    eProgressBar* powerBar = nullptr;
    eProgressBar* healthBar = nullptr;
    PanelActor::eIconButton* iconButton = nullptr;
};

class ePanelVehicle : public ePanelActor
{
public:
    static constexpr int kRows = 5;
    const char* GetClassName() const override { return "GameControl::ePanelVehicle"; }
    void OnEvent(eEventMessage& message) override;
    void GetHintText(std::string& text) override;
    void OnActorChanged(bool changed) override;
    void BuildChildren() override;
    void Refresh() override;
    // "name\nfuel:%g(%d)" without the type name's line when there is no reserve.
    static std::string FuelHint(float current, float maximum);

    struct eRow
    {
        ePictureDialog* icon = nullptr;
        eStaticText* text = nullptr;
    };
    eStructureView* structure = nullptr;
    eFuelView* fuel = nullptr;
    eStaticText* title = nullptr;
    eStaticText* name = nullptr;
    eRow rows[kRows];
    PanelActor::eIconButton* iconButton = nullptr;
    ePictureStatebutton* classButton = nullptr;
};

void RegisterUnitPanels();
void ReleaseUnitPanels();

} // namespace GameControl
