// Direct control of one unit: the object attached to the unit turns its
// own key bindings into manual commands (kind 2) that act at the next
// quant. One object per kind of unit ("" plain, "human", "vehicle",
// "airborne"), chosen by the unit's tags and kept for the controller's
// life. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/tPoint2.h"
#include "units/weapons/eAimSolver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class eActor;
class eEntity;
namespace Core {
template <class T> class eConsoleVarOf;
}
class eLineMesh;
class eSprite;
namespace Inventory {
class eItem;
}
namespace Actor {
class eWeapon;
}
namespace Render {
class ePipeline;
}

namespace GameControl {

class eManualControl
{
public:
    eManualControl() = default;
    eManualControl(const eManualControl&) = delete;
    eManualControl& operator=(const eManualControl&) = delete;
    virtual ~eManualControl();
    // Null detaches; modify is the unit's flag 0x2000 while attached.
    virtual void Attach(eActor* unit, bool modify);
    // The aiming overlay while the aim solver has a solution: the
    // trajectory (and the stretch behind the first hit), the aim mark, the
    // distance, ammunition and first-hit labels, the first two on the boxes
    // of the HUD's range and piercing indicators when those ask for one,
    // and with v_showSooterSpreading on the selected weapon's own overlay,
    // its shooter's spread around the aim point. What it drew: 0 nothing,
    // else bits 1 lines, 2 mark, 4 labels, 8 the spread, 16 a label's box.
    virtual int Draw(Render::ePipeline* context);
    // Once a quant while attached: the aim solver, hold fire while it cannot
    // aim, then the controller's aim point to the unit, sent only when it
    // changed.
    virtual void Update();
    virtual void Reset() { m_solver.Reset(); }
    // The cursor while attached: the "attack" action's for the unit's
    // weapon (see eGameControl::GetAttackCursor).
    virtual eSprite* GetCursor() const;
    virtual bool OnKeyDown(int32_t key);
    virtual bool OnKeyUp(int32_t key);
    // Movement and fire keys to manual commands; false when not ours.
    virtual bool HandleKey(int32_t key, bool pressed);
    void LoadBindings();
    // Presses the first movement key already held.
    void ResyncKeys();
    eActor* GetUnit() const;
    // The controls the unit offers: 0x01 forward, 0x02 backward, 0x04 left,
    // 0x08 right, 0x10 fire, 0x20 direction wanted.
    static uint32_t OfferedControls(const eActor& unit);
    const Actor::AimSolver& GetAimSolver() const { return m_solver; }
    // For the controller's block of a saved game: the last hold state sent
    // and the aim solver's smoothing, so that the first answers after a
    // load are those the saved game would have given.
    void ExportAim(int32_t now, std::vector<float>& out) const;
    bool ImportAim(int32_t now, const std::vector<float>& in);

protected:
    SoftLink<eActor> m_unit;
    Actor::AimSolver m_solver;
    eLineMesh* m_lines = nullptr;
    // The 1x1 solid picture the labels' boxes are drawn with.
    eSprite* m_solid = nullptr;
    std::vector<Vector3> m_spread;
    int m_lastHold = 2;
    int32_t m_fire = 0, m_nextWeapon = 0, m_toggle = 0;
    int32_t m_moves[4] = {0, 0, 0, 0};
};

class eVehicleManualControl : public eManualControl
{
};

// In flight, forward and backward move the target altitude instead of the
// unit: held, it climbs (backward) or descends (forward) by 0.02 a
// millisecond of the quant; released, it goes to a metre below or above
// the unit's height.
class eAirborneManualControl : public eVehicleManualControl
{
public:
    bool HandleKey(int32_t key, bool pressed) override;
    void Update() override;
    void Reset() override
    {
        eVehicleManualControl::Reset();
        m_climb = m_descend = false;
    }
    void SendTargetAltitude(float altitude);
    // The flight chassis' target altitude (0 without one).
    float GetTargetAltitude() const;

private:
    bool Flying() const;

    bool m_climb = false, m_descend = false;
};

// A soldier's fire key with a throwing weapon ready: a short press pulls
// the trigger and lets go of it on the third quant after; a press held past
// 0.25 s enters the aim mode of the item in his right hand when its kind
// defines one (its use extender switches on and the kind's cursor shows
// over the aim's duration), and the release then fires from it. An aim of
// type 1 (a scope) is entered again whenever the mouse moves more than 5
// pixels.
class eHumanManualControl : public eManualControl
{
public:
    static constexpr int32_t kLongPress = 250;

    void Attach(eActor* unit, bool modify) override;
    void Update() override;
    bool OnKeyDown(int32_t key) override;
    bool OnKeyUp(int32_t key) override;
    eSprite* GetCursor() const override;
    bool InAimMode() const { return m_aimMode; }
    bool IsAimCursorShown() const { return m_cursorShown; }
    bool LongPressArmed() const { return m_longPress != 0; }

private:
    // The selected place's weapon is a throwing one, ready to throw.
    bool ThrowReady() const;
    // False when refused: the right hand busy, or its item has no aim mode.
    bool EnterAimMode();
    void LeaveAimMode();
    void FireInAimMode();

    int8_t m_release = -1;
    // Game time the long press is reached at; 0 when not armed.
    int32_t m_longPress = 0;
    eSprite* m_aimCursor = nullptr;
    Point2i m_aimMouse{0, 0};
    bool m_aimMode = false;
    bool m_cursorShown = false;
};

class eDirectControls
{
public:
    eDirectControls();
    // The object for the unit's kind: "human", else "airborne", else
    // "vehicle", else the plain one.
    eManualControl& For(const eActor& unit);
    eManualControl* Current() const { return m_current; }
    void SetCurrent(eManualControl* control) { m_current = control; }
    void LoadBindings();
    bool OnKeyDown(int32_t key) { return m_current && m_current->OnKeyDown(key); }
    bool OnKeyUp(int32_t key) { return m_current && m_current->OnKeyUp(key); }

private:
    std::map<std::string, std::unique_ptr<eManualControl>> m_controls;
    eManualControl* m_current = nullptr;
};
eDirectControls& DirectControls();

// The weapon the selected place fires: the hand that throws while a
// throwable is in the right hand, else the place's own; null without one.
Actor::eWeapon* SelectedWeapon(const eActor& unit);

// What a soldier's next-weapon step takes into his right hand: facing an
// enemy his brain's choice, else the next weapon or missile of another kind
// after the one in hand, in his box's order; null for none.
Inventory::eItem* ChooseNextHandItem(eActor& unit);

// Installs the manual codes' handlers into the command stream.
void InstallManualHandlers();

constexpr int32_t kEventDirectControl = 1031;

// The selected weapon's own overlay under direct control (its shooter's
// spread); registered with the controller's switches.
extern Core::eConsoleVarOf<bool> v_showSooterSpreading;

} // namespace GameControl
