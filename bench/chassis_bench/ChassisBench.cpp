// The foot chassis's walking quant and the railway's train step against
// their bounds.
//
// 1,000 soldiers with the demo rifleman's foot chassis stand on the demo
// mission's heightmap, each on a polyline of three straight lines; every
// quant each one's move task goes on (ExecuteMove: the travel direction
// across the ground's slope, the cursor's advance, the new point and
// heading, the placement fitted to the ground and refreshed). At its end a
// soldier starts his polyline again. The bound is a plain loop over the same
// polylines that moves the same points the same distances (the slope's
// shortening included) and does the same two height lookups (the ground's
// normal where the soldier stands, the height where he arrives). What the
// difference costs (a ratio near 0.38 on the shared machine): the path's
// total length summed over its tasks every quant, the chassis's own checks
// (can it move now, the strafe tag, the state machine's answer), the path
// cursor's walk through its task queue and virtual pieces, the heading's
// turn limit, the placement matrix built from the ground normal, and the
// entity's placement refresh (its counter, its terrain type looked up again
// in the heightmap, its bone tree marked for update).
//
// The railway's train step: a demo locomotive and 50 demo wagons, coupled
// coupler to coupler, stand on a straight line of 60 demo rail segments laid
// across the field; every quant the locomotive's train step runs (its speed
// by its gear, its move, then each coupled car dragged the gap between the
// couplers, its bogies snapped to the nearest rail, its body fitted on them,
// its wheels turned, its placement refreshed and its look along the rails
// predicted). The bound is a plain loop that moves the same 51 bodies the
// same distance, puts both bogie points of each onto the same segment's line
// (found by its index) and builds the body's placement from them. What the
// difference costs (a ratio near 0.026 on the shared machine): above all the
// placement refresh of each entity (its zones moved in the scene's spatial
// storage, its terrain type looked up again) and the body fitted on its
// bogies through the skeleton; then the search for the nearest segment of
// each of the 102 bogies (the rail grid's cells around the bogie, their
// segments put in list order and measured by a closest-point query), the
// skeleton set up and read back for the bogies' world positions, the segment
// locks taken and given back at every move, the bogies' turning angles, the
// coupler bones' world positions and the car's axis read through the
// skeleton, the wheel turning and the prediction along the rails, and the
// walk's visit marks.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "entity/eEntityRaw.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "entity/eEntitySpawn.h"
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eChassisRailway.h"
#include "units/chassis/eLocomotionPath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSoldiers = 1000;
constexpr int kQuantMs = 20;
// The blue rifleman whose chassis the soldiers copy.
constexpr uint16_t kRifleman = 0x8001;

using BenchGame::Mount;

BenchGame::eLazyDemo g_demo(kQuantMs);

using ePolyline = std::array<Vector2, 4>;

// Polylines over the dry middle of the field, the same on every run.
ePolyline PolylineOf(int i)
{
    const float x = 1400.0f + 40.0f * float(i % 40), y = 2400.0f + 60.0f * float(i / 40);
    const float turn = (i % 2) ? 1.0f : -1.0f;
    return {Vector2(x, y), Vector2(x + 300.0f, y + 40.0f * turn), Vector2(x + 500.0f, y - 60.0f * turn),
            Vector2(x + 700.0f, y)};
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

struct eWalkers
{
    eWalkers()
    {
        eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
        if (!rifleman)
            return;
        const Actor::eChassis& prototype = rifleman->GetChassis();
        for (int i = 0; i < kSoldiers; ++i) {
            const ePolyline line = PolylineOf(i);
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetOperatable(true);
            Actor::eChassisFoot* foot = new Actor::eChassisFoot();
            foot->CopyFrom(prototype, 0);
            foot->driverPlaces.places = eTags();
            actor->SetChassis(foot);
            foot->SetMovementMode(1);
            auto path = std::make_unique<Locomotion::Path>();
            for (size_t k = 0; k + 1 < line.size(); ++k)
                path->AppendLine(0, line[k], line[k + 1]);
            auto cursor = std::make_unique<Locomotion::PathCursor>();
            cursor->Reset(*path);
            actor->Placement().T = Vector3(line[0].x, line[0].y, Terrain::GetTerritory()->GetHeight(line[0].x, line[0].y));
            const Vector2 d(line[1].x - line[0].x, line[1].y - line[0].y);
            foot->SetPlacement(actor->GetPosition(), d);
            Actor::eMoveTask task;
            task.path = path.get();
            task.cursor = cursor.get();
            actors.push_back(actor);
            feet.push_back(foot);
            paths.push_back(std::move(path));
            cursors.push_back(std::move(cursor));
            tasks.push_back(task);
        }
    }
    void Quant()
    {
        for (size_t i = 0; i < feet.size(); ++i) {
            if (feet[i]->ExecuteMove(tasks[i], Actor::PhaseContinue) != Actor::StatusRunning) {
                cursors[i]->Reset(*paths[i]);
                ++restarts;
            }
        }
    }
    std::vector<eRefPtr<eActor>> actors;
    std::vector<Actor::eChassisFoot*> feet;
    std::vector<std::unique_ptr<Locomotion::Path>> paths;
    std::vector<std::unique_ptr<Locomotion::PathCursor>> cursors;
    std::vector<Actor::eMoveTask> tasks;
    int restarts = 0;
};

// The same points moved plainly.
struct ePlainWalker
{
    ePolyline line;
    float lengths[3];
    int segment = 0;
    float along = 0.0f;
    Vector3 position;
    Vector2 heading;
    float speed = 0.0f;
};

struct ePlainWalkers
{
    explicit ePlainWalkers(const eWalkers& walkers)
    {
        for (size_t i = 0; i < walkers.feet.size(); ++i) {
            ePlainWalker w;
            w.line = PolylineOf(int(i));
            for (int k = 0; k < 3; ++k)
                w.lengths[k] = std::hypot(w.line[k + 1].x - w.line[k].x, w.line[k + 1].y - w.line[k].y);
            w.position = walkers.actors[i]->GetPosition();
            w.heading = Vector2(1.0f, 0.0f);
            w.speed = walkers.feet[i]->movementSpeed;
            plain.push_back(w);
        }
    }
    void Quant()
    {
        const Terrain::eTerritory& territory = *Terrain::GetTerritory();
        for (ePlainWalker& w : plain) {
            const Vector3 n = territory.GetNormal(w.position.x, w.position.y);
            const Vector3 side(-w.heading.y, w.heading.x, 0.0f);
            const Vector3 travel = Cross(side, n);
            const float s = std::fmin(std::fabs(travel.z), 1.0f);
            float step = w.speed * std::sqrt(1.0f - s * s) * float(kQuantMs);
            while (step > 0.0f && w.segment < 3) {
                const float left = w.lengths[w.segment] - w.along;
                if (step < left) {
                    w.along += step;
                    step = 0.0f;
                } else {
                    step -= left;
                    w.along = 0.0f;
                    ++w.segment;
                }
            }
            if (w.segment >= 3) {
                w.segment = 0;
                w.along = 0.0f;
                ++restarts;
            }
            const Vector2 a = w.line[w.segment], b = w.line[w.segment + 1];
            const float t = w.along / w.lengths[w.segment];
            const Vector2 p(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
            w.heading = Vector2((b.x - a.x) / w.lengths[w.segment], (b.y - a.y) / w.lengths[w.segment]);
            w.position = Vector3(p.x, p.y, territory.GetHeight(p.x, p.y));
        }
    }
    std::vector<ePlainWalker> plain;
    int restarts = 0;
};

// ---- the train

constexpr int kCars = 50;
constexpr int kSegments = 60;
constexpr float kSegmentLength = 80.0f;
constexpr float kLineY = 3000.0f;
constexpr float kLineStart = 800.0f;
// The engine's bogies lie 30 from its middle and its coupler 45 behind it; a
// wagon's bogies 25 and its couplers 35: coupled, the bodies are 80 and 70 apart.
constexpr float kEngineX = kLineStart + kSegmentLength * float(kSegments) - 700.0f;

float CarX(int i)
{
    return i == 0 ? kEngineX : kEngineX - 80.0f - 70.0f * float(i - 1);
}

float BogieHalf(int i)
{
    return i == 0 ? 30.0f : 25.0f;
}

struct eTrain
{
    eTrain()
    {
        for (int k = 0; k < kSegments; ++k) {
            const float x = kLineStart + kSegmentLength * (float(k) + 0.5f);
            if (!eEntitySpawn("rail_straight").SetPosition2(x, kLineY).SpawnGameEntity())
                return;
        }
        for (int i = 0; i <= kCars; ++i) {
            eEntity* made =
                eEntitySpawn(i == 0 ? "locomotive" : "rail_car").SetPosition2(CarX(i), kLineY).SpawnGameEntity();
            Actor::eChassisRailway* chassis = Actor::RailwayChassisOf(static_cast<eGameEntity*>(made));
            if (!chassis)
                return;
            cars.push_back(chassis);
        }
        for (int i = 0; i < kCars; ++i)
            if (!cars[size_t(i)]->LinkWith(*cars[size_t(i) + 1]->owner))
                return;
        cars[0]->railGear = 1;
        ready = true;
    }
    void Quant() { cars[0]->TrainStep(nullptr, nullptr, &cars[0]->signals); }
    bool OnRails() const
    {
        for (const Actor::eChassisRailway* car : cars)
            if (!car->front.OnRails() || !car->back.OnRails() || car->owner->IsSimulating())
                return false;
        return true;
    }
    std::vector<Actor::eChassisRailway*> cars;
    bool ready = false;
};

// The same bodies moved plainly: the engine's speed by its gear, every body
// on by the same distance, both bogies put onto their segment's line.
struct ePlainTrain
{
    explicit ePlainTrain(const eTrain& train)
    {
        const Actor::eChassisRailway& engine = *train.cars[0];
        acceleration = engine.acceleration;
        top = engine.movementSpeed;
        speed = engine.speed;
        for (int k = 0; k < kSegments; ++k) {
            const float x = kLineStart + kSegmentLength * float(k);
            lines.push_back({Vector3(x, kLineY, 0.0f), Vector3(x + kSegmentLength, kLineY, 0.0f)});
        }
        for (int i = 0; i <= kCars; ++i) {
            const eGameEntity& body = *train.cars[size_t(i)]->owner;
            bodies.push_back({body.GetPlacement(), BogieHalf(i)});
            for (eLine& line : lines)
                line.a.z = line.b.z = body.GetPosition().z;
        }
    }
    Vector3 OntoLine(const Vector3& p) const
    {
        const int k = std::clamp(int((p.x - kLineStart) / kSegmentLength), 0, kSegments - 1);
        const eLine& line = lines[size_t(k)];
        const Vector3 d = line.b - line.a;
        const float t = std::clamp(((p.x - line.a.x) * d.x + (p.y - line.a.y) * d.y + (p.z - line.a.z) * d.z) /
                                       (d.x * d.x + d.y * d.y + d.z * d.z),
                                   0.0f, 1.0f);
        return Vector3(line.a.x + d.x * t, line.a.y + d.y * t, line.a.z + d.z * t);
    }
    void Quant()
    {
        const float dt = float(kQuantMs);
        speed = std::clamp(speed + acceleration * dt, -top, top);
        const float d = speed * dt;
        for (eBody& body : bodies) {
            Matrix34& m = body.placement;
            const Vector3 at(m.T.x + m.X.x * d, m.T.y + m.X.y * d, m.T.z + m.X.z * d);
            const Vector3 front = OntoLine(Vector3(at.x + m.X.x * body.half, at.y + m.X.y * body.half, at.z));
            const Vector3 back = OntoLine(Vector3(at.x - m.X.x * body.half, at.y - m.X.y * body.half, at.z));
            Vector3 x = front - back;
            const float length = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
            x = Vector3(x.x / length, x.y / length, x.z / length);
            const Vector3 y = Cross(Vector3(0.0f, 0.0f, 1.0f), x);
            m.X = x;
            m.Y = y;
            m.Z = Cross(x, y);
            m.T = Vector3((front.x + back.x) * 0.5f, (front.y + back.y) * 0.5f, (front.z + back.z) * 0.5f);
        }
    }
    struct eLine
    {
        Vector3 a, b;
    };
    struct eBody
    {
        Matrix34 placement;
        float half;
    };
    std::vector<eLine> lines;
    std::vector<eBody> bodies;
    float acceleration = 0.0f, top = 0.0f, speed = 0.0f;
};

// Made once the game has started; gone before the game's data is.
std::unique_ptr<eWalkers> g_walkers;
std::unique_ptr<ePlainWalkers> g_plain;
std::unique_ptr<eTrain> g_train;
std::unique_ptr<ePlainTrain> g_plainTrain;

void BM_FootQuantVsPlainLoop(benchmark::State& state)
{
    g_demo.Manager();
    if (!Terrain::GetTerritory() || !Terrain::GetTerritory()->HasHeightmap()) {
        state.SkipWithError("the demo's heightmap did not load");
        return;
    }
    if (!g_walkers)
        g_walkers = std::make_unique<eWalkers>();
    eWalkers& walkers = *g_walkers;
    if (walkers.feet.size() != size_t(kSoldiers)) {
        state.SkipWithError("the demo's rifleman is missing");
        return;
    }
    if (!g_plain)
        g_plain = std::make_unique<ePlainWalkers>(walkers);
    ePlainWalkers& plain = *g_plain;
    const Vector3 before = walkers.actors[0]->GetPosition();
    Bench::TimeInTurn(
        state, 2, 8, [&] { walkers.Quant(); }, [&] { plain.Quant(); });
    const Vector3 after = walkers.actors[0]->GetPosition();
    if (std::hypot(after.x - before.x, after.y - before.y) < 1.0f && walkers.restarts == 0)
        state.SkipWithError("the soldiers did not walk");
    state.counters["restarts"] = double(walkers.restarts);
}

BENCHMARK(BM_FootQuantVsPlainLoop)->Iterations(60);

void BM_TrainStepVsPlainLoop(benchmark::State& state)
{
    g_demo.Manager();
    if (!g_train)
        g_train = std::make_unique<eTrain>();
    eTrain& train = *g_train;
    if (!train.ready) {
        state.SkipWithError("the demo's rails, engine or wagons did not spawn and couple");
        return;
    }
    if (!train.OnRails()) {
        state.SkipWithError("the train does not stand on the rails");
        return;
    }
    if (!g_plainTrain)
        g_plainTrain = std::make_unique<ePlainTrain>(train);
    ePlainTrain& plain = *g_plainTrain;
    const float engineBefore = train.cars[0]->owner->GetPosition().x;
    const float lastBefore = train.cars.back()->owner->GetPosition().x;
    Bench::TimeInTurn(
        state, 2, 8, [&] { train.Quant(); }, [&] { plain.Quant(); });
    const float engineMoved = train.cars[0]->owner->GetPosition().x - engineBefore;
    const float lastMoved = train.cars.back()->owner->GetPosition().x - lastBefore;
    if (engineMoved < 1.0f || std::fabs(lastMoved - engineMoved) > 1.0f || !train.OnRails())
        state.SkipWithError("the train did not roll together on the rails");
    state.counters["moved"] = double(engineMoved);
    state.counters["plain_moved"] = double(plain.bodies[0].placement.T.x - CarX(0));
}

BENCHMARK(BM_TrainStepVsPlainLoop)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"foot_quant_1000_vs_plain_loop", "BM_FootQuantVsPlainLoop", "reference_over_ours"},
         {"train_step_50_cars_vs_plain_loop", "BM_TrainStepVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    g_plainTrain.reset();
    g_train.reset();
    g_plain.reset();
    g_walkers.reset();
    g_demo.Release();
    return result;
}
