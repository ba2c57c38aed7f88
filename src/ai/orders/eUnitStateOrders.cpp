/*
 * Carries a few integers from whoever queues an order to the unit that runs it. An order starts
 * from Create with its values, or blank from a registered factory, after which Load fills it. The
 * movement order hands its values to the chassis in phase 0 and then polls that chassis; the
 * weapon order adds no step of its own. Save and Load must keep the same sequence of numbers,
 * since nothing in the text names them.
 */
#include "ai/orders/eUnitStateOrders.h"

#include "ai/orders/eOrderProgress.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "data/eSDLLexer.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"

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

int eMovementChange::Process(int phase)
{
    eActor* actor = dynamic_cast<eActor*>(GetOwner());
    // Without a chassis there is nothing to change, so the order counts as done, not failed.
    if (!actor || !actor->GetChassis().IsPresent())
        return Done;
    Actor::eChassis& chassis = actor->GetChassis();
    if (phase == 0) {
        if (pose != -1)
            chassis.SetMovementType(pose);
        if (speed != -1)
            chassis.SetMovementMode(speed);
    }
    // Create(-1, 1, 1) ends here in its first step: the mode is set, but no pose was asked for to
    // wait on.
    if (!flag || pose == -1)
        return Done;
    // Another order or the player asked for another pose meanwhile.
    if (chassis.requestedMovementType != pose)
        return Failed;
    // The request already matches; the pose itself may lag behind it.
    return chassis.movementType != pose ? Running : Done;
}

void eMovementChange::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {pose, speed, flag};
    syncer.Add(words, sizeof words);
}

void eMovementChange::Load(eSDLReader& reader)
{
    // "1 -1" loads as pose 1, mode untouched, no wait; "1 -1 1 1" resumes a wait already begun.
    pose = reader.ReadInteger();
    speed = reader.ReadInteger();
    // A saved game's wait flag; a text without it does not wait.
    flag = reader.Peek(SDL::kNumber) ? reader.ReadInteger() : 0;
    // Saved while it waited for the pose: its start (the chassis asked for
    // the pose) is behind it, and the loaded order goes on waiting.
    if (reader.Peek(SDL::kNumber) && ReadNumberIn(reader, 0, 1, "movement change under way") == 1)
        MarkResumed();
}

void eMovementChange::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(pose);
    writer.WriteInteger(speed);
    writer.WriteInteger(flag);
    // Must stay last: Load tells its presence only by peeking for one more number.
    if (SavesProgress(*this, IsResumed()))
        writer.WriteInteger(1);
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
    // Both numbers are required here, unlike the movement order's flag.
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
