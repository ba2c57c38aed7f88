/*
 * Walks one registry through registering, flushing, running and freeing. The item type is local to
 * the test, so its shared slots belong to nothing else. Requests wait as pending until a flush
 * gives them slots, and RunPass flushes before it runs the items.
 */
#include "core/eQuantable.h"

#include <gtest/gtest.h>

TEST(Quantable, RegistrationWaitsForAFlushAndFreedSlotsAreReused)
{
    struct Item : eQuantable<Item>
    {
        void Quant() override { ++runs; }
        int runs = 0;
    };
    eQuantable<Item>::ResetRegistry();
    Item a, b, c, d;
    // Toggled twice before a flush: never runs.
    a.Toggle();
    a.Toggle();
    b.SetQuantRegistered(true);
    c.SetQuantRegistered(true);
    d.SetQuantRegistered(true);
    EXPECT_EQ(b.GetQuantSlot(), eQuantable<Item>::kPending);
    eQuantable<Item>::RunPass();
    EXPECT_EQ(a.runs, 0);
    EXPECT_EQ(b.runs + c.runs + d.runs, 3);
    EXPECT_EQ(b.GetQuantSlot(), 0);
    EXPECT_EQ(d.GetQuantSlot(), 2);
    // Freed slots are taken again, the most recently freed first.
    b.SetQuantRegistered(false);
    d.SetQuantRegistered(false);
    a.SetQuantRegistered(true);
    eQuantable<Item>::Flush();
    EXPECT_EQ(a.GetQuantSlot(), 2);
    EXPECT_EQ(c.GetQuantSlot(), 1);
    EXPECT_EQ(eQuantable<Item>::LiveCount(), 2);
    {
        // Takes slot 0, the freed one left after a took 2. Leaving the scope must unregister it,
        // or the next pass would call a dead object.
        Item gone;
        gone.Toggle();
        eQuantable<Item>::Flush();
        EXPECT_EQ(gone.GetQuantSlot(), 0);
    }
    eQuantable<Item>::RunPass();
    EXPECT_EQ(a.runs, 1);
    EXPECT_EQ(eQuantable<Item>::LiveCount(), 2);
    eQuantable<Item>::ResetRegistry();
}
