/*
 * Checks the list of reservations a shared object keeps: who holds it, since which game time and
 * in what order. The tests move the quant control's clock, add and drop reservations through
 * SetReserved, then read the list or the captured log. Owners are empty structs told apart by
 * address, and by type name in log messages. An object destroyed while still reserved logs a
 * message, so tests not about that release every owner before the object goes.
 */
#include "core/eSharedObject.h"

#include "core/eQuantControl.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct Soldier
{
};
struct Order
{
};

class SharedObject : public ::testing::Test
{
protected:
    void SetUp() override { eQuantControl::Instance().Reset(); }
    void TearDown() override { eQuantControl::Instance().Reset(); }
    void At(int ms) { eQuantControl::Instance().SetGameTime(ms); }
};

TEST_F(SharedObject, ReservingTwiceRefreshesTheOneEntry)
{
    Soldier a;
    eSharedObject item;
    At(100);
    item.SetReserved(eSharedObject::RequestFor(&a), true);
    At(700);
    item.SetReserved(eSharedObject::RequestFor(&a), true);
    ASSERT_EQ(item.GetReservations().size(), 1u);
    // The second request moves the time from 100 to 700 instead of adding an entry.
    EXPECT_EQ(item.GetReservations()[0].time, 700);
    item.SetReserved(eSharedObject::RequestFor(&a), false);
}

TEST_F(SharedObject, OldestReservationIsTheLongestHeld)
{
    Soldier a, b;
    eSharedObject item;
    EXPECT_EQ(item.GetOldestReservation(), nullptr);
    At(1000);
    item.SetReserved(eSharedObject::RequestFor(&a), true);
    // The clock is set back on purpose: b reserves second but at the earlier time, so the oldest
    // entry must be found by time and not by place in the list.
    At(400);
    item.SetReserved(eSharedObject::RequestFor(&b), true);
    At(2000);
    EXPECT_EQ(item.GetOldestReservation()->owner, &b);

    eSharedObject tied;
    At(400);
    tied.SetReserved(eSharedObject::RequestFor(&a), true);
    tied.SetReserved(eSharedObject::RequestFor(&b), true);
    // Both were reserved at 400, and on a tie the entry made first wins.
    EXPECT_EQ(tied.GetOldestReservation()->owner, &a);

    for (eSharedObject* o : {&item, &tied})
    {
        o->SetReserved(eSharedObject::RequestFor(&a), false);
        o->SetReserved(eSharedObject::RequestFor(&b), false);
    }
}

TEST_F(SharedObject, ReleaseKeepsTheOrderOfTheOthers)
{
    Soldier a, b, c;
    eSharedObject item;
    for (Soldier* s : {&a, &b, &c})
        item.SetReserved(eSharedObject::RequestFor(s), true);
    item.SetReserved(eSharedObject::RequestFor(&b), false);
    ASSERT_EQ(item.GetReservations().size(), 2u);
    EXPECT_EQ(item.GetReservations()[0].owner, &a);
    EXPECT_EQ(item.GetReservations()[1].owner, &c);
    item.SetReserved(eSharedObject::RequestFor(&a), false);
    item.SetReserved(eSharedObject::RequestFor(&c), false);
}

TEST_F(SharedObject, ReleaseWithoutReservationWarnsAndChangesNothing)
{
    Soldier a;
    Order stranger;
    eSharedObject item;
    item.SetReserved(eSharedObject::RequestFor(&a), true);
    TestSupport::LogCapture log;
    // The address and type belong to no entry, so the call must leave a's reservation alone.
    item.SetReserved(eSharedObject::RequestFor(&stranger), false);
    EXPECT_TRUE(log.Contains("Unreserve failed: object not reserved by ")) ;
    EXPECT_TRUE(log.Contains("Order"));
    ASSERT_EQ(item.GetReservations().size(), 1u);
    EXPECT_EQ(item.GetReservations()[0].owner, &a);
    item.SetReserved(eSharedObject::RequestFor(&a), false);
}

TEST_F(SharedObject, DyingWhileReservedNamesTheFirstOwner)
{
    Order first;
    Soldier second;
    // The log has to outlive the inner scope, since the message is written while the item is being
    // destroyed at its closing brace.
    TestSupport::LogCapture log;
    {
        eSharedObject item;
        item.SetReserved(eSharedObject::RequestFor(&first), true);
        item.SetReserved(eSharedObject::RequestFor(&second), true);
    }
    EXPECT_TRUE(log.Contains("Shared object still reserved by "));
    EXPECT_TRUE(log.Contains("Order"));
    // Two owners remain, yet only the first in the list is named.
    EXPECT_FALSE(log.Contains("Soldier"));
}

} // namespace
