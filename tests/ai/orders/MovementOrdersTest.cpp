// The movement orders over a scripted chassis: escapes from a blocked spot,
// planning again only after progress, the wait for a unit with the right of
// way, the avoidance offset's bound and the smooth move that is done once
// past its first waypoint.
#include "tests/ai/paths/PatherFixture.h"

#include "ai/orders/eMovementOrders.h"
#include "ai/paths/ePP_Prediction.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Builds one line per route segment (numbered from the start) and answers
// each drive step with the scripted status, moving its unit on if asked.
class eScriptChassis : public Actor::eChassis
{
public:
    int GetChassisType() const override { return kind; }
    bool CanMove() const override { return true; }
    bool CanCrewDrive() const override { return true; }
    bool IsMoving() const override { return moving; }
    void CreateLocomotionPath(const std::vector<Vector2>& route, Locomotion::Path& path, int flag) override
    {
        (void)flag;
        ++builds;
        for (size_t i = route.size() - 1; i > 0; --i)
            path.AppendLine(int(route.size() - 1 - i), route[i], route[i - 1]);
    }
    int ExecuteMove(Actor::eMoveTask& order, int phase) override
    {
        phases.push_back(phase);
        if (phase == Actor::PhaseEnd)
            return Actor::StatusRefused;
        if (step.x != 0.0f || step.y != 0.0f) {
            const Vector3 p = owner->GetPosition() + Vector3(step.x, step.y, 0.0f);
            owner->SetTransform(&p, nullptr);
        }
        if (advancePieces && order.cursor) {
            ++order.cursor->index;
            order.cursor->t = 0.0f;
        }
        return status;
    }
    void InsertCollisionTrack(const Locomotion::PathCursor& cursor) override
    {
        (void)cursor;
        ++tracks;
        const Vector2 at = owner->GetPosition().XY();
        std::vector<Vector2> points;
        for (int i = 0; i < 30; ++i)
            points.push_back(at + Vector2(10.0f * float(i), 0.0f));
        RegisterCollisionTrack(100, points, 10.0f, 0.1f);
    }

    int kind = 2;
    int status = Actor::StatusRunning;
    Vector2 step{0.0f, 0.0f};
    bool advancePieces = false;
    bool moving = false;
    int builds = 0;
    int tracks = 0;
    std::vector<int> phases;
};

class MovementOrders : public PatherTest::ePatherFixture
{
protected:
    void SetUp() override
    {
        ePatherFixture::SetUp();
        Pather::InstallPatherServices();
        Ground();
        eQuantControl::Instance().SetGameTime(1000);
        eQuantControl::Instance().SetQuantPeriod(20);
        unit = MakeActor();
        unit->SetChassis(script = new eScriptChassis());
        unit->SetSlotId(7);
        Place(*unit, {50.0f, 50.0f});
    }
    void TearDown() override
    {
        if (order)
            order->Stop();
        order.reset();
        Pather::ePredictionRegistry::Get().Reset();
        Pather::RemovePatherServices();
        unit = nullptr;
        ePatherFixture::TearDown();
    }
    static void Place(eActor& actor, const Vector2& at)
    {
        const Vector3 p(at.x, at.y, 0.0f);
        actor.SetTransform(&p, nullptr);
    }
    template <class T> T& Give(T* made)
    {
        order.reset(made);
        order->SetOwner(unit.Get());
        return *made;
    }
    int Run(int times)
    {
        int result = eOrder::Running;
        for (int i = 0; i < times && result == eOrder::Running; ++i) {
            result = order->Execute();
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        }
        return result;
    }

    eRefPtr<eActor> unit;
    eScriptChassis* script = nullptr;
    std::unique_ptr<eOrder> order;
};

} // namespace

TEST_F(MovementOrders, AUnitInsideAnObstacleMakesTwentyOneEscapesThenFails)
{
    // A kind without a cost for walkers: impassable.
    Obstacles("{obstacles {wall}}");
    AddBox({-4000.0f, -4000.0f}, {4000.0f, 4000.0f}, 0);
    auto& task = Give(Order::eMoveTask::Create({120.0f, 120.0f}));
    EXPECT_EQ(Run(100), eOrder::Failed);
    EXPECT_EQ(task.GetEscapeCount(), 21);
    EXPECT_EQ(script->builds, 0) << "no free point anywhere: no escape move drives";
}

// A move stopped between two escapes (its unit taken off by something more
// urgent) keeps the escapes counted so far in its text form: the copy goes
// on counting from them, as the stopped order does when it starts again,
// and a text without them (an older save) starts from none.
TEST_F(MovementOrders, AMoveStoppedWhileEscapingKeepsItsEscapesInItsText)
{
    Obstacles("{obstacles {wall}}");
    AddBox({-4000.0f, -4000.0f}, {4000.0f, 4000.0f}, 0);
    auto& task = Give(Order::eMoveTask::Create({120.0f, 120.0f}));
    EXPECT_EQ(Run(5), eOrder::Running);
    order->Stop();
    const int escapes = task.GetEscapeCount();
    ASSERT_GT(escapes, 0);
    ASSERT_EQ(task.GetState(), Order::eMoveTask::StateEscaping);
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        task.Save(writer);
        writer.Close();
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    for (const auto& [text, expected] : {std::pair{saved, escapes}, std::pair{std::string("120 120"), 0}}) {
        SCOPED_TRACE(text);
        auto* copy = new Order::eMoveTask();
        eSDLReader reader(eSDLSource{text});
        copy->Load(reader);
        Give(copy);
        EXPECT_EQ(copy->GetEscapeCount(), expected);
        // Started again, it counts on to the same end.
        EXPECT_EQ(Run(100), eOrder::Failed);
        EXPECT_EQ(copy->GetEscapeCount(), 21);
    }
}

TEST_F(MovementOrders, ADriveThatFailsReplansOnlyAfterProgress)
{
    struct eCase
    {
        const char* name;
        Vector2 step;
        int result;
        int builds;
    };
    const eCase cases[] = {
        {"refused where it was planned: failed", {0.0f, 0.0f}, eOrder::Failed, 1},
        {"refused after moving on: planned again", {5.0f, 0.0f}, eOrder::Running, 2},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Place(*unit, {50.0f, 50.0f});
        script->builds = 0;
        script->step = c.step;
        script->status = Actor::StatusRefused;
        Give(Order::eMoveTask::Create({120.0f, 50.0f}));
        EXPECT_EQ(Run(2), c.result);
        EXPECT_EQ(script->builds, c.builds);
        order->Stop();
    }
}

TEST_F(MovementOrders, AUnitGivesWayStopsWaitsAndDrivesOnOnceTheWayIsFree)
{
    eRefPtr<eActor> other = MakeActor();
    other->SetSlotId(3);
    Place(*other, {90.0f, 50.0f});
    Pather::ePrediction crossing(*other, 100, true);
    crossing.chassisKind = 3;
    // It lingers at the crossing for four seconds.
    for (int i = 0; i < 40; ++i)
        crossing.points.push_back({90.0f, 45.0f + 0.25f * float(i)});
    Pather::ePredictionRegistry::Get().Register(crossing);

    Give(Order::eMoveTask::Create({200.0f, 50.0f}));
    script->moving = true;
    EXPECT_EQ(Run(1), eOrder::Running);
    EXPECT_EQ(script->patherState, Actor::eChassis::PatherBlocked) << "it stops for the always-first unit";
    script->moving = false;
    EXPECT_EQ(Run(1), eOrder::Running);
    EXPECT_EQ(script->patherState, Actor::eChassis::PatherWaiting) << "stopped: it waits";
    EXPECT_EQ(Run(20), eOrder::Running);
    EXPECT_EQ(script->patherState, Actor::eChassis::PatherWaiting) << "0.3 s have passed: still in the way";
    Pather::ePredictionRegistry::Get().Unregister(*other);
    EXPECT_EQ(Run(16), eOrder::Running);
    EXPECT_EQ(script->patherState, Actor::eChassis::PatherMoving) << "the way is free: it drives on";
}

TEST_F(MovementOrders, TheAvoidanceOffsetNeverPassesTwentyFourAndDecays)
{
    Pather::ePath path;
    path.points = {{100.0f, 50.0f, 50.0f}, {50.0f, 50.0f, 0.0f}};
    path.done = true;
    auto& move = Give(Order::eMove::Create(path, 0));
    const Vector3 at = unit->GetPosition();
    for (const Vector2 offset : {Vector2(300.0f, 0.0f), Vector2(-30.0f, 40.0f), Vector2(0.0f, 25.0f)}) {
        move.SetOffset(offset);
        move.Steer(at, at);
        const Vector2 o = move.GetOffset();
        EXPECT_LE(std::sqrt(o.x * o.x + o.y * o.y), 24.0001f) << offset.x << " " << offset.y;
    }
    move.SetOffset({6.0f, 0.0f});
    move.Steer(at, at);
    EXPECT_LT(move.GetOffset().x, 6.0f) << "a small offset shrinks back toward the path";
}

TEST_F(MovementOrders, ASmoothMoveIsDoneOncePastItsFirstWaypoint)
{
    Give(Order::eMoveSmooth::Create({100.0f, 50.0f}, {100.0f, 100.0f}, {50.0f, 100.0f}));
    EXPECT_EQ(order->Execute(), eOrder::Running) << "on the first leg";
    script->advancePieces = true;
    EXPECT_EQ(order->Execute(), eOrder::Done) << "past the first waypoint, still driving";
    EXPECT_EQ(script->phases.back(), Actor::PhaseEnd) << "the drive was handed on, not completed";
}
