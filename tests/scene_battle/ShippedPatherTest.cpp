// Path planning in the demo mission's real scene: the shipped pather types
// and obstacle kinds, the actors' types, and the truck's way from west of
// the crates to beyond the embankment, round the crates and off the steep
// flanks, at the cost a plain Dijkstra finds over the same steps.
#include "SceneFixture.h"

#include "units/actor/eCoverReservations.h"
#include "ai/paths/eGridSearch.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Tasks.h"
#include "ai/paths/ePP_Types.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/spatial/ePointPyramid.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "ai/humans/eHuman.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>

namespace {

using SceneTest::eShippedFixture;

class ShippedPather : public eShippedFixture
{
protected:
    static eActor* Find(const std::string& definition)
    {
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (entity->GetDefinitionName() == definition)
                return eActor::Cast(entity.Get());
        return nullptr;
    }
    static int HeightClass(const Vector2& p)
    {
        const Terrain::eHeightmap& map = Terrain::GetTerritory()->GetHeightmap();
        const Terrain::eHeightmap::Level& level = map.GetLevel(0);
        const Point2i cell = map.WorldToCell(Vector3(p.x, p.y, 0.0f), 0);
        return level.At(std::clamp(cell.x, 0, level.width - 1), std::clamp(cell.y, 0, level.height - 1)).Slope();
    }
};

// A step's cost by the rules, asked of the scene's storage rather than the
// search's own bucket grid.
float StepCost(const Pather::eAgent& agent, const Vector2& a, const Vector2& b)
{
    const float factor = Pather::TerrainFactor(agent, Terrain::GetTerritory(), b);
    if (factor >= Pather::kImpassable)
        return Pather::kImpassable;
    std::vector<eSpatialArea*> found;
    Pather::QueryObstacles(eBoundingCapsule2(a, b, agent.profile->radius), found);
    const float obstacles = found.empty() ? 0.0f : Pather::ObstacleListCost(agent, found);
    return obstacles >= Pather::kImpassable ? Pather::kImpassable : factor * (b - a).Length() + obstacles;
}

} // namespace

TEST_F(ShippedPather, TheDemosTypesAndKindsAreLoadedWithTheScene)
{
    StartDemo();
    ASSERT_EQ(Pather::GetProfileCount(), 4u);
    EXPECT_EQ(Pather::GetProfile(0)->name, "human") << "human first";
    EXPECT_EQ(Pather::GetProfile(0)->radius, 10.0f);
    EXPECT_EQ(Pather::GetProfile(0)->flags, uint32_t(Pather::ProfileHuman | Pather::ProfileNetwork));
    EXPECT_EQ(Pather::GetProfile(1)->name, "vehicle");
    EXPECT_LT(Pather::GetProfile(1)->heightCost[2], 0.0f) << "the embankment's flanks";
    EXPECT_TRUE(Pather::GetProfile(2)->flags & Pather::ProfileLinearPath);
    const Pather::eObstacle* crate = Pather::GetObstacle(Pather::FindObstacle("crate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->cost[0], 100000.0f);
    EXPECT_EQ(crate->cost[2], 0.0f);
    eActor* truck = Find("truck");
    ASSERT_NE(truck, nullptr);
    EXPECT_EQ(truck->GetPatherId(), 1) << "the truck is a vehicle";
    EXPECT_EQ(eActor::Cast(Scene::FindEntityById(0x8000))->GetPatherId(), 0) << "soldiers are human";
    // The reservations' 16 x 16 leaves lie over the map's extent (the
    // pather box), not over the larger world box.
    const eBoundingBox2& extent = Scene::Clippers().Common().pather;
    ASSERT_EQ(Cover::Reservations().GetLevelCount(), 5);
    const Vector2 corner = Cover::Reservations().CellCentre(4, {0, 0});
    EXPECT_FLOAT_EQ(corner.x, extent.min.x + (extent.max.x - extent.min.x) / 32.0f);
    EXPECT_FLOAT_EQ(corner.y, extent.min.y + (extent.max.y - extent.min.y) / 32.0f);
}

TEST_F(ShippedPather, TheTruckGoesRoundTheCratesAndTheEmbankment)
{
    StartDemo();
    eActor* truck = Find("truck");
    ASSERT_NE(truck, nullptr);
    Pather::eAgent agent;
    agent.SetEntity(truck);
    const Vector2 start(1380.0f, 1500.0f), target(2600.0f, 2520.0f);
    ASSERT_TRUE(Pather::IsSegmentBlocked(agent, {2600.0f, 2300.0f}, target)) << "straight over the ridge";

    Pather::ePath path;
    Pather::Goal::eSinglePoint goal(path, agent, start, target);
    Pather::eGridSearch search;
    search.Run(goal);
    ASSERT_TRUE(path.done);
    EXPECT_EQ(path.points.front().x, target.x);
    EXPECT_EQ(path.points.back().x, start.x);

    // No point on a crate's outline or on a flank (12 degrees or more).
    for (const Vector3& p : path.points) {
        EXPECT_LT(HeightClass(p.XY()), 2) << p.x << " " << p.y;
        std::vector<eSpatialArea*> found;
        Pather::QueryObstacles(eBoundingCircle2(p.XY(), 0.5f), found);
        for (const eSpatialArea* area : found) {
            const eEntity* owner = static_cast<const eEntity*>(area->m_owner);
            EXPECT_FALSE(owner && owner->GetDefinitionName().compare(0, 5, "crate") == 0) << p.x << " " << p.y;
        }
    }
    // The ridge is passed round one of its ends.
    bool round = false;
    for (const Vector3& p : path.points)
        round = round || (p.y > 2330.0f && p.y < 2470.0f && (p.x < 2480.0f || p.x > 2720.0f));
    EXPECT_TRUE(round);

    // A plain Dijkstra over the search's cells and the same step rules.
    const int columns = search.Columns(), rows = search.Rows();
    auto centre = [&](int i) { return search.CellCentre(i); };
    std::vector<double> dist(size_t(columns) * size_t(rows), std::numeric_limits<double>::infinity());
    using eItem = std::pair<double, int>;
    std::priority_queue<eItem, std::vector<eItem>, std::greater<eItem>> open;
    const int from = search.CellIndex(start), to = search.CellIndex(target);
    dist[size_t(from)] = 0.0;
    open.push({0.0, from});
    while (!open.empty()) {
        const auto [d, i] = open.top();
        open.pop();
        if (i == to)
            break;
        if (d > dist[size_t(i)])
            continue;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int c = i % columns + dx, r = i / columns + dy;
                if ((!dx && !dy) || c < 0 || r < 0 || c >= columns || r >= rows)
                    continue;
                const int j = c + columns * r;
                const float step = StepCost(agent, centre(i), centre(j));
                if (step >= Pather::kImpassable)
                    continue;
                if (d + step < dist[size_t(j)]) {
                    dist[size_t(j)] = d + step;
                    open.push({d + step, j});
                }
            }
    }
    EXPECT_NEAR(path.cost, dist[size_t(to)], dist[size_t(to)] * 1e-4);
}

namespace {

// The path probe a soldier's body falling or thrown is judged by: the
// straight line of the "human_flying" type against the scene's obstacles,
// and a body lying in a crate is not held by that crate.
TEST_F(ShippedPather, ABodysPathProbeIsHeldByObstaclesButNotByTheOneItLiesIn)
{
    StartDemo();
    // The crates' obstacle outlines are placed as the scene runs.
    RunQuants(5);
    ASSERT_NE(Pather::FindProfile("human_flying"), Pather::kNoType);
    auto* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    Pather::eAgent walker;
    walker.SetEntity(rifleman);
    // A crate standing as an obstacle (the loose ones are bodies, not obstacles).
    const eEntity* crate = nullptr;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (!crate && entity->GetDefinitionName() == "crate" && Pather::IsBlocked(walker, entity->GetPosition().XY()))
            crate = entity.Get();
    ASSERT_NE(crate, nullptr);
    const Vector2 inCrate = crate->GetPosition().XY();
    const struct
    {
        Vector2 from, to;
        bool free;
        const char* what;
    } cases[] = {
        {{1380.0f, 1500.0f}, {1340.0f, 1500.0f}, true, "open ground"},
        {inCrate - Vector2(0.0f, 60.0f), inCrate + Vector2(0.0f, 60.0f), false, "through the crate"},
        {inCrate, inCrate - Vector2(60.0f, 0.0f), true, "out of the crate it lies in"},
    };
    for (const auto& c : cases) {
        const Vector3 a(c.from.x, c.from.y, Scene::GetTerrainHeight(Vector3(c.from.x, c.from.y, 0.0f)));
        const Vector3 b(c.to.x, c.to.y, a.z);
        EXPECT_EQ(rifleman->IsPathFree(a, b, nullptr), c.free) << c.what;
    }
    // Without an out value a rise of more than 6 units fails; with one it
    // is handed back and the line alone decides.
    const Vector3 low(1380.0f, 1500.0f, 0.0f), high(1340.0f, 1500.0f, 7.0f);
    EXPECT_FALSE(rifleman->IsPathFree(low, high, nullptr));
    float rise = 0.0f;
    EXPECT_TRUE(rifleman->IsPathFree(low, high, &rise));
    EXPECT_EQ(rise, 7.0f);
}

} // namespace

namespace {

// The flying probe stays the probe of its soldier after the type is
// switched: a soldier the player commands keeps to the pather bounds as
// his walk does, so a body's look-ahead past them is refused; the same
// line inside the bounds is free.
TEST_F(ShippedPather, ABodysPathProbeKeepsToItsSoldiersPatherBounds)
{
    StartDemo();
    auto* commanded = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8001));
    ASSERT_NE(commanded, nullptr);
    ASSERT_TRUE(commanded->IsBrainMode1());
    const eBoundingBox2& bounds = Scene::Clippers().ForEntity(commanded).pather;
    ASSERT_GT(bounds.max.x, bounds.min.x);
    const float y = 0.5f * (bounds.min.y + bounds.max.y);
    const auto at = [](float x, float y) { return Vector3(x, y, Scene::GetTerrainHeight(Vector3(x, y, 0.0f))); };
    const Vector3 inside = at(bounds.max.x - 60.0f, y), nearEdge = at(bounds.max.x - 20.0f, y),
                  beyond = at(bounds.max.x + 20.0f, y);
    EXPECT_TRUE(commanded->IsPathFree(inside, Vector3(nearEdge.x, nearEdge.y, inside.z), nullptr));
    EXPECT_FALSE(commanded->IsPathFree(inside, Vector3(beyond.x, beyond.y, inside.z), nullptr));
}

// A body lying in a crate is probed again with the crate's obstacle areas
// off; an area of the crate that was off before (a broken part) stays off.
TEST_F(ShippedPather, ABodysSecondProbeLeavesAnAreaSwitchedOffBeforeOff)
{
    StartDemo();
    RunQuants(5);
    auto* rifleman = dynamic_cast<eHuman*>(Scene::FindEntityById(0x8000));
    ASSERT_NE(rifleman, nullptr);
    Pather::eAgent walker;
    walker.SetEntity(rifleman);
    eGameEntity* crate = nullptr;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (!crate && entity->GetDefinitionName() == "crate" && Pather::IsBlocked(walker, entity->GetPosition().XY()))
            crate = dynamic_cast<eGameEntity*>(entity.Get());
    ASSERT_NE(crate, nullptr);
    crate->CreateObstacleZone();
    std::vector<eGameEntity::eZone*> areas;
    for (eGameEntity::eZone* zone : crate->GetZones())
        if (zone->IsObstacle())
            areas.push_back(zone);
    ASSERT_EQ(areas.size(), 2u);
    areas[1]->registration.SetEnabled(false);
    const Vector2 in = crate->GetPosition().XY();
    const Vector3 from(in.x, in.y, Scene::GetTerrainHeight(Vector3(in.x, in.y, 0.0f)));
    EXPECT_TRUE(rifleman->IsPathFree(from, from - Vector3(60.0f, 0.0f, 0.0f), nullptr));
    EXPECT_TRUE(areas[0]->registration.IsEnabled());
    EXPECT_FALSE(areas[1]->registration.IsEnabled());
}

} // namespace
