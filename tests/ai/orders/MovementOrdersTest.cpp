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
#include "tests/data/SDLTestFiles.h"
#include "units/chassis/eTrajectory.h"

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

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
        if (!pieces.empty()) {
            for (size_t i = 0; i < pieces.size(); ++i)
                path.AppendPiece(int(i), pieces[i]->Clone());
            return;
        }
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
    // Built as they stand in place of the route's lines when given.
    std::vector<std::unique_ptr<Trajectory::Basic>> pieces;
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

namespace {

std::string SaveText(const eOrder& order)
{
    IO::eMemoryStream stream(512);
    {
        eSDLWriter writer(stream);
        order.Save(writer);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

template <class T = Order::eMove> T* LoadMove(const std::string& text)
{
    auto move = std::make_unique<T>();
    eSDLReader reader(eSDLSource{text});
    move->Load(reader);
    return move.release();
}

} // namespace

// A move saved under way keeps the steps it built: loaded where it was
// saved it drives on along them and builds none (a build at the load sees
// the world of then, not of its start), and saved again before it steps it
// writes the same text. A save from before the steps were kept builds them
// again; steps of an unknown kind are an error.
TEST_F(MovementOrders, AMoveSavedUnderWayKeepsTheStepsItBuilt)
{
    Pather::ePath path;
    path.points = {{150.0f, 50.0f, 0.0f}, {100.0f, 90.0f, 0.0f}, {50.0f, 50.0f, 0.0f}};
    path.done = true;
    Give(Order::eMove::Create(path, 0));
    ASSERT_EQ(Run(3), eOrder::Running);
    ASSERT_EQ(script->builds, 1);
    const std::string saved = SaveText(*order);
    const size_t steps = saved.find("\"steps\"");
    ASSERT_NE(steps, std::string::npos) << saved;
    order->Stop();

    Order::eMove& loaded = Give(LoadMove(saved));
    EXPECT_EQ(SaveText(loaded), saved) << "saved again before its first step";
    ASSERT_EQ(Run(1), eOrder::Running);
    EXPECT_EQ(script->builds, 1) << "drove on along the saved steps";
    ASSERT_NE(loaded.GetCursor().path, nullptr);
    EXPECT_EQ(loaded.GetCursor().path->size(), 2u);
    order->Stop();

    // The older form: the path ends the progress.
    std::string older = saved;
    const size_t after = older.find_first_of("{}", steps);
    older.erase(steps, after == std::string::npos ? std::string::npos : after - steps);
    Give(LoadMove(older));
    ASSERT_EQ(Run(1), eOrder::Running);
    EXPECT_EQ(script->builds, 2) << "built again from the saved heading";
    order->Stop();
    order.reset();

    // The first step's word, its kind, its count of numbers.
    const size_t line = saved.find(" 1 0 0 ", steps);
    ASSERT_NE(line, std::string::npos) << saved;
    const size_t count = saved.find(" 6 ", line);
    ASSERT_NE(count, std::string::npos) << saved;
    const std::string bad[] = {std::string(saved).replace(steps, 7, "\"stops\""),
                               std::string(saved).replace(line, 3, " 9 "),
                               std::string(saved).replace(count, 3, " 5 ")};
    for (const std::string& text : bad)
        EXPECT_ANY_THROW(delete LoadMove(text)) << text;
}

namespace {

// Coordinates of every size a built piece might carry: signed zeros,
// subnormals, integers past the float's exact range, wide magnitudes.
float OddCoordinate(std::mt19937& random)
{
    const float sign = random() % 2 ? -1.0f : 1.0f;
    switch (random() % 8) {
    case 0:
        return sign * 0.0f;
    case 1:
        return sign * 1.4e-42f * float(1 + random() % 1000);
    case 2:
        return sign * float(16777217 + random() % 100000);
    default:
        return sign * std::pow(10.0f, -3.0f + 9.0f * float(random() % 100000) / 100000.0f) *
               (1.0f + float(random() % 1000003) / 1000003.0f);
    }
}

std::unique_ptr<Trajectory::Basic> OddPiece(std::mt19937& random, int kind)
{
    const auto point = [&random] { return Vector2(OddCoordinate(random), OddCoordinate(random)); };
    std::unique_ptr<Trajectory::Basic> piece;
    switch (kind) {
    case 0:
        piece = std::make_unique<Trajectory::Line>(point(), point());
        break;
    case 1: {
        const float radius = std::fabs(OddCoordinate(random));
        const float sweep = float(int(random() % 2000001) - 1000000) / 1000000.0f * 7.0f;
        piece = std::make_unique<Trajectory::Arc>(point(), point(), radius, sweep);
        break;
    }
    case 2:
        piece = std::make_unique<Trajectory::Bezier>(point(), point(), point(), point());
        break;
    case 3:
        if (random() % 2)
            piece = std::make_unique<Trajectory::Hermite>(point(), point(), point(), point(),
                                                          float(random() % 201) / 100.0f - 1.0f,
                                                          float(random() % 201) / 100.0f - 1.0f);
        else
            piece = std::make_unique<Trajectory::Hermite>(point(), point(), point(), point());
        break;
    default: {
        std::vector<Vector2> points(1 + random() % 12);
        for (Vector2& p : points)
            p = point();
        piece = std::make_unique<Trajectory::BezierPoly>(std::move(points));
        break;
    }
    }
    piece->mode = int32_t(random() % 4);
    piece->movementTag = int32_t(random() % 6);
    return piece;
}

uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Everything a step answers, bit for bit: its task's flags and stop, the
// piece's kind, numbers, base fields, and its points and facings along it.
std::vector<uint32_t> StepsPrint(const Locomotion::Path& path)
{
    std::vector<uint32_t> out;
    std::vector<float> state;
    for (const Locomotion::Task& task : path.tasks) {
        const Trajectory::Basic& piece = *task.piece;
        out.insert(out.end(), {task.flags, Bits(task.stopDistance), uint32_t(piece.GetStateKind()),
                               uint32_t(piece.mode), uint32_t(piece.movementTag), Bits(piece.length)});
        piece.GetState(state);
        for (float v : state)
            out.push_back(Bits(v));
        for (int i = 0; i <= 8; ++i) {
            const Vector2 p = piece.Point(float(i) / 8.0f), d = piece.Direction(float(i) / 8.0f);
            out.insert(out.end(), {Bits(p.x), Bits(p.y), Bits(d.x), Bits(d.y)});
        }
    }
    return out;
}

} // namespace

// Steps of every kind, with odd numbers in them, come back from a save
// exactly: the loaded move writes the same text before it steps, drives on
// along pieces that answer bit for bit as the built ones and builds none,
// and writes the same steps again once it has stepped.
TEST_F(MovementOrders, OddStepsOfEveryKindComeBackFromASaveBitForBit)
{
    std::mt19937 random(20270101);
    Pather::ePath path;
    path.points = {{150.0f, 50.0f, 0.0f}, {50.0f, 50.0f, 0.0f}};
    path.done = true;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        script->pieces.clear();
        const int count = 1 + int(random() % 7);
        for (int i = 0; i < count; ++i)
            script->pieces.push_back(OddPiece(random, trial < 5 ? trial : int(random() % 5)));
        // Direct: pieces far off the ground are not weighed.
        Order::eMove& move = Give(Order::eMove::Create(path, Order::eMove::OptionDirect));
        ASSERT_EQ(Run(1), eOrder::Running);
        ASSERT_NE(move.GetCursor().path, nullptr);
        const std::vector<uint32_t> built = StepsPrint(*move.GetCursor().path);
        const std::string saved = SaveText(*order);
        const size_t steps = saved.find("\"steps\"");
        ASSERT_NE(steps, std::string::npos) << saved;
        order->Stop();
        const int builds = script->builds;

        Order::eMove& loaded = Give(LoadMove(saved));
        ASSERT_EQ(SaveText(loaded), saved);
        ASSERT_EQ(Run(1), eOrder::Running);
        EXPECT_EQ(script->builds, builds) << "drove on along the saved steps";
        ASSERT_NE(loaded.GetCursor().path, nullptr);
        EXPECT_EQ(StepsPrint(*loaded.GetCursor().path), built) << saved;
        const std::string again = SaveText(loaded);
        const size_t stepsAgain = again.find("\"steps\"");
        ASSERT_NE(stepsAgain, std::string::npos) << again;
        EXPECT_EQ(again.substr(stepsAgain), saved.substr(steps));
        order->Stop();
    }

    // A step with more numbers than a load takes leaves the steps out: the
    // load builds them again rather than refusing the save.
    script->pieces.clear();
    script->pieces.push_back(std::make_unique<Trajectory::BezierPoly>(std::vector<Vector2>(1001, Vector2(50.0f, 50.0f))));
    Give(Order::eMove::Create(path, Order::eMove::OptionDirect));
    ASSERT_EQ(Run(1), eOrder::Running);
    const std::string saved = SaveText(*order);
    EXPECT_EQ(saved.find("\"steps\""), std::string::npos);
    order->Stop();
    const int builds = script->builds;
    Give(LoadMove(saved));
    ASSERT_EQ(Run(1), eOrder::Running);
    EXPECT_EQ(script->builds, builds + 1);
}
// Broken steps in a saved game are an error naming the file and what is
// wrong: the word, the count, each step's kind, facing, numbers and length.
TEST_F(MovementOrders, BrokenSavedStepsAreAnErrorNamingTheFile)
{
    Pather::ePath path;
    path.points = {{150.0f, 50.0f, 0.0f}, {50.0f, 50.0f, 0.0f}};
    path.done = true;
    script->pieces.push_back(std::make_unique<Trajectory::Line>(Vector2(50.0f, 50.0f), Vector2(150.0f, 50.0f)));
    Give(Order::eMove::Create(path, 0));
    ASSERT_EQ(Run(1), eOrder::Running);
    const std::string saved = SaveText(*order);
    order->Stop();
    // After the word: count, then flags, stop, kind, mode, tag, length,
    // number count and the line's six numbers.
    const size_t word = saved.find("\"steps\" ");
    ASSERT_NE(word, std::string::npos) << saved;
    const std::string head = saved.substr(0, word);
    std::vector<std::string> tokens;
    for (size_t at = word + 8; at < saved.size();) {
        const size_t end = std::min(saved.find(' ', at), saved.size());
        tokens.push_back(saved.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(tokens.size(), 14u) << saved;
    ASSERT_EQ(tokens[3], "1") << "a line: " << saved;
    struct eCase
    {
        size_t token;
        const char* value;
        const char* message;
    };
    const eCase cases[] = {
        {size_t(-1), "\"stops\"", "expected the built steps"},
        {0, "0", "bad step count 0"},
        {0, "2", "Integer expected"},
        {2, "-1", "bad stop distance"},
        {2, "1e39", "bad stop distance"},
        {3, "9", "bad step kind 9 with 6 values"},
        {3, "2", "bad step kind 2 with 6 values"},
        {4, "4", "bad step facing mode 4"},
        {4, "-1", "bad step facing mode -1"},
        {6, "-100", "bad step length"},
        {6, "1e39", "bad step length"},
        {7, "2001", "bad step value count 2001"},
        {7, "-1", "bad step value count -1"},
        {7, "5", "bad step kind 1 with 5 values"},
        {9, "nan", "Number expected"},
    };
    SDLTestFiles files;
    for (const eCase& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " from " + c.value);
        std::vector<std::string> broken = tokens;
        std::string text = head + (c.token == size_t(-1) ? c.value : "\"steps\"");
        if (c.token != size_t(-1))
            broken[c.token] = c.value;
        for (const std::string& token : broken)
            text += " " + token;
        files.files["/save/probe/move"] = text;
        Order::eMove move;
        EXPECT_FATAL(
            {
                eSDLReader reader(std::string("/save/probe/move"));
                move.Load(reader);
            },
            c.message);
        try {
            eSDLReader reader(std::string("/save/probe/move"));
            move.Load(reader);
        } catch (const TestSupport::FatalError& error) {
            EXPECT_NE(std::string(error.what()).find("/save/probe/move"), std::string::npos) << error.what();
        }
    }
}

// A move task between two tries (the last failed, its retry pending) keeps
// the escapes it counted: its next try's escape goes out as far as the
// unsaved game's would. Saved and read again, it gives the same text; a
// loaded one escapes from its count on; a count past the limit is an error.
TEST_F(MovementOrders, AMoveTaskBetweenTriesKeepsItsEscapeCountThroughASave)
{
    Obstacles("{obstacles {wall}}");
    AddBox({-4000.0f, -4000.0f}, {4000.0f, 4000.0f}, 0);
    const std::string saved = "120 120 \"escapes\" 3";
    auto& loaded = Give(LoadMove<Order::eMoveTask>(saved));
    EXPECT_EQ(loaded.GetEscapeCount(), 3);
    EXPECT_FALSE(loaded.IsResumed());
    EXPECT_EQ(SaveText(loaded), saved);
    ASSERT_EQ(Run(1), eOrder::Running);
    const int afterLoad = loaded.GetEscapeCount();
    order->Stop();
    order.reset();

    Give(LoadMove<Order::eMoveTask>("120 120"));
    ASSERT_EQ(Run(1), eOrder::Running);
    const int fresh = static_cast<Order::eMoveTask&>(*order).GetEscapeCount();
    EXPECT_GT(fresh, 0);
    EXPECT_EQ(afterLoad, fresh + 3) << "it escapes on from its count, not from none";
    order->Stop();
    order.reset();

    SDLTestFiles files;
    for (const char* bad : {"120 120 \"escapes\" 22", "120 120 \"escapes\" -1", "120 120 \"escaped\" 3",
                            "120 120 1 -4 0 0 0"}) {
        SCOPED_TRACE(bad);
        files.files["/save/probe/task"] = bad;
        Order::eMoveTask task;
        EXPECT_FATAL(
            {
                eSDLReader reader(std::string("/save/probe/task"));
                task.Load(reader);
            },
            "/save/probe/task");
    }
}

// A walk into a circle (a soldier searching an area) is saved with its
// circle and loads into the same one, walking on; a walk into another shape
// stays its owner's to make again; a circle without a size is an error.
TEST_F(MovementOrders, AWalkIntoACircleIsSavedWithItsCircle)
{
    Order::RegisterMovementOrders();
    struct Unregister
    {
        ~Unregister() { eOrder::ResetRegistry(); }
    } unregister;
    Obstacles("{obstacles {wall}}");
    AddBox({-4000.0f, -4000.0f}, {4000.0f, 4000.0f}, 0);
    std::unique_ptr<Order::eMoveTask> box{
        Order::eMoveTask::CreateInArea(eBoundingBox2(Vector2(100.0f, 100.0f), Vector2(140.0f, 160.0f)))};
    EXPECT_FALSE(box->IsRegistered());

    Give(Order::eMoveTask::CreateInArea(eBoundingCircle2(Vector2(120.0f, 130.0f), 40.0f)));
    EXPECT_TRUE(order->IsRegistered());
    const std::string saved = SaveText(*order);
    EXPECT_EQ(saved.rfind("120 130 \"inside\" 40", 0), 0u) << saved;
    order.reset();
    auto& loaded = Give(LoadMove<Order::eMoveTask>(saved));
    const auto* inside = dynamic_cast<const Pather::Task::eAreaInside*>(loaded.GetTask());
    ASSERT_NE(inside, nullptr);
    ASSERT_EQ(inside->Area().GetType(), BoundingType::Circle2);
    const auto& circle = static_cast<const eBoundingCircle2&>(inside->Area());
    EXPECT_EQ(circle.center.x, 120.0f);
    EXPECT_EQ(circle.center.y, 130.0f);
    EXPECT_EQ(circle.radius, 40.0f);
    EXPECT_EQ(SaveText(loaded), saved);
    EXPECT_EQ(Run(1), eOrder::Running);

    SDLTestFiles files;
    for (const char* bad : {"120 130 \"inside\" 0", "120 130 \"inside\" -4", "120 130 \"inside\" \"escapes\" 3"}) {
        SCOPED_TRACE(bad);
        files.files["/save/probe/task"] = bad;
        Order::eMoveTask task;
        EXPECT_FATAL(
            {
                eSDLReader reader(std::string("/save/probe/task"));
                task.Load(reader);
            },
            "/save/probe/task");
    }
}
