// The inventory windows built on the box view: the equipment bar (a small
// framed window holding one unit's box view, the unit bars' equipment
// popup and the part the other windows embed) and the exchange window
// ("inventory_exchange") that opens when two units meet to swap items.
//
// The exchange shows both boxes side by side, moves items by drag and
// drop, by right clicks and by two "all" buttons, drops items dragged onto
// its free area or outside it, and closes when the units part by more than
// 10 world units beyond their opening distance, when either reports a
// delivery, on a right click outside its dialogs or by its close button.
// Its Pause key holds the game paused in its own name; that hold and its
// receivers on both units go with the window on every path (close, scene
// reset, its parent going). Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "entity/eDelivery.h"
#include "gui/eDialogBox.h"

#include <cstdint>

class eActor;
class eFrameView;
class eGameEntity;
class ePictureDialog;

namespace Inventory {
class eBox;
}

namespace GameControl {

class eInventoryBoxView;

class eEquipmentBar : public eDialog
{
public:
    static constexpr int32_t kCommandClose = 4;
    static constexpr int32_t kNotifyClose = 3;

    ~eEquipmentBar() override;
    const char* GetClassName() const override { return "GameControl::eEquipmentBar"; }
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnEnabledChanged() override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnCommand(const GUI::eCommandEvent& event) override;

    // --- Added after those of eDialog, in this order.
    virtual bool Refresh();
    virtual void UpdateEnabled(eActor* unit);

    void SetUnit(eGameEntity* unit);
    void SetLocked(bool locked);
    void ShowMoveHandle(bool visible);
    bool IsLocked() const { return m_locked != 0; }
    bool IsRefreshPending() const { return m_refreshPending != 0; }
    eGameEntity* GetUnit() const;
    eInventoryBoxView* BoxView() const { return m_view; }
    eFrameView* Frame() const { return m_frame; }

private:
    eActor* UnitActor() const;

    uint32_t m_locked = 0;
    SoftLink<eGameEntity> m_unit;
    eInventoryBoxView* m_view = nullptr;
    eFrameView* m_frame = nullptr;
    uint8_t m_refreshPending = 0;
};

// Made, created, put under the parent and given the unit.
eEquipmentBar* NewEquipmentBar(eDialog* parent, eGameEntity* unit);

class eInventoryExchange : public eDialogBox, public Entity::Delivery::eReceiver
{
public:
    enum eCommand : int32_t {
        CommandClose = 3,
        CommandCloseButton = 4,
        CommandCloseToo = 9,
        CommandLeftItem = 10,
        CommandRightItem = 11,
        CommandAllRightToLeft = 12,
        CommandAllLeftToRight = 13,
        CommandPause = 14,
    };
    static constexpr int kDistanceTimer = 1;
    static constexpr int kDistanceMs = 200;
    // Half a metre of the world's 20 units a metre.
    static constexpr float kSeparation = 0.5f * 20.0f;
    static constexpr int32_t kPauseKey = 0xC5;
    static constexpr const char* kFolder = "/interface/scene/exchangebar/";

    eInventoryExchange();
    ~eInventoryExchange() override;
    const char* GetClassName() const override { return "GameControl::eInventoryExchange"; }
    void OnCreate() override;
    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    bool OnMouseUp(GUI::eInputEvent& event) override;
    void OnDragNotify(int stage) override;
    void OnDelivery(const Entity::Delivery::eEvent& event) override;

    // Engine event 1021 with the two units.
    void Open(eGameEntity* first, eGameEntity* second);

    eGameEntity* FirstUnit() const;
    eGameEntity* SecondUnit() const;
    eEquipmentBar* LeftBar() const { return m_leftBar; }
    eEquipmentBar* RightBar() const { return m_rightBar; }
    ePictureDialog* Background() const { return m_background; }
    float StartDistance() const { return m_startDistance; }
    bool HoldsPause() const { return m_holdsPause; }

private:
    void Shutdown();
    void ReleasePause();
    void WriteMove(bool fromLeft, bool wholeBox);
    bool ChildUnderMouse();
    void SetShutter(bool on);

    Inventory::eBox* m_leftBox = nullptr;
    Inventory::eBox* m_rightBox = nullptr;
    eEquipmentBar* m_leftBar = nullptr;
    eEquipmentBar* m_rightBar = nullptr;
    SoftLink<eGameEntity> m_first;
    SoftLink<eGameEntity> m_second;
    float m_startDistance = 0.0f;
    ePictureDialog* m_background = nullptr;
    bool m_holdsPause = false;
    bool m_opened = false;
    bool m_closed = false;
};

// The equipment popup of the unit bars: a bar with its move handle shown.
eDialog* MakeEquipmentPopup(eActor& unit, eDialog* parent);

void RegisterInventoryWindows();
void ReleaseInventoryWindows();

} // namespace GameControl
