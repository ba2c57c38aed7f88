// The reservation pyramid: strict distances, a unit's own reservation,
// removals one at a time, points off the map, and the unbuilt pyramid.
#include "units/actor/eCoverReservations.h"

#include "entity/eEntity.h"
#include "geometry/spatial/ePointPyramid.h"

#include <gtest/gtest.h>

namespace {

// Puts ids at points into one pyramid shared by the Cover functions and asks whether nearby points
// are taken, with or without a unit left out. The fixture builds it over a 1600 by 1600 map before
// a test and destroys it after, so no entry reaches the next test. The last test does without the
// fixture because it needs the pyramid unbuilt.
class CoverReservations : public ::testing::Test
{
protected:
    void SetUp() override { Cover::BuildReservations({0.0f, 0.0f}, {1600.0f, 1600.0f}); }
    void TearDown() override { Cover::DestroyReservations(); }
};

} // namespace

TEST_F(CoverReservations, TheRadiusIsStrict)
{
    const float r = Cover::GetReservationRadius();
    EXPECT_EQ(r, 6.0f) << "0.3 m";
    Cover::Reserve(7, {500.0f + r, 500.0f});
    // The entry is exactly 6 away here and does not count; from 500.5 it is 5.5 away and does.
    EXPECT_FALSE(Cover::IsReserved({500.0f, 500.0f}, nullptr));
    EXPECT_TRUE(Cover::IsReserved({500.5f, 500.0f}, nullptr));
}

TEST_F(CoverReservations, AUnitsOwnReservationAloneDoesNotCount)
{
    eEntity unit;
    unit.SetSlotId(12);
    eEntity other;
    other.SetSlotId(13);
    Cover::Reserve(Cover::ReservationId(unit), {300.0f, 300.0f});
    EXPECT_FALSE(Cover::IsReserved({301.0f, 300.0f}, &unit));
    EXPECT_TRUE(Cover::IsReserved({301.0f, 300.0f}, &other));
    EXPECT_TRUE(Cover::IsReserved({301.0f, 300.0f}, nullptr));
    Cover::Reserve(Cover::ReservationId(other), {302.0f, 300.0f});
    // The unit's own entry is still skipped, but the other's, 1 away, counts.
    EXPECT_TRUE(Cover::IsReserved({301.0f, 300.0f}, &unit));
}

TEST_F(CoverReservations, RemovalsTakeOneEntryEach)
{
    Cover::Reserve(4, {100.0f, 100.0f});
    Cover::Reserve(4, {100.0f, 100.0f});
    Cover::Unreserve(5, {100.0f, 100.0f});
    std::vector<SpatialPyramid::Point::eEntry> found;
    Cover::Reservations().Query({100.0f, 100.0f}, 1.0f, found);
    EXPECT_EQ(found.size(), 2u) << "an id not there changes nothing";
    Cover::Unreserve(4, {100.0f, 100.0f});
    EXPECT_TRUE(Cover::IsReserved({100.0f, 100.0f}, nullptr));
    Cover::Unreserve(4, {100.0f, 100.0f});
    EXPECT_FALSE(Cover::IsReserved({100.0f, 100.0f}, nullptr));
}

TEST_F(CoverReservations, PointsOffTheMapLandInABorderLeafAndAreFound)
{
    Cover::Reserve(9, {-250.0f, 1900.0f});
    EXPECT_TRUE(Cover::IsReserved({-252.0f, 1901.0f}, nullptr));
    // This corner is about 390 from the stored point, so an entry moved to the map's border could
    // wrongly match here.
    EXPECT_FALSE(Cover::IsReserved({0.0f, 1600.0f}, nullptr));
}

TEST(CoverReservationsUnbuilt, NothingIsReservedBeforeTheBuildAndAfterTheDestroy)
{
    // Gives a known start whatever ran before; a destroy with nothing built has to be accepted.
    Cover::DestroyReservations();
    Cover::Reserve(1, {10.0f, 10.0f});
    EXPECT_FALSE(Cover::IsReserved({10.0f, 10.0f}, nullptr));
    Cover::DestroyReservations();
}
