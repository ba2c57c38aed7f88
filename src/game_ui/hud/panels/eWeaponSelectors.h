// The weapon selectors of the unit bars: combo boxes whose face shows the
// item or weapon the unit uses now and whose list offers the other kinds it
// carries. eHumanWeaponView is the soldier's (kind 0 weapons, kind 1
// throwables and tools), eVehicleWeaponView the vehicle's (kind 0 the gun
// and its ammunition, kind 1 the machine guns). A face whose hand or gun is
// busy blinks at 5 Hz. Presses become notifications the bars turn into
// commands: 14 left press, 15 right press, 16 double press, 17 a row of the
// open list chosen. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "gui/eCombobox.h"

#include <cstdint>
#include <string>

class eActor;
class eStuff;
class ePictureDialog;
class eStaticText;
namespace Inventory {
class eHolder;
class eItem;
} // namespace Inventory
namespace Actor::Weapon {
class ePlace;
}

namespace GameControl {

class eExpLevelView;

class eInventoryItemSelector : public eCombobox
{
public:
    enum eNotify : int32_t { NotifyLeftPress = 14, NotifyRightPress = 15, NotifyDoublePress = 16, NotifyRowChosen = 17 };
    static constexpr int32_t kDropRows = 8;

    void OnEvent(eEventMessage& message) override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void DrawSelection(GUI::ePaintContext&, bool) override {}
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;

    // --- Added after those of eCombobox.
    virtual void SetUnit(eActor* unit) { (void)unit; }

    ePictureDialog* Picture() const { return m_picture; }
    eStaticText* Amount() const { return m_amount; }
    Inventory::eHolder* ShownHolder() const { return m_holder; }

protected:
    ePictureDialog* m_picture = nullptr;
    eStaticText* m_amount = nullptr;
    Inventory::eHolder* m_holder = nullptr;
};

// One row of a selector's list: a two-frame background and the stuff's picture.
class eInventoryListboxItem : public eListboxItem
{
public:
    void OnPaint(GUI::ePaintContext& context) override;
    ePictureDialog* picture = nullptr;
    ePictureDialog* background = nullptr;
    int variant = 1;
    eStuff* stuff = nullptr; // taken by the next paint
};

class eHumanWeaponView : public eInventoryItemSelector
{
public:
    explicit eHumanWeaponView(int kind) : m_kind(kind) {}
    const char* GetClassName() const override { return "GameControl::eHumanWeaponView"; }
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void SetUnit(eActor* unit) override;

    static const eTags& WeaponClass();
    static const eTags& SecondaryClass();
    static bool Passes(const eStuff* stuff, int32_t amount, const eTags& filter);

    int Kind() const { return m_kind; }
    bool IsDimmed() const { return m_dimmed; }
    eStuff* ShownStuff() const { return m_shown; }
    eExpLevelView* Experience() const { return m_experience; }
    // Whether the face is drawn now: a reserved hand blinks, 100 ms of every 200.
    static bool BlinkShows(int64_t msSinceStart) { return msSinceStart % 200 < 100; }
    // The face's amount text: "(loaded/capacity)", empty without a capacity.
    static std::string AmountText(int32_t loaded, int32_t capacity);

private:
    void UpdateFace(eActor* unit);
    void ShowItem(eActor* unit, Inventory::eItem* item, bool dimmed);
    const eTags& OwnClass() const { return m_kind == 0 ? WeaponClass() : SecondaryClass(); }
    int m_kind = 0;
    eExpLevelView* m_experience = nullptr;
    eStuff* m_shown = nullptr;
    eStuff* m_pending = nullptr;
    bool m_dimmed = false;
};

class eVehicleWeaponView : public eInventoryItemSelector
{
public:
    explicit eVehicleWeaponView(int kind) : m_kind(kind) {}
    const char* GetClassName() const override { return "GameControl::eVehicleWeaponView"; }
    void OnCreate() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void GetHintText(std::string& text) override;
    void Fill(eActor* unit);
    Actor::Weapon::ePlace* GetShownPlace() const;
    bool BelongsToKind(const Actor::Weapon::ePlace& place) const;
    int Kind() const { return m_kind; }
    eActor* Unit() const;

private:
    int m_kind = 0;
    SoftLink<eActor> m_unit;
};

} // namespace GameControl
