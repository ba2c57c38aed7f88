// The control command (kind 1): what the player tells a group of units to
// do through the normal interface. It names its units explicitly, so every
// machine runs it on the same units; each of its 14 codes has one handler
// in the control table (ControlHandlers):
//   1 action (the action framework's), 2 hands, 3 movement (pose A, speed
//   B), 4 fire mode, 5 move mode, 6 move speed, 7 crew place (index), 8 unit
//   (value 1: leave the unit), 9 cannon state, 10 weapon place, 11 weapon
//   prepare (value 2 toggles), 12 next machine gun, 13 weapon ammo (0
//   reload, 1 unload, 2 next kind, 3 by tag), 14 tow (value 0 unhooks).
// Optional fields travel only when they differ from a default command's
// (A and B -1, index -1, value 0, no action, empty target, no modifiers);
// A and B travel as one byte each. Orders go in with placement mode 2 (6
// for the cannon state), and with two or more units each unit gets its own
// synchronised start delay below 1 s. A command without units does
// nothing; a handler skips units that lack the part it needs. Main thread.
#pragma once

#include "entity/eAnchor.h"
#include "game_ui/control/eInterfaceCommands.h"

#include <vector>

class eActor;
class eGameEntity;

namespace Interface {

class eControl final : public eCommand
{
public:
    enum eCode : uint8_t {
        Action = 1,
        Hands = 2,
        Movement = 3,
        FireMode = 4,
        MoveMode = 5,
        MoveSpeed = 6,
        CrewPlace = 7,
        Unit = 8,
        CannonState = 9,
        WeaponPlace = 10,
        WeaponPrepare = 11,
        MachineGun = 12,
        WeaponAmmo = 13,
        Tow = 14,
    };
    enum eMaskBit : uint16_t {
        HasA = 0x01,
        HasB = 0x02,
        HasIndex = 0x04,
        HasAction = 0x08,
        HasTarget = 0x10,
        HasRay = 0x20,
        HasValue = 0x40,
        HasModifiers = 0x80,
    };
    enum eModifier : uint8_t { ModShift = 0x01, ModAlt = 0x02, ModDoubleClick = 0x04, ModLocal = 0x08 };
    static constexpr int kNoAction = -1;

    // Code 0, nothing collected: the stream's reader and the default.
    eControl();
    // The code, with the units the controller names (its active unit, else
    // the actors of its selection; the current player's only, except for
    // code 7).
    explicit eControl(uint8_t code);
    // Exactly this unit.
    eControl(uint8_t code, eActor* unit);
    // Movement (code 3) with pose A and speed B, then the units collected.
    eControl(int32_t a, int32_t b);
    // The context action (its registry index) on the target: code 1, the
    // keyboard's Shift and Alt as modifiers, then the units collected.
    eControl(int action, const eAnchor& target, bool wantsRay);

    int GetKind() const override { return KindControl; }
    void Write(IO::eStream& stream) const override;
    void Read(IO::eStream& stream) override;
    uint16_t GetMask() const override { return mask; }
    void SetMask(uint16_t to) override { mask = to; }

    void SetValue(uint8_t to);
    void SetA(int32_t to);
    void SetB(int32_t to);
    void SetIndex(int16_t to);
    void SetAction(int to);
    void SetTarget(const eAnchor& to);
    void SetRay(const Vector3& start, const Vector3& end);
    void SetDoubleClick();
    void SetModifiers(uint8_t to);
    // Replaces the units (in this order; an actor without an id cannot be
    // named on the wire and is left out).
    void SetUnits(const std::vector<eActor*>& to);
    // The live actors the ids name, in order.
    std::vector<eActor*> Units() const { return LiveActors(units); }

    uint16_t mask = 0;
    // The units by actor id, as every machine names them: one that is gone
    // by the time the command runs names no live actor and is skipped. Ids,
    // not links: a record is built, written, read and run within one call,
    // and a link made and dropped per unit on each side cost more than the
    // rest of the record.
    std::vector<uint16_t> units;
    int32_t a = -1;
    int32_t b = -1;
    int16_t index = -1;
    uint8_t value = 0;
    uint8_t issuer = 0;
    int action = kNoAction;
    eAnchor target;
    Vector3 ray[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    uint8_t modifiers = 0;

private:
    void Collect(bool needPlayerSide);
};

// The control table, codes 1 to 14.
const eCommandHandler* ControlHandlers();
// The entry for control commands: one whose action runs at once (the
// action framework's "select", "disable" and "reinforce", as its hook tells)
// is executed here, local, and never written; every other one is written.
void IssueControl(const eControl& command);
// The action framework's answer for an action index (null: none runs at once).
void SetRunsAtOnce(bool (*test)(int action));
// The player whose action runs now (255 when none).
uint8_t ActingPlayer();

// The tow rules (code 14), for the interface's availability tests too.
// A unit that may hook a trailer now.
bool CanHook(const eActor& tractor);
// The two may be coupled, tractor first.
bool CanCouple(const eActor& tractor, const eActor& trailer);
// The couplable actor whose "link1" is nearest the tractor's "link2" within
// 12 m (the first found on ties), or null.
eActor* FindNearestTrailer(const eActor& tractor);
// The trailer's orders reset, its gun limbered (state 1), then the trailer
// placed with its "link1" on the tractor's "link2" and coupled there.
bool Hook(eActor& tractor, eActor& trailer);
void Unhook(eActor& tractor);
// The towing hooks of the orders (a unit told to hitch itself), in and out
// with the game's start-up.
void InstallHitching();
void RemoveHitching();
// The tow reach: 12 m.
constexpr float kTowReach = 240.0f;

} // namespace Interface
