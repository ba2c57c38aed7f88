// The orders the interface queues to change how a unit stands and moves.
// "eMovementChange" sets the chassis's pose (0 stand, 1 lie, 2 squat; -1
// leaves it) and movement mode (-1 leaves it) at its start and, asked to
// wait, runs until the pose is reached; it fails when someone else asks
// the chassis for another pose meanwhile. Its text form is the pose and
// the mode; a saved game adds the wait flag, so a loaded order waits as the
// unsaved one does, while a text without it (a mission's) does not wait;
// saved while it waits, a trailing 1 marks its start as done.
// "eWeaponPrepare" (whether the unit holds its weapon ready: the prepare
// flag and an option) still carries its arguments only (saved, in the
// checksum) and ends at its first step. Main thread.
#pragma once

#include "units/eOrderSingle.h"

#include <cstdint>

namespace Order {

class eMovementChange : public eSingleOrder
{
public:
    // flag: wait until the pose is reached.
    static eOrder* Create(int32_t pose, int32_t speed, int32_t flag);
    const char* GetName() const override { return "eMovementChange"; }
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    int32_t pose = -1;
    // The movement mode.
    int32_t speed = -1;
    // Waits for the pose.
    int32_t flag = 0;
};

class eWeaponPrepare : public eSingleOrder
{
public:
    static eOrder* Create(int32_t prepare, int32_t option);
    const char* GetName() const override { return "eWeaponPrepare"; }
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    int32_t prepare = 0;
    int32_t option = 0;
};

void RegisterUnitStateOrders();

} // namespace Order
