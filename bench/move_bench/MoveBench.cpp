// The moving-unit registry and the move order against their bounds.
//
// 500 units drive straight tracks across a 2 km square (a point every
// 100 ms for 3 s); each asks the registry whether it must give way. The
// bound tests every pair's track segments over the same 0.8 s (four 200 ms
// steps) with no boxes and no rules. What the difference costs: the map
// walk and the box test per pair (which spare most segment tests), the
// overhang extension, the conflict list and the priority rules; the bound
// does no early stop either, so the registry can come out ahead.
//
// 300 soldiers with the demo rifleman's foot chassis walk 35 m lanes over
// the demo's field, each on an eMoveTask (planned once per lane, driven by
// its eMove every quant); the bound is a second 300 whose chassis drive the
// same straight lanes bare (ExecuteMove alone). What the difference costs
// (a ratio near 0.48 on the shared machine):
// the plan at each lane's start, the predicted track refreshed and the
// registry asked every 200-300 ms, the impassable look-ahead and the end
// test on those checks, the soldiers' steering query around each one every
// quant, and the order's own calls and checks.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "ai/orders/eMovementOrders.h"
#include "ai/paths/ePP_Prediction.h"
#include "core/eQuantControl.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eDistance3.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eLocomotionPath.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kUnits = 500;
constexpr int kPoints = 30;

struct eTracks
{
    eTracks()
    {
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kUnits; ++i) {
            actors.push_back(eRefPtr<eActor>::Adopt(new eActor()));
            actors.back()->SetSlotId(int16_t(i + 1));
            Pather::ePrediction p;
            p.actor = actors.back().Get();
            p.step = 100;
            p.radius = 20.0f;
            p.chassisKind = 2 + (i & 1);
            p.priority = i % 3;
            const Vector2 from(next() * 40000.0f, next() * 40000.0f);
            const Vector2 velocity((next() - 0.5f) * 40.0f, (next() - 0.5f) * 40.0f);
            for (int k = 0; k < kPoints; ++k)
                p.points.push_back(from + velocity * float(k));
            tracks.push_back(p);
            Pather::ePredictionRegistry::Get().Register(p);
        }
    }
    ~eTracks() { Pather::ePredictionRegistry::Get().Reset(); }

    std::vector<eRefPtr<eActor>> actors;
    std::vector<Pather::ePrediction> tracks;
};

void BM_ShouldWaitVsAllPairs(benchmark::State& state)
{
    eQuantControl::Instance().SetGameTime(0);
    eTracks world;
    uint32_t sink = 0;
    Bench::TimeInTurn(
        state, 1, 2,
        [&] {
            for (const auto& actor : world.actors)
                sink += Pather::ePredictionRegistry::Get().ShouldWait(*actor) ? 1u : 0u;
        },
        [&] {
            for (const Pather::ePrediction& a : world.tracks) {
                bool meets = false;
                for (const Pather::ePrediction& b : world.tracks) {
                    if (&a == &b)
                        continue;
                    const float reach = (a.radius + b.radius) * (a.radius + b.radius);
                    for (int k = 0; k < 4; ++k) {
                        const Segment2 sa(a.points[size_t(2 * k)], a.points[size_t(2 * k + 2)]);
                        const Segment2 sb(b.points[size_t(2 * k)], b.points[size_t(2 * k + 2)]);
                        meets = meets || SegmentDistanceSquared2(sa, sb) <= reach;
                    }
                }
                sink += meets ? 1u : 0u;
            }
        });
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_ShouldWaitVsAllPairs)->Iterations(20);

constexpr int kSoldiers = 300;
constexpr int kQuantMs = 20;
constexpr uint16_t kRifleman = 0x8001;

// 30 lanes 1.2 m apart, ten soldiers 3.5 m apart on each, all walking east:
// nobody has to give way to anybody.
Vector2 LaneStart(int i)
{
    return Vector2(1400.0f + 70.0f * float(i / 30), 2400.0f + 24.0f * float(i % 30));
}
Vector2 LaneEnd(int i)
{
    const Vector2 a = LaneStart(i);
    return Vector2(a.x + 700.0f, a.y);
}

struct eSoldiers
{
    eSoldiers(const eActor& rifleman, int16_t firstSlot)
    {
        for (int i = 0; i < kSoldiers; ++i) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetOperatable(true);
            actor->SetSlotId(int16_t(firstSlot + i));
            actor->SetActorFlag(rifleman.GetActorFlags() & eActor::FlagPatherMask, true);
            Actor::eChassisFoot* foot = new Actor::eChassisFoot();
            foot->CopyFrom(rifleman.GetChassis(), 0);
            foot->driverPlaces.places = eTags();
            actor->SetChassis(foot);
            foot->SetMovementMode(1);
            actors.push_back(actor);
            feet.push_back(foot);
            Home(size_t(i));
        }
    }
    void Home(size_t i)
    {
        const Vector2 a = LaneStart(int(i));
        actors[i]->Placement().T = Vector3(a.x, a.y, Terrain::GetTerritory()->GetHeight(a.x, a.y));
        feet[i]->SetPlacement(actors[i]->GetPosition(), Vector2(1.0f, 0.0f));
    }
    std::vector<eRefPtr<eActor>> actors;
    std::vector<Actor::eChassisFoot*> feet;
};

// Each on an eMoveTask to the lane's end, given again from the start.
struct eOnOrders
{
    explicit eOnOrders(const eActor& rifleman) : soldiers(rifleman, 2000)
    {
        for (size_t i = 0; i < soldiers.actors.size(); ++i)
            orders.emplace_back(Give(i));
    }
    ~eOnOrders()
    {
        for (auto& order : orders)
            order->Stop();
    }
    Order::eMoveTask* Give(size_t i)
    {
        Order::eMoveTask* order = Order::eMoveTask::Create(LaneEnd(int(i)));
        order->SetOwner(soldiers.actors[i].Get());
        return order;
    }
    void Quant()
    {
        for (size_t i = 0; i < orders.size(); ++i) {
            const int result = orders[i]->Execute();
            if (result == eOrder::Running)
                continue;
            orders[i]->Stop();
            failed += result == eOrder::Failed;
            ++restarts;
            soldiers.Home(i);
            orders[i].reset(Give(i));
        }
    }
    eSoldiers soldiers;
    std::vector<std::unique_ptr<Order::eMoveTask>> orders;
    int restarts = 0, failed = 0;
};

// The same lanes driven by the chassis alone.
struct eBare
{
    explicit eBare(const eActor& rifleman) : soldiers(rifleman, 3000)
    {
        for (size_t i = 0; i < soldiers.actors.size(); ++i) {
            auto path = std::make_unique<Locomotion::Path>();
            soldiers.feet[i]->CreateLocomotionPath({LaneEnd(int(i)), LaneStart(int(i))}, *path, 0);
            auto cursor = std::make_unique<Locomotion::PathCursor>();
            cursor->Reset(*path);
            Actor::eMoveTask task;
            task.path = path.get();
            task.cursor = cursor.get();
            paths.push_back(std::move(path));
            cursors.push_back(std::move(cursor));
            tasks.push_back(task);
        }
    }
    void Quant()
    {
        for (size_t i = 0; i < tasks.size(); ++i) {
            if (soldiers.feet[i]->ExecuteMove(tasks[i], Actor::PhaseContinue) != Actor::StatusRunning) {
                soldiers.Home(i);
                cursors[i]->Reset(*paths[i]);
                ++restarts;
            }
        }
    }
    eSoldiers soldiers;
    std::vector<std::unique_ptr<Locomotion::Path>> paths;
    std::vector<std::unique_ptr<Locomotion::PathCursor>> cursors;
    std::vector<Actor::eMoveTask> tasks;
    int restarts = 0;
};

std::unique_ptr<eOnOrders> g_ordered;
std::unique_ptr<eBare> g_bare;

void BM_MoveTaskQuantVsBareChassis(benchmark::State& state)
{
    static Scene::eManager* manager = BenchGame::StartMission(kQuantMs, "single/demo/demo", "demo");
    (void)manager;
    const eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
    if (!rifleman || !Terrain::GetTerritory() || !Terrain::GetTerritory()->HasHeightmap()) {
        state.SkipWithError("the demo's rifleman or heightmap is missing");
        return;
    }
    if (!g_ordered) {
        g_ordered = std::make_unique<eOnOrders>(*rifleman);
        g_bare = std::make_unique<eBare>(*rifleman);
    }
    eOnOrders& ordered = *g_ordered;
    eBare& bare = *g_bare;
    const Vector3 before = ordered.soldiers.actors[0]->GetPosition();
    Bench::TimeInTurn(
        state, 2, 8,
        [&] {
            ordered.Quant();
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + kQuantMs);
        },
        [&] { bare.Quant(); });
    const Vector3 after = ordered.soldiers.actors[0]->GetPosition();
    if (std::hypot(after.x - before.x, after.y - before.y) < 1.0f && ordered.restarts == 0)
        state.SkipWithError("the ordered soldiers did not walk");
    state.counters["restarts"] = double(ordered.restarts);
    state.counters["failed"] = double(ordered.failed);
}

BENCHMARK(BM_MoveTaskQuantVsBareChassis)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"should_wait_500_vs_all_pairs", "BM_ShouldWaitVsAllPairs", "reference_over_ours"},
         {"move_task_quant_300_vs_bare_chassis", "BM_MoveTaskQuantVsBareChassis", "reference_over_ours"}});
    g_ordered.reset();
    g_bare.reset();
    std::fflush(stdout);
    return result;
}
