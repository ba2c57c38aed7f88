// The path networks' obstacle side as game entities use it: obstacle class
// ids by their place in the obstacle table, and path ids while no network
// exists.
#include "ai/paths/ePatherObstacles.h"

#include "ai/paths/ePP_Types.h"

#include "core/eRegistry.h"
#include "geometry/eBoundingAreas.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>


namespace {

class PatherObstacles : public ::testing::Test
{
protected:
    PatherObstacles() { eRegistry::Reset(); }
    ~PatherObstacles() override
    {
        eRegistry::Reset();
        Pather::ResetObstacles();
        Pather::ResetTables();
    }
    SDLTestFiles sources;
};

} // namespace

TEST_F(PatherObstacles, AClassIsItsPlaceAmongTheEntries)
{
    EXPECT_EQ(Pather::ObstacleClassId(eTag("crate")), 255);
    sources.files["/set/registry.reg"] = "{registry {obstacles {tree} {Crate {wheeled 50}} {wall}}}";
    eRegistry::Load();
    Pather::LoadObstacles();
    EXPECT_EQ(Pather::ObstacleClassId(eTag("tree")), 0);
    EXPECT_EQ(Pather::ObstacleClassId(eTag("CRATE")), 1);
    EXPECT_EQ(Pather::ObstacleClassId(eTag("wall")), 2);
    EXPECT_EQ(Pather::ObstacleClassId(eTag("fence")), 255);
}

TEST_F(PatherObstacles, WithoutNetworksNothingIsEnteredAndUnknownIdsAreIgnored)
{
    const eBoundingBox2 box(Vector2(0, 0), Vector2(10, 10));
    EXPECT_EQ(Pather::AddObstacle(box, nullptr, 0), -1);
    EXPECT_EQ(Pather::PathIdCount(), 0u);
    Pather::RemoveObstacle(12);
    Pather::UpdateObstacle(12, 1);
    EXPECT_EQ(Pather::ObstacleIndexIn(12, 0), -1);
}
