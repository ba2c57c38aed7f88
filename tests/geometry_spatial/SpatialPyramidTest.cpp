// The three pyramids: cell location, queries against brute force, aggregates.
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingObject.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eAreaPyramid.h"
#include "geometry/spatial/ePointPyramid.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eViewPyramid.h"

#include "TestSupport.h"
#include "core/eConsoleVar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace SpatialPyramid;

// Three levels make 2^(3-1) = 4 leaves a side. A position on a shared edge belongs to the higher
// cell, so y = 10 falls in row 1, while the far corner (80, 40) is clamped back into cell (3, 3).
// A NaN coordinate lands in cell 0.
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

// The coordinates run 100 units past the extent on each side, so many points sit in border cells
// without lying inside them. The query must still judge them by their true position.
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
    // Remove is given the position used for Insert, because that is what leads to the leaf holding
    // the entry.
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
        // The comparison is strict, so a point exactly on the circle is not found and the zero
        // radius of query 0 finds nothing.
        for (const auto& e : points)
            if (e.id % 3 != 0 && (e.x - centre.x) * (e.x - centre.x) + (e.y - centre.y) * (e.y - centre.y) < radius * radius)
                want.push_back(e.id);
        // The query returns points in the order of the cells. The wanted list is in ascending id
        // order already, so only this one needs sorting.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "query " << q;
        if (q == 0) {
            EXPECT_TRUE(found.empty());
        }
    }
}

// Compares Query with a plain loop over all areas that applies the same three conditions: a shared
// type bit, the enabled flag and an exact intersection. Order is left out here, so both lists are
// sorted by address before comparing.
TEST(SpatialPyramid, AreaQueryMatchesBruteForceAndSkipsDisabledAndMaskedAreas)
{
    eAreaPyramid pyramid;
    pyramid.Init(7, {0, 0, 0}, {500, 500, 0});
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> coord(-20.0f, 520.0f), size(0.0f, 40.0f);
    // Areas and pyramid hold plain pointers, so the objects live on the heap, where growing
    // vectors do not move them. Areas are declared after the boxes and are thus destroyed before
    // them.
    std::vector<std::unique_ptr<eBoundingBox3>> boxes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;
    for (int i = 0; i < 300; ++i) {
        const Vector3 mn(coord(rng), coord(rng), 0.0f);
        boxes.push_back(std::make_unique<eBoundingBox3>(mn, mn + Vector3(size(rng), size(rng), 5.0f)));
        areas.push_back(std::make_unique<eSpatialArea>(nullptr, boxes.back().get(), 1u << (i % 3), 0u));
        areas.back()->m_id = i;
        // Flags are set before Insert; a flag changed later is followed by RefreshEntry in the
        // tests below.
        areas.back()->m_flags = i % 7 == 0 ? 0u : uint32_t(eSpatialArea::Enabled);
        pyramid.Insert(i, boxes.back()->Center(), areas.back().get());
    }
    // Move some across leaves: the entry follows.
    for (int i = 0; i < 300; i += 5) {
        // The old centre has to be taken before Translate, since Move needs it to find the leaf
        // the entry is in now. The shift of 13 in y is more than the leaf side of 500 / 64 = 7.8.
        const Vector3 old = boxes[size_t(i)]->Center();
        boxes[size_t(i)]->Translate({float(i % 50) - 25.0f, 13.0f, 0.0f});
        pyramid.Move(i, old, boxes[size_t(i)]->Center());
    }
    for (int q = 0; q < 60; ++q) {
        // Query 0 asks for no type and must find nothing; the others run through the masks 1 to 7
        // over the three type bits.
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
    // The ids were assigned by hand above, so they are reset before the areas are destroyed.
    for (auto& a : areas)
        a->m_id = -1;
}

// Fixes the order of results: leaves in child order and, within a leaf, entries in order of
// arrival. A move inside a leaf keeps the place, while leaving and coming back puts the entry
// last.
TEST(SpatialPyramid, AreaResultsKeepLeafOrderAcrossMoves)
{
    eAreaPyramid pyramid;
    pyramid.Init(2, {0, 0, 0}, {100, 100, 0}); // 2 x 2 leaves of 50 x 50
    std::vector<std::unique_ptr<eBoundingBox3>> boxes;
    std::vector<std::unique_ptr<eSpatialArea>> areas;
    for (int i = 0; i < 3; ++i) {
        // The centres are 11, 16 and 21 in x, all in leaf (0, 0).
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
        // Ids are returned unsorted, since their order is the thing under test.
        return ids;
    };
    const eBoundingBox3 everything({-10, -10, -10}, {110, 110, 10}); // contains every leaf: no exact tests
    const eBoundingBox3 firstLeaf({0, 0, -10}, {40, 40, 10});       // exact tests in the one leaf
    auto move = [&](int i, const Vector3& by) {
        const Vector3 old = boxes[size_t(i)]->Center();
        boxes[size_t(i)]->Translate(by);
        pyramid.Move(i, old, boxes[size_t(i)]->Center());
    };
    // The centre goes from (11, 11) to (14, 14), well inside the 50 x 50 leaf.
    move(0, {3, 3, 0}); // within the leaf: keeps its place
    EXPECT_EQ(order(everything), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(order(firstLeaf), (std::vector<int>{0, 1, 2}));
    // The centre x goes from 14 to 64 and back to 14, so the entry passes through leaf (1, 0).
    move(0, {50, 0, 0}); // to the next leaf and back: now last in its leaf
    move(0, {-50, 0, 0});
    EXPECT_EQ(order(everything), (std::vector<int>{1, 2, 0}));
    move(1, {0, 50, 0}); // leaf (0, 1) comes after leaf (0, 0) in child order
    EXPECT_EQ(order(everything), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(order(firstLeaf), (std::vector<int>{2, 0}));
    areas[1]->SetEnabled(false); // unregistered: only the flag changes
    // The flag alone is not enough: the entry has to be refreshed at its position before the query
    // result is read.
    pyramid.RefreshEntry(1, boxes[1]->Center());
    EXPECT_EQ(order(everything), (std::vector<int>{2, 0}));
    for (auto& a : areas)
        a->m_id = -1;
}

// When a query box contains a leaf's box, the leaf's entries are taken without exact tests. A box
// with a NaN corner would then slip in although it fails any comparison, so the leaf must not be
// taken whole because of it.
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
    // The position is given by hand because the centre of the broken box has a NaN in y. It is the
    // centre of the good box, which puts both into the same leaf.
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
        // Every fiftieth box has no finite height. Its centre would carry the NaN, so it is filed
        // at its lower corner.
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
    // Type 4 is left out on purpose, so that asking for it below has to be refused.
    pyramid.Gather(near, gathered, 1u | 2u | 8u);
    // With radii of at most 10, a centre between 110 and 290 keeps each sphere within the gathered
    // 100 to 300, so every one of these queries must be answered.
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
    // Keeps the loop meaningful: two empty lists would also compare equal.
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
    // Reaches x = 305, past the gathered 300. The copy cannot know what lies there, so it must
    // return false rather than a partial list.
    const eBoundingSphere3 across({295, 200, 0}, 10.0f);
    EXPECT_FALSE(near.Query(got, &across, 1u));
    const eBoundingSphere3 within({200, 200, 0}, 10.0f);
    EXPECT_FALSE(near.Query(got, &within, 4u));
    EXPECT_TRUE(got.empty());
    near.Clear();
    // The same sphere lies within the old box, but clearing removes the gathered state itself, so
    // even a query inside is refused.
    EXPECT_FALSE(near.Query(got, &within, 1u));
    for (auto& a : areas)
        a->m_id = -1;
    withGood.m_id = withBroken.m_id = -1;
}

// The copy against the pyramid over random scenes and the shapes that sit
// on its limits: an empty or unmade pyramid, disabled areas, areas without a
// finite box (a leaf of nothing else is never reached, one beside counted
// areas is not taken whole), areas outside the pyramid's extent, 2D areas
// and query boxes on the gathered box's very edge (inside) or a step past
// it (refused, the caller asks the pyramid).
TEST(SpatialPyramid, NearAreasMatchThePyramidOnRandomScenesAndAtTheirLimits)
{
    {
        // Nothing to gather: every query inside answers nothing, as the pyramid does.
        const eBoundingSphere3 probe({5, 5, 0}, 3.0f);
        // Covers a pyramid that was never initialised as well as an empty one. Both count as
        // gathered, so the copy answers with nothing instead of refusing.
        for (const bool made : {false, true}) {
            eAreaPyramid pyramid;
            if (made)
                pyramid.Init(4, {0, 0, 0}, {100, 100, 0});
            eNearAreas near;
            pyramid.Gather(near, Box3({0, 0, -10}, {20, 20, 10}), 1u);
            EXPECT_TRUE(near.IsGathered());
            // Both lists start with one null entry, so the two queries must also agree on what
            // happens to earlier contents.
            std::vector<eSpatialArea*> want{nullptr}, got{nullptr};
            pyramid.Query(want, &probe, 1u);
            EXPECT_TRUE(near.Query(got, &probe, 1u)) << made;
            EXPECT_EQ(got, want) << made;
        }
    }
    struct Scene
    {
        uint32_t seed;
        int levels;
        float extent;
        int count;
        bool flat; // 2D areas and queries (the obstacle storage's), else 3D ones
    } const scenes[] = {{1, 1, 100, 30, true},   {2, 3, 100, 200, false}, {3, 5, 400, 500, true},
                        {4, 7, 1000, 800, true}, {5, 6, 50, 300, false},  {6, 4, 200, 400, false}};
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    int compared = 0, refused = 0, nonEmpty = 0;
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.seed);
        eAreaPyramid pyramid;
        pyramid.Init(scene.levels, {0, 0, 0}, {scene.extent, scene.extent, 0});
        std::mt19937 rng(scene.seed);
        std::uniform_real_distribution<float> coord(-0.1f * scene.extent, 1.1f * scene.extent), unit(0.0f, 1.0f);
        // Side of one leaf: 1000 / 64 = 15.6 for seven levels, the whole extent for one level.
        // Shape and query sizes are multiples of it, so they reach across a few leaves at any
        // depth.
        const float cell = scene.extent / float(1 << (scene.levels - 1));
        std::vector<std::unique_ptr<eBoundingObject>> shapes;
        std::vector<std::unique_ptr<eSpatialArea>> areas;
        std::vector<Vector3> centres;
        // The filing position is passed separately because a shape with a NaN or infinite side has
        // no usable centre. It is kept in centres for the later RefreshEntry and Remove, which
        // need the same position.
        const auto add = [&](std::unique_ptr<eBoundingObject> shape, uint32_t mask, bool enabled, const Vector3& at) {
            shapes.push_back(std::move(shape));
            areas.push_back(std::make_unique<eSpatialArea>(nullptr, shapes.back().get(), mask, 0u));
            areas.back()->m_id = int32_t(areas.size() - 1);
            areas.back()->m_flags = enabled ? uint32_t(eSpatialArea::Enabled) : 0u;
            pyramid.Insert(areas.back()->m_id, at, areas.back().get());
            centres.push_back(at);
        };
        for (int i = 0; i < scene.count; ++i) {
            const Vector3 at(coord(rng), coord(rng), 0.0f);
            const float size = cell * 2.0f * unit(rng);
            const uint32_t mask = 1u << (i % 5);
            // Every seventh area is disabled; the five type bits together make the mask 31 used
            // below.
            const bool enabled = i % 7 != 0;
            // Every so often a box that is not a finite size.
            const float far = i % 23 == 0 ? nan : (i % 29 == 0 ? inf : size * 0.5f);
            if (i % 3 == 0 && scene.flat)
                add(std::make_unique<eBoundingCircle2>(Vector2(at.x, at.y), size), mask, enabled, at);
            else if (i % 3 == 0)
                add(std::make_unique<eBoundingSphere3>(at, size), mask, enabled, at);
            else if (scene.flat)
                add(std::make_unique<eBoundingBox2>(Vector2(at.x, at.y), Vector2(at.x + size, at.y + far)), mask,
                    enabled, at);
            else
                add(std::make_unique<eBoundingBox3>(at, at + Vector3(size, far, 3.0f)), mask, enabled, at);
        }
        // A leaf holding only a box that is not finite: the pyramid never reaches it.
        if (scene.flat)
            add(std::make_unique<eBoundingBox2>(Vector2(0, 0), Vector2(1, nan)), 1u, true, {0.5f, 0.5f, 0});
        else
            add(std::make_unique<eBoundingBox3>(Vector3(0, 0, 0), Vector3(1, nan, 1)), 1u, true, {0.5f, 0.5f, 0});
        eNearAreas near;
        for (int g = 0; g < 12; ++g) {
            // Flat scenes gather a practically unlimited height, so a 2D query is accepted or
            // refused by x and y alone. In the 3D scenes two of three gatherings span only -5 to
            // 10, and larger spheres stick out of them.
            const bool tall = scene.flat || g % 3 == 0;
            const Vector3 lo(coord(rng), coord(rng), tall ? -1e38f : -5.0f);
            // The first gathering is wider than the whole pyramid; the others cover 5 to 45
            // percent of its side.
            const float span = scene.extent * (g == 0 ? 1.3f : 0.05f + 0.4f * unit(rng));
            const Box3 gathered(lo, Vector3(lo.x + span, lo.y + span, tall ? 1e38f : 10.0f));
            const uint32_t filters[] = {1u | 2u, 31u, 4u | 8u | 16u, 2u};
            const uint32_t filter = filters[g % 4];
            pyramid.Gather(near, gathered, filter);
            const auto check = [&](const eBoundingObject& shape, uint32_t asked) {
                Box3 box;
                SpatialShapes::GetBox(&shape, box);
                // Limits are inclusive: a query box touching the gathered box's edge is still
                // inside.
                const bool inside = box.min.x >= gathered.min.x && box.max.x <= gathered.max.x &&
                                    box.min.y >= gathered.min.y && box.max.y <= gathered.max.y &&
                                    box.min.z >= gathered.min.z && box.max.z <= gathered.max.z;
                std::vector<eSpatialArea*> want, got;
                pyramid.Query(want, &shape, asked);
                const bool answered = near.Query(got, &shape, asked);
                // An answer needs both the box inside and every asked type gathered. Expectations
                // of the EXPECT kind are required in this lambda, since the ASSERT kind returns
                // without a value and the lambda returns a bool.
                EXPECT_EQ(answered, inside && (asked & ~filter) == 0) << "gathering " << g;
                if (answered) {
                    EXPECT_EQ(got, want) << "gathering " << g;
                    ++compared;
                    nonEmpty += want.empty() ? 0 : 1;
                } else {
                    EXPECT_TRUE(got.empty());
                    ++refused;
                }
                return answered;
            };
            for (int q = 0; q < 60; ++q) {
                // Mixes masks the copy can serve with ones it cannot. Bit 64 belongs to no area
                // and is never gathered, so it is refused. Shifting 4 | 8 | 16 right by one gives
                // 2 | 4 | 8, where 2 was not gathered, while shifting 2 by two gives 0, which asks
                // for nothing and is answered with an empty list.
                const uint32_t asked = q % 9 == 8 ? (filter | 64u) : (filter >> (q % 3)) | (filter & 1u);
                const float r = cell * (0.05f + 1.5f * unit(rng));
                const float x = gathered.min.x + span * unit(rng), y = gathered.min.y + span * unit(rng);
                if (scene.flat && q % 2 == 0)
                    check(eBoundingCircle2(Vector2(x, y), r), asked);
                else if (scene.flat)
                    check(eBoundingBox2(Vector2(x - r, y - r * 0.5f), Vector2(x + r * 0.5f, y + r)), asked);
                else if (q % 2 == 0)
                    check(eBoundingSphere3(Vector3(x, y, 2.0f), r), asked);
                else
                    check(eBoundingBox3(Vector3(x - r, y - r * 0.5f, 0.0f), Vector3(x + r * 0.5f, y + r, 4.0f)), asked);
            }
            // Boxes on the gathered box's edges: the edge is inside, a step past it is not.
            const float side = std::min(cell, span);
            const Box3 edges[] = {
                Box3(gathered.min, Vector3(gathered.min.x + side, gathered.min.y + side, gathered.max.z)),
                Box3(Vector3(std::max(gathered.min.x, gathered.max.x - side), std::max(gathered.min.y, gathered.max.y - side),
                             gathered.min.z),
                     gathered.max),
                gathered,
            };
            // Builds the query in the dimension of the scene and asks for exactly the gathered
            // types, so only the box decides.
            const auto checkBox = [&](const Box3& box) {
                if (scene.flat)
                    return check(eBoundingBox2(Vector2(box.min.x, box.min.y), Vector2(box.max.x, box.max.y)), filter);
                return check(eBoundingBox3(box), filter);
            };
            for (const Box3& edge : edges) {
                EXPECT_TRUE(checkBox(edge));
                Box3 past = edge;
                // One float step is the smallest possible overshoot. On the lower corner box it
                // usually stays inside the gathered box, so the result is not fixed here; check
                // works out which answer is due.
                past.max.x = std::nextafter(edge.max.x, inf);
                checkBox(past);
                past = edge;
                past.min.y = std::nextafter(edge.min.y, -inf);
                checkBox(past);
            }
            Box3 beyond = gathered;
            // Widening the full box by a single step leaves the gathered area in every case, so
            // refusal is certain.
            beyond.max.x = std::nextafter(gathered.max.x, inf);
            EXPECT_FALSE(checkBox(beyond));
        }
        // Changed after the gathering, then gathered again: the copy follows.
        for (size_t i = 0; i < areas.size(); i += 3) {
            // Toggles every third area, so disabled ones become enabled and the reverse. The copy
            // does not see this, nor the removal below, until Gather runs again.
            areas[i]->m_flags ^= uint32_t(eSpatialArea::Enabled);
            pyramid.RefreshEntry(areas[i]->m_id, centres[i]);
        }
        pyramid.Remove(areas[1]->m_id, centres[1]);
        // Spans well past the extent, because areas are placed up to a tenth of it outside and are
        // filed in border cells.
        const Box3 all({-scene.extent, -scene.extent, -1e38f}, {2 * scene.extent, 2 * scene.extent, 1e38f});
        pyramid.Gather(near, all, 31u);
        const eBoundingBox2 wide2(Vector2(0, 0), Vector2(scene.extent, scene.extent));
        const eBoundingBox3 wide3(Box3({0, 0, -1e30f}, {scene.extent, scene.extent, 1e30f}));
        // The cast gives both sides of the conditional a common base type; without it the two box
        // types would not fit together.
        const eBoundingObject& wide = scene.flat ? static_cast<const eBoundingObject&>(wide2) : wide3;
        std::vector<eSpatialArea*> want, got;
        pyramid.Query(want, &wide, 31u);
        ASSERT_TRUE(near.Query(got, &wide, 31u));
        // Guards against comparing two nearly empty lists.
        EXPECT_GT(got.size(), 5u);
        EXPECT_EQ(got, want);
        EXPECT_EQ(std::find(got.begin(), got.end(), areas.back().get()), got.end()) << "the lone unbounded box";
        for (auto& a : areas)
            a->m_id = -1;
    }
    // Minimum counts for the 6 * 12 * 70 = 5040 comparisons, so a change to the scenes cannot
    // quietly drain one of the outcomes.
    EXPECT_GT(compared, 1200);
    EXPECT_GT(nonEmpty, 500);
    EXPECT_GT(refused, 200);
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

// Counts the queries handed out and not yet returned, and gives the same visibility answer for all
// of them.
struct FakeQueries : eOcclusionService
{
    int live = 0;
    bool hidden = true;
    bool Available() const override { return true; }
    Render::eOcclusionQuery* New(View::eAggregate&, int) override
    {
        ++live;
        // A handle only has to be non-null here: IsHidden and Release ignore its value, so it is
        // never dereferenced as a query.
        return reinterpret_cast<Render::eOcclusionQuery*>(this);
    }
    bool IsHidden(const Render::eOcclusionQuery*) const override { return hidden; }
    void Release(Render::eOcclusionQuery*) override { --live; }
};

} // namespace

TEST(ViewPyramid, RefusesOversizedAndNonFiniteBoxes)
{
    // GetViewPyramid hands out one shared instance. Resetting before and after keeps contents from
    // leaking between tests.
    ResetViewPyramid();
    eViewPyramid& pyramid = GetViewPyramid();
    pyramid.Init(3, {0, 0, 0}, {100, 100, 0});
    struct Case
    {
        // The limit is exclusive: an extent of 1000000 is already refused. Refusal means a log
        // line with the object's name and no change to the counts.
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
        // The pyramid keeps a pointer to s, so the object must be taken out before it goes out of
        // scope. For the refused ones this is a removal of something never filed and does nothing.
        pyramid.Remove(&s, {10, 10, 0});
    }
    ResetViewPyramid();
}

// Each node sums up what lies below it: aggregate 0 counts all objects with their world boxes,
// aggregate 1 only those carrying the shadow flags, with their second boxes.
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
    // A reference to the live node, so the values read through it follow the later changes.
    const View::eNode& root = pyramid.GetNode(0, {0, 0});
    EXPECT_EQ(root.aggregate[0].count, 2);
    EXPECT_EQ(root.aggregate[1].count, 1);
    EXPECT_EQ(root.aggregate[0].box.min.x, 5.0f);
    EXPECT_EQ(root.aggregate[0].box.max.y, 80.0f);
    EXPECT_EQ(root.aggregate[1].box.max.x, 62.0f);

    // Move looks for the object in the leaf of its former centre, which is lost once the box is
    // replaced.
    const Vector3 old = a.world.Center();
    a.world = Box3({85, 5, 0}, {95, 10, 3});
    pyramid.Move(&a, old, a.world.Center());
    EXPECT_EQ(pyramid.GetLeaf(pyramid.Locate(old)).objects.size(), 0u);
    EXPECT_EQ(pyramid.GetLeaf(pyramid.Locate(a.world.Center())).objects.size(), 1u);
    // The lower limit rises from 5 to 60. A box that was only ever extended would stay at 5, so
    // the aggregate must be rebuilt from what remains.
    EXPECT_EQ(root.aggregate[0].box.min.x, 60.0f);
    EXPECT_EQ(root.aggregate[0].box.max.x, 95.0f);

    // (1, 1) falls in leaf (0, 0), while b was filed by its centre (65, 70) in leaf (2, 2).
    pyramid.Remove(&b, {1, 1, 0}); // not its leaf: nothing happens
    EXPECT_EQ(root.aggregate[0].count, 2);
    pyramid.Remove(&b, b.world.Center());
    EXPECT_EQ(root.aggregate[0].count, 1);
    EXPECT_EQ(root.aggregate[1].count, 0);
    ResetViewPyramid();
}

// An object stays on the pending list until its Refit returns true; then it is dropped and its
// pending flag cleared. A forced pass finishes it regardless of the refits left.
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
    // quick counts down from 1 to 0 and is finished; slow goes from 3 to 2 and stays.
    pyramid.ProcessPending(false);
    EXPECT_EQ(pyramid.GetPending(), std::vector<eViewObject*>{&slow});
    EXPECT_FALSE(quick.flags & eViewObject::FlagPending);
    EXPECT_TRUE(slow.flags & eViewObject::FlagPending);
    pyramid.ProcessPending(true);
    EXPECT_TRUE(pyramid.GetPending().empty());
    pyramid.RemovePending(&slow); // absent: nothing
    ResetViewPyramid();
}

// A subtree is skipped only if a query exists, nothing was issued for the aggregate, the query
// reports it hidden and the console variable is on. The steps below change one of these at a time.
TEST(ViewPyramid, WorksWithoutOcclusionQueriesAndReleasesThemWhenPresent)
{
    ResetViewPyramid();
    eViewPyramid& pyramid = GetViewPyramid();
    pyramid.Init(3, {0, 0, 0}, {100, 100, 0});
    View::eAggregate& rootAggregate = pyramid.GetNode(0, {0, 0}).aggregate[0];
    EXPECT_EQ(rootAggregate.query, nullptr);
    // Even with nothing issued, a missing query means there is no evidence of being hidden, so the
    // node is entered.
    rootAggregate.issued = 0;
    EXPECT_FALSE(OcclusionStopIssuing(rootAggregate));
    pyramid.Destroy();

    FakeQueries queries;
    // The service has to be set before Init, because Init creates the queries.
    SetOcclusionService(&queries);
    pyramid.Init(3, {0, 0, 0}, {100, 100, 0});
    // Two aggregates per node, on levels of 1, 4 and 16 nodes: 42 queries.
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
    // The console variable is switched off only for this expectation and turned on again right
    // after, as it is shared with other tests.
    EXPECT_FALSE(OcclusionStopIssuing(aggregate));
    *Core::eConsoleVar::Find<bool>("r_occlusionHierarchy") = true;
    pyramid.Destroy();
    // Destroy has to return the queries while the local service still exists.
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
    // Leaving needs a filed object and joining an unfiled one; in any other combination the action
    // falls through to a plain move. An unfiled object then moves its boxes without touching the
    // pyramid.
    int action = 0; // 0 move, 1 leave, 2 join
    bool filed = false;
    const Box3& GetWorldBox() const override { return world; }
    const Box3& GetSecondBox() const override { return second; }
    uint16_t GetViewFlags() const override { return flags; }
    void SetViewFlags(uint16_t f) override { flags = f; }
    std::string GetDebugName() const override { return "{mover}"; }
    bool Refit(bool) override
    {
        // Taken before the boxes shift, since Remove and Move look the object up by the position
        // it was filed at.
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
            // Joining happens after the shift, so the object is filed at its new centre, not at
            // old.
            pyramid->Insert(this, world.Center());
            filed = true;
        } else if (filed) {
            pyramid->Move(this, old, world.Center());
        }
        // One call finishes the refit, so a single pending pass handles each skeleton once, and
        // the pyramid is called back from within that pass.
        return true;
    }
};

// Compares every node on every level and then the leaf contents in order. It returns void because
// the ASSERT macros require it, and a failure leaves only this function, so the caller has to test
// for it.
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
            // The pyramids hold pointers to different vectors, so objects are matched by index.
            // The cast comes first because the subtraction must count in whole MovingSkeleton
            // elements.
            for (size_t i = 0; i < p.size(); ++i)
                ASSERT_EQ(static_cast<MovingSkeleton*>(p[i]) - as.data(), static_cast<MovingSkeleton*>(q[i]) - bs.data());
        }
}

} // namespace

// A pass of refits may put off updating the aggregates, but the outcome has to equal that of
// updating after each single move, including the order within the leaves.
TEST(ViewPyramid, AggregatesAfterAPassOfRefitsAreThoseOfEachMoveAsItHappened)
{
    // Two pyramids with the same skeletons: one refits them in its pending
    // pass, the other sees the same moves one by one outside a pass.
    eViewPyramid batched, direct;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(-10.0f, 110.0f), step(-6.0f, 6.0f);
    // Both vectors get their full size at once and are not resized later, since the pyramids keep
    // pointers to their elements.
    std::vector<MovingSkeleton> as(300), bs(300);
    for (eViewPyramid* pyramid : {&batched, &direct})
        pyramid->Init(4, {0, 0, 0}, {100, 100, 0});
    for (size_t i = 0; i < as.size(); ++i) {
        const Vector3 at(where(random), where(random), 0.0f);
        as[i].world = Box3(at, at + Vector3(2, 3, 4));
        as[i].second = Box3(at - Vector3(4, 4, 0), at + Vector3(2, 3, 1));
        // Half of them are counted among the shadow casters.
        as[i].flags = i % 2 ? uint16_t(eViewObject::FlagShadowA | eViewObject::FlagShadowB) : uint16_t(0);
        // Every fifth skeleton starts outside the pyramid, so joining has candidates from the
        // first frame on.
        as[i].filed = i % 5 != 0;
        // Copied before the pyramid pointers are set, so that each twin ends up with its own
        // pyramid.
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
            // About one skeleton in ten leaves or joins, the others move. Steps of up to 6 against
            // leaves of 12.5 give both moves within a leaf and moves across.
            const int action = int(random() % 10) == 0 ? 1 + int(random() % 2) : 0;
            if (random() % 3 == 0)
                continue; // at rest this frame
            for (MovingSkeleton* s : {&as[i], &bs[i]}) {
                s->step = d;
                s->action = action;
            }
            batched.AddPending(&as[i]);
            // The twin moves at once, in the same index order in which the pending list is filled;
            // the order of entries in the leaves depends on it.
            bs[i].Refit(false);
        }
        batched.ProcessPending(false);
        ExpectSamePyramids(batched, direct, as, bs);
        // Stops at the first differing frame, as later frames would only repeat the difference.
        if (HasFatalFailure())
            return;
    }
}
