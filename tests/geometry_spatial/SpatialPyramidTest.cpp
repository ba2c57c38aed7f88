// The three pyramids: cell location, queries against brute force, aggregates.
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eAreaPyramid.h"
#include "geometry/spatial/ePointPyramid.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eViewPyramid.h"

#include "TestSupport.h"
#include "core/eConsoleVar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace SpatialPyramid;

TEST(SpatialPyramid, LocateClampsIntoTheBorderCells)
{
    ePointPyramid pyramid;
    pyramid.Init(3, {0, 0, 0}, {80, 40, 0}); // 4 x 4 leaves of 20 x 10
    struct Case
    {
        float x, y;
        int cx, cy;
    } cases[] = {{0, 0, 0, 0}, {80, 40, 3, 3}, {-5, -0.5f, 0, 0}, {19.99f, 10, 0, 1}, {1e9f, -1e9f, 3, 0},
                 {std::nanf(""), 25, 0, 2}};
    for (const Case& c : cases) {
        const Cell cell = pyramid.Locate(c.x, c.y);
        EXPECT_EQ(cell.x, c.cx) << c.x;
        EXPECT_EQ(cell.y, c.cy) << c.y;
    }
}

TEST(SpatialPyramid, PointRadiusQueryMatchesBruteForce)
{
    ePointPyramid pyramid;
    pyramid.Init(5, {0, 0, 0}, {1000, 1000, 0});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-100.0f, 1100.0f);
    std::vector<Point::eEntry> points;
    for (int i = 0; i < 500; ++i) {
        points.push_back({i, coord(rng), coord(rng)});
        pyramid.Insert(i, {points.back().x, points.back().y});
    }
    for (int i = 0; i < 500; i += 3)
        pyramid.Remove(i, {points[size_t(i)].x, points[size_t(i)].y});
    for (int q = 0; q < 50; ++q) {
        const Vector2 centre(coord(rng), coord(rng));
        const float radius = q == 0 ? 0.0f : float(q) * 7.0f;
        std::vector<Point::eEntry> found;
        pyramid.QueryRadius(found, centre, radius);
        std::vector<int> got, want;
        for (const auto& e : found)
            got.push_back(e.id);
        for (const auto& e : points)
            if (e.id % 3 != 0 && (e.x - centre.x) * (e.x - centre.x) + (e.y - centre.y) * (e.y - centre.y) < radius * radius)
                want.push_back(e.id);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "query " << q;
        if (q == 0) {
            EXPECT_TRUE(found.empty());
        }
    }
}

TEST(SpatialPyramid, AreaQueryMatchesBruteForceAndSkipsDisabledAndMaskedAreas)
{
    eAreaPyramid pyramid;
    pyramid.Init(7, {0, 0, 0}, {500, 500, 0});
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-20.0f, 520.0f), size(0.0f, 40.0f);
    std::vector<std::unique_ptr<eBoundingBox3>> boxes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;
    for (int i = 0; i < 300; ++i) {
        const Vector3 mn(coord(rng), coord(rng), 0.0f);
        boxes.push_back(std::make_unique<eBoundingBox3>(mn, mn + Vector3(size(rng), size(rng), 5.0f)));
        areas.push_back(std::make_unique<eSpatialArea>(nullptr, boxes.back().get(), 1u << (i % 3), 0u));
        areas.back()->m_id = i;
        areas.back()->m_flags = i % 7 == 0 ? 0u : uint32_t(eSpatialArea::Enabled);
        pyramid.Insert(i, boxes.back()->Center(), areas.back().get());
    }
    // Move some across leaves: the entry follows.
    for (int i = 0; i < 300; i += 5) {
        const Vector3 old = boxes[size_t(i)]->Center();
        boxes[size_t(i)]->Translate({float(i % 50) - 25.0f, 13.0f, 0.0f});
        pyramid.Move(i, old, boxes[size_t(i)]->Center());
    }
    for (int q = 0; q < 60; ++q) {
        const uint32_t filter = q == 0 ? 0u : uint32_t(1 + q % 7);
        const eBoundingSphere3 sphere({coord(rng), coord(rng), 2.0f}, q % 2 ? 60.0f : 15.0f);
        std::vector<eSpatialArea*> found;
        pyramid.Query(found, &sphere, filter);
        std::vector<eSpatialArea*> want;
        for (auto& a : areas)
            if ((a->m_typeMask & filter) && a->IsEnabled() &&
                eBoundingObject::Intersect(sphere.GetType(), sphere, a->m_object->GetType(), *a->m_object))
                want.push_back(a.get());
        std::sort(found.begin(), found.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(found, want) << "query " << q;
    }
    for (auto& a : areas)
        a->m_id = -1;
}

TEST(SpatialPyramid, AreaResultsKeepLeafOrderAcrossMoves)
{
    eAreaPyramid pyramid;
    pyramid.Init(2, {0, 0, 0}, {100, 100, 0}); // 2 x 2 leaves of 50 x 50
    std::vector<std::unique_ptr<eBoundingBox3>> boxes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;
    for (int i = 0; i < 3; ++i) {
        const Vector3 mn(10.0f + 5.0f * float(i), 10.0f, 0.0f);
        boxes.push_back(std::make_unique<eBoundingBox3>(mn, mn + Vector3(2, 2, 2)));
        areas.push_back(std::make_unique<eSpatialArea>(nullptr, boxes.back().get(), 1u, 0u));
        areas.back()->m_id = i;
        pyramid.Insert(i, boxes.back()->Center(), areas.back().get());
    }
    auto order = [&](const eBoundingObject& shape) {
        std::vector<eSpatialArea*> found;
        pyramid.Query(found, &shape, 1u);
        std::vector<int> ids;
        for (eSpatialArea* a : found)
            ids.push_back(a->m_id);
        return ids;
    };
    const eBoundingBox3 everything({-10, -10, -10}, {110, 110, 10}); // contains every leaf: no exact tests
    const eBoundingBox3 firstLeaf({0, 0, -10}, {40, 40, 10});       // exact tests in the one leaf
    auto move = [&](int i, const Vector3& by) {
        const Vector3 old = boxes[size_t(i)]->Center();
        boxes[size_t(i)]->Translate(by);
        pyramid.Move(i, old, boxes[size_t(i)]->Center());
    };
    move(0, {3, 3, 0}); // within the leaf: keeps its place
    EXPECT_EQ(order(everything), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(order(firstLeaf), (std::vector<int>{0, 1, 2}));
    move(0, {50, 0, 0}); // to the next leaf and back: now last in its leaf
    move(0, {-50, 0, 0});
    EXPECT_EQ(order(everything), (std::vector<int>{1, 2, 0}));
    move(1, {0, 50, 0}); // leaf (0, 1) comes after leaf (0, 0) in child order
    EXPECT_EQ(order(everything), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(order(firstLeaf), (std::vector<int>{2, 0}));
    areas[1]->SetEnabled(false); // unregistered: only the flag changes
    pyramid.RefreshEntry(1, boxes[1]->Center());
    EXPECT_EQ(order(everything), (std::vector<int>{2, 0}));
    for (auto& a : areas)
        a->m_id = -1;
}

TEST(SpatialPyramid, AnAreaWithoutAFiniteBoxIsNotTakenInWithItsLeaf)
{
    eAreaPyramid pyramid;
    pyramid.Init(2, {0, 0, 0}, {100, 100, 0});
    eBoundingBox3 good({10, 10, 0}, {12, 12, 2});
    eBoundingBox3 broken({10, 10, 0}, {12, std::nanf(""), 2});
    eSpatialArea a(nullptr, &good, 1u, 0u), b(nullptr, &broken, 1u, 0u);
    a.m_id = 0;
    b.m_id = 1;
    pyramid.Insert(0, good.Center(), &a);
    pyramid.Insert(1, {11, 11, 1}, &b);
    const eBoundingBox3 everything({-10, -10, -10}, {110, 110, 10}); // contains the leaf's box
    std::vector<eSpatialArea*> found;
    pyramid.Query(found, &everything, 1u);
    // The broken box fails the exact test, so only the good area is found.
    ASSERT_FALSE(eBoundingObject::Intersect(everything.GetType(), everything, broken.GetType(), broken));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], &a);
    a.m_id = b.m_id = -1;
}

// Queries answered from a gathered copy give the pyramid's own list, order
// included: leaf tests, whole-leaf takes, masks, disabled areas and an area
// without a finite box (kept out unless the exact test takes it).
TEST(SpatialPyramid, NearAreasAnswerAsThePyramidInsideTheirBox)
{
    eAreaPyramid pyramid;
    pyramid.Init(6, {0, 0, 0}, {400, 400, 0});
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-10.0f, 410.0f), size(0.0f, 30.0f);
    std::vector<std::unique_ptr<eBoundingBox3>> boxes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;
    for (int i = 0; i < 400; ++i) {
        const Vector3 mn(coord(rng), coord(rng), 0.0f);
        const float h = i % 50 == 0 ? std::nanf("") : 5.0f;
        boxes.push_back(std::make_unique<eBoundingBox3>(mn, mn + Vector3(size(rng), size(rng), h)));
        areas.push_back(std::make_unique<eSpatialArea>(nullptr, boxes.back().get(), 1u << (i % 4), 0u));
        areas.back()->m_id = i;
        areas.back()->m_flags = i % 9 == 0 ? 0u : uint32_t(eSpatialArea::Enabled);
        pyramid.Insert(i, i % 50 == 0 ? mn : boxes.back()->Center(), areas.back().get());
    }
    // In one leaf inside the wide box below: a whole take must not bring the broken one.
    eBoundingBox3 good({201, 201, 0}, {202, 202, 2}), broken({201, 201, 0}, {202, std::nanf(""), 2});
    eSpatialArea withGood(nullptr, &good, 1u, 0u), withBroken(nullptr, &broken, 1u, 0u);
    withGood.m_id = 1000;
    withBroken.m_id = 1001;
    pyramid.Insert(1000, good.Center(), &withGood);
    pyramid.Insert(1001, good.Center(), &withBroken);
    const Box3 gathered({100, 100, -100}, {300, 300, 100});
    eNearAreas near;
    std::vector<eSpatialArea*> none;
    EXPECT_FALSE(near.Query(none, boxes[1].get(), 1u)); // nothing gathered yet
    pyramid.Gather(near, gathered, 1u | 2u | 8u);
    std::uniform_real_distribution<float> inside(110.0f, 290.0f);
    int nonEmpty = 0;
    for (int q = 0; q < 200; ++q) {
        const uint32_t filters[] = {1u, 2u, 8u, 1u | 8u, 1u | 2u | 8u};
        const uint32_t filter = filters[q % 5];
        const float radius = q % 3 == 0 ? 10.0f : (q % 3 == 1 ? 2.0f : 8.0f);
        const eBoundingSphere3 sphere({inside(rng), inside(rng), 2.0f}, radius);
        std::vector<eSpatialArea*> want, got;
        pyramid.Query(want, &sphere, filter);
        ASSERT_TRUE(near.Query(got, &sphere, filter)) << "query " << q;
        EXPECT_EQ(got, want) << "query " << q;
        nonEmpty += want.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 50);
    // A box whose leaves take every entry whole, against the pyramid's.
    const eBoundingBox3 wide({120, 120, -50}, {280, 280, 50});
    std::vector<eSpatialArea*> want, got;
    pyramid.Query(want, &wide, 1u | 2u);
    ASSERT_TRUE(near.Query(got, &wide, 1u | 2u));
    EXPECT_EQ(got, want);
    EXPECT_NE(std::find(got.begin(), got.end(), &withGood), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), &withBroken), got.end());
    // Outside the gathered box, or a type not gathered: the caller asks the pyramid.
    got.clear();
    const eBoundingSphere3 across({295, 200, 0}, 10.0f);
    EXPECT_FALSE(near.Query(got, &across, 1u));
    const eBoundingSphere3 within({200, 200, 0}, 10.0f);
    EXPECT_FALSE(near.Query(got, &within, 4u));
    EXPECT_TRUE(got.empty());
    near.Clear();
    EXPECT_FALSE(near.Query(got, &within, 1u));
    for (auto& a : areas)
        a->m_id = -1;
    withGood.m_id = withBroken.m_id = -1;
}

namespace {

struct FakeSkeleton : eViewObject
{
    Box3 world, second;
    uint16_t flags = 0;
    int refitsLeft = 0;
    const Box3& GetWorldBox() const override { return world; }
    const Box3& GetSecondBox() const override { return second; }
    uint16_t GetViewFlags() const override { return flags; }
    void SetViewFlags(uint16_t f) override { flags = f; }
    bool Refit(bool force) override { return force || --refitsLeft <= 0; }
    std::string GetDebugName() const override { return "{tank}"; }
};

struct FakeQueries : eOcclusionService
{
    int live = 0;
    bool hidden = true;
    bool Available() const override { return true; }
    Render::eOcclusionQuery* New(View::eAggregate&, int) override
    {
        ++live;
        return reinterpret_cast<Render::eOcclusionQuery*>(this);
    }
    bool IsHidden(const Render::eOcclusionQuery*) const override { return hidden; }
    void Release(Render::eOcclusionQuery*) override { --live; }
};

} // namespace

TEST(ViewPyramid, RefusesOversizedAndNonFiniteBoxes)
{
    ResetViewPyramid();
    eViewPyramid& pyramid = GetViewPyramid();
    pyramid.Init(3, {0, 0, 0}, {100, 100, 0});
    struct Case
    {
        float length;
        bool filed;
    } cases[] = {{999999.0f, true}, {1000000.0f, false}, {std::nanf(""), false}, {INFINITY, false}};
    for (const Case& c : cases) {
        FakeSkeleton s;
        s.world = Box3({0, 0, 0}, {c.length, 1, 1});
        TestSupport::LogCapture log;
        pyramid.Insert(&s, {10, 10, 0});
        EXPECT_EQ(log.Contains("eViewPyramid::Insert failed: invalid bounding box {tank}"), !c.filed) << c.length;
        EXPECT_EQ(pyramid.GetNode(0, {0, 0}).aggregate[0].count, c.filed ? 1 : 0);
        pyramid.Remove(&s, {10, 10, 0});
    }
    ResetViewPyramid();
}

TEST(ViewPyramid, AggregatesFollowInsertMoveAndRemove)
{
    ResetViewPyramid();
    eViewPyramid& pyramid = GetViewPyramid();
    pyramid.Init(3, {0, 0, 0}, {100, 100, 0});
    FakeSkeleton a, b;
    a.world = Box3({5, 5, 0}, {10, 10, 3});
    b.world = Box3({60, 60, 0}, {70, 80, 9});
    b.second = Box3({61, 61, 0}, {62, 62, 1});
    b.flags = eViewObject::FlagShadowA | eViewObject::FlagShadowB;
    pyramid.Insert(&a, a.world.Center());
    pyramid.Insert(&b, b.world.Center());
    const View::eNode& root = pyramid.GetNode(0, {0, 0});
    EXPECT_EQ(root.aggregate[0].count, 2);
    EXPECT_EQ(root.aggregate[1].count, 1);
    EXPECT_EQ(root.aggregate[0].box.min.x, 5.0f);
    EXPECT_EQ(root.aggregate[0].box.max.y, 80.0f);
    EXPECT_EQ(root.aggregate[1].box.max.x, 62.0f);

    const Vector3 old = a.world.Center();
    a.world = Box3({85, 5, 0}, {95, 10, 3});
    pyramid.Move(&a, old, a.world.Center());
    EXPECT_EQ(pyramid.GetLeaf(pyramid.Locate(old)).objects.size(), 0u);
    EXPECT_EQ(pyramid.GetLeaf(pyramid.Locate(a.world.Center())).objects.size(), 1u);
    EXPECT_EQ(root.aggregate[0].box.min.x, 60.0f);
    EXPECT_EQ(root.aggregate[0].box.max.x, 95.0f);

    pyramid.Remove(&b, {1, 1, 0}); // not its leaf: nothing happens
    EXPECT_EQ(root.aggregate[0].count, 2);
    pyramid.Remove(&b, b.world.Center());
    EXPECT_EQ(root.aggregate[0].count, 1);
    EXPECT_EQ(root.aggregate[1].count, 0);
    ResetViewPyramid();
}

TEST(ViewPyramid, PendingRefitsLeaveTheListWhenComplete)
{
    ResetViewPyramid();
    eViewPyramid& pyramid = GetViewPyramid();
    FakeSkeleton quick, slow;
    quick.refitsLeft = 1;
    slow.refitsLeft = 3;
    for (FakeSkeleton* s : {&quick, &slow}) {
        s->flags = eViewObject::FlagPending;
        pyramid.AddPending(s);
    }
    pyramid.ProcessPending(false);
    EXPECT_EQ(pyramid.GetPending(), std::vector<eViewObject*>{&slow});
    EXPECT_FALSE(quick.flags & eViewObject::FlagPending);
    EXPECT_TRUE(slow.flags & eViewObject::FlagPending);
    pyramid.ProcessPending(true);
    EXPECT_TRUE(pyramid.GetPending().empty());
    pyramid.RemovePending(&slow); // absent: nothing
    ResetViewPyramid();
}

TEST(ViewPyramid, WorksWithoutOcclusionQueriesAndReleasesThemWhenPresent)
{
    ResetViewPyramid();
    eViewPyramid& pyramid = GetViewPyramid();
    pyramid.Init(3, {0, 0, 0}, {100, 100, 0});
    View::eAggregate& rootAggregate = pyramid.GetNode(0, {0, 0}).aggregate[0];
    EXPECT_EQ(rootAggregate.query, nullptr);
    rootAggregate.issued = 0;
    EXPECT_FALSE(OcclusionStopIssuing(rootAggregate));
    pyramid.Destroy();

    FakeQueries queries;
    SetOcclusionService(&queries);
    pyramid.Init(3, {0, 0, 0}, {100, 100, 0});
    EXPECT_EQ(queries.live, 2 * (1 + 4 + 16));
    View::eAggregate& aggregate = pyramid.GetNode(1, {1, 0}).aggregate[1];
    EXPECT_FALSE(OcclusionStopIssuing(aggregate)); // issued: always entered
    aggregate.issued = 0;
    EXPECT_TRUE(OcclusionStopIssuing(aggregate));
    EXPECT_TRUE(eSpatialPyramid::OcclusionStopIssuing(aggregate));
    queries.hidden = false;
    EXPECT_FALSE(OcclusionStopIssuing(aggregate));
    queries.hidden = true;
    *Core::eConsoleVar::Find<bool>("r_occlusionHierarchy") = false;
    EXPECT_FALSE(OcclusionStopIssuing(aggregate));
    *Core::eConsoleVar::Find<bool>("r_occlusionHierarchy") = true;
    pyramid.Destroy();
    EXPECT_EQ(queries.live, 0);
    ResetViewPyramid();
}

namespace {

// A skeleton whose refit moves its boxes and its pyramid entry, as the
// entity's skeleton does, some of them leaving or joining the pyramid.
struct MovingSkeleton : eViewObject
{
    eViewPyramid* pyramid = nullptr;
    Box3 world, second;
    uint16_t flags = 0;
    Vector3 step;
    int action = 0; // 0 move, 1 leave, 2 join
    bool filed = false;
    const Box3& GetWorldBox() const override { return world; }
    const Box3& GetSecondBox() const override { return second; }
    uint16_t GetViewFlags() const override { return flags; }
    void SetViewFlags(uint16_t f) override { flags = f; }
    std::string GetDebugName() const override { return "{mover}"; }
    bool Refit(bool) override
    {
        const Vector3 old = world.Center();
        if (action == 1 && filed) {
            pyramid->Remove(this, old);
            filed = false;
            return true;
        }
        for (Box3* box : {&world, &second}) {
            box->min += step;
            box->max += step;
        }
        if (action == 2 && !filed) {
            pyramid->Insert(this, world.Center());
            filed = true;
        } else if (filed) {
            pyramid->Move(this, old, world.Center());
        }
        return true;
    }
};

void ExpectSamePyramids(const eViewPyramid& a, const eViewPyramid& b, const std::vector<MovingSkeleton>& as,
                        const std::vector<MovingSkeleton>& bs)
{
    for (int level = 0; level < a.GetLevelCount(); ++level)
        for (int y = 0; y < (1 << level); ++y)
            for (int x = 0; x < (1 << level); ++x)
                for (int g = 0; g < 2; ++g) {
                    const View::eAggregate& p = a.GetNode(level, {x, y}).aggregate[g];
                    const View::eAggregate& q = b.GetNode(level, {x, y}).aggregate[g];
                    ASSERT_EQ(p.count, q.count) << level << " " << x << " " << y << " " << g;
                    ASSERT_EQ(p.issued, q.issued) << level << " " << x << " " << y << " " << g;
                    ASSERT_TRUE(Vector3::Equals(p.box.min, q.box.min) && Vector3::Equals(p.box.max, q.box.max))
                        << level << " " << x << " " << y << " " << g;
                }
    const int side = 1 << a.GetLeafLevel();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::vector<eViewObject*>& p = a.GetLeaf({x, y}).objects;
            const std::vector<eViewObject*>& q = b.GetLeaf({x, y}).objects;
            ASSERT_EQ(p.size(), q.size()) << x << " " << y;
            for (size_t i = 0; i < p.size(); ++i)
                ASSERT_EQ(static_cast<MovingSkeleton*>(p[i]) - as.data(), static_cast<MovingSkeleton*>(q[i]) - bs.data());
        }
}

} // namespace

TEST(ViewPyramid, AggregatesAfterAPassOfRefitsAreThoseOfEachMoveAsItHappened)
{
    // Two pyramids with the same skeletons: one refits them in its pending
    // pass, the other sees the same moves one by one outside a pass.
    eViewPyramid batched, direct;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(-10.0f, 110.0f), step(-6.0f, 6.0f);
    std::vector<MovingSkeleton> as(300), bs(300);
    for (eViewPyramid* pyramid : {&batched, &direct})
        pyramid->Init(4, {0, 0, 0}, {100, 100, 0});
    for (size_t i = 0; i < as.size(); ++i) {
        const Vector3 at(where(random), where(random), 0.0f);
        as[i].world = Box3(at, at + Vector3(2, 3, 4));
        as[i].second = Box3(at - Vector3(4, 4, 0), at + Vector3(2, 3, 1));
        // Half of them are counted among the shadow casters.
        as[i].flags = i % 2 ? uint16_t(eViewObject::FlagShadowA | eViewObject::FlagShadowB) : uint16_t(0);
        as[i].filed = i % 5 != 0;
        bs[i] = as[i];
        as[i].pyramid = &batched;
        bs[i].pyramid = &direct;
        if (as[i].filed) {
            batched.Insert(&as[i], as[i].world.Center());
            direct.Insert(&bs[i], bs[i].world.Center());
        }
    }
    for (int frame = 0; frame < 6; ++frame) {
        // What the walks left: nothing issued anywhere.
        for (eViewPyramid* pyramid : {&batched, &direct})
            for (int level = 0; level < pyramid->GetLevelCount(); ++level)
                for (int c = 0; c < (1 << (2 * level)); ++c)
                    for (View::eAggregate& g : pyramid->GetNode(level, {c % (1 << level), c / (1 << level)}).aggregate)
                        g.issued = 0;
        for (size_t i = 0; i < as.size(); ++i) {
            const Vector3 d(step(random), step(random), step(random) * 0.1f);
            const int action = int(random() % 10) == 0 ? 1 + int(random() % 2) : 0;
            if (random() % 3 == 0)
                continue; // at rest this frame
            for (MovingSkeleton* s : {&as[i], &bs[i]}) {
                s->step = d;
                s->action = action;
            }
            batched.AddPending(&as[i]);
            bs[i].Refit(false);
        }
        batched.ProcessPending(false);
        ExpectSamePyramids(batched, direct, as, bs);
        if (HasFatalFailure())
            return;
    }
}
