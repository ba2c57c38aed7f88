// The path network's obstacle side as game entities use it: obstacle class
// ids by their place in the obstacle table, and the path ids of entered
// obstacles.
#include "ai/paths/ePatherObstacles.h"

#include "ai/paths/ePP_Types.h"

#include "core/eRegistry.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>

#include <set>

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

TEST_F(PatherObstacles, EnteredObstaclesHoldDistinctIdsUntilRemoved)
{
    int owner = 0;
    std::set<int32_t> ids;
    for (uint8_t kind = 0; kind < 5; ++kind)
        ids.insert(Pather::AddObstacle(&owner, kind));
    EXPECT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids.count(-1), 0u);
    EXPECT_EQ(Pather::ObstacleCount(), 5u);
    const int32_t first = *ids.begin();
    EXPECT_EQ(Pather::ObstacleClassOf(first), 0);
    Pather::RemoveObstacle(first);
    Pather::RemoveObstacle(first);
    EXPECT_EQ(Pather::ObstacleCount(), 4u);
    EXPECT_EQ(Pather::ObstacleClassOf(first), 255);
    EXPECT_EQ(ids.count(Pather::AddObstacle(&owner, 9)), 0u);
}
