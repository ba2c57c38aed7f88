// Threat scanners: the crush escape's ring search (capsules skipped, the
// cheapest point of the first ring that has one, nothing when all are
// covered), the stretch of a short escape to 1.5 m and the unit's own spot
// as the best point (no division by its zero length), and the scanner that
// removes a soldier who fled off the map.
#include "ai/brains/eThreatScanners.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eGrenadeOrder.h"
#include "core/eQuantControl.h"
#include "core/eConsoleVar.h"
#include "render/eHaze.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneState.h"
#include "tests/units/ActorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Capsules = std::vector<Actor::eCrushScanner::eCapsule>;

float Flat(const Vector2&, const Vector2&, void*)
{
    return 5.0f;
}

// Dearer the farther, and the +y half of the map is dearer still.
float Sloped(const Vector2& from, const Vector2& to, void*)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    return std::sqrt(dx * dx + dy * dy) + (to.y > from.y + 0.5f ? 1000.0f : 0.0f);
}

// Dearer the farther, each direction of a ring at its own price.
float Skewed(const Vector2& from, const Vector2& to, void*)
{
    const float dx = to.x - from.x, dy = to.y - from.y;
    return std::sqrt(dx * dx + dy * dy) + 0.3f * dx + 0.1f * dy;
}

float Blocked(const Vector2&, const Vector2&, void*)
{
    return 100000.0f;
}

} // namespace

TEST(CrushEscape, TheFirstFreeRingWinsAtItsCheapestPoint)
{
    const Vector2 origin(100.0f, 100.0f);
    Vector2 best;
    float cost = 0.0f;

    // Nothing covers the unit: its own spot (ring 0) is the answer.
    ASSERT_TRUE(Actor::FindCrushEscape(origin, 10.0f, {}, &Flat, nullptr, best, cost));
    EXPECT_FLOAT_EQ(cost, 5.0f);
    EXPECT_FLOAT_EQ(best.x, origin.x);
    EXPECT_FLOAT_EQ(best.y, origin.y);

    // A vehicle's track along x through the unit, 25 units wide: rings 0 to
    // 2 are inside it; ring 3 has free points at 90 and 270 degrees, and
    // the +y one is dearer.
    const Capsules track = {{Vector2(0.0f, 100.0f), Vector2(300.0f, 100.0f), 25.0f}};
    ASSERT_TRUE(Actor::FindCrushEscape(origin, 10.0f, track, &Sloped, nullptr, best, cost));
    EXPECT_NEAR(best.x, 100.0f, 0.01f);
    EXPECT_NEAR(best.y, 70.0f, 0.01f);
    EXPECT_NEAR(cost, 30.0f, 0.01f);

    // Every point costs too much: no escape point.
    EXPECT_FALSE(Actor::FindCrushEscape(origin, 10.0f, {}, &Blocked, nullptr, best, cost));
    // A capsule over all 21 rings: none either.
    const Capsules everything = {{origin, origin, 1000.0f}};
    EXPECT_FALSE(Actor::FindCrushEscape(origin, 10.0f, everything, &Flat, nullptr, best, cost));
}

TEST(CrushEscape, ShortEscapesStretchToOneAndAHalfMetres)
{
    const Vector2 origin(50.0f, -20.0f);
    const struct
    {
        Vector2 best;
        float length;
        Vector2 target;
    } rows[] = {
        // The unit's own spot: +x, 1.5 m, length 0 (no division by it).
        {Vector2(50.0f, -20.0f), 0.0f, Vector2(80.0f, -20.0f)},
        {Vector2(50.0f, -10.0f), 10.0f, Vector2(50.0f, 10.0f)},
        {Vector2(110.0f, -20.0f), 60.0f, Vector2(110.0f, -20.0f)},
    };
    for (const auto& row : rows) {
        float length = -1.0f;
        const Vector2 to = Actor::StretchEscape(origin, row.best, length);
        EXPECT_NEAR(length, row.length, 1e-4f);
        EXPECT_NEAR(to.x, row.target.x, 1e-3f);
        EXPECT_NEAR(to.y, row.target.y, 1e-3f);
        EXPECT_TRUE(std::isfinite(to.x) && std::isfinite(to.y));
    }
}

namespace {

class OffTheMap : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        actor = MakeActor(false);
        actor->SetBrain(mind = new Actor::eHumanBrain());
        mind->owner = actor.Get();
        Scene::Clippers().Common().world.min = Vector2(0.0f, 0.0f);
        Scene::Clippers().Common().world.max = Vector2(1000.0f, 1000.0f);
        margin = float(Render::r_hazeBoundaryDistance.value);
        Scene::SetStarted(true);
        eQuantControl::Instance().SetGameTime(5000);
        scanner.SetOwner(mind);
    }
    void TearDown() override
    {
        Scene::SetStarted(false);
        Scene::Clippers().Common().world = eBoundingBox2();
        actor.Reset();
        eActorFixture::TearDown();
    }
    void At(float x, int32_t time)
    {
        actor->Placement().T = Vector3(x, 500.0f, 0.0f);
        eQuantControl::Instance().SetGameTime(time);
        scanner.Scan();
    }

    Actor::eRetreatOutOfWorldBoundScanner scanner;
    eRefPtr<eActor> actor;
    Actor::eHumanBrain* mind = nullptr;
    float margin = 0.0f;
};

} // namespace

TEST_F(OffTheMap, ARetreatingSoldierBeyondTheEdgeForASecondIsRemoved)
{
    const float outside = 1000.0f + margin + 50.0f;
    const struct
    {
        int tactic;
        int control;
        bool triggers;
    } rows[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {3, 0, false}, {0, 1, false}};
    for (const auto& row : rows) {
        mind->tactic = row.tactic;
        mind->settings = (mind->settings & ~3u) | uint32_t(row.control);
        scanner.triggered = false;
        At(500.0f, 5000);
        At(outside, 5500);
        At(outside, 6001);
        EXPECT_EQ(scanner.IsTriggered(), row.triggers) << "tactic " << row.tactic << " control " << row.control;
    }
    // Back inside before the second is up: nothing.
    mind->tactic = 0;
    mind->settings &= ~3u;
    scanner.triggered = false;
    At(500.0f, 10000);
    At(outside, 10500);
    At(500.0f, 10900);
    At(outside, 11500);
    EXPECT_FALSE(scanner.IsTriggered());
    // Once reached it stays, whatever comes next.
    At(outside, 12600);
    ASSERT_TRUE(scanner.IsTriggered());
    At(500.0f, 12700);
    EXPECT_TRUE(scanner.IsTriggered());
}

TEST_F(OffTheMap, TheGrenadeEscapeAvoidsTheGrenadeFoundWhileItLasts)
{
    Actor::eGrenadeScanner scanner;
    scanner.SetOwner(mind);
    eRefPtr<eActor> grenade = MakeActor(false);
    scanner.grenade = grenade.Get();

    eOrder* order = scanner.CreateOrder();
    auto* avoid = dynamic_cast<Order::eAvoidGrenade*>(order);
    ASSERT_NE(avoid, nullptr);
    EXPECT_EQ(avoid->GetGrenade(), grenade.Get());
    delete order;

    // Gone off and deleted before the escape is asked: nothing to avoid.
    grenade.Reset();
    EXPECT_EQ(scanner.grenade.Get(), nullptr);
    EXPECT_EQ(scanner.CreateOrder(), nullptr);
}

TEST(CrushEscape, TheRingSearchMatchesAPlainDistanceLoop)
{
    // The plain way: square-rooted point-to-segment distances, angles by cos and sin.
    auto inside = [](const Vector2& p, const Actor::eCrushScanner::eCapsule& c) {
        const double dx = c.end.x - c.start.x, dy = c.end.y - c.start.y;
        const double l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((p.x - c.start.x) * dx + (p.y - c.start.y) * dy) / l2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(p.x - (c.start.x + t * dx), p.y - (c.start.y + t * dy)) < c.radius;
    };
    uint32_t seed = 12345u;
    auto next = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / 16777216.0f;
    };
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        const Vector2 origin(next(-100.0f, 100.0f), next(-100.0f, 100.0f));
        const float step = next(8.0f, 40.0f);
        Capsules capsules;
        const int count = 1 + int(next(0.0f, 6.0f));
        for (int c = 0; c < count; ++c) {
            const Vector2 a(origin.x + next(-120.0f, 120.0f), origin.y + next(-120.0f, 120.0f));
            const Vector2 b = next(0.0f, 1.0f) < 0.2f ? a : Vector2(a.x + next(-200.0f, 200.0f), a.y + next(-200.0f, 200.0f));
            capsules.push_back({a, b, next(20.0f, 120.0f)});
        }
        float wantCost = 100000.0f;
        Vector2 want = origin;
        const int rings = std::max(1, int(200.0f / step));
        for (int i = 0; i <= rings && wantCost >= 100000.0f; ++i)
            for (int k = 0; k < 8; ++k) {
                const double angle = k * 3.14159265358979 / 4.0;
                const Vector2 p(origin.x + float(std::cos(angle) * i * step), origin.y + float(std::sin(angle) * i * step));
                if (std::any_of(capsules.begin(), capsules.end(), [&](const auto& c) { return inside(p, c); }))
                    continue;
                const float cost = Skewed(origin, p, nullptr);
                if (cost < wantCost) {
                    wantCost = cost;
                    want = p;
                }
            }
        Vector2 best;
        float cost = 0.0f;
        const bool found = Actor::FindCrushEscape(origin, step, capsules, &Skewed, nullptr, best, cost);
        ASSERT_EQ(found, wantCost < 100000.0f) << "round " << round;
        if (!found)
            continue;
        ++compared;
        EXPECT_NEAR(cost, wantCost, 1e-2f) << "round " << round;
        EXPECT_NEAR(best.x, want.x, 1e-2f) << "round " << round;
        EXPECT_NEAR(best.y, want.y, 1e-2f) << "round " << round;
    }
    EXPECT_GT(compared, 100);
}
