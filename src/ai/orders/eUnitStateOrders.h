// The orders the interface queues to change how a unit stands and moves
// ("eMovementChange": pose mode 0 stand, 1 lie, 2 squat, a speed value and
// a flag) and whether it holds its weapon ready ("eWeaponPrepare": the
// prepare flag and an option). Until the orders module brings their
// behaviour they carry their arguments (saved, in the checksum) and end at
// their first step, so a brain sees them come and go. Main thread.
#pragma once

#include "units/eOrderSingle.h"

#include <cstdint>

namespace Order {

class eMovementChange : public eSingleOrder
{
public:
    static eOrder* Create(int32_t pose, int32_t speed, int32_t flag);
    const char* GetName() const override { return "eMovementChange"; }
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    int32_t pose = -1;
    int32_t speed = -1;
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
