// The chassis base and the foot chassis: keywords and their limits, signal
// reports, the blocking timer, path choice, the pace table, postures in
// water, strafe motions.
#include "tests/units/ActorTestSupport.h"

#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "scene/eSceneClippers.h"
#include "units/chassis/eChassisFoot.h"
#include "units/chassis/eLocomotionPath.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ActorTest;

namespace {

using Calls_t = std::vector<std::string>;

class Chassis : public eActorFixture
{
protected:
    // A chassis of the text's blocks, read as a definition's "Chassis" block.
    template <class C> void Read(C& chassis, const std::string& blocks)
    {
        const std::string name = "/entity/test/soldier" + std::to_string(++m_files) + ".def";
        Put(name, blocks);
        eSDLReader reader(name, eSDLKeywordList(nullptr));
        chassis.Load(reader);
    }
    int m_files = 0;
    static std::string FatalOf(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const TestSupport::FatalError& error) {
            return std::string(error.what()) + "\n" + error.report;
        }
        return std::string();
    }
};

} // namespace

TEST_F(Chassis, ModeAndLimitOutsideTheirRangesAreErrorsNamingTheFile)
{
    struct eCase
    {
        const char* text;
        const char* error;
    };
    const eCase cases[] = {
        {"{MovementMode 8}", "MovementMode 8 is outside 0..7"},
        {"{MovementMode -1}", "MovementMode -1 is outside 0..7"},
        {"{MovementModeLimit 4}", "MovementModeLimit 4 is outside -1..3"},
        {"{MovementModeLimit -2}", "MovementModeLimit -2 is outside -1..3"},
    };
    for (const eCase& c : cases) {
        Actor::eChassis chassis;
        const std::string error = FatalOf([&] { Read(chassis, c.text); });
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        EXPECT_NE(error.find("soldier"), std::string::npos) << error;
    }
    Actor::eChassis chassis;
    Read(chassis, "{MovementMode 7} {MovementModeLimit -1} {MovementSpeed 0.25}");
    EXPECT_EQ(chassis.movementMode, 7);
    EXPECT_EQ(chassis.movementModeLimit, -1);
    EXPECT_FLOAT_EQ(chassis.movementSpeed, 0.25f);
}

TEST_F(Chassis, DriverSetsTheNoMoveWhileFiringBitAsWrittenAndReplacesThePlaces)
{
    Actor::eChassis chassis;
    EXPECT_TRUE(chassis.driverPlaces.places.Contains(eTag("driver")));
    Read(chassis, "{Driver \"gunner\" \"loader\"}");
    EXPECT_TRUE(chassis.flags & Actor::eChassis::FlagDisableMoveWhileFiring);
    EXPECT_FALSE(chassis.driverPlaces.places.Contains(eTag("driver")));
    EXPECT_TRUE(chassis.driverPlaces.places.Contains(eTag("gunner")));
    Actor::eChassis none;
    Read(none, "{Driver}");
    EXPECT_TRUE(none.driverPlaces.places.IsEmpty());
    EXPECT_TRUE(none.AreDriverPlacesManned()) << "no place to man passes";
}

TEST_F(Chassis, AStopAndATurnEndAreReportedBeforeAnyStart)
{
    eRefPtr<eActor> actor = MakeActor();
    chassis->sentSignals = Actor::eChassis::SignalMoving;
    chassis->signals = Actor::eChassis::SignalTurnCW;
    Calls().clear();
    chassis->ReportSignals();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].rfind("event move off", 0), 0u) << Calls()[0];
    EXPECT_EQ(Calls()[1].rfind("event turn on", 0), 0u) << Calls()[1];

    // Switching to reverse while moving: bit 5 follows without a message.
    chassis->sentSignals = Actor::eChassis::SignalMoving;
    chassis->signals = Actor::eChassis::SignalMoving | Actor::eChassis::SignalBackward;
    Calls().clear();
    chassis->ReportSignals();
    EXPECT_TRUE(Calls().empty()) << Calls().front();
    EXPECT_TRUE(chassis->sentSignals & Actor::eChassis::SignalBackward);
}

TEST_F(Chassis, BlockingCountsPastASecondThenRestarts)
{
    eQuantControl::Instance().SetQuantPeriod(100);
    Actor::eChassis chassis;
    chassis.flags |= Actor::eChassis::FlagPushing;
    for (int q = 0; q < 10; ++q)
        EXPECT_FALSE(chassis.UpdateBlockedTime()) << "1000 ms is not past a second: quant " << q;
    EXPECT_TRUE(chassis.UpdateBlockedTime());
    EXPECT_FLOAT_EQ(chassis.blockedTime, 0.0f);
    chassis.flags &= ~uint32_t(Actor::eChassis::FlagPushing);
    chassis.blockedTime = 500.0f;
    EXPECT_FALSE(chassis.UpdateBlockedTime());
    EXPECT_FLOAT_EQ(chassis.blockedTime, 0.0f);
}

TEST_F(Chassis, WhenEveryCandidateIsRejectedTheOutPathKeepsItsTasks)
{
    Actor::eChassis chassis;
    chassis.flags |= Actor::eChassis::FlagDisableForward;
    std::vector<Locomotion::Path> candidates(2);
    candidates[0].AppendLine(0, Vector2(0, 0), Vector2(100, 0));
    candidates[1].AppendLine(0, Vector2(0, 0), Vector2(0, 100));
    Locomotion::Path out;
    out.AppendLine(0, Vector2(5, 5), Vector2(6, 6));
    EXPECT_FALSE(chassis.ChooseLocomotionPath(out, candidates, Vector2(1, 0), true));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out.TotalLength(), std::sqrt(2.0f));

    chassis.flags = 0;
    EXPECT_TRUE(chassis.ChooseLocomotionPath(out, candidates, Vector2(1, 0), true));
    EXPECT_FLOAT_EQ(out.TotalLength(), 100.0f);
}

// A step that would leave the pather's box, or go further out of it, stays
// where it was; a unit outside walks back in; the bounds flag lets it go.
TEST_F(Chassis, AStepOutOfTheMapLimitsStaysWhereItWas)
{
    eBoundingBox2& box = Scene::Clippers().Common().pather;
    const eBoundingBox2 kept = box;
    box = eBoundingBox2(Vector2(0, 0), Vector2(100, 100));
    struct eCase
    {
        const char* name;
        Vector2 from, to;
        bool ignoreBounds;
        bool stays;
    };
    const eCase cases[] = {
        {"inside", {50, 50}, {51, 52}, false, false},
        {"onto the edge", {99, 50}, {100, 50}, false, false},
        {"out past min x", {0.5f, 50}, {-0.5f, 50}, false, true},
        {"out past max x", {99.5f, 50}, {100.5f, 50}, false, true},
        {"out past min y", {50, 0.5f}, {50, -0.5f}, false, true},
        {"out past max y", {50, 99.5f}, {50, 101}, false, true},
        {"further out, already outside", {-10, 50}, {-11, 50}, false, true},
        {"back in from outside", {-10, 50}, {-9, 50}, false, false},
        {"outside in x, moving along y", {-10, 50}, {-10, 51}, false, false},
        {"the bounds flag", {99.5f, 50}, {100.5f, 50}, true, false},
    };
    for (const eCase& c : cases) {
        Actor::eChassis chassis;
        if (c.ignoreBounds)
            chassis.flags |= Actor::eChassis::FlagIgnorePatherBounds;
        Vector2 p = c.to;
        chassis.KeepInsideMapLimits(p, c.from);
        const Vector2 expected = c.stays ? c.from : c.to;
        EXPECT_EQ(p.x, expected.x) << c.name;
        EXPECT_EQ(p.y, expected.y) << c.name;
    }
    box = kept;
}

TEST_F(Chassis, TheGenericChassisRefusesOrdersFatally)
{
    Actor::eChassis chassis;
    Locomotion::Path path;
    Actor::eMoveTask move;
    Actor::eRotateTask rotate;
    EXPECT_EQ(FatalOf([&] { chassis.CreateLocomotionPath({}, path, 0); }).rfind("eChassis::CreateLocomotionPath() - unsupported\n", 0), 0u);
    EXPECT_EQ(FatalOf([&] { chassis.ExecuteMove(move, 0); }).rfind("Generic chassis doesn't support order MOVE\n", 0), 0u);
    EXPECT_EQ(FatalOf([&] { chassis.ExecuteRotate(rotate, 0); }).rfind("Generic chassis doesn't support order ROTATE\n", 0), 0u);
    EXPECT_FALSE(chassis.CanMove()) << "no owner";
    chassis.ManualCommand(0, true);
    EXPECT_EQ(chassis.manualBits, 0u) << "nothing without an owner";
}

// ---- foot

TEST_F(Chassis, ThePaceFollowsTheTableThePostureAndTheSpeedCap)
{
    struct eCase
    {
        int limit, mode, posture;
        int pace;
    };
    const eCase cases[] = {
        {2, 2, 0, 2}, {0, 2, 0, 0}, {1, 2, 0, 1}, {3, 2, 0, 3}, {0, 6, 0, 6}, {3, 7, 0, 7},
        // Walk while squatting becomes slow; bow while lying becomes fast.
        {2, 3, 2, 0}, {2, 4, 1, 2}, {2, 7, 3, 0},
    };
    for (const eCase& c : cases) {
        Actor::eChassisFoot foot;
        foot.movementType = foot.requestedMovementType = c.posture;
        foot.movementModeLimit = c.limit;
        foot.SetMovementMode(c.mode);
        EXPECT_EQ(foot.movementMode, c.pace) << c.limit << " " << c.mode << " " << c.posture;
        EXPECT_FLOAT_EQ(foot.movementSpeed, foot.GetModeSpeed(c.pace, c.posture));
    }
    Actor::eChassisFoot foot;
    foot.movementModeLimit = 1;
    foot.SetMovementSpeed(1.0f);
    EXPECT_FLOAT_EQ(foot.movementSpeed, foot.GetModeSpeed(1, 0)) << "capped at the limit's record";
    EXPECT_EQ(foot.movementMode, 1);
    foot.SetMovementSpeed(foot.GetModeSpeed(3, 0));
    EXPECT_EQ(foot.movementMode, 3) << "the nearest record's pace";
}

// A saved pace or speed is what the soldier asked for: his next movement
// update keeps it and does not go back to the default walk.
TEST_F(Chassis, ALoadedPaceOrSpeedIsKeptByTheNextMovementUpdate)
{
    Actor::eChassisFoot foot;
    Read(foot, "{MovementMode 2}");
    EXPECT_EQ(foot.requestedMode, 2);
    foot.RefreshMovement();
    EXPECT_EQ(foot.movementMode, 2);
    EXPECT_FLOAT_EQ(foot.movementSpeed, foot.GetModeSpeed(2, 0));
    foot.OnTerrainChanged(0);
    EXPECT_EQ(foot.movementMode, 2) << "a terrain change keeps the pace";

    Actor::eChassisFoot slow;
    const float speed = slow.GetModeSpeed(0, 0);
    Read(slow, "{MovementSpeed " + std::to_string(speed) + "}");
    slow.RefreshMovement();
    EXPECT_TRUE(slow.SavesMovementSpeed()) << "saved again as a speed request";
    ASSERT_NE(speed, slow.GetModeSpeed(1, 0)) << "the default pace runs at another speed";
    EXPECT_NEAR(slow.movementSpeed, speed, 1e-5f);
}

// A pace saved without its speed (the pace's own) loads at that pace's speed
// and turn rate, not the spawn's, and saves again as it was.
TEST_F(Chassis, APaceSavedAtItsOwnSpeedLoadsAtThatSpeed)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const auto save = [](const Actor::eChassisFoot& foot) {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            foot.Save(writer, nullptr);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    for (const int pace : {0, 2, 3, 4}) {
        Actor::eChassisFoot saved;
        saved.SetMovementMode(pace);
        ASSERT_EQ(saved.movementMode, pace);
        const std::string text = save(saved);
        Actor::eChassisFoot loaded;
        Read(loaded, text);
        EXPECT_EQ(loaded.movementSpeed, saved.movementSpeed) << text;
        EXPECT_EQ(loaded.turnRate, saved.turnRate) << text;
        EXPECT_EQ(save(loaded), text);
    }
    Scene::SetSaveContentMask(0);
}

// Saved while a new pace waits for the walk's animation to switch: the load's
// spawn finds the same terrain again and keeps the pace gone at, so the loaded
// game saves the same text; a later terrain change takes the request.
TEST_F(Chassis, APaceSwitchUnderWaySavesAgainAsItWasAfterTheSpawnsTerrain)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    const auto save = [](const Actor::eChassisFoot& foot) {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            foot.Save(writer, nullptr);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    Actor::eChassisFoot saved;
    // What a move under way leaves after asking for the switch.
    saved.requestedMode = saved.appliedMode = 2;
    ASSERT_EQ(saved.movementMode, 1);
    const std::string text = save(saved);
    ASSERT_NE(text.find("Request 2"), std::string::npos) << text;
    Actor::eChassisFoot loaded;
    Read(loaded, text);
    loaded.OnTerrainChanged(0);
    EXPECT_EQ(loaded.movementMode, 1);
    EXPECT_EQ(loaded.appliedMode, 2);
    EXPECT_EQ(save(loaded), text);
    loaded.Quant();
    loaded.OnTerrainChanged(0);
    EXPECT_EQ(loaded.movementMode, 2) << "a change after the first quant takes the request";
    Scene::SetSaveContentMask(0);
}

// What the soldier asked for survives a save even where the limit or the
// terrain holds him to less: once the limit is lifted the loaded game goes
// the pace or speed the unsaved one does.
TEST_F(Chassis, ASavedGameKeepsThePaceOrSpeedAskedForBeyondTheOneInUse)
{
    struct eCase
    {
        const char* what;
        std::function<void(Actor::eChassisFoot&)> ask;
    };
    const eCase cases[] = {
        {"a fast pace under limit 1", [](Actor::eChassisFoot& f) { f.SetMovementMode(2); }},
        {"a walk while lying", [](Actor::eChassisFoot& f) {
             f.movementType = f.requestedMovementType = 1;
             f.SetMovementMode(3);
         }},
        {"a speed above the cap", [](Actor::eChassisFoot& f) { f.SetMovementSpeed(1.0f); }},
    };
    Scene::SetSaveContentMask(Scene::SaveGameState);
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        Actor::eChassisFoot saved;
        saved.SetMovementModeLimit(1);
        c.ask(saved);
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            saved.Save(writer, nullptr);
            writer.Close();
        }
        const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        Actor::eChassisFoot loaded;
        Read(loaded, text);
        for (Actor::eChassisFoot* foot : {&saved, &loaded}) {
            foot->movementType = foot->requestedMovementType = 0;
            foot->SetMovementModeLimit(2);
            foot->RefreshMovement();
        }
        EXPECT_EQ(loaded.movementMode, saved.movementMode) << text;
        EXPECT_EQ(loaded.movementSpeed, saved.movementSpeed) << text;
        EXPECT_EQ(loaded.turnRate, saved.turnRate) << text;
    }
    Scene::SetSaveContentMask(0);
    for (const char* bad : {"{Request 8}", "{Request -1}", "{Request 1 nan}"}) {
        Actor::eChassisFoot foot;
        const std::string error = FatalOf([&] { Read(foot, bad); });
        EXPECT_NE(error.find("Request"), std::string::npos) << bad << ": " << error;
        EXPECT_NE(error.find(".def"), std::string::npos) << bad << ": " << error;
    }
}

// A pace taken up while moving waits for the next move's switch; a saved
// game keeps it waiting (the loaded spawn's ground notice repeats the saved
// ground and switches nothing, a later one does) and keeps the last step's
// velocity, which a move leaves until it ends.
TEST_F(Chassis, ASavedGameKeepsAWaitingPaceAndTheLastStepsVelocity)
{
    Scene::SetSaveContentMask(Scene::SaveGameState);
    Actor::eChassisFoot saved;
    saved.requestedMode = saved.appliedMode = 2;
    saved.velocity = Vector3(-0.0331269f, -5.18e-9f, -0.0033127f);
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        saved.Save(writer, nullptr);
        writer.Close();
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    Scene::SetSaveContentMask(0);
    Actor::eChassisFoot loaded;
    Read(loaded, text);
    loaded.OnTerrainChanged(0);
    EXPECT_EQ(loaded.movementMode, 1) << text;
    EXPECT_EQ(loaded.appliedMode, 2) << text;
    EXPECT_EQ(loaded.movementSpeed, saved.movementSpeed) << text;
    EXPECT_EQ(std::memcmp(&loaded.velocity, &saved.velocity, sizeof(Vector3)), 0) << text;
    loaded.Quant();
    loaded.OnTerrainChanged(0);
    EXPECT_EQ(loaded.movementMode, 2) << "a later change of ground switches as in the unsaved game";

    for (const char* bad : {"{AppliedPace 8}", "{AppliedPace -1}", "{Velocity 1 nan 0}"}) {
        Actor::eChassisFoot foot;
        const std::string error = FatalOf([&] { Read(foot, bad); });
        EXPECT_NE(error.find(std::string(bad).substr(1, 6)), std::string::npos) << bad << ": " << error;
        EXPECT_NE(error.find(".def"), std::string::npos) << bad << ": " << error;
    }
}

TEST_F(Chassis, PacesAndLimitsOutsideTheTablesWarnAndChangeNothing)
{
    Actor::eChassisFoot foot;
    foot.SetMovementMode(2);
    TestSupport::LogCapture log;
    foot.SetMovementMode(8);
    foot.SetMovementMode(-1);
    foot.SetMovementModeLimit(4);
    foot.SetMovementModeLimit(-2);
    EXPECT_TRUE(log.Contains("SetMovementMode 8 is outside 0..7"));
    EXPECT_TRUE(log.Contains("SetMovementModeLimit 4 is outside -1..3"));
    EXPECT_EQ(foot.requestedMode, 2);
    EXPECT_EQ(foot.movementModeLimit, 2);
    EXPECT_EQ(foot.movementMode, 2);
    const Actor::eChassisFoot::MovementRecord walk = foot.GetMoveRecord(0, 7);
    EXPECT_TRUE(log.Contains("Unknown movement type"));
    EXPECT_FLOAT_EQ(walk.speed, foot.records[Actor::eChassisFoot::RecWalk].speed);
    EXPECT_FLOAT_EQ(foot.GetMoveRecord(9, 1).speed, foot.records[Actor::eChassisFoot::RecCrawlSlow + 2].speed)
        << "a pace past the crawl records reads the last of them";
}

TEST_F(Chassis, RecordsAndStrafeMotionsAreReadInTheirUnits)
{
    Actor::eChassisFoot foot;
    Read(foot, "{Run {Normal 18 9 360} {Walk 3.6 3.6 180}} {Crawl {Fast 1.8 1.8 90}}"
               "{Strafe {Left 4 2 1 7.2 5 \"a\" \"b\"}}");
    const auto& normal = foot.records[Actor::eChassisFoot::RecRunSlow + 1];
    EXPECT_FLOAT_EQ(normal.speed, 0.1f);
    EXPECT_FLOAT_EQ(normal.animationSpeed, 0.05f);
    EXPECT_NEAR(normal.turnRate, 0.0062831853f, 1e-7f);
    EXPECT_FLOAT_EQ(foot.records[Actor::eChassisFoot::RecCrawlSlow + 2].speed, 0.01f);
    ASSERT_EQ(foot.strafeCount, 1);
    EXPECT_EQ(foot.strafes[0].direction, 2);
    EXPECT_FLOAT_EQ(foot.strafes[0].distance, 80.0f);
    EXPECT_EQ(foot.strafes[0].Modulus(), 2u);
    EXPECT_EQ(foot.strafes[0].Remainder(), 1u);
    EXPECT_FLOAT_EQ(foot.strafes[0].speed, 0.04f);

    EXPECT_EQ(FatalOf([&] { Read(foot, "{Crawl {Walk 1 1 1}}"); }).find("unexpected token") != std::string::npos, true);
    Actor::eChassisFoot full;
    const std::string six = "{Strafe {Left 1 0 0 1 0 \"\" \"\"} {Left 1 0 0 1 0 \"\" \"\"} {Left 1 0 0 1 0 \"\" \"\"}"
                            " {Left 1 0 0 1 0 \"\" \"\"} {Left 1 0 0 1 0 \"\" \"\"} {Left 1 0 0 1 0 \"\" \"\"}}";
    Read(full, six);
    EXPECT_EQ(full.strafeCount, 6);
    EXPECT_NE(FatalOf([&] { Read(full, "{Strafe {Right 1 0 0 1 0 \"\" \"\"}}"); }).find("Too many strafe motions"),
              std::string::npos);
    EXPECT_EQ(full.strafeCount, 6);
}

TEST_F(Chassis, StrafeMotionsFollowTheirCycleAndAModulusOfZeroTakesEveryRoute)
{
    Actor::eChassisFoot foot;
    Read(foot, "{Strafe {Left 4 2 1 6 0 \"\" \"\"} {Left 4 0 0 6 0 \"\" \"\"}}");
    // The foot marker lets only forced motions through; without it the cycle applies.
    foot.flags &= ~uint32_t(Actor::eChassis::FlagFoot);
    foot.lookDirection = Vector2(0, 1);
    // Goal first: a 3 m move along +x, the soldier looking along +y.
    std::vector<int> tags;
    for (int i = 0; i < 4; ++i) {
        Locomotion::Path path;
        foot.CreateLocomotionPath({Vector2(60, 0), Vector2(0, 0)}, path, 0);
        ASSERT_FALSE(path.empty());
        tags.push_back(path.tasks.front().piece->movementTag);
    }
    // L x m = -1: its negation wins, code 2 ("Left"). The first motion (modulus
    // 2, remainder 1) takes the routes the counter of performed motions makes
    // odd; the second (modulus 0) every other one.
    EXPECT_EQ(tags, (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(foot.strafeCounter, 4);

    Actor::eChassisFoot right;
    Read(right, "{Strafe {Right 4 0 0 6 0 \"\" \"\"}}");
    right.flags &= ~uint32_t(Actor::eChassis::FlagFoot);
    right.lookDirection = Vector2(0, -1);
    Locomotion::Path path;
    right.CreateLocomotionPath({Vector2(60, 0), Vector2(0, 0)}, path, 0);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path.tasks.front().piece->movementTag, 1) << "modulus 0: no modulo taken";
    EXPECT_EQ(path.tasks.front().piece->mode, 3);

    Locomotion::Path three;
    right.CreateLocomotionPath({Vector2(60, 0), Vector2(30, 30), Vector2(0, 0)}, three, 0);
    ASSERT_FALSE(three.empty());
    EXPECT_EQ(three.tasks.front().piece->movementTag, 0) << "three points never strafe";
}

// The count of strafes taken picks which motion the next route takes, and
// the motion under way is not asked for again: a saved game keeps both, so
// the loaded soldier strafes on where the unsaved one does.
TEST_F(Chassis, ASavedGameKeepsTheStrafesTakenAndTheMotionUnderWay)
{
    const char* const motions = "{Strafe {Left 4 2 1 6 0 \"\" \"\"} {Left 4 0 0 6 0 \"\" \"\"}}";
    auto route = [](Actor::eChassisFoot& foot) {
        Locomotion::Path path;
        foot.CreateLocomotionPath({Vector2(60, 0), Vector2(0, 0)}, path, 0);
        return path.empty() ? -1 : path.tasks.front().piece->movementTag;
    };
    Actor::eChassisFoot saved;
    Read(saved, motions);
    saved.flags &= ~uint32_t(Actor::eChassis::FlagFoot);
    saved.lookDirection = Vector2(0, 1);
    ASSERT_EQ(route(saved), 2);
    saved.strafeIndex = 1;
    Scene::SetSaveContentMask(Scene::SaveGameState);
    IO::eMemoryStream stream(256);
    {
        eSDLWriter writer(stream);
        saved.Save(writer, nullptr);
        writer.Close();
    }
    Scene::SetSaveContentMask(0);
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    Actor::eChassisFoot loaded;
    Read(loaded, motions);
    Read(loaded, text);
    loaded.flags = saved.flags;
    loaded.lookDirection = saved.lookDirection;
    EXPECT_EQ(loaded.strafeCounter, 1) << text;
    EXPECT_EQ(loaded.strafeIndex, 1) << text;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(route(loaded), route(saved)) << "route " << i << ": " << text;

    for (const char* bad : {"{StrafeState -1 0}", "{StrafeState 3 6}", "{StrafeState 3 -1}"}) {
        Actor::eChassisFoot foot;
        const std::string error = FatalOf([&] { Read(foot, bad); });
        EXPECT_NE(error.find("StrafeState"), std::string::npos) << bad << ": " << error;
        EXPECT_NE(error.find(".def"), std::string::npos) << bad << ": " << error;
    }
}

// A loaded soldier keeps his saved heading through every placement of the
// load (his spawn, a resting body taken up again), which the placement holds
// only rounded; once the load is over a placement turns him again.
TEST_F(Chassis, ALoadedHeadingIsKeptThroughTheLoadsPlacements)
{
    eRefPtr<eActor> actor = MakeActor(false);
    Actor::eChassisFoot foot;
    foot.owner = actor.Get();
    Read(foot, "{Facing 0.6 0.8}");
    // The placement's rounded heading.
    actor->Placement().X = Vector3(0.61f, 0.79f, 0.0f);
    {
        Scene::eSavedGameLoadScope load(true);
        for (int placement = 0; placement < 3; ++placement) {
            SCOPED_TRACE(placement);
            foot.TakeHeadingFromEntity(2, 0);
            EXPECT_EQ(foot.facing.x, 0.6f);
            EXPECT_EQ(foot.facing.y, 0.8f);
        }
    }
    // Placements without the heading flag never turn him.
    actor->Placement().X = Vector3(0.0f, 1.0f, 0.0f);
    foot.TakeHeadingFromEntity(1, 0);
    EXPECT_EQ(foot.facing.x, 0.6f);
    // Not spawned yet, his spawn's placement still keeps it; the next one
    // turns him.
    foot.TakeHeadingFromEntity(2, 0);
    EXPECT_EQ(foot.facing.x, 0.6f);
    foot.TakeHeadingFromEntity(2, 0);
    EXPECT_NEAR(foot.facing.x, 0.0f, 1e-6f) << "the load is over: he faces as placed";
    EXPECT_NEAR(foot.facing.y, 1.0f, 1e-6f);
}
