// The grid search against a plain Dijkstra over the same cells and step
// costs on random small maps, its stops (goal reached, a walled-in goal, a
// start outside the region), the paths it writes, the goals for areas and
// for the nearest point, the open list's guards, and the spatial grid.
#include "tests/ai/paths/PatherFixture.h"

#include "ai/paths/eGridSearch.h"
#include "ai/paths/eSpatialGrid.h"
#include "core/eConsoleVar.h"
#include "geometry/eBoundingObject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <queue>
#include <random>

using namespace PatherTest;

namespace {

// Each test paints a small heightmap, runs one goal through a grid search and compares the path it
// writes with known geometry or with a reference computed here. Paint sends each cell both to the
// pather's map and to the factors array, and the reference reads only that array, the boxes in
// areas and shapes, and kindCosts, so these must describe the same world as the pather's own data.
// The reference takes its cell layout from the finished search, so it can only be asked after Run.
// Random maps are drawn from fixed seeds, and the tests using them also count how many runs got
// through, so that skipped or failed seeds cannot make them pass with nothing checked.
constexpr int kSide = 48; // heightmap cells of 10 units: 480 x 480

// Google Test builds a new fixture object for each test, so a test may replace kindCosts or
// repaint factors without affecting the next one. The dbg_ switches are globals and outlive the
// object, so they have to be put back by hand.
class GridSearch : public ePatherFixture
{
protected:
    // The base fixture is set up first because the ground and the obstacle kinds are laid on top
    // of it. The map starts as plain ground, matching the 1.0 that factors is filled with. The
    // point counts and falling costs checked below belong to paths written with dbg_pathOptimize
    // at 0.
    void SetUp() override
    {
        ePatherFixture::SetUp();
        GroundGrid(kSide, Flat, [](int, int) { return eCellClasses{Scene::PPGround, 0}; });
        Obstacles("{obstacles {rock}}");
        Pather::dbg_pathOptimize.value = 0;
    }
    // Google Test runs this even after a failed ASSERT has left the test body, so the global
    // switch returns to 1 in that case too.
    void TearDown() override
    {
        Pather::dbg_pathOptimize.value = 1;
        ePatherFixture::TearDown();
    }

    // The walker's factor at a point, read from the cells as set.
    float Factor(const Vector2& p) const
    {
        // floor followed by the clamp gives points beyond the map the factor of the nearest border
        // cell. For example, x = 479 and x = 500 both read column 47, and x = -3 reads column 0.
        const int x = std::clamp(int(std::floor(p.x / 10.0f)), 0, kSide - 1);
        const int y = std::clamp(int(std::floor(p.y / 10.0f)), 0, kSide - 1);
        return factors[size_t(x + kSide * y)];
    }
    // Sets one 10-unit cell in the pather's map and its factor in the mirror together. A cell
    // changed through SetCell alone would leave the reference computing costs for the old ground.
    void Paint(int x, int y, int kind)
    {
        // 0 ground, 1 road (factor 2), 2 height class 3 (factor 2), 3 impassable slope.
        static const int classes[4][2] = {{Scene::PPGround, 0}, {Scene::PPRoad, 0}, {Scene::PPGround, 3}, {Scene::PPGround, 9}};
        // 1e9 stands for impassable and is never added to a cost: Distances skips each destination
        // whose factor is above 1e8.
        static const float f[4] = {1.0f, 2.0f, 2.0f, 1e9f};
        SetCell(x, y, classes[kind][0], classes[kind][1]);
        factors[size_t(x + kSide * y)] = f[kind];
    }
    // Resets only the mirror, not the pather's cells. The callers repaint the whole map straight
    // afterwards, which brings the two back into step.
    void ClearPaint()
    {
        factors.assign(size_t(kSide * kSide), 1.0f);
    }

    // Dijkstra over the search's own cells: the same 8 steps, the step's
    // cost the destination's factor times its length plus the cost of each
    // area the agent's swept circle meets (a rock, kind 0, blocks).
    float Dijkstra(const Pather::eGridSearch& search, const Vector2& start, const Vector2& target, float radius)
    {
        // Infinity comes back when the target's cell cannot be reached, and 0 when start and
        // target share a cell.
        return float(Distances(search, start, radius)[size_t(search.CellIndex(target))]);
    }
    // Returns the least cost from the start's cell to each cell of the search's region, numbered
    // row by row as column + columns * row. Call it after Run, and again for each search, since
    // another goal can have another region and so other cell numbers.
    std::vector<double> Distances(const Pather::eGridSearch& search, const Vector2& start, float radius)
    {
        const int columns = search.Columns(), rows = search.Rows();
        // Costs are measured between the centres of 32-unit cells, the first centre lying 16 units
        // in from the region's corner. The exact start and target positions only choose a cell and
        // add no length of their own.
        const Vector2 origin = search.Region().min + Vector2(16.0f, 16.0f);
        auto centre = [&](int i) { return origin + Vector2(32.0f * float(i % columns), 32.0f * float(i / columns)); };
        auto index = [&](const Vector2& p) {
            const int c = std::clamp(int(std::floor((p.x - search.Region().min.x) / 32.0f)), 0, columns - 1);
            const int r = std::clamp(int(std::floor((p.y - search.Region().min.y) / 32.0f)), 0, rows - 1);
            return c + columns * r;
        };
        // Sums are kept in double so that rounding over a long path stays well below the
        // tolerances the tests allow.
        std::vector<double> dist(size_t(columns * rows), std::numeric_limits<double>::infinity());
        using eItem = std::pair<double, int>;
        // std::greater turns the standard max-heap around, so the cheapest entry is on top.
        std::priority_queue<eItem, std::vector<eItem>, std::greater<eItem>> open;
        const int from = index(start);
        // The start's cell costs nothing, whatever its own factor, and is not tested for being
        // blocked. Ground and areas are charged on the step into a cell.
        dist[size_t(from)] = 0.0;
        open.push({0.0, from});
        while (!open.empty()) {
            const auto [d, i] = open.top();
            open.pop();
            // The queue has no way to lower a key, so a cheaper way to a cell pushes a second
            // entry. The dearer one surfaces later and is dropped here, having been expanded
            // already at the lower cost.
            if (d > dist[size_t(i)])
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int c = i % columns + dx, r = i / columns + dy;
                    if ((!dx && !dy) || c < 0 || r < 0 || c >= columns || r >= rows)
                        continue;
                    const Vector2 a = centre(i), b = centre(c + columns * r);
                    // Only the heightmap cell under the destination's centre counts, though a
                    // search cell is more than three of them wide. With the region's corner at 0,
                    // the first centre is at 16 and reads heightmap cell 1.
                    const float factor = Factor(b);
                    if (factor > 1e8f)
                        continue;
                    // The capsule covers the whole step from centre to centre, so a box lying
                    // between two free centres still blocks or charges the step.
                    const eBoundingCapsule2 sweep(a, b, radius);
                    float met = 0.0f;
                    for (size_t k = 0; k < shapes.size(); ++k)
                        if (eBoundingObject::Intersect(sweep.GetType(), sweep, shapes[k]->GetType(), *shapes[k]))
                            met += kindCosts[areas[k]->m_level];
                    // One rock is enough to reach this limit. Cheaper areas add up and stay
                    // passable: a brush at 25 and a mud at 7 make 32.
                    if (met >= 100000.0f)
                        continue;
                    // A straight step onto a road costs 2 * 32 = 64, and 89 if it meets one brush
                    // of 25. A diagonal step on plain ground costs about 45.3. An area is charged
                    // again on each step that meets it, so crossing a wide one costs more than
                    // touching it.
                    const double next = d + double(factor * (b - a).Length()) + double(met);
                    if (next < dist[size_t(c + columns * r)]) {
                        dist[size_t(c + columns * r)] = next;
                        open.push({next, c + columns * r});
                    }
                }
        }
        return dist;
    }

    // The walker's cost of each obstacle kind, as the registry gives it.
    std::vector<float> kindCosts = {100000.0f};
    // One factor per heightmap cell, row by row, with the same index as in Paint and Factor.
    std::vector<float> factors = std::vector<float>(size_t(kSide * kSide), 1.0f);
};

} // namespace

TEST_F(GridSearch, CostsEqualAPlainDijkstraOnRandomMaps)
{
    int found = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        // The standard fixes the output of mt19937, and the plain remainders below avoid the
        // library-dependent distributions. Adding or removing a draw shifts all later ones and so
        // changes the map of each seed.
        std::mt19937 random(seed);
        ClearPaint();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int roll = int(random() % 20);
                // Of 20 rolls, 12 give ground, 3 road, 3 the raised height class and 2 impassable
                // cells: 60, 15, 15 and 10 percent.
                Paint(x, y, roll < 12 ? 0 : roll < 15 ? 1 : roll < 18 ? 2 : 3);
            }
        // areas and shapes are parallel lists that Distances walks with one index, so they are
        // cleared together.
        areas.clear();
        shapes.clear();
        for (int k = 0; k < 4; ++k) {
            const float x = float(random() % 400), y = float(random() % 400);
            AddBox({x, y}, {x + 10.0f + float(random() % 40), y + 10.0f + float(random() % 40)}, 0);
        }
        // The start stays within 40 to 99 and the target within 300 to 419 on both axes, so each
        // path has to cross the middle of the map where most of the obstacles can fall.
        const Vector2 start(40.0f + float(random() % 60), 40.0f + float(random() % 60));
        const Vector2 target(300.0f + float(random() % 120), 300.0f + float(random() % 120));
        const Pather::eAgent agent = Agent(0);
        if (Pather::IsBlocked(agent, start))
            continue;
        Pather::ePath path;
        Pather::Goal::eSinglePoint goal(path, agent, start, target);
        Pather::eGridSearch search;
        search.Run(goal);
        const float expected = Dijkstra(search, start, target, agent.profile->radius);
        if (!path.done) {
            EXPECT_TRUE(std::isinf(expected) || expected >= 100000.0f || search.Expanded() > 0) << seed;
            continue;
        }
        ++found;
        // The tolerance grows with the cost, since float rounding does too: a cost of 400 may be
        // off by 0.004.
        EXPECT_NEAR(path.cost, expected, expected * 1e-5f) << "seed " << seed;
        // The path runs from the goal end back to the start, its costs falling.
        ASSERT_GE(path.points.size(), 2u);
        EXPECT_EQ(path.points.back().x, start.x);
        for (size_t i = 1; i < path.points.size(); ++i)
            EXPECT_LE(path.points[i].z, path.points[i - 1].z) << seed;
    }
    EXPECT_GE(found, 12) << "most random maps have a way through";
}

TEST_F(GridSearch, PathsHoldTheExactEndOnlyWhenNearAndFree)
{
    const Pather::eAgent agent = Agent(0);
    // Each cell step between start and goal adds one point to the two ends, so 0, 1 and 2 steps
    // give 2, 3 and 4 points. The front is the goal end and carries the full cost in z; the back
    // is the start with cost 0.
    const struct
    {
        const char* name;
        Vector2 start, target;
        size_t points;
        bool exactEnd;
    } cases[] = {
        {"the goal cell is the start's, the end is free", {100, 100}, {110, 105}, 2, true},
        {"the goal cell is a neighbour", {100, 100}, {135, 100}, 3, true},
        {"two cells off", {100, 100}, {165, 100}, 4, true},
    };
    for (const auto& c : cases) {
        Pather::ePath path;
        Pather::Goal::eSinglePoint goal(path, agent, c.start, c.target);
        Pather::eGridSearch search;
        search.Run(goal);
        ASSERT_TRUE(path.done) << c.name;
        EXPECT_EQ(path.points.size(), c.points) << c.name;
        EXPECT_EQ(path.points.front().x == c.target.x && path.points.front().y == c.target.y, c.exactEnd) << c.name;
        EXPECT_EQ(path.points.back().x, c.start.x) << c.name;
        EXPECT_EQ(path.points.back().z, 0.0f) << c.name;
        EXPECT_EQ(path.cost, path.points.front().z) << c.name;
    }
    // A blocked end is left out: the start's cell alone gives the start twice.
    AddBox({112, 102}, {130, 120}, 0);
    Pather::ePath path;
    Pather::Goal::eSinglePoint goal(path, agent, {100, 100}, {114, 108});
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.done);
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_EQ(path.points[0].x, 100.0f);
    EXPECT_EQ(path.points[1].x, 100.0f);
}

TEST_F(GridSearch, AWalledInGoalIsGivenUpOnceSurrounded)
{
    // A ring of impassable cells around the goal's 32-unit cell.
    for (int y = 25; y <= 33; ++y)
        for (int x = 25; x <= 33; ++x)
            if (x < 27 || x > 31 || y < 27 || y > 31)
                Paint(x, y, 3);
    // The blocked cells span 250 to 340 units and the open middle 270 to 320, which leaves the
    // goal at 290 inside a ring two cells, or 20 units, thick. m_surround keeps its default here;
    // a later test turns it off.
    const Pather::eAgent agent = Agent(0);
    Pather::ePath path;
    Pather::Goal::eSinglePoint goal(path, agent, {100, 100}, {290, 290});
    Pather::eGridSearch search;
    search.Run(goal);
    EXPECT_FALSE(path.done);
    // A search that runs out of cells would also leave done false, so the count is what tells an
    // early stop from exhaustion: at least 16 cells must remain unexpanded.
    const size_t cells = size_t(search.Columns() * search.Rows());
    EXPECT_LT(search.Expanded(), cells - 16) << "it stopped before the open list ran dry";
}

TEST_F(GridSearch, AStartOutsideTheRegionEndsAtOnce)
{
    // With the world starting at x = 0, the start at -200 lies 200 units outside it. The target is
    // inside, so only the start can be what ends the search.
    Scene::Clippers().Common().world = eBoundingBox2(Vector2(0.0f, 0.0f), Vector2(480.0f, 480.0f));
    const Pather::eAgent agent = Agent(0);
    Pather::ePath path;
    Pather::Goal::eNearestPoint goal(path, agent, {-200, 100}, {100, 100});
    goal.m_direct = true;
    Pather::eGridSearch search;
    search.Run(goal);
    EXPECT_FALSE(path.done);
    // Zero expanded cells shows that the search ended before its first step, not after a fruitless
    // one.
    EXPECT_EQ(search.Expanded(), 0u);
}

TEST_F(GridSearch, TheRegionNeverPassesTheWorldBox)
{
    Scene::Clippers().Common().world = eBoundingBox2(Vector2(0.0f, 0.0f), Vector2(480.0f, 480.0f));
    const Pather::eAgent agent = Agent(0);
    Pather::ePath path;
    Pather::Goal::eSinglePoint goal(path, agent, {40, 40}, {5000, 5000});
    Pather::eGridSearch search;
    search.Run(goal);
    EXPECT_LE(search.Region().max.x, 480.0f);
    EXPECT_LE(search.Region().max.y, 480.0f);
    EXPECT_GE(search.Region().min.x, 0.0f - 32.0f);
    // 480 units hold 15 cells of 32 on each side. The sixteenth, like the 32 units allowed below
    // the minimum, leaves room for a region whose cells do not line up with the world's edge.
    EXPECT_LE(size_t(search.Columns() * search.Rows()), size_t(16 * 16));
}

TEST_F(GridSearch, TheNearestPointGoalStopsWhereItCanGetClosest)
{
    // The target sits inside an impassable block.
    for (int y = 20; y < 36; ++y)
        for (int x = 20; x < 36; ++x)
            Paint(x, y, 3);
    const Pather::eAgent agent = Agent(0);
    Pather::ePath path;
    Pather::Goal::eNearestPoint goal(path, agent, {60, 60}, {280, 280});
    goal.m_direct = true;
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.done);
    const Vector2 end = path.points.front().XY();
    // The block spans 200 to 360, so the target is 80 units from each side. One more 32-unit cell
    // makes 112, which fits under 120, while stopping well short of the block does not.
    EXPECT_LT(Vector2::Distance(end, {280, 280}), 120.0f);
    EXPECT_FALSE(Pather::IsBlocked(agent, end));

    // Without the direct flag a unit already about as close as it gets stays.
    Pather::ePath stay;
    // (190, 190) is just off the block's corner and about 127 units from the target, so there is
    // little to gain by moving. The path still counts as done, but ends where it began.
    Pather::Goal::eNearestPoint near(stay, agent, {190, 190}, {280, 280});
    Pather::eGridSearch again;
    again.Run(near);
    ASSERT_TRUE(stay.done);
    EXPECT_EQ(stay.points.front().x, 190.0f);
}

TEST_F(GridSearch, LeavingAnAreaTakesTheCheapestExit)
{
    // Slow ground east and north, a road west.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            Paint(x, y, x < 24 ? 1 : 2);
    // Columns 12 to 23, x from 120 to 240, drop to factor 1. All other ground keeps factor 2, west
    // of the strip as well as east.
    for (int y = 0; y < kSide; ++y)
        for (int x = 12; x < 24; ++x)
            Paint(x, y, 0);
    const eBoundingCircle2 area({240.0f, 240.0f}, 60.0f);
    const Pather::eAgent agent = Agent(0);
    Pather::ePath path;
    Pather::Goal::eAvoidArea goal(path, agent, area, 120.0f);
    // This goal's constructor takes no start, so the test fills in the start and target itself.
    // SetRegion then lays the region around that single point, and the margins, as wide as the
    // distance given to the constructor, must be added after it.
    goal.m_start = goal.m_target = {250.0f, 240.0f};
    goal.SetRegion(goal.m_start, goal.m_start);
    goal.m_region.min -= Vector2(120.0f, 120.0f);
    goal.m_region.max += Vector2(120.0f, 120.0f);
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.done);
    const Vector2 exit = path.points.front().XY();
    EXPECT_FALSE(area.ContainsPoint2(exit));
    // From x = 250 the east rim at 300 is 50 units away at factor 2, about 100. The west rim at
    // 180 is 70 away, 10 units at factor 2 and 60 at factor 1, about 80, so the longer way is
    // cheaper.
    EXPECT_LT(exit.x, 240.0f) << "west, over the cheap ground, though east is as near";
}

TEST_F(GridSearch, TheOpenListGuardsItsIndexAndItsSize)
{
    Pather::ePriorityQueue queue(2);
    // The queue keeps each node's position in this array, indexed by node number, so 8 words are
    // just enough for node 7.
    uint32_t words[8] = {};
    queue.Attach(words, 1);
    // The queue starts with room for 2, so the third push has to grow it while the positions of
    // the first two stay valid.
    for (uint32_t n : {5u, 3u, 7u})
        queue.Push(float(n), n);
    EXPECT_EQ(queue.Capacity(), 4u) << "full: twice the size";
    // Node 7 goes from the largest key to the smallest, so popping it next shows that the heap was
    // reordered and not just the key rewritten.
    queue.ChangeKey(7, 1.0f);
    EXPECT_EQ(queue.Pop().node, 7u);
    EXPECT_EQ(words[7] & Pather::ePriorityQueue::kPositionMask, Pather::ePriorityQueue::kTakenOut);
    EXPECT_FATAL(queue.ChangeKey(7, 0.5f), "Attempting to update past end of heap!");
    EXPECT_FATAL(queue.Grow(1), "bad memory allocation for PQ");
    // The two refused calls must leave the queue as it was: 3 and 5 still come out in key order.
    EXPECT_EQ(queue.Pop().node, 3u);
    EXPECT_EQ(queue.Pop().node, 5u);
    EXPECT_TRUE(queue.Empty());
}

TEST_F(GridSearch, TheSpatialGridReportsEachMatchingAreaOnce)
{
    eSpatialGrid grid(64.0f, {0.0f, 0.0f}, {256.0f, 256.0f});
    eSpatialArea& big = AddBox({-100, -100}, {400, 400}, 0);
    eSpatialArea& outside = AddBox({500, 20}, {520, 40}, 0);
    eSpatialArea& off = AddBox({10, 10}, {30, 30}, 0);
    off.SetEnabled(false);
    // This box and the switched-off one both lie under the step's start at (20, 20). Only the type
    // mask and the switch can keep them out of the result, not their position.
    eSpatialArea& other = AddBox({10, 10}, {30, 30}, 0);
    other.m_typeMask = 2;
    for (eSpatialArea* area : {&big, &outside, &off, &other})
        grid.Insert(area);
    EXPECT_EQ(grid.Cell(0, 0).size(), 3u) << "the big one, the switched-off one, the other type";
    // Column 4 starts at 256, the grid's upper edge, and also takes what lies beyond it, such as
    // the box at x = 500. The big box reaches to 400 and is the second entry.
    EXPECT_EQ(grid.Cell(4, 0).size(), 2u) << "the one beyond the grid in its border cell";
    // The step runs through several columns, and the big box is listed in each of them, so a query
    // that did not drop repeats would return it more than once.
    const eBoundingCapsule2 step({20, 20}, {200, 30}, 10.0f);
    eSpatialArea query(nullptr, const_cast<eBoundingCapsule2*>(&step), 128, 64);
    std::vector<eSpatialArea*> found;
    grid.Query(query, found);
    EXPECT_EQ(found, std::vector<eSpatialArea*>({&big}));
    const eBoundingCircle2 far({510, 30}, 5.0f);
    eSpatialArea farQuery(nullptr, const_cast<eBoundingCircle2*>(&far), 128, 64);
    found.clear();
    grid.Query(farQuery, found);
    // The big box shares this border cell but ends at 400, so the query has to compare shapes and
    // not just return what the cell holds.
    EXPECT_EQ(found, std::vector<eSpatialArea*>({&outside})) << "found through the border cell";
}

TEST_F(GridSearch, StatisticsGoToTheDebugChannel)
{
    TestSupport::LogCapture log;
    Pather::dbg_pathStat.value = 1;
    Pather::ePath path;
    Pather::Goal::eSinglePoint goal(path, Agent(0), {100, 100}, {200, 100});
    Pather::eGridSearch search;
    search.Run(goal);
    // The switch goes back to 0 before the checks, so their outcome cannot leave it on for later
    // tests.
    Pather::dbg_pathStat.value = 0;
    EXPECT_TRUE(log.Contains("nodes:        ", 1));
    EXPECT_TRUE(log.Contains("map coverage: ", 1));
}

TEST_F(GridSearch, WithoutTheSurroundStopAPathComesExactlyWhenOneExists)
{
    // Rocks block; brush and mud cost the walker 25 and 7 per area met.
    Obstacles("{obstacles {rock} {brush {walker 25}} {mud {walker 7}}}");
    // The order must follow the obstacle list above, because a box's m_level is the index into it:
    // 0 rock, 1 brush, 2 mud.
    kindCosts = {100000.0f, 25.0f, 7.0f};
    int found = 0, none = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        std::mt19937 random(seed);
        ClearPaint();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int roll = int(random() % 20);
                Paint(x, y, roll < 11 ? 0 : roll < 14 ? 1 : roll < 17 ? 2 : 3);
            }
        areas.clear();
        shapes.clear();
        for (int k = 0; k < 8; ++k) {
            const float x = float(random() % 420), y = float(random() % 420);
            AddBox({x, y}, {x + 5.0f + float(random() % 60), y + 5.0f + float(random() % 60)}, uint8_t(random() % 3));
        }
        // Starts end in .5 and targets in .25, so the two never coincide and neither lies on the
        // edge of a 10-unit heightmap cell.
        const Vector2 start(20.5f + float(random() % 440), 20.5f + float(random() % 440));
        const Vector2 target(20.25f + float(random() % 440), 20.25f + float(random() % 440));
        const Pather::eAgent agent = Agent(0);
        Pather::ePath path;
        Pather::Goal::eSinglePoint goal(path, agent, start, target);
        // With the early stop off, a search without a path has tried all it could reach, so the
        // reference must find the target unreachable as well.
        goal.m_surround = false;
        Pather::eGridSearch search;
        search.Run(goal);
        const float expected = Dijkstra(search, start, target, agent.profile->radius);
        if (!path.done) {
            ++none;
            EXPECT_TRUE(std::isinf(expected)) << "seed " << seed << ": a way of " << expected << " was missed";
            continue;
        }
        ++found;
        // When start and target share a cell, expected is 0 and so is the tolerance: the cost must
        // then be exactly 0.
        EXPECT_NEAR(path.cost, expected, expected * 2e-5f) << "seed " << seed;
    }
    // Both outcomes need enough seeds, or one of the two branches above would hardly be tested.
    EXPECT_GE(found, 60);
    EXPECT_GE(none, 10) << "the maps also wall some targets in";
}

TEST_F(GridSearch, EveryGoalEndsOnACellAtItsCheapestCost)
{
    // A consistent heuristic closes each cell at its least cost, so the cell
    // a goal ends on is reached as cheaply as Dijkstra reaches it.
    Obstacles("{obstacles {rock} {brush {walker 25}}}");
    kindCosts = {100000.0f, 25.0f};
    int ended[4] = {};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        ClearPaint();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int roll = int(random() % 20);
                Paint(x, y, roll < 12 ? 0 : roll < 15 ? 1 : roll < 18 ? 2 : 3);
            }
        areas.clear();
        shapes.clear();
        for (int k = 0; k < 6; ++k) {
            const float x = float(random() % 420), y = float(random() % 420);
            AddBox({x, y}, {x + 5.0f + float(random() % 60), y + 5.0f + float(random() % 60)}, uint8_t(random() % 2));
        }
        const Vector2 start(20.5f + float(random() % 440), 20.5f + float(random() % 440));
        const Vector2 target(20.25f + float(random() % 440), 20.25f + float(random() % 440));
        const eBoundingCircle2 area(target, 20.0f + float(random() % 60));
        const Pather::eAgent agent = Agent(0);
        // All four goals run on the same map from the same start, each with its own path and
        // search so that nothing carries over.
        for (int kind = 0; kind < 4; ++kind) {
            Pather::ePath path;
            std::unique_ptr<Pather::Goal::eGeneric> goal;
            if (kind == 0) {
                auto nearest = std::make_unique<Pather::Goal::eNearestPoint>(path, agent, start, target);
                nearest->m_direct = true;
                goal = std::move(nearest);
            } else if (kind == 1) {
                goal = std::make_unique<Pather::Goal::eSingleArea>(path, agent, start, area);
            } else if (kind == 2) {
                goal = std::make_unique<Pather::Goal::eTouchArea>(path, agent, start, area);
            } else {
                goal = std::make_unique<Pather::Goal::eAvoidArea>(path, agent, area, 60.0f);
                goal->m_start = goal->m_target = start;
                goal->SetRegion(start, start);
                goal->m_region.min -= Vector2(60.0f, 60.0f);
                goal->m_region.max += Vector2(60.0f, 60.0f);
            }
            Pather::eGridSearch search;
            search.Run(*goal);
            if (!path.done)
                continue;
            ++ended[kind];
            const std::vector<double> dist = Distances(search, start, agent.profile->radius);
            // These goals choose their own end, so the cost is compared at the cell where the path
            // stopped and not at the target.
            const double best = dist[size_t(search.CellIndex(path.points.front().XY()))];
            // The fixed 1e-3 is there for paths that end in the start's cell, where best is 0 and
            // a purely relative tolerance would vanish.
            EXPECT_NEAR(path.cost, best, best * 2e-5 + 1e-3) << "seed " << seed << " goal " << kind;
            EXPECT_EQ(path.points.back().x, start.x);
            EXPECT_EQ(path.points.back().y, start.y);
            // The target's own cell is exempt because its centre can be up to about 22.6 units
            // from the target, half the diagonal of a 32-unit cell, while the area's radius can be
            // as small as 20.
            if (kind == 1 && search.CellIndex(path.points.front().XY()) != search.CellIndex(target)) {
                EXPECT_TRUE(area.ContainsPoint2(path.points.front().XY())) << seed;
            }
            if (kind == 3) {
                EXPECT_FALSE(area.ContainsPoint2(path.points.front().XY())) << seed;
            }
        }
    }
    // Seeds without a path are skipped above, so each goal must finish on at least half of the 60
    // maps for its checks to count.
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_GE(ended[kind], 30) << kind;
}

TEST_F(GridSearch, PointsFarOffTheGridEndTheSearchOrAreNeverReached)
{
    // Their cell numbers would not fit an int; the world box bounds the rest.
    const Pather::eAgent agent = Agent(0);
    Pather::ePath path;
    Pather::Goal::eSinglePoint off(path, agent, {1e30f, 1e30f}, {100, 100});
    Pather::eGridSearch search;
    search.Run(off);
    EXPECT_FALSE(path.done) << "a start far off the world has no cell";
    EXPECT_EQ(search.Expanded(), 0u);

    // The same path object is used again. The run before left done false, so a true value
    // afterwards can only come from this search.
    Pather::Goal::eNearestPoint toward(path, agent, {100, 100}, {1e12f, 100});
    toward.m_direct = true;
    Pather::eGridSearch again;
    again.Run(toward);
    ASSERT_TRUE(path.done) << "the nearest cell toward it";
    EXPECT_LE(path.points.front().x, 4096.0f);
}
