#include "ai/orders/eUnitStateOrders.h"

#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include <string>

namespace Order {

namespace {
eOrderRegistration g_movementChange, g_weaponPrepare;
} // namespace

eOrder* eMovementChange::Create(int32_t pose, int32_t speed, int32_t flag)
{
    eMovementChange* order = new eMovementChange();
    order->pose = pose;
    order->speed = speed;
    order->flag = flag;
    return order;
}

void eMovementChange::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {pose, speed, flag};
    syncer.Add(words, sizeof words);
}

void eMovementChange::Load(eSDLReader& reader)
{
    pose = reader.ReadInteger();
    speed = reader.ReadInteger();
    flag = reader.ReadInteger();
}

void eMovementChange::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(pose);
    writer.WriteInteger(speed);
    writer.WriteInteger(flag);
}

void eMovementChange::DescribeDetails(std::string& text) const
{
    text += "pose " + std::to_string(pose) + ", speed " + std::to_string(speed);
}

eOrder* eWeaponPrepare::Create(int32_t prepare, int32_t option)
{
    eWeaponPrepare* order = new eWeaponPrepare();
    order->prepare = prepare;
    order->option = option;
    return order;
}

void eWeaponPrepare::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[2] = {prepare, option};
    syncer.Add(words, sizeof words);
}

void eWeaponPrepare::Load(eSDLReader& reader)
{
    prepare = reader.ReadInteger();
    option = reader.ReadInteger();
}

void eWeaponPrepare::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(prepare);
    writer.WriteInteger(option);
}

void eWeaponPrepare::DescribeDetails(std::string& text) const
{
    text += prepare ? "prepare" : "put away";
}

void RegisterUnitStateOrders()
{
    eOrder::Register(g_movementChange, "eMovementChange", []() -> eOrder* { return new eMovementChange(); });
    eOrder::Register(g_weaponPrepare, "eWeaponPrepare", []() -> eOrder* { return new eWeaponPrepare(); });
}

} // namespace Order
