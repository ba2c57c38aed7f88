// The demo's train in the real quant loop: the engine starts by its saved
// gear, drags the wagon coupled behind it along the embankment's rails and
// brakes to a stop before the line ends; a game saved mid-run goes on with
// the unsaved game's checksums.
#include "SceneFixture.h"

#include "animation/eBone.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisRailway.h"
#include "units/chassis/eLocomotionPath.h"
#include "units/extenders/eRailway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Both cars are looked up by these ids each time they are needed instead of being kept as pointers
// across quants, because Play can replace the running game with a loaded one halfway through.
constexpr uint16_t kEngine = 0x8090;
constexpr uint16_t kWagon = 0x8091;
// The east end of the demo's last rail segment.
constexpr float kLineEnd = 2720.0f;

Actor::eChassisRailway* Rail(uint16_t id)
{
    return Actor::RailwayChassisOf(Scene::FindEntityById(id));
}

// A missing entity, skeleton or bone gives a point a million units off on each axis instead of a
// null dereference, so a bone missing on one car alone shows up as an enormous coupler gap.
Vector3 BoneAt(uint16_t id, const char* bone)
{
    eGameEntity* entity = Scene::FindEntityById(id);
    eBone* found = entity && entity->GetSkeleton() ? entity->GetSkeleton()->FindBone(eTag(bone)) : nullptr;
    return found ? found->GetWorldPosition() : Vector3(-1e6f, -1e6f, -1e6f);
}

// The state right after one quant: element q of a run is taken when quant q + 1 has finished. A
// speed of -1 means that the engine had no railway chassis.
struct eTrainQuant
{
    uint32_t checksum = 0;
    Vector3 engine, wagon;
    float gap = 0.0f;
    float speed = 0.0f;
};

class ShippedTrain : public SceneTest::eShippedFixture
{
protected:
    // Plays a fresh demo for the given number of quants and records each one. A saveAt of -1
    // matches no quant, so nothing is saved. If the start or the load fails, the vector comes back
    // short, which is why callers assert its size before they index it.
    std::vector<eTrainQuant> Play(int quants, int saveAt, const std::string& name)
    {
        Scene::eManager* manager = BeginDemo();
        std::vector<eTrainQuant> out;
        if (!manager)
            return out;
        for (int q = 0; q < quants; ++q) {
            // The save comes before quant q runs. With saveAt 30, elements 0 to 29 belong to the
            // game before the save and element 30 is the first quant of the loaded game.
            if (q == saveAt) {
                // The returned manager replaces the old pointer, and a null one ends the run with
                // what has been recorded so far.
                manager = SaveAndContinue(*manager, "@/profiles/tester/save/",
                                          "@/profiles/tester/save/" + name + "/");
                if (!manager)
                    return out;
            }
            eQuantControl::Instance().RunQuant();
            eTrainQuant& quant = out.emplace_back();
            quant.checksum = Scene::GetScene()->GetQuantChecksum();
            quant.engine = Scene::FindEntityById(kEngine)->GetPosition();
            quant.wagon = Scene::FindEntityById(kWagon)->GetPosition();
            const Vector3 a = BoneAt(kEngine, "link_back"), b = BoneAt(kWagon, "link_front");
            // Only x and y count, so a difference in height between the two coupler bones does not
            // show in the gap.
            quant.gap = std::hypot(a.x - b.x, a.y - b.y);
            quant.speed = Rail(kEngine) ? Rail(kEngine)->speed : -1.0f;
        }
        // Unloaded here so that a test can call Play several times, each call beginning its own
        // demo.
        Scene::Manager()->Unload();
        return out;
    }
};

} // namespace

TEST_F(ShippedTrain, TheTrainStandsOnTheRailsCoupledByItsSavedLinks)
{
    StartDemo();
    Actor::eChassisRailway* engine = Rail(kEngine);
    Actor::eChassisRailway* wagon = Rail(kWagon);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(wagon, nullptr);
    EXPECT_EQ(engine->GetChassisType(), 4);
    EXPECT_TRUE(engine->IsLocomotive());
    EXPECT_FALSE(wagon->IsLocomotive());
    // Gear 1 is forward, which on this line means growing x. It comes with the mission, so the
    // engine sets off without any order.
    EXPECT_EQ(engine->railGear, 1);
    EXPECT_FALSE(engine->IsBroken());
    for (Actor::eChassisRailway* car : {engine, wagon}) {
        for (const Actor::eChassisRailway::eBogie* bogie : {&car->front, &car->back}) {
            // This has to be a fatal check, since the lines below dereference the bogie's segment.
            ASSERT_TRUE(bogie->OnRails());
            const auto& list = Entity::eRailway::List();
            EXPECT_NE(std::find(list.begin(), list.end(), bogie->railway.Get()), list.end());
            EXPECT_TRUE(bogie->railway->IsLocked()) << "a bogie counts on its segment";
        }
        // The links[0] reads after the loop rely on this count.
        ASSERT_EQ(car->links.size(), 1u);
    }
    // A coupling is stored on both cars, so each side has to name the other as its partner.
    EXPECT_EQ(engine->links[0].partner.Get(), Scene::FindEntityById(kWagon));
    EXPECT_EQ(wagon->links[0].partner.Get(), Scene::FindEntityById(kEngine));
    EXPECT_TRUE(wagon->IsDrivenByTrain());
    Actor::eChassisRailway* end = nullptr;
    EXPECT_EQ(wagon->FindLocomotive(nullptr, end), engine);
    // From the wagon's front the walk crosses its near coupler to the engine
    // and ends at the engine's far bogie; the engine's one coupler is the
    // farthest from either of its bogies, so its walks stay on the engine.
    EXPECT_EQ(wagon->FindTrainEnd(wagon->front), &engine->front);
    EXPECT_EQ(wagon->FindTrainEnd(wagon->back), &wagon->back);
    EXPECT_EQ(engine->FindTrainEnd(engine->back), &engine->back);
    Scene::Manager()->Unload();
}

TEST_F(ShippedTrain, TheEngineDragsTheWagonAndBrakesToAStopBeforeTheLineEnds)
{
    const std::vector<eTrainQuant> run = Play(600, -1, "");
    ASSERT_EQ(run.size(), 600u);
    float top = 0.0f;
    for (size_t q = 0; q < run.size(); ++q) {
        // The peak is collected along the way because the speed is back at zero when the run ends.
        top = std::max(top, run[q].speed);
        ASSERT_LT(run[q].gap, 1.0f) << "the wagon follows at its coupler, quant " << q;
        ASSERT_NEAR(run[q].engine.y, 2400.0f, 0.01f) << "on the straight line, quant " << q;
    }
    EXPECT_GT(top, 0.02f) << "it rolled at about its 5 km/h";
    // Dividing km/h by 180 gives the chassis's own speed unit: 5 / 180 is about 0.0278, so the
    // peak must lie between 0.02 and that. The small margin absorbs float rounding.
    EXPECT_LE(top, 5.0f / 180.0f + 1e-6f);
    const eTrainQuant& last = run.back();
    // Together with the line-end check below, this bounds the stopping place: x must be above 2590
    // + 20 = 2610 and below 2720 - 30 = 2690.
    EXPECT_GT(last.engine.x - 2590.0f, 20.0f) << "it moved along the rails";
    EXPECT_EQ(last.speed, 0.0f) << "it stopped";
    EXPECT_LT(last.engine.x + 30.0f, kLineEnd) << "its front bogie stays on the line";
    // The wagon trails on the side of smaller x, its origin 80 units behind the engine's.
    EXPECT_NEAR(last.wagon.x, last.engine.x - 80.0f, 0.5f);
}

TEST_F(ShippedTrain, ATrainSavedMidRunGoesOnWithTheUnsavedGamesChecksums)
{
    constexpr int kQuants = 400;
    // One unsaved run serves as the reference for both save points.
    const std::vector<eTrainQuant> plain = Play(kQuants, -1, "");
    ASSERT_EQ(plain.size(), size_t(kQuants));
    for (const int saveAt : {30, 150}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        const std::vector<eTrainQuant> loaded = Play(kQuants, saveAt, "train_" + std::to_string(saveAt));
        ASSERT_EQ(loaded.size(), plain.size());
        // Earlier quants ran before the save and say nothing about the load, so the comparison
        // starts at the first loaded quant.
        for (int q = saveAt; q < kQuants; ++q) {
            // Positions are compared before the checksum, so a drifting car is reported by its
            // coordinate and not just as a differing hash. The message counts quants from one:
            // index 30 reads as quant 31.
            ASSERT_NEAR(loaded[size_t(q)].engine.x, plain[size_t(q)].engine.x, 1e-3f) << "quant " << q + 1;
            ASSERT_NEAR(loaded[size_t(q)].wagon.x, plain[size_t(q)].wagon.x, 1e-3f) << "quant " << q + 1;
            ASSERT_EQ(loaded[size_t(q)].checksum, plain[size_t(q)].checksum) << "quant " << q + 1;
        }
    }
}

namespace {

// One railway case on the demo's train: what is set up after the start,
// how many quants run, and what must hold then.
struct eRailCase
{
    const char* name;
    // Quants run before setup, so that a case can begin with a rolling train; 0 begins at the
    // standstill after the start.
    int warmup;
    // Plain function pointers take only lambdas without captures, so whatever check needs from
    // before setup has to arrive through its parameters.
    void (*setup)(Actor::eChassisRailway& engine, Actor::eChassisRailway& wagon);
    // With 0, check sees just what setup itself changed.
    int quants;
    void (*check)(const Actor::eChassisRailway& engine, const Actor::eChassisRailway& wagon, float engineMoved,
                  float wagonMoved, float speedBefore);
};

const eRailCase kRailCases[] = {
    {"both keys held give gear 0 and no start", 0,
     [](Actor::eChassisRailway& e, Actor::eChassisRailway&) {
         e.manualBits = Actor::eChassis::ManualForward | Actor::eChassis::ManualBackward;
     },
     50,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway&, float moved, float, float) {
         EXPECT_EQ(e.railGear, 0);
         EXPECT_EQ(e.speed, 0.0f);
         EXPECT_EQ(moved, 0.0f);
     }},
    {"both keys held while rolling brake with the brake deceleration", 100,
     [](Actor::eChassisRailway& e, Actor::eChassisRailway&) {
         e.manualBits = Actor::eChassis::ManualForward | Actor::eChassis::ManualBackward;
     },
     1,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway&, float, float, float before) {
         EXPECT_EQ(e.railGear, 0);
         // One quant changes the speed by the rate times 20, which is why this case runs a single
         // quant: the expected value is then one exact step from the speed before.
         EXPECT_NEAR(e.speed, before - e.brakeDeceleration * 20.0f, 1e-7f);
     }},
    {"Gear with mode 0 and speed 0 changes nothing", 0,
     [](Actor::eChassisRailway& e, Actor::eChassisRailway&) {
         const float pace = e.movementSpeed;
         e.PerformGear(0, 0.0f);
         // Compared inside setup because the old pace cannot be handed on to check.
         EXPECT_EQ(e.movementSpeed, pace);
     },
     0,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway&, float, float, float) {
         EXPECT_EQ(e.railGear, 1);
     }},
    {"Gear with mode 2 and a speed reverses and sets the pace", 0,
     [](Actor::eChassisRailway& e, Actor::eChassisRailway&) { e.PerformGear(2, 3.6f); }, 0,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway&, float, float, float) {
         EXPECT_EQ(e.railGear, -1);
         // 3.6 / 180 gives 0.02, the same conversion from km/h as for the engine's top speed.
         EXPECT_NEAR(e.movementSpeed, 3.6f / 180.0f, 1e-7f);
     }},
    {"an engine at movement speed 0 does not move", 0,
     [](Actor::eChassisRailway& e, Actor::eChassisRailway&) { e.movementSpeed = 0.0f; }, 100,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway&, float moved, float wagonMoved, float) {
         EXPECT_EQ(e.speed, 0.0f);
         EXPECT_EQ(moved, 0.0f);
         EXPECT_EQ(wagonMoved, 0.0f);
     }},
    {"reversing while moving accelerates the other way and shows braking", 100,
     [](Actor::eChassisRailway& e, Actor::eChassisRailway&) { e.railGear = -1; }, 1,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway&, float, float, float before) {
         // The step uses the acceleration and not the brake deceleration: the reversed gear pushes
         // against the rolling direction, and the signals show that as braking.
         EXPECT_NEAR(e.speed, before - e.acceleration * 20.0f, 1e-7f);
         EXPECT_NE(e.signals & Actor::eChassis::SignalBrake, 0u);
         EXPECT_EQ(e.signals & Actor::eChassis::SignalAccelerate, 0u);
     }},
    {"a wagon uncoupled while pulled coasts by itself and slows by the stop deceleration", 100,
     [](Actor::eChassisRailway&, Actor::eChassisRailway& w) {
         w.PerformLinkState(eTag("link_front"), true);
         EXPECT_TRUE(w.links.empty());
     },
     1,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway& w, float, float wagonMoved, float before) {
         // Uncoupling was asked of the wagon alone, yet the engine's side of the link must be gone
         // as well.
         EXPECT_TRUE(e.links.empty());
         // The speed before is the engine's, and it can stand for the wagon's because the two
         // rolled as one train until setup parted them.
         EXPECT_NEAR(w.speed, before - w.stopDeceleration * 20.0f, 1e-6f);
         EXPECT_GT(wagonMoved, 0.0f);
         EXPECT_NE(w.signals & Actor::eChassis::SignalBrake, 0u) << "a car rolling without gear shows braking";
     }},
    {"LinkState with a name no coupler has does nothing", 0,
     [](Actor::eChassisRailway&, Actor::eChassisRailway& w) { w.PerformLinkState(eTag("hook"), true); }, 0,
     [](const Actor::eChassisRailway& e, const Actor::eChassisRailway& w, float, float, float) {
         EXPECT_EQ(w.links.size(), 1u);
         EXPECT_EQ(e.links.size(), 1u);
     }},
};

} // namespace

TEST_F(ShippedTrain, TheRailwayCasesOnTheDemoTrain)
{
    for (const eRailCase& c : kRailCases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own demo and unloads it at the end, so changed gears, speeds or
        // couplings do not reach the next case.
        StartDemo();
        RunQuants(c.warmup);
        Actor::eChassisRailway* engine = Rail(kEngine);
        Actor::eChassisRailway* wagon = Rail(kWagon);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(wagon, nullptr);
        // Speed and positions are read after the warmup but before setup, so the distances passed
        // to check cover only the case's own quants.
        const float speedBefore = engine->speed;
        const Vector3 e0 = Scene::FindEntityById(kEngine)->GetPosition();
        const Vector3 w0 = Scene::FindEntityById(kWagon)->GetPosition();
        c.setup(*engine, *wagon);
        RunQuants(c.quants);
        const Vector3 e1 = Scene::FindEntityById(kEngine)->GetPosition();
        const Vector3 w1 = Scene::FindEntityById(kWagon)->GetPosition();
        c.check(*engine, *wagon, e1.x - e0.x, w1.x - w0.x, speedBefore);
        Scene::Manager()->Unload();
    }
}

TEST_F(ShippedTrain, AMoveToAPointBesideTheEngineStartsBackward)
{
    StartDemo();
    Actor::eChassisRailway* engine = Rail(kEngine);
    ASSERT_NE(engine, nullptr);
    // The route of a move order ends at its first point; beside the engine
    // (no way forward) it starts backward.
    const Vector3 p = Scene::FindEntityById(kEngine)->GetPosition();
    Locomotion::Path path;
    // The goal is listed first and the engine's own place last; two points make a path of one
    // task. The goal differs from the engine only in y, so it lies neither ahead nor behind along
    // the rails.
    engine->CreateLocomotionPath({Vector2(p.x, p.y + 40.0f), Vector2(p.x, p.y)}, path, 0);
    ASSERT_EQ(path.size(), 1u);
    Actor::eMoveTask task;
    task.path = &path;
    EXPECT_EQ(engine->ExecuteMove(task, Actor::PhaseBegin), Actor::StatusRunning);
    EXPECT_EQ(engine->railGear, -1);
    Scene::Manager()->Unload();
}

// A continue phase at the last task whose end lies abreast of the engine
// would step the cursor past the path: the index stays on the last task.
TEST_F(ShippedTrain, AMoveKeepsItsTaskIndexWithinThePath)
{
    StartDemo();
    Actor::eChassisRailway* engine = Rail(kEngine);
    ASSERT_NE(engine, nullptr);
    const Vector3 p = Scene::FindEntityById(kEngine)->GetPosition();
    Locomotion::Path path;
    engine->CreateLocomotionPath(
        {Vector2(p.x, p.y + 40.0f), Vector2(p.x + 200.0f, p.y + 40.0f), Vector2(p.x + 200.0f, p.y)}, path, 0);
    // Two tasks make 1 the last valid index, where the cursor is placed next.
    ASSERT_EQ(path.size(), 2u);
    Locomotion::PathCursor cursor;
    cursor.Reset(path);
    cursor.index = 1;
    Actor::eMoveTask task;
    task.path = &path;
    task.cursor = &cursor;
    ASSERT_EQ(engine->ExecuteMove(task, Actor::PhaseBegin), Actor::StatusRunning);
    engine->speed = 0.0f;
    // No quant runs between these calls, so the engine stays abreast of the goal and each call
    // meets the same end condition. A cursor that advanced each time would stand at 4 instead of
    // 1.
    for (int i = 0; i < 3; ++i)
        engine->ExecuteMove(task, Actor::PhaseContinue);
    EXPECT_EQ(cursor.index, 1);
    EXPECT_EQ(engine->ExecuteMove(task, Actor::PhaseEnd), Actor::StatusDone);
    // Ending the move takes the engine out of gear, so it does not drive on once the order is
    // over.
    EXPECT_EQ(engine->railGear, 0);
    Scene::Manager()->Unload();
}
