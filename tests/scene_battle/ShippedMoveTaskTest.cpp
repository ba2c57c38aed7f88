// Planned moves in the running demo mission: the blue riflemen's saved
// eMoveTask orders plan paths around the crates and the hollow and bring
// them to their points, no sampled place of theirs standing on an obstacle;
// a game saved while they walk loads to the unsaved game's checksums every
// quant after, and they still arrive.
#include "SceneFixture.h"

#include "ai/orders/eMovementOrders.h"
#include "ai/paths/ePP_Probe.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";

struct eWalker
{
    uint16_t id;
    Vector2 point;
};
// Past the crates and across the hollow's tip; a short way on dry ground.
const eWalker kWalkers[] = {{0x8001, {1980.0f, 2140.0f}}, {0x8013, {1200.0f, 1340.0f}}};

using SceneTest::eTesterProfile;

struct eRun
{
    std::vector<uint32_t> sums;
    Vector2 end[2];
    int blockedSamples = 0;
    bool planned = false;
};

class ShippedMoveTask : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }

    eRun Run(int quants, int saveAt, const std::string& folder)
    {
        eRun run;
        Scene::eManager* manager = BeginDemo();
        // The red squad's fire would down the first walker on his way.
        SetRedSquadAside();
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            for (const eWalker& walker : kWalkers) {
                eActor* unit = Unit(walker.id);
                if (!unit)
                    continue;
                if (const eOrder* order = unit->GetBrain()->GetCurrentOrder()) {
                    const auto* task = dynamic_cast<const Order::eMoveTask*>(order);
                    run.planned = run.planned || (task && task->GetState() == Order::eMoveTask::StateDriving);
                }
                if (q % 10 == 0) {
                    Pather::eAgent agent;
                    agent.SetEntity(unit);
                    run.blockedSamples += Pather::IsBlocked(agent, unit->GetPosition().XY()) ? 1 : 0;
                }
            }
        }
        for (size_t i = 0; i < std::size(kWalkers); ++i)
            if (eActor* unit = Unit(kWalkers[i].id))
                run.end[i] = unit->GetPosition().XY();
        Scene::Manager()->Unload();
        return run;
    }
    eTesterProfile profile;
};

} // namespace

TEST_F(ShippedMoveTask, TheRiflemenPlanTheirWayAndArriveNeverOnAnObstacle)
{
    const eRun run = Run(2000, -1, std::string());
    EXPECT_TRUE(run.planned) << "the orders drive planned paths";
    EXPECT_EQ(run.blockedSamples, 0);
    for (size_t i = 0; i < std::size(kWalkers); ++i) {
        SCOPED_TRACE(kWalkers[i].id);
        EXPECT_NEAR(run.end[i].x, kWalkers[i].point.x, 8.0f);
        EXPECT_NEAR(run.end[i].y, kWalkers[i].point.y, 8.0f);
    }
}

TEST_F(ShippedMoveTask, AGameSavedMidWalkLoadsToTheUnsavedChecksumsAndTheyStillArrive)
{
    const eRun unsaved = Run(2000, -1, std::string());
    const eRun loaded = Run(2000, 300, std::string(kSaves) + "mid_walk/");
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    for (size_t q = 0; q < unsaved.sums.size(); ++q)
        ASSERT_EQ(loaded.sums[q], unsaved.sums[q]) << "quant " << q;
    for (size_t i = 0; i < std::size(kWalkers); ++i) {
        SCOPED_TRACE(kWalkers[i].id);
        EXPECT_NEAR(loaded.end[i].x, kWalkers[i].point.x, 8.0f);
        EXPECT_NEAR(loaded.end[i].y, kWalkers[i].point.y, 8.0f);
    }
}
