// Direct control of one unit: the object attached to the unit turns its
// own key bindings into manual commands (kind 2) that act at the next
// quant. One object per kind of unit ("" plain, "human", "vehicle",
// "airborne"), chosen by the unit's tags and kept for the controller's
// life. Main thread.
#pragma once

#include "core/eSoftLink.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class eActor;
class eEntity;

namespace GameControl {

class eManualControl
{
public:
    virtual ~eManualControl() = default;
    // Null detaches; modify is the unit's flag 0x2000 while attached.
    virtual void Attach(eActor* unit, bool modify);
    // Once a quant while attached: the controller's aim point to the unit,
    // sent only when it changed.
    virtual void Update();
    virtual void Reset() {}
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

protected:
    SoftLink<eActor> m_unit;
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
    void Reset() override { m_climb = m_descend = false; }
    void SendTargetAltitude(float altitude);
    // The flight chassis' target altitude (0 without one).
    float GetTargetAltitude() const;

private:
    bool Flying() const;

    bool m_climb = false, m_descend = false;
};

// A soldier's fire key with a throwing weapon ready: a short press pulls
// the trigger and lets go of it on the third quant after; a press held past
// 0.25 s asks for the aim mode of the item in hand instead (none of the
// items offers one yet, so it is refused and the release pulls nothing).
class eHumanManualControl : public eManualControl
{
public:
    static constexpr int32_t kLongPress = 250;

    void Attach(eActor* unit, bool modify) override;
    void Update() override;
    bool OnKeyDown(int32_t key) override;
    bool OnKeyUp(int32_t key) override;
    bool InAimMode() const { return m_aimMode; }
    bool LongPressArmed() const { return m_longPress != 0; }

private:
    // The selected place's weapon is a throwing one, ready to throw.
    bool ThrowReady() const;
    bool EnterAimMode();
    void LeaveAimMode();

    int8_t m_release = -1;
    // Game time the long press is reached at; 0 when not armed.
    int32_t m_longPress = 0;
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

// Installs the manual codes' handlers into the command stream.
void InstallManualHandlers();

constexpr int32_t kEventDirectControl = 1031;

} // namespace GameControl
