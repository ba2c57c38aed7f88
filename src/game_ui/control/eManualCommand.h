// The manual command (kind 2): a unit under direct control steered by the
// player. Its record is {unit id, [0x01] point, [0x02] value, [0x04] angle};
// the mask bits are set by the setters when a field leaves its default. It
// is written only while its unit exists and belongs to the current player,
// and at execution it runs only when its unit still exists. Its codes'
// handlers belong to direct control, which installs its table; until it
// does a manual record is read and dropped. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "game_ui/control/eInterfaceCommands.h"

class eActor;

namespace Interface {

class eManual : public eCommand
{
public:
    enum eMaskBit : uint16_t { HasPoint = 0x01, HasValue = 0x02, HasAngle = 0x04 };
    // Flags of the same word.
    enum eFlag : uint16_t { FlagOn = 0x08, FlagSoldierFire = 0x10, FlagModify = 0x20, FlagAlternative = 0x40,
                            FlagUser = 0x80 };
    enum eCode : uint8_t {
        kDirectControl = 1,
        kFireMode = 2,
        kTrigger = 3,
        kHoldFire = 4,
        kNextWeapon = 5,
        kForward = 6,
        kBackward = 7,
        kLeft = 8,
        kRight = 9,
        kTargetAltitude = 10,
        kChassisSwitch = 11,
        kUpdateTarget = 12,
        kSoldierFire = 13,
        kReleaseAll = 14,
    };

    eManual() = default;
    eManual(uint8_t code, eActor* unit);

    int GetKind() const override { return KindManual; }
    void Write(IO::eStream& stream) const override;
    void Read(IO::eStream& stream) override;
    uint16_t GetMask() const override { return mask; }
    void SetMask(uint16_t value) override { mask = value; }
    // The unit exists and is the current player's.
    bool IsValid() const override;

    void SetFlag(uint16_t flag, bool on) { mask = on ? uint16_t(mask | flag) : uint16_t(mask & ~flag); }
    bool HasFlag(uint16_t flag) const { return (mask & flag) != 0; }
    void SetPoint(const Vector3& value);
    void SetValue(float value);
    void SetAngle(float value);

    uint16_t mask = 0;
    SoftLink<eActor> unit;
    Vector3 point{0.0f, 0.0f, 0.0f};
    float value = 0.0f;
    float angle = 0.0f;
};

class eManualUpdateTarget final : public eManual
{
public:
    explicit eManualUpdateTarget(eActor* unit) : eManual(kUpdateTarget, unit) {}
    eManualUpdateTarget(eActor* unit, const Vector3& point, bool force);
    // Written only when forced, or when the unit or the point differs from
    // the last update sent: an idle mouse costs no records.
    void Send();
    // The last-sent state, for a fresh start.
    static void ResetSent();

    bool force = false;
};

// Direct control's handler table (null: none; manual records are dropped).
void SetManualHandlers(const eCommandHandler* table);
const eCommandHandler* ManualHandlers();

} // namespace Interface
