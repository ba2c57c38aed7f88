// The unit bars in the bottom-left unit bar of the HUD: "gc_human_bar" for
// an active soldier (his large panel and two weapon selectors) and
// "gc_vehicle_bar" for an active vehicle (its large panel and the gun and
// machine-gun selectors). Each shows itself only while the active unit is
// of its kind, owns the equipment popup of the active unit and moves the
// camera to the unit on a click. Bars never read unit state while a
// synchronised quant runs: a refresh asked for there waits for the next
// paint. Also here: the ammunition counters of the ammunition bar, the
// squad icons over the battlefield ("gc_squad_mark") and the experience
// stars of the primary selector. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "gui/eDialog.h"

#include <cstdint>
#include <string>

class eActor;
class eSprite;
class eStaticText;
class eStuff;
namespace Inventory {
class eLocation;
}

namespace GameControl {

class ePanelHuman;
class ePanelVehicle;
class eHumanWeaponView;
class eVehicleWeaponView;

class eActorBar : public eDialog
{
public:
    enum eCommand : int32_t { CommandEquipment = 3, CommandLookAt = 4 };
    static constexpr int kTimer = 1;

    ~eActorBar() override;
    void OnEvent(eEventMessage& message) override;
    void OnEnabledChanged() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnPaint(GUI::ePaintContext& context) override;

    // --- Added after those of eDialog, in this order.
    // True when the bar could refresh now (no synchronised quant runs).
    virtual bool Refresh();
    virtual bool Accepts(eActor* unit) { (void)unit; return false; }

    void ShowEquipment(eActor* unit);
    bool IsEquipmentShown() const;
    eActor* Unit() const;
    bool IsDeferred() const { return m_deferred; }
    eDialog* Equipment() const { return m_popup; }

    // The bar whose Refresh ran last (other modules reach the popup through it).
    static eActorBar* Current();
    static bool PopupWish();
    static Point2i PopupPosition(bool large);
    static void ResetPopupState();
    // The equipment bar of the inventory windows; until it is installed no
    // popup opens.
    using eEquipmentFactory = eDialog* (*)(eActor& unit, eDialog* parent);
    static void SetEquipmentFactory(eEquipmentFactory factory);

protected:
    // A link: a unit that goes while shown leaves the bar empty.
    SoftLink<eActor> m_unit;
    bool m_deferred = false;
    eDialog* m_popup = nullptr;
    eDialog* m_side = nullptr;
};

class eExpLevelView : public eDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eExpLevelView"; }
    static eExpLevelView* Create(eDialog* parent, int hidden);
    ~eExpLevelView() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Set(uint8_t alpha, eActor* soldier, eStuff* stuff);

    struct eStar
    {
        int x = 0;
        int y = 0;
        bool filled = false;
    };
    // The view's size and its stars, star 1 first, for sprites w x h.
    static Point2i ViewSize(int w, int h);
    static std::vector<eStar> Layout(int w, int h, int filled, int total);
    int Filled() const { return m_filled; }
    int Total() const { return m_total; }

private:
    int m_hidden = 0;
    eSprite* m_full = nullptr;
    eSprite* m_empty = nullptr;
    int m_filled = 0;
    int m_total = 0;
};

class eActorHumanBar : public eActorBar
{
public:
    static constexpr int kSelectorTimerMs = 500;
    const char* GetClassName() const override { return "GameControl::eActorHumanBar"; }
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    bool Refresh() override;
    bool Accepts(eActor* unit) override;

    ePanelHuman* Panel() const { return m_panel; }
    eHumanWeaponView* Primary() const { return m_primary; }
    eHumanWeaponView* Secondary() const { return m_secondary; }
    void UpdateSelectors();
    // The program-wide tags of the primary weapon the soldier holds.
    static eTags& PrimaryWeaponTags();

private:
    bool IsBusy() const;
    void WriteInventory(uint8_t code, const Inventory::eLocation& source);
    ePanelHuman* m_panel = nullptr;
    eHumanWeaponView* m_primary = nullptr;
    eHumanWeaponView* m_secondary = nullptr;
};

class eActorVehicleBar : public eActorBar
{
public:
    const char* GetClassName() const override { return "GameControl::eActorVehicleBar"; }
    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    bool Refresh() override;
    bool Accepts(eActor* unit) override;

    ePanelVehicle* Panel() const { return m_panel; }
    eVehicleWeaponView* Guns() const { return m_guns; }
    eVehicleWeaponView* MachineGuns() const { return m_machineGuns; }

private:
    void* UseSelectorPlace(eVehicleWeaponView* selector);
    void RefillSelectors();
    ePanelVehicle* m_panel = nullptr;
    eVehicleWeaponView* m_guns = nullptr;
    eVehicleWeaponView* m_machineGuns = nullptr;
    bool m_wasShown = false;
};

class eAmmoCounter : public eDialog
{
public:
    const char* GetClassName() const override { return "GameControl::eAmmoCounter"; }
    static eAmmoCounter* Create(eDialog* parent, const char* tag, const Point2i& position);
    void OnCreate() override;
    void Describe() override;
    void Update();
    // The rounds of the counted kinds one unit has.
    int Count(eActor* unit) const;
    eStaticText* Text() const { return m_text; }
    const eTags& Tags() const { return m_tags; }

private:
    eTags m_tags;
    eStaticText* m_text = nullptr;
};

class eGC_SquadMark : public eDialog
{
public:
    static constexpr float kHeight = 80.0f;
    const char* GetClassName() const override { return "GameControl::eGC_SquadMark"; }
    ~eGC_SquadMark() override;
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void Detach() override;
    eSprite* Sprite() const { return m_sprite; }

private:
    eSprite* m_sprite = nullptr;
};

void RegisterActorBars();
void ReleaseActorBars();

} // namespace GameControl
