// The foot chassis in the running demo mission: two blue riflemen start on
// saved eMoveTask orders and walk them out in the real quant loop; one,
// sent straight on (a direct move), crosses the hollow under the water
// level, where he swims, and he stands again beyond it at his point, the
// other stays on dry ground; two runs give equal checksums every quant.
#include "SceneFixture.h"

#include "ai/orders/eMovementOrders.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint16_t kWalker = 0x8001;
constexpr uint16_t kSwimmer = 0x8001;
constexpr uint16_t kDryWalker = 0x8013;

struct eTrack
{
    Vector3 start{0.0f, 0.0f, 0.0f};
    Vector3 end{0.0f, 0.0f, 0.0f};
    bool moved = false;
    bool swam = false;
    bool movingReported = false;
    int finalType = -1;
    uint32_t finalSignals = 0;
};

class ShippedChassis : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

    Scene::eManager* StartGame()
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        // The red squad's fire would down the swimmer on his way.
        SetRedSquadAside();
        return manager;
    }
    // Runs the mission the given number of quants, following one unit.
    // Straight sends the unit on a direct move to that point in place of its
    // planned one (a planned path keeps out of the water).
    std::vector<uint32_t> Run(int quants, uint16_t id, eTrack& track, const Vector2* straight = nullptr)
    {
        StartGame();
        std::vector<uint32_t> sums;
        eActor* unit = Unit(id);
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return sums;
        track.start = unit->GetPosition();
        // A direct move from where the unit stands; the chassis refuses the
        // step into the water that makes it swim, and the player sends it on
        // again, three times at most.
        int sends = 0;
        const auto send = [&] {
            const Vector3 at = unit->GetPosition();
            Pather::ePath path;
            path.points = {Vector3(straight->x, straight->y, 1.0f), Vector3(at.x, at.y, 0.0f)};
            path.done = true;
            unit->GetBrain()->GetOrders().Truncate(0);
            eActor::OrderMode mode;
            mode.flags = 1;
            ++sends;
            EXPECT_NE(unit->AddOrder(Order::eMove::Create(path, Order::eMove::OptionDirect), mode), nullptr);
        };
        if (straight)
            send();
        for (int q = 0; q < quants; ++q) {
            if (straight && sends < 4 && !unit->GetBrain()->GetCurrentOrder() &&
                std::hypot(unit->GetPosition().x - straight->x, unit->GetPosition().y - straight->y) > 1.0f)
                send();
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            const Actor::eChassis& chassis = unit->GetChassis();
            track.swam = track.swam || chassis.movementType == 3;
            track.movingReported = track.movingReported || (chassis.sentSignals & Actor::eChassis::SignalMoving);
        }
        track.end = unit->GetPosition();
        track.moved = std::hypot(track.end.x - track.start.x, track.end.y - track.start.y) > 1.0f;
        track.finalType = unit->GetChassis().movementType;
        track.finalSignals = unit->GetChassis().sentSignals;
        Scene::Manager()->Unload();
        return sums;
    }
};

} // namespace

TEST_F(ShippedChassis, TheRiflemenHaveAFootChassisAndWalkTheirSavedOrders)
{
    StartGame();
    eActor* walker = Unit(kWalker);
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(walker->GetChassis().IsPresent());
    EXPECT_EQ(walker->GetChassis().GetChassisType(), 1);
    EXPECT_EQ(walker->GetChassis().name, eTag("foot"));
    EXPECT_GT(walker->GetChassis().GetMaxSpeed(), 0.0f);
    // He sets off once his rifle has loaded.
    ASSERT_TRUE(WaitOutTheStartReload());
    const Vector3 start = walker->GetPosition();
    std::vector<float> ys;
    for (int q = 0; q < 40; ++q) {
        eQuantControl::Instance().RunQuant();
        ys.push_back(walker->GetPosition().y);
    }
    EXPECT_GT(ys.back(), start.y + 5.0f) << "he walks toward his point";
    for (size_t i = 1; i < ys.size(); ++i)
        EXPECT_GE(ys[i] + 0.001f, ys[i - 1]) << "never back: quant " << i;
    Scene::Manager()->Unload();
}

TEST_F(ShippedChassis, TheRiflemanThroughTheHollowSwimsAndStandsAgainBeyondIt)
{
    eTrack track;
    const Vector2 beyond(1980.0f, 2140.0f);
    Run(3000, kSwimmer, track, &beyond);
    EXPECT_TRUE(track.moved);
    EXPECT_TRUE(track.movingReported) << "message 22 moving on";
    EXPECT_EQ(track.finalSignals & Actor::eChassis::SignalMoving, 0u) << "and off again at the end";
    EXPECT_TRUE(track.swam) << "movement type 3 in the water";
    EXPECT_EQ(track.finalType, 0) << "standing again beyond it";
    EXPECT_NEAR(track.end.x, 1980.0f, 8.0f);
    EXPECT_NEAR(track.end.y, 2140.0f, 8.0f);
}

TEST_F(ShippedChassis, TheRiflemanOnDryGroundWalksToHisPointWithoutSwimming)
{
    eTrack track;
    Run(600, kDryWalker, track);
    EXPECT_TRUE(track.moved);
    EXPECT_TRUE(track.movingReported) << "message 22 moving on";
    EXPECT_EQ(track.finalSignals & Actor::eChassis::SignalMoving, 0u) << "and off again at the end";
    EXPECT_FALSE(track.swam);
    EXPECT_EQ(track.finalType, 0);
    EXPECT_NEAR(track.end.x, 1200.0f, 8.0f);
    EXPECT_NEAR(track.end.y, 1340.0f, 8.0f);
}

TEST_F(ShippedChassis, TwoRunsOfTheWalkingRiflemenGiveEqualChecksumsEveryQuant)
{
    eTrack a, b;
    const std::vector<uint32_t> first = Run(150, kSwimmer, a);
    const std::vector<uint32_t> second = Run(150, kSwimmer, b);
    ASSERT_EQ(first.size(), 150u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a.end.x, b.end.x);
    EXPECT_EQ(a.end.y, b.end.y);
}
