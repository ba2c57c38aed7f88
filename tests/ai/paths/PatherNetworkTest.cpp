// The cell-and-portal network: build, point queries, updates after map
// changes, search and the path ids shared by several networks.
#include "tests/ai/paths/PatherFixture.h"

#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_NetworkSearch.h"
#include "ai/paths/ePP_Tasks.h"
#include "ai/paths/ePatherObstacles.h"
#include "core/eConsoleVar.h"
#include "TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

namespace {

// "man" (0) and "crawler" (1) plan on networks; "cart" (2) does not.
const char kNetPathers[] = R"({pathers
  {Profile "man" {Network} {Human} {Radius 0.5}
    {Height 0 0 0 1 0 0 0 0 0 -1 0 0 0 0 0}
    {Terrain "ground" 1 "road" 0.5 "swamp" 1 0}}
  {Profile "crawler" {Network} {Radius 1}
    {Height 0 0 0 1 0 0 0 0 0 -1 0 0 0 0 0}
    {Terrain "ground" 1 "road" 0.5 "swamp" 1 0}}
  {Profile "cart" {Radius 1}
    {Terrain "ground" 1}}
})";
// Kinds 0 crate (impassable), 1 mud (2), 2 bush (3), 3 shade (nothing).
const char kNetObstacles[] = R"({obstacles
  {crate {man 100000} {crawler 100000} {cart 100000}}
  {mud {man 2} {crawler 2}}
  {bush {man 3} {crawler 3}}
  {shade {man 0}}
})";

// Fixture for the network tests. A test may change the world with World, then calls
// CreateNetworks, enters obstacles through Enter or EnterBox, and calls Rebuild before it reads
// node costs. The helpers below assume the networks exist.
class PatherNetwork : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        // The base set-up resets the registry and loads its own two profiles, so it has to run
        // first; the LoadTypes call below then replaces both the profile file and the obstacle
        // table.
        ePatherFixture::SetUp();
        // Registers the settings that BadSettingsWarnAndTakeTheDefaults looks up by name, such as
        // g_pnetGridSize.
        Pather::RegisterNetworkVariables();
        LoadTypes(kNetPathers, kNetObstacles);
        // With cells of 200 units this world gives a small grid of 6 by 4, so expected centres and
        // costs can be worked out by hand.
        World(Vector2(0, 0), Vector2(1000, 600));
    }
    // Patches of height class 3 over 8-cell squares, one diagonal in five.
    static eCellClasses Patches(int x, int y) { return {1, (x / 8 + y / 8) % 5 == 0 ? 3 : 0}; }
    void TearDown() override
    {
        // Undoes the set-up in reverse: networks first, then the obstacle table, and only then the
        // base, which releases the type module they were built from.
        Pather::DestroyNetworks();
        Pather::ResetObstacles();
        ePatherFixture::TearDown();
    }
    // Sets both the world box and the pather box. Tests that need another size call this before
    // CreateNetworks, and the networks they then build cover the new box.
    void World(const Vector2& lo, const Vector2& hi)
    {
        Scene::Clippers().Common().world = eBoundingBox2(lo, hi);
        Scene::Clippers().Common().pather = eBoundingBox2(lo, hi);
    }
    // An obstacle entered through the path ids, as entities and fires do.
    int32_t Enter(std::unique_ptr<eBoundingArea> shape, uint8_t kind)
    {
        // The path id is shared by all networks, while each network keeps an index of its own
        // behind it. The result is -1 when the area is refused, as for a circle whose centre is
        // NaN.
        const int32_t id = Pather::AddObstacle(*shape, nullptr, kind);
        // Moving the unique_ptr leaves the shape at the same address. The entry is stored even
        // when the id is -1, so the list holds what was asked for, not what was accepted.
        entered.push_back({std::move(shape), kind, id});
        return id;
    }
    int32_t EnterBox(const Vector2& lo, const Vector2& hi, uint8_t kind)
    {
        return Enter(std::make_unique<eBoundingBox2>(lo, hi), kind);
    }
    // Dereferences without a check, so the type must be one that plans on a network (0 or 1) and
    // CreateNetworks must have run.
    Pather::eNetwork& Net(uint8_t type = 0) { return *Pather::GetNetwork(type); }
    // Cost of the node under a point, or -1 where the grid has no node there.
    float CostAt(Pather::eNetwork& net, const Vector2& p)
    {
        const int32_t n = net.FindNode(p);
        // Costs add up, so a crate under a bush comes to 100000 + 3 + 1. Capping the sum at
        // kImpassable lets tests compare blocked ground for equality whatever else lies over it.
        return n < 0 ? -1.0f : std::min(net.nodes[size_t(n)].cost, Pather::kImpassable);
    }
    // Plans through the task layer with an agent that has no extra flags.
    // PathsStayOutOfImpassableGround runs the network goal directly instead.
    bool PlanExact(const Vector2& from, const Vector2& to, Pather::ePath& path, uint8_t type = 0)
    {
        Pather::Task::ePointExact task(to);
        return task.Search(Agent(type), path, from, to);
    }

    // One obstacle a test has entered. The id serves later updates and removals; the shape and
    // kind let a test seed a second network with the same obstacles and compare the two.
    struct Entered
    {
        std::unique_ptr<eBoundingArea> shape;
        uint8_t kind;
        int32_t id;
    };
    // Removing an obstacle takes two steps in the tests: RemoveObstacle with the id first, then
    // erasing the entry, which destroys the shape.
    std::vector<Entered> entered;
};

// Every live node sits in its cell's list once; both ends list each portal.
void ExpectConsistent(const Pather::eNetwork& net)
{
    // Counts how often each node turns up in the cell lists, so that both a lost node and one
    // listed twice show up below.
    std::vector<int> seen(net.nodes.size(), 0);
    for (int y = 0; y < net.Height(); ++y)
        for (int x = 0; x < net.Width(); ++x)
            for (const int32_t n : net.CellOf(x, y).nodes) {
                ++seen[size_t(n)];
                // The node's own cell coordinates must agree with the list it was found in.
                EXPECT_EQ(net.nodes[size_t(n)].cellX, x);
                EXPECT_EQ(net.nodes[size_t(n)].cellY, y);
            }
    for (size_t n = 0; n < net.nodes.size(); ++n) {
        // A released slot stays in the vector but may appear in no cell, hence 0; a live node must
        // come to exactly 1.
        EXPECT_EQ(seen[n], net.nodes[n].IsReleased() ? 0 : 1) << "node " << n;
        if (net.nodes[n].IsReleased())
            continue;
        for (const int32_t p : net.nodes[n].portals) {
            const Pather::eNetwork::Portal& portal = net.portals[size_t(p)];
            // A freed portal is recognised by a negative node0. This is an assertion because the
            // lines below use the portal's ends as indices; on failure it leaves this function
            // only, and the calling test goes on.
            ASSERT_GE(portal.node0, 0) << "node " << n << " lists the freed portal " << p;
            EXPECT_TRUE(portal.node0 == int32_t(n) || portal.node1 == int32_t(n));
            // A portal joins two different nodes; one that led back to its own node would let a
            // search step without moving.
            EXPECT_NE(portal.node0, portal.node1);
            // The link has to be known from both sides. If only one end listed the portal, the
            // ground could be crossed in one direction and not in the other.
            const auto& other = net.nodes[size_t(portal.Other(int32_t(n)))].portals;
            EXPECT_NE(std::find(other.begin(), other.end(), p), other.end());
        }
    }
}

} // namespace

TEST_F(PatherNetwork, FreeCellsHoldOneNodeEachCentredByTheirPortals)
{
    Pather::CreateNetworks();
    // The table has a slot for each of the three profiles, including the cart, whose slot stays
    // null because its profile has no Network entry.
    ASSERT_EQ(Pather::NetworkTableSize(), 3u);
    ASSERT_NE(Pather::GetNetwork(0), nullptr);
    ASSERT_NE(Pather::GetNetwork(1), nullptr);
    EXPECT_EQ(Pather::GetNetwork(2), nullptr);
    Pather::eNetwork& net = Net();
    // (1000 - 0) / 200 = 5.0 gives 6 columns.
    EXPECT_EQ(net.Width(), 6);
    // 600 / 200 = 3.0 gives 4 rows in the same way, and 6 x 4 cells with one node each make the 24
    // nodes below.
    EXPECT_EQ(net.Height(), 4);
    EXPECT_EQ(net.nodes.size(), 24u);
    const Pather::eNetwork::Node& inner = net.nodes[size_t(net.CellOf(2, 1).nodes[0])];
    // Cell (2, 1) spans x 400 to 600 and y 200 to 400, so portals in the middle of its four sides
    // average to (500, 300).
    EXPECT_NEAR(inner.centre.x, 500.0f, 1e-3f);
    EXPECT_NEAR(inner.centre.y, 300.0f, 1e-3f);
    EXPECT_EQ(inner.portals.size(), 4u);
    EXPECT_FLOAT_EQ(inner.cost, 1.0f);
    // Cells truncate toward zero: -1 still lies in column 0.
    EXPECT_EQ(net.FindNode(Vector2(-1, 10)), net.CellOf(0, 0).nodes[0]);
    // -250 / 200 = -1.25 truncates to column -1, which is off the grid.
    EXPECT_EQ(net.FindNode(Vector2(-250, 10)), -1);
    // 1300 / 200 = 6.5 gives column 6, one past the last column, 5.
    EXPECT_EQ(net.FindNode(Vector2(1300, 10)), -1);
    ExpectConsistent(net);
}

TEST_F(PatherNetwork, NodesAddTheCostsOfTheObstaclesOverTheirCentres)
{
    Pather::CreateNetworks();
    // The mud and the bush overlap between 200 and 300 on both axes, while the crate and the shade
    // stand apart, so each sum can be probed at a point of its own.
    EnterBox(Vector2(100, 100), Vector2(300, 300), 1);
    EnterBox(Vector2(200, 200), Vector2(400, 400), 2);
    EnterBox(Vector2(600, 100), Vector2(700, 200), 0);
    const int32_t shade = EnterBox(Vector2(800, 100), Vector2(900, 200), 3);
    EXPECT_EQ(Pather::ObstacleIndexIn(shade, 0), -1) << "a kind of cost 0 enters nothing";
    Net().Rebuild();
    // Entering an obstacle only marks cells as dirty. Rebuild works through that list and must
    // leave it empty.
    EXPECT_TRUE(Net().dirty.empty());
    // Ground 1 + mud 2 + bush 3 = 6. At (150, 150) only the mud applies, which gives 1 + 2 = 3.
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(250, 250)), 6.0f);
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(150, 150)), 3.0f);
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(650, 150)), Pather::kImpassable);
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(850, 150)), 1.0f);
    EXPECT_TRUE(Net().IsPointBlocked(Agent(0), Vector2(650, 150)));
    EXPECT_FALSE(Net().IsPointBlocked(Agent(0), Vector2(250, 250)));
    // The crate's edge is at x = 600, yet a point 5 units outside it is blocked too: the ground an
    // obstacle takes on the network reaches beyond its bare shape.
    EXPECT_TRUE(Pather::IsBlocked(Agent(0, Pather::UseNetwork), Vector2(600 - 5, 150)));
    ExpectConsistent(Net());
}

TEST_F(PatherNetwork, PathsRunAroundAWallAndCostNoLessThanTheStraightLine)
{
    Pather::CreateNetworks();
    // The wall reaches from y = 60 up to the world's edge at 600, so the only way across is the
    // strip below it.
    EnterBox(Vector2(450, 60), Vector2(550, 600), 0);
    Pather::ePath path;
    ASSERT_TRUE(PlanExact(Vector2(100, 300), Vector2(900, 300), path));
    // Two points would be the straight line through the wall; going round needs at least one bend
    // between the ends.
    ASSERT_GE(path.points.size(), 3u);
    // The path is stored from the goal back to the start, so front is the target and back is where
    // the agent stands.
    EXPECT_NEAR(path.points.front().x, 900.0f, 1e-3f);
    EXPECT_NEAR(path.points.back().x, 100.0f, 1e-3f);
    EXPECT_GE(path.cost, 800.0f);
    bool under = false;
    for (const Vector3& p : path.points) {
        // Points must keep about 10 units off the wall's sides at 450 and 550 and off its lower
        // end at 60.
        EXPECT_FALSE(p.x > 440.0f && p.x < 560.0f && p.y > 50.0f) << p.x << " " << p.y;
        under = under || p.y < 60.0f;
    }
    EXPECT_TRUE(under);
    // A fixed seed makes the random pairs the same on each run, so a failure can be repeated.
    std::mt19937 draw(7);
    std::uniform_real_distribution<float> x(5.0f, 995.0f), y(5.0f, 595.0f);
    for (int i = 0; i < 40; ++i) {
        const Vector2 a(x(draw), y(draw)), b(x(draw), y(draw));
        Pather::ePath p;
        // A start or goal inside the wall's ground says nothing about path length, so the pair is
        // skipped.
        if (Net().IsPointBlocked(Agent(0), a) || Net().IsPointBlocked(Agent(0), b))
            continue;
        if (PlanExact(a, b, p)) {
            // Ground costs 1 per unit here and obstacles only add to it, so no path can cost less
            // than the distance between its ends. The small slack allows for float rounding.
            EXPECT_GE(p.cost + 1e-2f, Vector2::Distance(a, b));
        }
    }
}

TEST_F(PatherNetwork, EvaluationReachesNodesByCostAndTheThousandthSearchRestartsGenerations)
{
    Pather::CreateNetworks();
    // With a cost limit of 0 the search still reaches the node it starts on, at cost 0.
    Pather::Network::Goal::eEvaluateNetwork none(Agent(0), Vector2(500, 300), 0.0f, 1);
    none.Run();
    float g = -1.0f;
    const int32_t start = Net().FindNode(Vector2(500, 300));
    ASSERT_TRUE(none.Reached(start, g));
    EXPECT_EQ(g, 0.0f);
    Pather::Network::Goal::eEvaluateNetwork wide(Agent(0), Vector2(500, 300), 250.0f, 0);
    wide.Run();
    ASSERT_TRUE(wide.Reached(Net().FindNode(Vector2(700, 300)), g));
    // The start is a cell's centre and the target lies in the next cell, whose centre is 200 units
    // away, inside the limit of 250.
    EXPECT_NEAR(g, 200.0f, 1e-2f);
    // (100, 100) is about 447 units from the start in a straight line, well past the limit.
    EXPECT_FALSE(wide.Reached(Net().FindNode(Vector2(100, 100)), g));
    // Each run advances the network's generation by one, so repeated runs bring it to the last
    // value before the restart.
    while (Net().generation < 999)
        wide.Run();
    wide.Run();
    EXPECT_EQ(Net().generation, 1);
    // The bits from 22 up hold the generation that last touched a node. On the restart old marks
    // must be wiped: a node still marked 1 from the very first search would otherwise look visited
    // in the new one.
    for (const Pather::eNetwork::Node& node : Net().nodes)
        EXPECT_TRUE(node.search == 0 || (node.search >> 22) == 1u);
}

TEST_F(PatherNetwork, EachNetworkKeepsItsOwnIndexBehindAPathId)
{
    Pather::CreateNetworks();
    // The man's network takes an obstacle of its own first, so the same
    // crate gets index 1 there and 0 in the crawler's.
    const int32_t shade = Pather::GetNetwork(0)->AddObstacleAndMark(eBoundingBox2(Vector2(10, 10), Vector2(20, 20)),
                                                                      nullptr, 3);
    // Kind 3 costs the man nothing, so it takes no slot, and the next obstacle still gets index 0.
    EXPECT_EQ(shade, -1);
    const eBoundingBox2 extra(Vector2(10, 10), Vector2(30, 30));
    // Entered in the man's network directly, without a path id, so the crawler's network does not
    // see it and the two index sequences drift apart.
    const int32_t own = Pather::GetNetwork(0)->AddObstacleAndMark(extra, nullptr, 1);
    ASSERT_EQ(own, 0);
    const int32_t id = EnterBox(Vector2(300, 300), Vector2(400, 400), 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Pather::ObstacleIndexIn(id, 0), 1);
    EXPECT_EQ(Pather::ObstacleIndexIn(id, 1), 0);
    Pather::RemoveObstacle(id);
    // Only the id's own slots were freed: the man's first obstacle stays.
    EXPECT_TRUE(Net(0).obstacles[0].InUse());
    // Each free list holds that network's own index: 1 for the man and 0 for the crawler. Using
    // one index for both would have freed the man's separate obstacle.
    EXPECT_EQ(Net(0).freeObstacles, std::vector<int32_t>{1});
    EXPECT_EQ(Net(1).freeObstacles, std::vector<int32_t>{0});
    // A free slot is refused: it would enter the free list twice.
    Net(1).RemoveObstacle(0);
    EXPECT_EQ(Net(1).freeObstacles.size(), 1u);
    // Removing by the same path id a second time must also leave the free lists as they are.
    Pather::RemoveObstacle(id);
    EXPECT_EQ(Net(0).freeObstacles.size(), 1u);
}

TEST_F(PatherNetwork, DisablingAnObstacleFreesTheNodesUnderItAndEnablingRestoresThem)
{
    Pather::CreateNetworks();
    EnterBox(Vector2(100, 100), Vector2(300, 300), 2);
    const int32_t crate = EnterBox(Vector2(150, 150), Vector2(250, 250), 0);
    // The rebuild cuts the nodes along the crate's edges. The updates below are then checked with
    // no further Rebuild, so they must change the costs of those nodes directly.
    Net().Rebuild();
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(200, 200)), Pather::kImpassable);
    // A second argument of 1 disables the obstacle and 0 enables it. With the crate off, ground 1
    // + bush 3 = 4 remains.
    Pather::UpdateObstacle(crate, 1);
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(200, 200)), 4.0f);
    Pather::UpdateObstacle(crate, 0);
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(200, 200)), Pather::kImpassable);
}

TEST_F(PatherNetwork, RebuildsAfterRandomChangesEqualAFreshBuild)
{
    World(Vector2(0, 0), Vector2(800, 800));
    // 64 cells of 10 units cover 640 of the world's 800, so the networks are tested both on the
    // heightmap and beyond its edge.
    GroundGrid(64, Flat, Patches);
    Pather::CreateNetworks();
    std::mt19937 draw(11);
    std::uniform_real_distribution<float> coord(0.0f, 780.0f), size(8.0f, 160.0f);
    std::uniform_int_distribution<int> action(0, 9), kind(0, 2), cell(0, 60);
    for (int step = 0; step < 120; ++step) {
        const int a = action(draw);
        // About half of the steps add an obstacle, and an empty list forces an addition, because
        // the branches that remove or update need an entry to pick.
        if (a <= 4 || entered.empty()) {
            const Vector2 lo(coord(draw), coord(draw));
            if (a % 2)
                EnterBox(lo, lo + Vector2(size(draw), size(draw)), uint8_t(kind(draw)));
            else
                Enter(std::make_unique<eBoundingCircle2>(lo, size(draw) * 0.3f), uint8_t(kind(draw)));
        } else if (a <= 6) {
            const size_t i = size_t(draw() % entered.size());
            // The networks drop the obstacle before the erase below destroys its shape.
            Pather::RemoveObstacle(entered[i].id);
            entered.erase(entered.begin() + std::ptrdiff_t(i));
        } else if (a == 7) {
            const int32_t id = entered[size_t(draw() % entered.size())].id;
            Pather::UpdateObstacle(id, 1);
            // Only the man's network is rebuilt between disabling and enabling, so the crawler's
            // takes both changes without a rebuild in between.
            Pather::GetNetwork(0)->Rebuild();
            Pather::UpdateObstacle(id, 0);
        } else if (a == 8) {
            const int x = cell(draw), y = cell(draw);
            // Mixes terrain class 2, for which the profiles give no factor, with plain ground, and
            // height class 9, which is impassable, with level 0.
            SetCell(x, y, (x + y) % 3 == 0 ? 2 : 1, (x + y) % 4 == 0 ? 9 : 0);
            // The box is drawn in by one unit on each side so that it touches just the changed
            // cell: x = 3 gives 31 to 39, not 30 to 40.
            Pather::MarkTerrainChangedInNetworks(Box2(Vector2(x * 10.0f + 1, y * 10.0f + 1),
                                                      Vector2(x * 10.0f + 9, y * 10.0f + 9)));
        } else {
            Pather::GetNetwork(uint8_t(draw() % 2))->Rebuild();
        }
    }
    for (uint8_t type = 0; type < 2; ++type) {
        Pather::eNetwork& net = Net(type);
        net.Rebuild();
        ExpectConsistent(net);
        std::vector<Pather::eNetwork::Seed> seeds;
        // The reference network is seeded with what survived the changes, in list order, and is
        // built in one go.
        for (const Entered& e : entered)
            seeds.push_back({e.shape.get(), nullptr, e.kind});
        Pather::eNetwork fresh;
        fresh.world = net.world;
        fresh.Build(type, &seeds);
        int differ = 0, samples = 0;
        // The steps of 7.7 and 7.9 are no divisors of the 10-unit cells, so the samples wander
        // across cell borders and interiors.
        for (float y = 3.3f; y < 800.0f; y += 7.7f)
            for (float x = 2.9f; x < 800.0f; x += 7.9f) {
                ++samples;
                const float a = CostAt(net, Vector2(x, y)), b = CostAt(fresh, Vector2(x, y));
                // The tolerance grows with the cost: 0.001 at cost 1 and 0.004 at cost 4.
                if (std::fabs(a - b) > 1e-3f * std::max(1.0f, b)) {
                    // Only the first four differences are printed; the full count is checked after
                    // the loops.
                    if (++differ < 5)
                        ADD_FAILURE() << "type " << int(type) << " at " << x << " " << y << ": rebuilt " << a
                                      << ", fresh " << b;
                }
                EXPECT_EQ(net.IsPointBlocked(Agent(type), Vector2(x, y)),
                          fresh.IsPointBlocked(Agent(type), Vector2(x, y)));
            }
        EXPECT_EQ(differ, 0) << "of " << samples;
    }
}

TEST_F(PatherNetwork, BadSettingsWarnAndTakeTheDefaults)
{
    // Find gives a pointer to the variable itself, so writing through it changes the setting that
    // Build reads. Other tests share these values, which is why both are written back at the end.
    float* grid = Core::eConsoleVar::Find<float>("g_pnetGridSize");
    int* nodes = Core::eConsoleVar::Find<int>("g_pnetPreallocateNodes");
    ASSERT_TRUE(grid && nodes);
    for (const float bad : {0.0f, -5.0f, std::nanf("")}) {
        // A new capture for each bad value, so a warning from an earlier pass cannot satisfy the
        // checks of this one.
        TestSupport::LogCapture log;
        *grid = bad;
        *nodes = -1;
        Pather::eNetwork net;
        net.world = Box2(Vector2(0, 0), Vector2(1000, 600));
        net.Build(0);
        // Each bad grid size falls back to 200, which gives the usual 6 columns over 1000 units.
        EXPECT_EQ(net.GridSize(), 200.0f);
        EXPECT_EQ(net.Width(), 6);
        EXPECT_TRUE(log.Contains("g_pnetGridSize")) << bad;
        EXPECT_TRUE(log.Contains("g_pnetPreallocateNodes"));
    }
    *grid = 200.0f;
    *nodes = 20000;
}

TEST_F(PatherNetwork, AWorldPastTheCellCoordinatesStopsWithAnErrorNamingTheMap)
{
    Pather::eNetwork net;
    // 200 x 40000 is 8,000,000 units, which asks for about 40,000 columns, more than the cell
    // coordinates can hold.
    net.world = Box2(Vector2(0, 0), Vector2(200.0f * 40000.0f, 600));
    EXPECT_FATAL(net.Build(0), "cannot hold a world of");
}

TEST_F(PatherNetwork, AClockwiseOutlineIsFatalAndNamesTheObstacle)
{
    Pather::CreateNetworks();
    // Corners given clockwise make a clockwise outline.
    const eBoundingPolygon2 wrong(std::vector<Vector2>{{0, 0}, {0, 100}, {100, 100}, {100, 0}}, Vector2(50, 50), 0.0f);
    // Going round (0, 0), (0, 100), (100, 100), (100, 0) gives a signed area of -10000, and
    // negative means clockwise. Inside and outside are told apart by the side of each edge, so a
    // reversed outline would turn the obstacle inside out.
    EXPECT_FATAL(Net().AddObstacleAndMark(wrong, nullptr, 0), "Need vertices in CCW order : ");
}

TEST_F(PatherNetwork, ADumpThatCannotWriteItsFileWarnsNamingIt)
{
    Pather::CreateNetworks();
    // A file stands where the dump's folder would be.
    const std::filesystem::path scratch = TestSupport::ScratchFolder("pather_network_dump");
    std::ofstream(scratch / "blocker") << "x";
    const std::filesystem::path before = std::filesystem::current_path();
    // The dump's path is relative, so it resolves against the current folder. That folder belongs
    // to the whole process and is put back straight after the dump, before the checks.
    std::filesystem::current_path(scratch);
    TestSupport::LogCapture log;
    const bool written = Net().DumpText("blocker/network-dump.log");
    std::filesystem::current_path(before);
    EXPECT_FALSE(written);
    EXPECT_TRUE(log.Contains("blocker/network-dump.log"));
    bool dumped = true;
    // The return value reports failure and the second argument reports whether anything was
    // written, so a type without a network gives true and false.
    EXPECT_TRUE(Pather::DumpNetwork(2, dumped)) << "a type without network dumps nothing and fails nothing";
    EXPECT_FALSE(dumped);
}

namespace {
// Signed distance from x to a convex, counter-clockwise outline: the largest distance over its
// edge lines, negative inside. For a square from 0 to 100 and the point (30, 50) the edges give
// -50, -70, -50 and -30, so the result is -30, the nearest side. Past a corner it is less than the
// true distance: (103, 104) gives 4, not 5.
float EdgeDepth(const Pather::eOutline& o, const Vector2& x)
{
    float worst = -1e30f;
    for (size_t k = 0; k < o.size(); ++k) {
        const Vector2 q = o[k], p = o[(k + 1) % o.size()];
        const Vector2 e = Pather::UnitOr(p - q);
        // With the corners counter-clockwise, (e.y, -e.x) points outward, so each term is positive
        // on the outer side of its edge.
        worst = std::max(worst, e.y * (x.x - q.x) - e.x * (x.y - q.y));
    }
    return worst;
}
// Deepest inside-distance of x over impassable obstacles (negative inside).
float ImpassableDepth(const Pather::eNetwork& net, const Vector2& x)
{
    // Starts huge, so with no impassable obstacle each point counts as far outside.
    float best = 1e30f;
    for (const Pather::eNetwork::Obstacle& o : net.obstacles)
        if (o.InUse() && o.cost >= Pather::kImpassable && !(o.flags & 8))
            best = std::min(best, EdgeDepth(o.outline, x));
    return best;
}
} // namespace

TEST_F(PatherNetwork, PassableNodesHoldNoImpassableGroundAndBlockedNodesNoFreeGround)
{
    for (int seed = 1; seed <= 6; ++seed) {
        // Each seed starts from nothing: the networks go first, then the shapes they were given.
        Pather::DestroyNetworks();
        entered.clear();
        World(Vector2(0, 0), Vector2(800, 800));
        XRnd::ResetAll();
        // The build draws from the current random generator, so a freshly reset one is installed
        // for this seed and the previous one is put back at the end of the pass.
        XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
        Pather::CreateNetworks();
        std::mt19937 draw{unsigned(seed)};
        std::uniform_real_distribution<float> coord(0.0f, 780.0f), size(8.0f, 160.0f), ang(0.0f, 6.283f);
        std::uniform_int_distribution<int> kind(0, 2);
        // From 16 obstacles at seed 1 up to 46 at seed 6, so the later passes have far more
        // overlaps.
        const int count = 10 + seed * 6;
        for (int i = 0; i < count; ++i) {
            const Vector2 lo(coord(draw), coord(draw));
            // Takes box, circle, turned box and capsule by turns, so each kind of outline crosses
            // the others.
            switch (i % 4) {
            case 0: EnterBox(lo, lo + Vector2(size(draw), size(draw)), uint8_t(kind(draw))); break;
            case 1: Enter(std::make_unique<eBoundingCircle2>(lo, size(draw) * 0.3f), uint8_t(kind(draw))); break;
            case 2: { const float a = ang(draw); Enter(std::make_unique<eBoundingObb2>(lo, Vector2(std::cos(a), std::sin(a)), size(draw) * 0.5f, size(draw) * 0.2f), uint8_t(kind(draw))); break; }
            default: Enter(std::make_unique<eBoundingCapsule2>(lo, lo + Vector2(size(draw), size(draw)) * 0.5f, size(draw) * 0.1f), uint8_t(kind(draw))); break;
            }
        }
        for (uint8_t type = 0; type < 2; ++type) {
            Pather::eNetwork& net = Net(type);
            net.Rebuild();
            ExpectConsistent(net);
            int bad = 0;
            for (float y = 1.3f; y < 800.0f; y += 3.1f)
                for (float x = 1.7f; x < 800.0f; x += 3.3f) {
                    const int32_t n = net.FindNode(Vector2(x, y));
                    ASSERT_GE(n, 0);
                    const float cost = net.nodes[size_t(n)].cost;
                    const float d = ImpassableDepth(net, Vector2(x, y));
                    // Compares the node's cost with the geometry in both directions. Points within
                    // 0.05 of an outline may fall on either side, since cutting and rounding can
                    // shift an edge slightly.
                    const bool wrong = (cost < Pather::kImpassable && d < -0.05f) || (cost >= Pather::kImpassable && d > 0.05f);
                    if (wrong && ++bad < 4)
                        ADD_FAILURE() << "seed " << seed << " type " << int(type) << " at " << x << " " << y << " node " << n
                                      << " cost " << cost << " depth " << d;
                }
            EXPECT_EQ(bad, 0) << "seed " << seed << " type " << int(type);
        }
        XRnd::SetCurrent(previous);
    }
}

TEST_F(PatherNetwork, PathsStayOutOfImpassableGround)
{
    World(Vector2(0, 0), Vector2(800, 800));
    Pather::CreateNetworks();
    std::mt19937 draw(21);
    std::uniform_real_distribution<float> coord(0.0f, 780.0f), size(8.0f, 160.0f);
    for (int i = 0; i < 40; ++i) {
        const Vector2 lo(coord(draw), coord(draw));
        // The boxes are all crates, while the circles run through crate, mud and bush, so paths
        // also meet ground that is costly but passable.
        if (i % 2) EnterBox(lo, lo + Vector2(size(draw), size(draw)), 0);
        else Enter(std::make_unique<eBoundingCircle2>(lo, size(draw) * 0.3f), uint8_t(i % 3));
    }
    Net().Rebuild();
    int plans = 0, found = 0, bad = 0;
    for (int i = 0; i < 300; ++i) {
        const Vector2 a(coord(draw), coord(draw)), b(coord(draw), coord(draw));
        // Both ends must lie at least half a unit clear of impassable ground, so a path is not
        // faulted for where it begins or ends.
        if (ImpassableDepth(Net(), a) < 0.5f || ImpassableDepth(Net(), b) < 0.5f)
            continue;
        ++plans;
        Pather::ePath path;
        Pather::Network::Goal::ePointExact goal(Agent(0), path, a, b);
        goal.Run();
        // Ends walled off from each other are a valid outcome; such pairs count as planned but not
        // as found.
        if (!path.done)
            continue;
        ++found;
        EXPECT_NEAR(path.points.front().x, b.x, 1e-3f);
        EXPECT_NEAR(path.points.back().x, a.x, 1e-3f);
        EXPECT_GE(path.cost + 0.05f, Vector2::Distance(a, b));
        for (size_t k = 0; k + 1 < path.points.size(); ++k) {
            const Vector2 p(path.points[k].x, path.points[k].y), q(path.points[k + 1].x, path.points[k + 1].y);
            // Tests 51 evenly spaced points on each segment, because a segment can cut through an
            // obstacle even when both of its ends are clear.
            for (int s = 0; s <= 50; ++s) {
                const Vector2 x = p + (q - p) * (float(s) / 50.0f);
                if (ImpassableDepth(Net(), x) < -0.1f) {
                    if (++bad < 5)
                        ADD_FAILURE() << "path " << a.x << "," << a.y << " -> " << b.x << "," << b.y << " enters at " << x.x << "," << x.y;
                    // Setting s and k past their limits ends both loops, so a path adds at most
                    // one to the count.
                    s = 51;
                    k = path.points.size();
                }
            }
        }
    }
    EXPECT_EQ(bad, 0) << found << " of " << plans;
}

TEST_F(PatherNetwork, TwoBuildsFromOneSeedAreEqual)
{
    World(Vector2(0, 0), Vector2(800, 800));
    std::vector<std::unique_ptr<eBoundingArea>> shapes;
    std::vector<Pather::eNetwork::Seed> seeds;
    std::mt19937 draw(4);
    std::uniform_real_distribution<float> coord(0.0f, 780.0f), size(8.0f, 60.0f);
    for (int i = 0; i < 200; ++i) {
        // Scaling by 0.3 crowds 200 circles into the corner below 234, so a few cells get many
        // overlapping edges, where a build that depended on chance would show it.
        const Vector2 lo(coord(draw) * 0.3f, coord(draw) * 0.3f);
        shapes.push_back(std::make_unique<eBoundingCircle2>(lo, size(draw) * 0.3f));
        // The seeds hold plain pointers. Growing the vector moves the unique_ptrs but not the
        // shapes, and the vector outlives both builds.
        seeds.push_back({shapes.back().get(), nullptr, uint8_t(i % 3)});
    }
    std::vector<std::vector<float>> runs;
    for (int run = 0; run < 2; ++run) {
        // Both runs must draw the same random numbers, so the generators are reset before each
        // one.
        XRnd::ResetAll();
        XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
        Pather::eNetwork net;
        net.world = Box2(Vector2(0, 0), Vector2(800, 800));
        net.Build(0, &seeds);
        XRnd::SetCurrent(previous);
        std::vector<float> v;
        for (const auto& n : net.nodes) { v.push_back(n.centre.x); v.push_back(n.centre.y); v.push_back(n.cost); }
        // Portal ends are indices, so comparing them also checks that nodes and portals come out
        // in the same order.
        for (const auto& p : net.portals) { v.push_back(float(p.node0)); v.push_back(float(p.node1)); v.push_back(p.cost); }
        runs.push_back(v);
    }
    // Exact equality with no tolerance: the same steps on the same input must give the same
    // floats.
    EXPECT_EQ(runs[0], runs[1]);
}

// Two crates whose tops lie along each other within the tolerance: which
// top stays in the cell's tree goes by the crates, not by the slots they
// were entered in (a loaded game enters its obstacles in another order).
TEST_F(PatherNetwork, EdgesAlongEachOtherKeepTheSameTreeWhateverOrderTheObstaclesCameIn)
{
    World(Vector2(0, 0), Vector2(800, 800));
    const eBoundingBox2 low(Vector2(40, 40), Vector2(100, 100));
    // The tops lie at y = 100 and 100.005 and overlap from x = 70 to 100, close enough to count as
    // one line.
    const eBoundingBox2 high(Vector2(70, 60), Vector2(130, 100.005f));
    std::vector<std::vector<float>> trees;
    for (const bool lowFirst : {true, false}) {
        std::vector<Pather::eNetwork::Seed> seeds{{&low, nullptr, 0}, {&high, nullptr, 0}};
        if (!lowFirst)
            std::swap(seeds[0], seeds[1]);
        Pather::eNetwork net;
        net.world = Box2(Vector2(0, 0), Vector2(800, 800));
        net.Build(0, &seeds);
        int x = 0, y = 0;
        // (80, 80) falls in cell (0, 0), which holds both crates whole.
        net.WorldToCell(Vector2(80, 80), x, y);
        std::vector<float> tree;
        for (const Pather::eNetwork::BspNode& node : net.CellOf(x, y).bsp)
            tree.insert(tree.end(), {node.nx, node.ny, node.offset});
        // Two empty trees would also be equal and prove nothing.
        ASSERT_FALSE(tree.empty());
        trees.push_back(tree);
    }
    EXPECT_EQ(trees[0], trees[1]);
}

TEST_F(PatherNetwork, RebuildsAfterAreaChangesKeepTheBlockedGroundAndReachOfAFreshBuild)
{
    int totalDiffer = 0, totalBlockDiffer = 0, totalReach = 0;
    for (int seed = 1; seed <= 6; ++seed) {
        Pather::DestroyNetworks();
        entered.clear();
        World(Vector2(0, 0), Vector2(800, 800));
        GroundGrid(64, Flat, Patches);
        Pather::CreateNetworks();
        std::mt19937 draw{unsigned(seed) * 7919u};
        std::uniform_real_distribution<float> coord(0.0f, 780.0f), size(8.0f, 160.0f);
        std::uniform_int_distribution<int> action(0, 9), kind(0, 2), cell(0, 60), side(1, 12);
        for (int step = 0; step < 150; ++step) {
            const int a = action(draw);
            if (a <= 4 || entered.empty()) {
                const Vector2 lo(coord(draw), coord(draw));
                if (a % 2)
                    EnterBox(lo, lo + Vector2(size(draw), size(draw)), uint8_t(kind(draw)));
                else
                    Enter(std::make_unique<eBoundingCircle2>(lo, size(draw) * 0.3f), uint8_t(kind(draw)));
            } else if (a <= 6) {
                const size_t i = size_t(draw() % entered.size());
                Pather::RemoveObstacle(entered[i].id);
                entered.erase(entered.begin() + std::ptrdiff_t(i));
            } else if (a == 7) {
                const int32_t id = entered[size_t(draw() % entered.size())].id;
                Pather::UpdateObstacle(id, 1);
                Pather::GetNetwork(uint8_t(draw() % 2))->Rebuild();
                Pather::UpdateObstacle(id, 0);
            } else if (a == 8) {
                // Changes a block of up to 12 x 12 cells at once. The loops below stop at cell 64,
                // the end of the grid.
                const int x = cell(draw), y = cell(draw), w = side(draw), h = side(draw);
                const int tc = int(draw() % 3), hc = int(draw() % 3);
                for (int yy = y; yy < std::min(64, y + h); ++yy)
                    for (int xx = x; xx < std::min(64, x + w); ++xx)
                        SetCell(xx, yy, tc == 0 ? 2 : (tc == 1 ? 1 : 6), hc == 0 ? 9 : (hc == 1 ? 3 : 0));
                // The box stays one unit inside the block: x = 3 and w = 2 give 31 to 49. It is
                // not cut at the grid's end, so it can reach past x = 640.
                Pather::MarkTerrainChangedInNetworks(Box2(Vector2(x * 10.0f + 1, y * 10.0f + 1),
                                                          Vector2((x + w) * 10.0f - 1, (y + h) * 10.0f - 1)));
            } else {
                Pather::GetNetwork(uint8_t(draw() % 2))->Rebuild();
            }
        }
        for (uint8_t type = 0; type < 2; ++type) {
            Pather::eNetwork& net = Net(type);
            net.Rebuild();
            ExpectConsistent(net);
            std::vector<Pather::eNetwork::Seed> seeds;
            for (const Entered& e : entered)
                seeds.push_back({e.shape.get(), nullptr, e.kind});
            // Held by a unique_ptr because the table takes it over further down; the reference
            // stays good, since the move does not relocate the network.
            auto freshOwned = std::make_unique<Pather::eNetwork>();
            Pather::eNetwork& fresh = *freshOwned;
            fresh.world = net.world;
            fresh.Build(type, &seeds);
            int differ = 0, blockDiffer = 0;
            for (float y = 3.3f; y < 800.0f; y += 7.7f)
                for (float x = 2.9f; x < 800.0f; x += 7.9f) {
                    const float a = CostAt(net, Vector2(x, y)), b = CostAt(fresh, Vector2(x, y));
                    if (std::fabs(a - b) > 1e-3f * std::max(1.0f, b)) {
                        if (++differ < 3)
                            ADD_FAILURE() << "seed " << seed << " type " << int(type) << " at " << x << " " << y;
                    }
                    // Counted apart from the cost differences, because ground that changes between
                    // blocked and open matters more than a slightly different cost.
                    if ((a >= Pather::kImpassable) != (b >= Pather::kImpassable))
                        ++blockDiffer;
                }
            // Reachability from a corner by evaluation.
            int reachDiffer = 0;
            const Vector2 from(5, 5);
            // A limit of 1e30 lets the search spread over all the ground that can be reached from
            // the corner.
            Pather::Network::Goal::eEvaluateNetwork ea(Agent(type), from, 1e30f, 0);
            ea.Run();
            std::vector<char> ra;
            for (float y = 5.1f; y < 800.0f; y += 23.0f)
                for (float x = 4.9f; x < 800.0f; x += 23.0f) {
                    float g;
                    // The answers are copied out now, because the network they belong to is
                    // replaced in the table below.
                    ra.push_back(char(ea.Reached(net.FindNode(Vector2(x, y)), g)));
                }
            // The search finds its network through the agent's type, so the fresh one has to take
            // the type's slot before it can be evaluated.
            Pather::SetNetwork(type, std::move(freshOwned));
            Pather::Network::Goal::eEvaluateNetwork eb(Agent(type), from, 1e30f, 0);
            eb.Run();
            size_t ri = 0;
            for (float y = 5.1f; y < 800.0f; y += 23.0f)
                for (float x = 4.9f; x < 800.0f; x += 23.0f) {
                    float g;
                    const bool rb = eb.Reached(fresh.FindNode(Vector2(x, y)), g);
                    // Both pairs of loops visit the points in the same order, so a running index
                    // matches each answer with its earlier one.
                    if (rb != bool(ra[ri++])) {
                        ++reachDiffer;
                    }
                }
            totalReach += reachDiffer;
            totalDiffer += differ;
            totalBlockDiffer += blockDiffer;
        }
    }
    EXPECT_EQ(totalDiffer, 0);
    EXPECT_EQ(totalBlockDiffer, 0);
    EXPECT_EQ(totalReach, 0);
}

TEST_F(PatherNetwork, AnAreaOrTargetThatIsNoNumberLeadsNowhere)
{
    Pather::CreateNetworks();
    const float nan = std::nanf("");
    int32_t id = 0;
    {
        TestSupport::LogCapture log;
        // The centre's x is NaN. The area must be refused with a warning and the id -1, leaving no
        // cell marked dirty.
        id = Enter(std::make_unique<eBoundingCircle2>(Vector2(nan, 100), 10.0f), 0);
        EXPECT_TRUE(log.Contains("no number"));
    }
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(Net().dirty.empty());
    Net().Rebuild();
    ExpectConsistent(Net());
    // Converting NaN or infinity to an integer cell index has no defined result in C++, so such
    // targets have to be caught before the conversion. The second and third have one good
    // coordinate, so checking only one axis would miss a case.
    const Vector2 targets[] = {{nan, nan}, {nan, 100}, {100, std::numeric_limits<float>::infinity()}};
    for (const Vector2& target : targets) {
        Pather::ePath exact, point, nearest;
        Pather::Network::Goal::ePointExact a(Agent(0), exact, Vector2(300, 300), target);
        a.Run();
        Pather::Network::Goal::ePoint b(Agent(0), point, Vector2(300, 300), target, 0);
        b.Run();
        // The last argument is the only difference from the goal above; neither form may settle
        // for a substitute target.
        Pather::Network::Goal::ePoint c(Agent(0), nearest, Vector2(300, 300), target, 1);
        c.Run();
        EXPECT_FALSE(exact.done || point.done || nearest.done) << "no path to the map's corner";
        EXPECT_TRUE(exact.points.empty() && point.points.empty() && nearest.points.empty());
    }
}

TEST_F(PatherNetwork, AUnitOnANetworkBlocksNoNodeAfterItsOwnSearch)
{
    Pather::CreateNetworks();
    const int32_t unit = EnterBox(Vector2(50, 50), Vector2(150, 150), 0);
    // The reference points into the network's obstacle vector, so no obstacle may be entered while
    // it is in use.
    Pather::eNetwork::Obstacle& o = Net().obstacles[size_t(Pather::ObstacleIndexIn(unit, 0))];
    // As the build marks the obstacle of an actor whose type moves on a network.
    o.flags |= Pather::eNetwork::kNetworkUnit;
    // The flag is set before this rebuild, so the build already leaves the unit's cost out and the
    // node keeps the ground's 1.
    Net().Rebuild();
    ASSERT_FLOAT_EQ(CostAt(Net(), Vector2(100, 100)), 1.0f);
    // The build never added the unit's 100000, so disabling must not take it away, which would
    // push the cost below zero, and enabling must not add it.
    Pather::UpdateObstacle(unit, 1);
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(100, 100)), 1.0f);
    Pather::UpdateObstacle(unit, 0);
    EXPECT_FLOAT_EQ(CostAt(Net(), Vector2(100, 100)), 1.0f) << "enabling restores the build's cost";
}
