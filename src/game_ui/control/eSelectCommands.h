// The operation command (kind 4) and the select command (kind 5).
//
// An operation carries a request that is no order to units: the cut-scene
// controls shown (code 1) or hidden (2), an examination ended (3), the
// cover cache around a point brought up to date (10), a reinforcement
// called at a point (11); other codes do nothing. Its optional fields
// travel only when they differ from the defaults (point 0, value 0, player
// 255, number 0).
//
// A select command carries the squad and lock changes the player's
// selection implies, so that they happen on every machine: codes 1 make
// commander, 2 dismiss squad, 3 form squad, 4 add to squad, 5 move between
// squads, 6 lock (on flag in bit 0 of the flags word), 7 unlock a list. The
// squad rules are the game control's (eSquadForming.h). A code whose
// entity, squad entity or list is missing does nothing. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "game_ui/control/eInterfaceCommands.h"

#include <vector>

class eActor;

namespace Interface {

class eOperation final : public eCommand
{
public:
    enum eCode : uint8_t {
        ShowCutSceneControls = 1,
        HideCutSceneControls = 2,
        EndExamination = 3,
        CoverQuery = 10,
        CallReinforcement = 11,
    };
    enum eMaskBit : uint16_t { HasPoint = 0x01, HasValue = 0x02, HasPlayer = 0x04, HasNumber = 0x08 };
    static constexpr uint8_t kNoPlayer = 255;
    // The cover query's circle: 7 m.
    static constexpr float kCoverRadius = 140.0f;

    eOperation() = default;
    explicit eOperation(uint8_t code) : eCommand(code) {}

    int GetKind() const override { return KindOperation; }
    void Write(IO::eStream& stream) const override;
    void Read(IO::eStream& stream) override;
    uint16_t GetMask() const override { return mask; }
    void SetMask(uint16_t value) override { mask = value; }
    void Execute();

    void SetPoint(const Vector3& value);
    void SetValue(int32_t value);
    void SetPlayer(uint8_t value);
    void SetNumber(int32_t value);

    uint16_t mask = 0;
    Vector3 point{0.0f, 0.0f, 0.0f};
    int32_t value = 0;
    uint8_t player = kNoPlayer;
    int32_t number = 0;
};

class eSelect final : public eCommand
{
public:
    enum eCode : uint8_t {
        MakeCommander = 1,
        DismissSquad = 2,
        FormSquad = 3,
        AddToSquad = 4,
        MoveToSquad = 5,
        Lock = 6,
        Unlock = 7,
    };
    static constexpr uint16_t kOnFlag = 0x1;

    eSelect() = default;
    eSelect(uint8_t code, eActor* entity, bool on, eActor* squadEntity);
    // Codes 3, 4 and 7 copy the list, or without one take every actor of the
    // game control's selection; other codes keep an empty list.
    eSelect(uint8_t code, const std::vector<eActor*>* list, eActor* squadEntity);

    int GetKind() const override { return KindSelect; }
    void Write(IO::eStream& stream) const override;
    void Read(IO::eStream& stream) override;
    uint16_t GetMask() const override { return flags; }
    void SetMask(uint16_t value) override { flags = value; }
    void Execute();

    uint16_t flags = 0;
    std::vector<SoftLink<eActor>> list;
    SoftLink<eActor> entity;
    SoftLink<eActor> squadEntity;
};

} // namespace Interface
